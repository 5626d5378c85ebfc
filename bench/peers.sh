#!/usr/bin/env bash
# KsMon beside its peers in one run: the whole monitor (bench_monitor) and the watcher alone (bench_watch) in the
# shared directory-watcher harness, next to its raw inotify references, inotifywait, fswatch, watchman and lsyncd,
# on bursts of created and modified files and on idle watching, at every size.
#
#   bash bench/peers.sh [--build DIR] [--out DIR] [--harness DIR]
#
#   --build DIR     Release build folder for the bench programs (default build/bench)
#   --out DIR       where the results go; must not hold results yet (default build/peers-DATE-TIME)
#   --harness DIR   the harness (default: shared/bench beside the main checkout); it is copied, never changed
#
# From the environment, passed to the harness: RUNS (3), SIZES ("1000 10000 100000"), IDLE_S (10) and TOOLS
# (default: the raw references and the peers named above; entr is left out, see below). IDLE_SIZES (default
# SIZES) are the sizes idle is measured at: the harness measures one, the others are added to the same results.
#
# It installs the peers (tools/deps.sh bench), builds, runs, and prints where summary.md is. A full run at the
# defaults takes about an hour on two cores; the harness logs each step as it starts.
#
# entr is not in the default TOOLS: it runs a command per batch instead of naming files, so it has no figure for
# created files nor a "reported" time to set beside the others, and it holds one watch (and memory) per file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    sed -n '6,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
build="$here/build/bench"
out="$here/build/peers-$(date +%Y%m%d-%H%M%S)"
harness=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build | --out | --harness)
            if [ $# -lt 2 ] || [ -z "$2" ]; then
                usage
            fi
            case "$1" in
                --build) build=$2 ;;
                --out) out=$2 ;;
                --harness) harness=$2 ;;
            esac
            shift 2
            ;;
        *) usage ;;
    esac
done
die() {
    echo "bench/peers.sh: $*" >&2
    exit 1
}

runs=${RUNS:-3}
idle_s=${IDLE_S:-10}
read -ra sizes <<<"${SIZES:-1000 10000 100000}"
read -ra idle_sizes <<<"${IDLE_SIZES:-${sizes[*]:-}}"
read -ra tools <<<"${TOOLS:-raw rawlines rawlines_b10 inotifywait fswatch fswatch_l01 watchman lsyncd}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a whole number from 1, not '$runs'"
[[ "$idle_s" =~ ^[1-9][0-9]*$ ]] || die "IDLE_S must be a whole number of seconds from 1, not '$idle_s'"
if [ ${#sizes[@]} -eq 0 ] || [ ${#idle_sizes[@]} -eq 0 ]; then
    die "SIZES and IDLE_SIZES must name at least one size"
fi
for n in "${sizes[@]}" "${idle_sizes[@]}"; do
    [[ "$n" =~ ^[1-9][0-9]{0,6}$ ]] || die "sizes must be numbers of files from 1 to 9999999, not '$n'"
done

# The harness lives beside the main checkout, also when this is one of its linked worktrees.
if [ -z "$harness" ]; then
    mains=("$here")
    common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    [ -n "$common" ] && mains+=("$(dirname "$common")")
    for main in "${mains[@]}"; do
        if [ -f "$main/../shared/bench/runall.sh" ]; then
            harness=$(cd "$main/../shared/bench" && pwd)
            break
        fi
    done
    [ -n "$harness" ] || die "no harness found beside $here; name it with --harness DIR"
fi
if [ ! -f "$harness/runall.sh" ] || [ ! -f "$harness/tools.sh" ]; then
    die "$harness is not the watcher harness (no runall.sh)"
fi
# A misspelt tool would only leave a line in the harness's log and a gap in the table.
for tool in "${tools[@]}"; do
    (
        # shellcheck source=/dev/null
        source "$harness/tools.sh"
        tool_define "$tool"
    ) || die "the harness knows no tool '$tool' (known: $(sed -n 's/^TOOLS_ALL="\(.*\)"$/\1/p' "$harness/tools.sh"))"
done
# Rows of another run in the same folder would be summarised together with this one's.
if [ -e "$out/results.tsv" ]; then
    die "$out already holds results; choose another --out"
fi

bash "$here/tools/deps.sh" bench
needs=(hyperfine vmstat python3 make cc)
for tool in "${tools[@]}"; do
    case "$tool" in
        inotifywait) needs+=(inotifywait) ;;
        fswatch | fswatch_l01) needs+=(fswatch) ;;
        watchman) needs+=(watchman) ;;
        lsyncd) needs+=(lsyncd rsync) ;;
        entr) needs+=(entr) ;;
    esac
done
for cmd in "${needs[@]}"; do
    command -v "$cmd" >/dev/null || die "$cmd is not installed (tools/deps.sh bench installs the default peers)"
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKSMON_BENCH=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target bench_watch bench_monitor Kestrova
monitor="$build/bench/monitor/bench_monitor"
watcher="$build/bench/watch/bench_watch"

# The harness builds its helpers and keeps results in its own folder, so it runs from a private copy.
work=$(mktemp -d "${TMPDIR:-/tmp}/ksmon-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$harness/." "$work/bench"
chmod -R u+w "$work/bench"
rm -rf "$work/bench/results"

# Each run of the monitor gets a home of its own inside the run's scratch folder, which the harness removes:
# settings, data and temporary files never reach the real user's, nor pile up from run to run (the monitor
# is stopped by a signal, so it cannot clean up after itself).
cat >"$work/ksmon-home.sh" <<'EOF'
#!/usr/bin/env bash
set -e
h=$1/home
shift
mkdir -p "$h/.config" "$h/.local/share" "$h/.local/state" "$h/.cache" "$h/tmp"
mkdir -m 700 "$h/run"
export HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_DATA_HOME="$h/.local/share" XDG_STATE_HOME="$h/.local/state"
export XDG_CACHE_HOME="$h/.cache" XDG_RUNTIME_DIR="$h/run" TMPDIR="$h/tmp" QT_QPA_PLATFORM=offscreen
exec "$@"
EOF
chmod +x "$work/ksmon-home.sh"
ours=(
    "ksmon=$(printf '%q' "$work/ksmon-home.sh") {work} $(printf '%q' "$monitor") {dir}"
    "ksmon_watch=$(printf '%q' "$watcher") {dir}"
)

mkdir -p "$out"
out=$(cd "$out" && pwd)
commit=$(git -C "$here" rev-parse HEAD)
git -C "$here" diff --quiet HEAD -- . ':(exclude)*.md' || commit="$commit with uncommitted changes"
{
    echo "date: $(date '+%Y-%m-%d %H:%M %Z')"
    echo "KsMon commit measured: $commit"
    echo "build: $build (Release), Qt $(dpkg-query -W -f '${Version}' qt6-base-dev 2>/dev/null || echo '?')"
    echo "cpu: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo) x $(nproc)"
    echo "system: $(sed -n 's/^PRETTY_NAME="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/os-release), kernel $(uname -r)"
    echo "RUNS=$runs SIZES=\"${sizes[*]}\" IDLE_SIZES=\"${idle_sizes[*]}\" IDLE_S=$idle_s TOOLS=\"${tools[*]}\""
    for x in "${ours[@]}"; do echo "-x '${x//"$work"/\$WORK}'"; done
} >"$out/ksmon.txt"

started=$SECONDS
echo "bench/peers.sh: started $(date +%H:%M); RUNS=$runs, sizes ${sizes[*]}, idle at ${idle_sizes[*]}" \
    "for $idle_s s; a full run at the defaults takes about an hour, a trial (RUNS=1 SIZES=\"1000 10000\"" \
    "IDLE_S=5) about 10 minutes" >&2
# The harness measures idle at one size; 10,000 files when that is asked for, like its own tables.
idle_first=${idle_sizes[0]}
[[ " ${idle_sizes[*]} " == *" 10000 "* ]] && idle_first=10000
x_args=()
for x in "${ours[@]}"; do x_args+=(-x "$x"); done
OUT="$out" RUNS="$runs" SIZES="${sizes[*]}" TOOLS="${tools[*]}" IDLE_FILES="$idle_first" IDLE_S="$idle_s" \
    bash "$work/bench/runall.sh" "${x_args[@]}" || die "the harness failed (see $out/runall.log)"

# The other idle sizes, into the same results, with the machine's load still logged.
rest=$(printf '%s\n' "${idle_sizes[@]}" | grep -vx "$idle_first" | sort -nu || true)
if [ -n "$rest" ]; then
    vmstat -n 5 >>"$out/vmstat.log" &
    vmstat_pid=$!
    trap 'kill "$vmstat_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
    wb=("$work/bench/watchbench.sh" -r "$runs" -o "$out/results.tsv" -w idle -d "$idle_s")
    for n in $rest; do
        for tool in "${tools[@]}"; do
            echo "[$(date +%T)] $tool idle $n files ${idle_s}s" | tee -a "$out/runall.log" >&2
            "${wb[@]}" -t "$tool" -n "$n" 2>>"$out/runall.log"
        done
        for x in "${ours[@]}"; do
            echo "[$(date +%T)] ${x%%=*} idle $n files ${idle_s}s" | tee -a "$out/runall.log" >&2
            "${wb[@]}" -l "${x%%=*}" -c "${x#*=}" -n "$n" 2>>"$out/runall.log"
        done
    done
    kill "$vmstat_pid" 2>/dev/null || true
    echo "load after the other idle sizes: $(cat /proc/loadavg)" >>"$out/system.txt"
    # One block of rows per tool in the idle table, sizes ascending; the burst rows keep their order.
    python3 - "$out/results.tsv" <<'EOF'
import sys
path = sys.argv[1]
with open(path) as f:
    head, *rows = f.read().splitlines()
cols = head.split("\t")
tool, workload, n = cols.index("tool"), cols.index("workload"), cols.index("n")
first = {}
for r in rows:
    first.setdefault(r.split("\t")[tool], len(first))
def key(r):
    c = r.split("\t")
    return (1, first[c[tool]], int(c[n])) if c[workload] == "idle" else (0, 0, 0)
with open(path + ".tmp", "w") as f:
    f.write("\n".join([head] + sorted(rows, key=key)) + "\n")
EOF
    mv "$out/results.tsv.tmp" "$out/results.tsv"
    python3 "$work/bench/summarize.py" "$out" >"$out/summary.md"
fi

minutes=$(((SECONDS - started + 30) / 60))
echo "run time: $minutes min" >>"$out/ksmon.txt"
{
    echo
    echo "## KsMon"
    echo '```'
    cat "$out/ksmon.txt"
    echo '```'
} >>"$out/summary.md"
echo "bench/peers.sh: done in $minutes min; summary: $out/summary.md" >&2
echo "$out/summary.md"
