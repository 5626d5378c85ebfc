#!/usr/bin/env bash
# Idle cost of the monitor: KsMon's main window (offscreen) watching 32 directories of 10,000 files each, with
# no changes, next to a minimal Qt Widgets program as the floor. For each: wake-ups per 10 s (context
# switches of all its threads), CPU over the measured time, resident memory.
#
#   bench/monitor/idle.sh BUILD_DIR [SECONDS] [DIRS] [FILES]
#
# Defaults: 60 s, 32 directories, 10,000 files each. The files are made once in a temporary folder.
set -euo pipefail
build=${1:?usage: idle.sh BUILD_DIR [SECONDS] [DIRS] [FILES]}
seconds=${2:-60}
ndirs=${3:-32}
nfiles=${4:-10000}
monitor="$build/bench/monitor/bench_monitor"
floor="$build/bench/monitor/bench_qtfloor"
for exe in "$monitor" "$floor"; do
    [ -x "$exe" ] || { echo "missing $exe (build the bench targets first)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ksmon-idle.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

echo "making $ndirs directories of $nfiles files ..." >&2
dirs=()
for d in $(seq -w 1 "$ndirs"); do
    dir="$work/d$d"
    mkdir -p "$dir"
    (cd "$dir" && seq -f "file_%06g.txt" 1 "$nfiles" | xargs touch)
    dirs+=("$dir")
done

# sample PID -> "switches cpu_ticks rss_kb" summed over all threads of the process
sample() {
    local pid=$1 sw=0 t
    for t in /proc/"$pid"/task/*; do
        local v n
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")
        n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$t/status")
        sw=$((sw + v + n))
    done
    local cpu rss
    cpu=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    echo "$sw $cpu $rss"
}

measure() { # measure LABEL CMD... -> one table row
    local label=$1
    shift
    "$@" >/dev/null 2>"$work/$label.err" &
    local pid=$!
    pids+=("$pid")
    sleep 5 # start-up and the first timer ticks
    kill -0 "$pid" 2>/dev/null || { echo "$label ended early: $(cat "$work/$label.err")" >&2; exit 1; }
    local threads s1 s2
    threads=$(ls /proc/"$pid"/task | wc -l)
    s1=$(sample "$pid")
    sleep "$seconds"
    s2=$(sample "$pid")
    kill "$pid"
    local hz
    hz=$(getconf CLK_TCK)
    read -r sw1 cpu1 _ <<<"$s1"
    read -r sw2 cpu2 rss <<<"$s2"
    awk -v l="$label" -v t="$threads" -v sw=$((sw2 - sw1)) -v cpu=$((cpu2 - cpu1)) -v hz="$hz" -v s="$seconds" \
        -v rss="$rss" 'BEGIN { printf "| %s | %d | %.1f | %.0f | %d |\n", l, t, sw * 10 / s, cpu * 1000 / hz, rss }'
}

echo
echo "Idle for ${seconds} s; monitor watching $ndirs directories of $nfiles files"
echo
echo "| program | threads | wake-ups per 10 s | CPU ms in ${seconds} s | RSS KiB |"
echo "|---|---:|---:|---:|---:|"
measure "KsMon main window" "$monitor" "${dirs[@]}"
measure "minimal Qt Widgets program" "$floor"
