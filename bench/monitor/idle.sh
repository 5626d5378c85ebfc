#!/usr/bin/env bash
# Idle cost of the monitor: KsMon's main window (offscreen) watching 32 directories of 10,000 files each, with
# no changes, next to a minimal Qt Widgets program as the floor, its window hidden and shown. For each: threads
# at the start of the measurement and at its end (Qt's own pool threads, which painting a window may start, end
# after 30 s idle), inotify instances, wake-ups per 10 s (context switches of all its threads), CPU over the
# measured time, resident memory.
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

# sample PID -> lines "tid switches" for every thread, then "cpu ticks" and "rss kb" lines
sample() {
    local pid=$1 t
    for t in /proc/"$pid"/task/*; do
        awk -v tid="${t##*/}" '/ctxt_switches/ { n += $2 } END { print tid, n }' "$t/status"
    done
    awk '{ sub(/.*\) /, ""); print "cpu", $12 + $13 }' "/proc/$pid/stat"
    awk '/^VmRSS/ { print "rss", $2 }' "/proc/$pid/status"
}

# Wake-ups between two samples: context switches of the threads that lived through both (a pool thread that
# ends in between would otherwise take its whole count away).
wakeups() {
    awk 'NR == FNR { a[$1] = $2; next } ($1 in a) && $1 != "cpu" && $1 != "rss" { s += $2 - a[$1] } END { print s + 0 }' "$1" "$2"
}

measure() { # measure LABEL CMD... -> one table row
    local label=$1
    shift
    "$@" >/dev/null 2>"$work/$label.err" &
    local pid=$!
    pids+=("$pid")
    sleep 5 # start-up and the first timer ticks
    kill -0 "$pid" 2>/dev/null || { echo "$label ended early: $(cat "$work/$label.err")" >&2; exit 1; }
    local threads threads_end instances
    threads=$(ls /proc/"$pid"/task | wc -l)
    instances=$(find /proc/"$pid"/fd -lname 'anon_inode:inotify' 2>/dev/null | wc -l)
    sample "$pid" >"$work/$label.s1"
    sleep "$seconds"
    sample "$pid" >"$work/$label.s2"
    threads_end=$(ls /proc/"$pid"/task | wc -l)
    kill "$pid"
    local hz sw cpu1 cpu2 rss
    hz=$(getconf CLK_TCK)
    sw=$(wakeups "$work/$label.s1" "$work/$label.s2")
    cpu1=$(awk '$1 == "cpu" { print $2 }' "$work/$label.s1")
    cpu2=$(awk '$1 == "cpu" { print $2 }' "$work/$label.s2")
    rss=$(awk '$1 == "rss" { print $2 }' "$work/$label.s2")
    awk -v l="$label" -v t="$threads" -v te="$threads_end" -v i="$instances" -v sw="$sw" -v cpu=$((cpu2 - cpu1)) \
        -v hz="$hz" -v s="$seconds" -v rss="$rss" \
        'BEGIN { printf "| %s | %d / %d | %d | %.1f | %.0f | %d |\n", l, t, te, i, sw * 10 / s, cpu * 1000 / hz, rss }'
}

echo
echo "Idle for ${seconds} s; monitor watching $ndirs directories of $nfiles files"
echo
echo "| program | threads at start / end | inotify instances | wake-ups per 10 s | CPU ms in ${seconds} s | RSS KiB |"
echo "|---|---:|---:|---:|---:|---:|"
measure "KsMon main window" "$monitor" "${dirs[@]}"
measure "minimal Qt Widgets program" "$floor"
measure "minimal Qt Widgets program, window shown" "$floor" --show
