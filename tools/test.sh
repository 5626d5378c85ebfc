#!/usr/bin/env bash
# Installs what is missing, builds KsMon and runs the whole test suite.
#   tools/test.sh              plain build (warnings are errors), every test
#   tools/test.sh --sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   tools/test.sh --fuzz [S]   builds the fuzz targets with clang and runs each for S seconds (default 20)
#   tools/test.sh --ci         all three, as the continuous integration runs them
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-plain}
fuzz_seconds=${2:-20}

bash "$here/tools/deps.sh" test

# Build through one fixed path, so that ccache hits across clones in different folders.
src=/tmp/ksmon-src-$(id -u)
ln -sfn "$here" "$src"
export CCACHE_BASEDIR="$src" CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1

configure_and_test() {
    local build=$1
    shift
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@"
    cmake --build "$build" -j2
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --no-tests=error -j2
}

run_fuzz() {
    local build="$here/build/fuzz"
    CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKSMON_FUZZ=ON -DBUILD_TESTING=OFF -DKSMON_BENCH=OFF -DSANITIZE=address,undefined
    cmake --build "$build" -j2
    local count=0
    for target in "$build"/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        local name corpus
        name=$(basename "$target")
        corpus="$build/corpus/$name"
        mkdir -p "$corpus"
        seeds=()
        [ -d "$here/fuzz/seeds/$name" ] && seeds=("$here/fuzz/seeds/$name")
        echo "== $name: ${fuzz_seconds}s"
        "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
        count=$((count + 1))
    done
    echo "fuzz: $count targets ran clean"
}

case "$mode" in
    plain) configure_and_test "$here/build/test" ;;
    --sanitize)
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp"
        configure_and_test "$here/build/sanitize" -DSANITIZE=address,undefined -DKSMON_BENCH=OFF
        ;;
    --fuzz) run_fuzz ;;
    --ci)
        configure_and_test "$here/build/test"
        "$0" --sanitize
        "$0" --fuzz "$fuzz_seconds"
        ;;
    *)
        echo "usage: tools/test.sh [--sanitize | --fuzz [seconds] | --ci]" >&2
        exit 2
        ;;
esac
