#!/usr/bin/env bash
# Soak run: the installed monitor watches 8 folders for HOURS hours while a generator changes files in them, and
# the checks at the end say whether anything was lost, leaked or went wrong unasked.
#
#   tools/soak.sh HOURS [options]          HOURS may be fractional (0.25 is a quarter of an hour)
#
# What runs:
#   - KsMon as installed, started as at logon (/hide /force) on a virtual X display (Xvfb) with a tray host
#     (trayer): the program runs in the background with its tray icon as users run it, and a message box it opens
#     is a window that can be seen from outside, which Qt's offscreen platform would hide. Its settings: the 8
#     folders, each with a Kestrova task file, the smallest interval it accepts (5 s); six folders watch their
#     whole tree (three of them folder renames too), two only themselves. HOME and the XDG folders are temporary.
#   - the companion backup program Kestrova, through a stand-in in KsMon's current folder (which the monitor's
#     search finds first) that runs the installed one and, now and then, by a seeded plan, fails without running
#     it, hangs a while before it, or kills it mid-copy and ends by SIGKILL; every run is recorded.
#   - a seeded generator: creates, appends, overwrites, editor-like saves, renames, moves across subfolders,
#     deletes, subfolder creates, renames and deletes, small files and a few of some MB, in bursts of hundreds of
#     changes, trickles and quiet spells of seconds to a minute; disk use stays within some hundred MB.
#   - a sampler: KsMon's VmRSS, descriptors, threads every --sample-every seconds; its children (zombies), its
#     visible windows and the backup results in its settings file every second.
# After the changes stop, a quiet period lasts until every change is backed up and nothing runs (at most
# --quiet-max seconds); then a second start must bring the window up, and SIGTERM must end KsMon with status 0
# and its settings written.
#
# Checks (summary.txt; exit status 1 when any fails):
#   1. every file in a watched folder is in its destination with the same content (Kestrova never deletes, so
#      files deleted or renamed away stay there and are not looked at);
#   2. VmRSS, descriptors and threads are flat: first hour against last hour, or for runs under 2 hours the first
#      quarter against the last, after a warm-up of a tenth (at most 5 minutes); the last window's median may
#      exceed the first's by 5 % + 2 MiB of memory, 2 descriptors (the handles of running backups aside),
#      1 thread (min/median/max of both are printed);
#      every watched folder, and every folder below one watched as a whole tree, is covered by one of KsMon's
#      inotify watches at every sample (a folder made a moment ago gets one sample's grace);
#   3. no zombie child of KsMon lasts longer than an interval and 5 s, none at the end;
#   4. every error: a backup that ended with a status other than 0 was provoked (or failed on a file the generator
#      changed under it); KsMon reported each end as it was; Kestrova's logs hold no other error; KsMon wrote
#      nothing to its output and opened no window (its balloon at the move to the background aside); every
#      failed backup was tried again within two intervals;
#      every change was followed by its folder's backup within two intervals; one backup of a task at a time;
#   5. still running and answering at the end, ended cleanly by SIGTERM, settings saved.
#
# Options:
#   --prefix DIR       use the installation in DIR (bin/KsMon, bin/Kestrova) instead of building one
#   --build DIR        build folder (default /tmp/ksmon-soak-build-UID-N, N from this checkout's path)
#   --out DIR          results folder (default /tmp/ksmon-soak-DATE-SEED); must not exist or be empty
#   --seed N           seed of the generator and of the fault plan (default random; printed)
#   --interval S       the monitor's backup interval in seconds (default 5, the smallest it accepts)
#   --sample-every S   seconds between resource samples (default 10)
#   --budget-mb N      size the generator keeps the watched folders under (default 150)
#   --fail N --hang N --kill N   fault rates per thousand backups (default 50, 40, 30)
#   --hang-min S --hang-max S    how long a hanging backup waits before it runs (default 8, 40)
#   --quiet-max S      the longest quiet period after the changes stop (default 240)
#   --strict-races     count backups that failed on a file changed under them as failures too
#   --keep-data        keep the watched folders and backups also when the run passed
#   -h, --help         this text
#
# Results folder: summary.txt, samples.tsv (resources), events.tsv (zombies, windows, settings), ops.tsv (the
# generator's changes), runs.tsv (every backup), ksmon.log (KsMon's output), kestrova/ (each run's output),
# build.log, run.json, work/ (the helpers as this run used them); data/ (folders, destinations, task files) and
# home/ are removed when the run passed.
# The functions below run through traps and wait_for, which shellcheck cannot follow.
# shellcheck disable=SC2317
set -euo pipefail
# The whole run is one block, which bash reads before it starts: a checkout edited, merged or switched during an
# hour-long run cannot change the script under it. The helpers are copied into the results folder for the same reason.
{
here=$(cd "$(dirname "$0")/.." && pwd)
# No bytecode caches in the checkout.
export PYTHONDONTWRITEBYTECODE=1

usage() { awk 'NR > 1 && /^# The functions below/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; }
die() {
    echo "soak: $*" >&2
    exit 2
}

hours=""
prefix=""
build=""
out=""
seed=""
interval=5
sample_every=10
budget_mb=150
fail=50
hang=40
kill_rate=30
hang_min=8
hang_max=40
quiet_max=240
strict=()
keep_data=0
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        usage
        exit 0
        ;;
    --prefix | --build | --out | --seed | --interval | --sample-every | --budget-mb | --fail | --hang | --kill | \
        --hang-min | --hang-max | --quiet-max)
        [ $# -ge 2 ] || die "$1 needs a value"
        case $1 in
        --prefix) prefix=$2 ;;
        --build) build=$2 ;;
        --out) out=$2 ;;
        --seed) seed=$2 ;;
        --interval) interval=$2 ;;
        --sample-every) sample_every=$2 ;;
        --budget-mb) budget_mb=$2 ;;
        --fail) fail=$2 ;;
        --hang) hang=$2 ;;
        --kill) kill_rate=$2 ;;
        --hang-min) hang_min=$2 ;;
        --hang-max) hang_max=$2 ;;
        --quiet-max) quiet_max=$2 ;;
        esac
        shift 2
        ;;
    --strict-races)
        strict=(--strict-races)
        shift
        ;;
    --keep-data)
        keep_data=1
        shift
        ;;
    -*) die "unknown option $1 (see --help)" ;;
    *)
        [ -z "$hours" ] || die "one HOURS only (see --help)"
        hours=$1
        shift
        ;;
    esac
done
[ -n "$hours" ] || die "usage: tools/soak.sh HOURS [options] (see --help)"
if ! [[ "$hours" =~ ^[0-9]*\.?[0-9]+$ ]] || ! awk "BEGIN{exit !($hours > 0)}"; then
    die "HOURS must be a number above 0, not '$hours'"
fi
for value in "$interval" "$sample_every" "$budget_mb" "$fail" "$hang" "$kill_rate" "$hang_min" "$hang_max" "$quiet_max"; do
    [[ "$value" =~ ^[0-9]+$ ]] || die "'$value' is not a whole number"
done
[ "$interval" -ge 5 ] || die "the monitor accepts no interval below 5 seconds"
[ "$sample_every" -ge 1 ] || die "--sample-every must be 1 or more"
[ $((fail + hang + kill_rate)) -le 1000 ] || die "the fault rates add up to more than 1000 per thousand"
[ "$hang_max" -ge "$hang_min" ] || die "--hang-max is below --hang-min"
seed=${seed:-$((RANDOM * 32768 + RANDOM))}
[[ "$seed" =~ ^[0-9]+$ ]] || die "the seed must be a whole number"
for tool in python3 Xvfb trayer xdotool xprop flock; do
    command -v "$tool" >/dev/null || die "$tool is not installed (tools/deps.sh test installs it)"
done
duration=$(awk "BEGIN{printf \"%d\", $hours * 3600}")
# The resource windows are a quarter of the run after a tenth's warm-up each; a few samples in each, at least.
min_duration=$((15 * sample_every))
[ "$duration" -ge "$min_duration" ] ||
    die "with samples every $sample_every s a soak run needs $min_duration s at least (HOURS $(awk "BEGIN{printf \"%.3f\", $min_duration / 3600}"))"

out=${out:-/tmp/ksmon-soak-$(date +%Y%m%d-%H%M%S)-$seed}
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
    die "$out is not empty"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
mkdir -p "$out/work"
cp "$here/tools/soak/soak.py" "$here/tools/soak/Kestrova" "$out/work/"
helper=$out/work/soak.py
say() { printf '%s  %s\n' "$(date +%H:%M:%S)" "$*"; }
say "soak run of $hours h, seed $seed, results in $out"

# ---- The installation.
if [ -z "$prefix" ]; then
    command -v cmake >/dev/null || die "cmake is not installed (tools/deps.sh build installs it)"
    build=${build:-/tmp/ksmon-soak-build-$(id -u)-$(printf '%s' "$here" | cksum | cut -d' ' -f1)}
    mkdir -p "$build"
    say "building in $build (log: $out/build.log)"
    (
        # One build at a time in that folder.
        flock 9
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKSMON_BENCH=OFF
        cmake --build "$build" -j2
        cmake --install "$build" --prefix "$out/prefix"
    ) 9>"$build.lock" >"$out/build.log" 2>&1 || die "the build failed; see $out/build.log"
    prefix=$out/prefix
fi
prefix=$(cd "$prefix" && pwd)
for exe in KsMon Kestrova; do
    [ -x "$prefix/bin/$exe" ] || die "$prefix/bin/$exe is missing"
done

# ---- The temporary home, the folders, the settings and the backup program's stand-in.
cwd=$out/work/cwd
mkdir -p "$cwd"
install -m 755 "$out/work/Kestrova" "$cwd/Kestrova"
python3 "$helper" setup --out "$out" --seed "$seed" --duration "$duration" --interval "$interval" \
    --sample-every "$sample_every" --budget-mb "$budget_mb" --real "$prefix/bin/Kestrova" --wrapper-dir "$cwd" \
    --fail "$fail" --hang "$hang" --kill "$kill_rate" --hang-min "$hang_min" --hang-max "$hang_max"
run_json=$out/run.json
home=$out/home
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" \
    XDG_CONFIG_DIRS="$home/etc-xdg" LC_ALL=C.UTF-8
unset LANGUAGE LANG LC_MESSAGES WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_DOCUMENTS_DIR XDG_DESKTOP_DIR SESSION_MANAGER

# ---- Processes this run starts, ended by their ids on the way out.
pids=()
xvfb="" ksmon="" sampler="" generator=""
cleanup() {
    local pid
    for pid in $generator $sampler $ksmon; do
        kill "$pid" 2>/dev/null || true
    done
    # Backups that still run were started by this run's monitor through the stand-in.
    if [ -f "$out/runs.tsv" ]; then
        while IFS=$'\t' read -r kind _ pid _; do
            if [ "$kind" != S ] || [ ! -r "/proc/$pid/cmdline" ]; then continue; fi
            if { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qF "$cwd/Kestrova"; then
                for child in $(ps -o pid= --ppid "$pid"); do
                    kill -KILL "$child" 2>/dev/null || true
                done
                kill -KILL "$pid" 2>/dev/null || true
            fi
        done <"$out/runs.tsv"
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until a command succeeds, at most $1 seconds.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.2
    done
}
visible() { xdotool search --onlyvisible "$@"; }
now_ns() { date +%s%N; }

# ---- The display and its tray host.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$out/work/display" >"$out/work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
wait_for 30 test -s "$out/work/display" || die "Xvfb did not start; see $out/work/xvfb.log"
DISPLAY=":$(cat "$out/work/display")"
export DISPLAY
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
wait_for 30 visible --class trayer || die "the tray host did not start"

# ---- The monitor, as at logon.
(cd "$cwd" && exec "$prefix/bin/KsMon" /hide /force) >"$out/ksmon.log" 2>&1 &
ksmon=$!
tray_icon() {
    local w
    for w in $(visible --class KsMon); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ] && return 0
    done
    return 1
}
wait_for 60 tray_icon || die "KsMon did not put its icon into the tray within 60 s; see $out/ksmon.log"
say "KsMon runs (pid $ksmon) on display $DISPLAY"

python3 "$helper" sample "$run_json" "$ksmon" 2>"$out/work/sampler.err" &
sampler=$!
python3 "$helper" generate "$run_json" 2>"$out/work/generator.err" &
generator=$!
changes_end=$((SECONDS + duration))

# ---- The changes.
last_report=$SECONDS
running_at_end=true
while kill -0 "$generator" 2>/dev/null; do
    if ! kill -0 "$ksmon" 2>/dev/null; then
        say "KsMon is gone; ending the run"
        running_at_end=false
        kill "$generator" 2>/dev/null || true
        break
    fi
    if [ $((SECONDS - last_report)) -ge 300 ]; then
        last_report=$SECONDS
        say "$(($(wc -l <"$out/ops.tsv") - 1)) changes, $(awk '$1 == "S"' "$out/runs.tsv" 2>/dev/null | wc -l) backups," \
            "$((changes_end - SECONDS > 0 ? changes_end - SECONDS : 0)) s to go"
    fi
    sleep 2
done
wait "$generator" || say "the generator ended with status $? (see $out/work/generator.err)"
generator=""
changes_ended=$(date +%s.%N)
: >"$out/work/faults-off"
say "changes stopped: $(($(wc -l <"$out/ops.tsv") - 1)) changes; quiet period (at most $quiet_max s)"

# ---- The quiet period: every change backed up, nothing running.
settled=false
quiet_end=$((SECONDS + quiet_max))
while [ "$running_at_end" = true ] && [ $SECONDS -lt $quiet_end ]; do
    if ! kill -0 "$ksmon" 2>/dev/null; then
        running_at_end=false
        break
    fi
    if reason=$(python3 "$helper" settled "$run_json" "$ksmon"); then
        settled=true
        break
    fi
    sleep 3
done
if [ "$settled" = true ]; then
    say "settled after $((SECONDS - quiet_end + quiet_max)) s"
else
    say "not settled: ${reason:-KsMon is gone}"
fi

# ---- The end: a second start must bring the window up; SIGTERM must end the monitor cleanly.
zombies_at_end=null second_status=null window_after=null term_status=null term_seconds=null term_sent=null
if kill -0 "$ksmon" 2>/dev/null; then
    zombies_at_end=$(python3 "$helper" zombies "$ksmon")
    started=$(date +%s.%N)
    second_status=0
    (cd "$cwd" && exec timeout 60 "$prefix/bin/KsMon") >>"$out/ksmon.log" 2>&1 || second_status=$?
    if wait_for 30 visible --name "File change monitor"; then
        window_after=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $started}")
    fi
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    sampler=""
    # The settings file's time comes from the file system's coarse clock, a tick behind the precise one: the
    # moment of the signal is taken from a file touched just before it, on the same clock.
    touch "$out/work/term.mark"
    term_sent=$(stat -c %.9Y "$out/work/term.mark" | tr -d .)
    kill -TERM "$ksmon"
    if wait_for 60 bash -c "! kill -0 $ksmon 2>/dev/null || grep -q '^State:.*Z' /proc/$ksmon/status"; then
        term_status=0
        wait "$ksmon" || term_status=$?
        term_seconds=$(awk "BEGIN{printf \"%.1f\", ($(now_ns) - $term_sent) / 1e9}")
    fi
    ksmon=""
else
    running_at_end=false
fi
cat >"$out/end.json" <<JSON
{"running_at_end": $running_at_end, "settled": $settled, "changes_ended": $changes_ended,
 "zombies_at_end": $zombies_at_end, "second_start_status": $second_status, "window_after_second_start": $window_after,
 "term_sent_ns": $term_sent, "term_status": $term_status, "term_seconds": $term_seconds}
JSON

status=0
python3 "$helper" check "$run_json" "${strict[@]}" || status=$?
if [ "$status" -eq 0 ] && [ "$keep_data" -eq 0 ]; then
    rm -rf "${out:?}/data" "${out:?}/home" "${out:?}/prefix"
else
    say "the folders and backups are kept in $out/data"
fi
say "summary: $out/summary.txt"
exit "$status"
}
