#!/usr/bin/env bash
# Installs what is missing, builds KsMon and runs the whole test suite.
#   tools/test.sh              plain build (warnings are errors), every test
#   tools/test.sh --sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   tools/test.sh --tsan       the threaded code's tests (watcher, monitor, window) under ThreadSanitizer
#   tools/test.sh --tidy       clang-tidy with the repository's .clang-tidy over every C++ source of the program,
#                              its tests, benchmarks and fuzz targets; any finding fails the stage
#   tools/test.sh --fuzz [S]   builds the fuzz targets with clang and runs each for S seconds (default 20)
#   tools/test.sh --format     checks that every C++ file is formatted as .clang-format says, that no include
#                              crosses a layer the wrong way and that every catalogue translates every text
#   tools/test.sh --package    builds the Debian package and checks it (tools/package.sh --check)
#   tools/test.sh --ci         all stages, as the continuous integration runs them; every stage runs even when
#                              an earlier one failed, and the exit status is non-zero when any stage failed
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
self="$here/tools/test.sh"
mode=${1:-plain}
fuzz_seconds=${2:-20}

case "$mode" in
    plain | --sanitize | --tsan | --tidy | --fuzz | --format | --package | --ci) ;;
    *)
        echo "usage: tools/test.sh [--sanitize | --tsan | --tidy | --fuzz [seconds] | --format | --package | --ci]" >&2
        exit 2
        ;;
esac
if ! [[ "$fuzz_seconds" =~ ^[0-9]+$ ]] || [ "$fuzz_seconds" -eq 0 ]; then
    echo "tools/test.sh: the fuzzing time must be a whole number of seconds, not '$fuzz_seconds'" >&2
    exit 2
fi

# Build through one fixed path, so that ccache hits across clones in different folders: the build folders
# lie under that path too, because the test defines carry absolute source and build paths. One run at a time
# owns the fixed path; a second run waits for it. The stages of --ci inherit the path through KSMON_TEST_SRC.
if [ -n "${KSMON_TEST_SRC:-}" ]; then
    src=$KSMON_TEST_SRC
else
    bash "$here/tools/deps.sh" test
    src=/tmp/ksmon-src-$(id -u)
    exec 9>"$src.lock"
    if ! flock -n 9; then
        echo "tools/test.sh: another run is using $src (see $src.lock); waiting for it to finish" >&2
        if ! flock -w 5400 9; then
            echo "tools/test.sh: gave up waiting for $src after 90 minutes" >&2
            exit 1
        fi
    fi
    if [ -e "$src" ] && [ ! -L "$src" ]; then
        echo "tools/test.sh: $src exists and is not a symbolic link; remove it first" >&2
        exit 1
    fi
    ln -sfn "$here" "$src"
    export KSMON_TEST_SRC="$src"
fi
export CCACHE_BASEDIR="$src" CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1

# A build folder configured through another path (the real clone path, say) makes CMake refuse it: start
# that folder afresh, ccache keeps the rebuild short.
forget_other_path() {
    local build=$1 made
    [ -f "$build/CMakeCache.txt" ] || return 0
    made=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$build/CMakeCache.txt")
    if [ "$made" != "$build" ]; then
        echo "tools/test.sh: $build was configured as $made; configuring it afresh" >&2
        rm -rf "$build"
    fi
}

configure_and_test() {
    local build=$1
    shift
    forget_other_path "$build"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@"
    cmake --build "$build" -j2
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 </dev/null
}

# The tests of the code that runs threads: the watcher's worker and the monitor and window that receive from it.
tsan_tests=(test_directorywatch test_monitor test_monitoringwindow)

run_tsan() {
    local build="$src/build/tsan" regex
    # The tests start programs (fork and exec at once); ThreadSanitizer would refuse any thread after such a fork.
    export TSAN_OPTIONS="suppressions=$here/tools/tsan.supp halt_on_error=1 second_deadlock_stack=1 die_after_fork=0"
    forget_other_path "$build"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DKSMON_BENCH=OFF
    cmake --build "$build" -j2 --target "${tsan_tests[@]}"
    regex="^($(
        IFS='|'
        echo "${tsan_tests[*]}"
    ))\$"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --no-tests=error -R "$regex" </dev/null
}

run_tidy() {
    local build="$src/build/tidy" files=()
    forget_other_path "$build"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    # The sources include what moc and the translations generate: make those first, compile nothing else.
    mapfile -t generated < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): .*/\1/p')
    cmake --build "$build" -j2 --target "${generated[@]}"
    mapfile -t files < <(cd "$here" && git ls-files '*.cpp' | sed "s#^#$src/#")
    run-clang-tidy -p "$build" -j 2 -quiet "${files[@]}"
    echo "tidy: every file of the compile database is clean"
}

# Prints the part of a fuzzer's log that explains a failure: from the first sanitizer or libFuzzer report on.
show_fuzz_failure() {
    local log=$1 first
    first=$(grep -n -m1 -E '^==[0-9]+==|runtime error:|deadly signal|ERROR: libFuzzer' "$log" | cut -d: -f1 || true)
    if [ -n "$first" ]; then
        sed -n "${first},$((first + 149))p" "$log"
    else
        tail -n 60 "$log"
    fi
}

run_fuzz() {
    local build="$src/build/fuzz"
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp"
    forget_other_path "$build"
    CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKSMON_FUZZ=ON -DBUILD_TESTING=OFF -DKSMON_BENCH=OFF -DSANITIZE=address,undefined

    # Every target that a fuzz/*.cmake part adds is built (only those) and must run clean.
    # Reports name the clone's own path: the fixed path may point elsewhere by the time someone reads them.
    local names=() failed=() name target corpus log artifacts="$here/build/fuzz/artifacts" rc
    mapfile -t names < <(sed -n 's/^[[:space:]]*add_fuzz_target([[:space:]]*\(fuzz_[A-Za-z0-9_]*\).*/\1/p' \
        "$here"/fuzz/*.cmake | sort -u)
    if [ ${#names[@]} -eq 0 ]; then
        echo "fuzz: no fuzz targets found in fuzz/*.cmake" >&2
        return 1
    fi
    cmake --build "$build" -j2 --target "${names[@]}"
    mkdir -p "$artifacts"
    for name in "${names[@]}"; do
        target="$build/fuzz/$name"
        if [ ! -x "$target" ]; then
            echo "== $name: FAILED, $target was not built" >&2
            failed+=("$name")
            continue
        fi
        corpus="$build/corpus/$name"
        log="$here/build/fuzz/$name.log"
        mkdir -p "$corpus"
        local seeds=()
        [ -d "$here/fuzz/seeds/$name" ] && seeds=("$here/fuzz/seeds/$name")
        echo "== $name: ${fuzz_seconds}s"
        rc=0
        "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1 </dev/null || rc=$?
        if [ "$rc" -eq 0 ]; then
            tail -n 12 "$log"
        else
            echo "== $name: FAILED with exit status $rc; full log $log" >&2
            show_fuzz_failure "$log" >&2
            failed+=("$name")
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "fuzz: ${#failed[@]} of ${#names[@]} targets failed: ${failed[*]}" >&2
        echo "fuzz: the inputs that failed are in $artifacts; replay one with: <target> <file>" >&2
        return 1
    fi
    echo "fuzz: ${#names[@]} targets ran clean: ${names[*]}"
}

case "$mode" in
    plain) configure_and_test "$src/build/test" ;;
    --sanitize)
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp"
        configure_and_test "$src/build/sanitize" -DSANITIZE=address,undefined -DKSMON_BENCH=OFF
        ;;
    --tsan) run_tsan ;;
    --tidy) run_tidy ;;
    --fuzz) run_fuzz ;;
    --package)
        forget_other_path "$src/build/package"
        bash "$here/tools/package.sh" --check "$src/build/package"
        ;;
    --format)
        cd "$here"
        mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
        clang-format --dry-run --Werror "${files[@]}"
        echo "format: ${#files[@]} files formatted as .clang-format says"
        bash "$here/tools/check-layers.sh"
        # Every catalogue translates every text of the code as it is now.
        forget_other_path "$src/build/check"
        cmake -S "$src" -B "$src/build/check" -G Ninja -DBUILD_TESTING=OFF -DKSMON_BENCH=OFF >/dev/null
        cmake --build "$src/build/check" --target catalogue-check
        echo "format: every catalogue covers every text"
        ;;
    --ci)
        # Each stage runs as its own process, so that `set -e` holds inside it and one failure does not hide
        # the others.
        summary=()
        status=0
        for stage in --format --tidy plain --sanitize --tsan --fuzz --package; do
            echo "======== stage ${stage#--}: started $(date -u +%H:%M:%S)"
            start=$SECONDS
            rc=0
            bash "$self" "$stage" "$fuzz_seconds" || rc=$?
            took=$((SECONDS - start))
            result="passed"
            if [ "$rc" -ne 0 ]; then
                result="FAILED (exit status $rc)"
                status=1
            fi
            summary+=("$(printf '%-10s %-26s %4d min %02d s' "${stage#--}" "$result" $((took / 60)) $((took % 60)))")
            echo "======== stage ${stage#--}: $result after ${took} s"
        done
        echo "======== summary"
        printf '%s\n' "${summary[@]}"
        exit "$status"
        ;;
esac
