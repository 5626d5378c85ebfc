#!/usr/bin/env bash
# Checks on a fresh Debian 12 system what a new user or developer does, and that the Debian package installs,
# runs and purges cleanly. Run it as root on a Debian (or Ubuntu) host; it needs network access to a Debian
# mirror (debootstrap's default one) and some 8 GB free below the working folder.
#
#   tools/fresh-debian-check.sh [--repo PATH] [--ref REF] [--chroot DIR] [--work DIR] [--keep]
#
#   --repo PATH    the repository to check (default: the one this script belongs to); a clean "git clone" of
#                  its checked-out branch is what goes into the fresh system
#   --ref REF      check this commit or branch of the repository instead of its checked-out one
#   --chroot DIR   the build system: reused when it holds a Debian system already, made there otherwise
#   --work DIR     where the systems, the clone and the logs go (default: a new /tmp/ksmon-fresh.XXXXXX)
#   --keep         keep both systems (and the snapshot of the fresh one) instead of removing them at the end
#
# What it does, each step timed, with a PASS/FAIL summary at the end (exit status 0 only when all passed):
#   1. debootstrap --variant=minbase bookworm: the build system (a snapshot of it, taken before anything is
#      installed, becomes the second, installation system later); the release's updates and security
#      suites are added to its sources as a Debian installation has them
#   2. the README's commands, exactly as written, as root in the clone inside the build system:
#      "bash tools/run.sh" on the fresh system without a display (installs what building needs, builds, and
#      says how to start the program), "bash tools/test.sh" (installs what the suite needs and runs all of it),
#      and "bash tools/run.sh" again under "xvfb-run -a", where the main window must come up
#   3. "bash tools/package.sh" in the build system; then, in the installation system (fresh, so that no build
#      dependency hides a missing package dependency): apt-get install ./ksmon_*.deb, KsMon and Kestrova on
#      PATH, KsMon started from its desktop entry's Exec line under Xvfb with /lang:de must show its German
#      title, then apt-get purge ksmon must leave no file or folder of the package behind
# The special file systems (/proc, /sys, /dev, /dev/pts, /dev/shm) are mounted into a system only while
# commands run in it, and unmounted when the script ends, however it ends.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit "${1:-2}"
}

here=$(cd "$(dirname "$0")/.." && pwd)
repo=$here
chroot_dir=""
work=""
keep=0
ref=""
while [ $# -gt 0 ]; do
    case "$1" in
        --repo) repo=${2:?--repo needs a path}; shift 2 ;;
        --chroot) chroot_dir=${2:?--chroot needs a folder}; shift 2 ;;
        --work) work=${2:?--work needs a folder}; shift 2 ;;
        --ref) ref=${2:?--ref needs a commit or branch}; shift 2 ;;
        --keep) keep=1; shift ;;
        -h | --help) usage 0 ;;
        *) echo "fresh-debian-check: unknown argument '$1'" >&2; usage ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run it as root (debootstrap, chroot and mount need it)" >&2; exit 2; }
repo=$(cd "$repo" && git rev-parse --show-toplevel)

if [ -z "$work" ]; then
    work=$(mktemp -d /tmp/ksmon-fresh.XXXXXX)
else
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
fi
build_root=${chroot_dir:-$work/build-system}
mkdir -p "$build_root"
build_root=$(cd "$build_root" && pwd)
install_root="$work/install-system"
snapshot="$work/minbase.tar"
logs="$work/logs"
mkdir -p "$logs"
ksmon_dir=/root/ksmon # the clone, inside the build system

# ---- results and timings
results=()
overall=0
started_all=$SECONDS
step_start=0
begin() {
    step_name=$1
    step_start=$SECONDS
    echo
    echo "==== $(date -u +%H:%M:%S) $step_name"
}
took() {
    local s=$((SECONDS - step_start))
    printf '%d min %02d s' $((s / 60)) $((s % 60))
}
pass() {
    results+=("$(printf 'PASS  %-62s %s' "$step_name" "$(took)")")
    echo "==== PASS: $step_name ($(took))"
}
failed() {
    results+=("$(printf 'FAIL  %-62s %s' "$step_name" "$(took)")")
    echo "==== FAIL: $step_name ($(took)): $*" >&2
    overall=1
}
summary() {
    local s=$((SECONDS - started_all))
    echo
    echo "======== fresh Debian 12 check: summary ($(date -u +%H:%M:%S) UTC, $((s / 60)) min $((s % 60)) s in all)"
    [ ${#results[@]} -eq 0 ] || printf '%s\n' "${results[@]}"
    if [ "$overall" -eq 0 ] && [ "${completed:-0}" -eq 1 ]; then
        echo "RESULT: PASS"
    else
        echo "RESULT: FAIL"
    fi
    echo "logs: $logs"
}

# ---- mounts: each system gets them while commands run in it; all are undone on exit
mounted=()
mount_system() {
    local root=$1
    mount --bind /proc "$root/proc" && mounted+=("$root/proc")
    mount --make-rslave "$root/proc"
    mount --bind /sys "$root/sys" && mounted+=("$root/sys")
    mount --make-rslave "$root/sys"
    mount --bind /dev "$root/dev" && mounted+=("$root/dev")
    mount --make-slave "$root/dev"
    mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
    mount --make-slave "$root/dev/pts"
    # A shared-memory folder of its own, not the host's.
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" && mounted+=("$root/dev/shm")
}
unmount_all() {
    local i m
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        m=${mounted[i]}
        mountpoint -q "$m" || continue
        # A process that is just ending may hold the mount for a moment: try for ten seconds, then detach it.
        local end=$((SECONDS + 10))
        until umount "$m" 2>/dev/null; do
            if [ $SECONDS -ge $end ]; then
                umount -l "$m" || echo "fresh-debian-check: could not unmount $m" >&2
                break
            fi
            sleep 0.5
        done
    done
    mounted=()
}
# Processes a step left behind inside a system (a server, a program under test) would keep its mounts busy.
end_processes_in() {
    local root=$1 p link
    root=$(readlink -f "$root")
    for p in /proc/[0-9]*; do
        link=$(readlink "$p/root" 2>/dev/null) || continue
        if [ "$link" = "$root" ]; then
            kill -TERM "${p#/proc/}" 2>/dev/null || true
        fi
    done
}
cleanup() {
    local rc=$?
    set +e
    end_processes_in "$build_root"
    [ -d "$install_root" ] && end_processes_in "$install_root"
    unmount_all
    if [ "$keep" -eq 0 ]; then
        # Remove only what is not mounted any more: never delete through a mount.
        if ! grep -qF " $work/" /proc/self/mounts && ! grep -qF " $build_root/" /proc/self/mounts; then
            [ -z "$chroot_dir" ] && rm -rf "$build_root"
            rm -rf "$install_root" "$snapshot" "$work/clone"
        else
            echo "fresh-debian-check: something is still mounted below $work; left it in place" >&2
        fi
    else
        echo "kept: build system $build_root, installation system $install_root, fresh snapshot $snapshot"
    fi
    summary
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a command as root inside a system, in a clean login-like environment, niced; output to a log.
#   in_system ROOT LOG TIMEOUT COMMAND
in_system() {
    local root=$1 log=$2 limit=$3 cmd=$4 rc=0
    local shown=${cmd#$'\n'}
    [ "$shown" = "${shown%%$'\n'*}" ] || shown="${shown%%$'\n'*} ..."
    echo "  [$(date -u +%H:%M:%S)] in $(basename "$root"): $(sed 's/^ *//' <<<"$shown") (log: $log)"
    timeout --kill-after=30 "$limit" nice -n 10 chroot "$root" /usr/bin/env -i \
        HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "$cmd" >"$log" 2>&1 </dev/null || rc=$?
    return "$rc"
}
show_tail() {
    echo "---- last lines of $1:" >&2
    tail -n "${2:-40}" "$1" >&2
}

# ---- 1. the fresh system
begin "debootstrap --variant=minbase bookworm (build system)"
if ! command -v debootstrap >/dev/null; then
    echo "  installing debootstrap on this host"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >"$logs/debootstrap-install.log" 2>&1 ||
        { failed "could not install debootstrap"; show_tail "$logs/debootstrap-install.log"; exit 1; }
fi
made_here=0
if [ -f "$build_root/etc/debian_version" ] && [ -x "$build_root/bin/bash" ]; then
    echo "  reusing $build_root (Debian $(cat "$build_root/etc/debian_version"))"
else
    if ! debootstrap --variant=minbase bookworm "$build_root" >"$logs/debootstrap.log" 2>&1; then
        failed "debootstrap failed"
        show_tail "$logs/debootstrap.log"
        exit 1
    fi
    made_here=1
fi
# As an installed system has them: the release's updates and its security suite, from the same mirror.
prepare_sources() {
    local root=$1 list="$1/etc/apt/sources.list" uri
    uri=$(awk '$1 == "deb" { print $2; exit }' "$list")
    if [ -n "$uri" ] && ! grep -q 'bookworm-updates' "$list"; then
        printf 'deb %s bookworm-updates main\ndeb %s-security bookworm-security main\n' "$uri" "$uri" >>"$list"
    fi
    # No service starts inside a chroot; name resolution as on this host.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}
if [ "$made_here" -eq 1 ]; then
    # The installation system starts from this same fresh state: a snapshot before anything is installed.
    tar -C "$build_root" --numeric-owner -cpf "$snapshot" .
fi
prepare_sources "$build_root"
echo "  $(cat "$build_root/etc/debian_version"); $(chroot "$build_root" dpkg-query -W -f='.\n' | wc -l) packages"
echo "  missing on the fresh system:$(for t in git sudo update-ca-certificates xvfb-run; do
    chroot "$build_root" /bin/sh -c "command -v $t" >/dev/null || printf ' %s' "$t"
done)"
pass

# ---- 2. the clone and the README's commands
begin "a clean git clone of $(basename "$repo") (${ref:-$(git -C "$repo" rev-parse --abbrev-ref HEAD)}) into the system"
rm -rf "$build_root$ksmon_dir"
if git clone -q --no-hardlinks "$repo" "$build_root$ksmon_dir" >"$logs/clone.log" 2>&1 &&
    { [ -z "$ref" ] || git -C "$build_root$ksmon_dir" checkout -q --detach "$(git -C "$repo" rev-parse --verify "$ref^{commit}")" >>"$logs/clone.log" 2>&1; }; then
    echo "  $(git -C "$build_root$ksmon_dir" log -1 --format='%h %s')"
    if [ -z "$ref" ] && [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
        echo "  note: $repo has uncommitted changes; the clone holds the last commit only"
    fi
    pass
else
    failed "git clone failed"
    show_tail "$logs/clone.log"
    exit 1
fi

mount_system "$build_root"

begin "README: bash tools/run.sh (fresh system, no display)"
rc=0
in_system "$build_root" "$logs/run-nodisplay.log" 90m "cd $ksmon_dir && bash tools/run.sh" || rc=$?
# Without a display run.sh builds and then says how to start the program, with exit status 1.
if [ -x "$build_root$ksmon_dir/build/release/app/KsMon" ] && grep -q 'KsMon is built' "$logs/run-nodisplay.log"; then
    echo "  built; without a display it exits $rc and says: $(grep -A2 'KsMon is built' "$logs/run-nodisplay.log" | tail -1)"
    pass
else
    failed "exit status $rc, no program built"
    show_tail "$logs/run-nodisplay.log"
fi

begin "README: bash tools/test.sh (the whole suite)"
rc=0
in_system "$build_root" "$logs/test.log" 120m "cd $ksmon_dir && bash tools/test.sh" || rc=$?
grep -E '^[0-9]+% tests passed|tests failed out of|^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Subprocess aborted)|\*\*\*Skipped|Skipped' \
    "$logs/test.log" | head -n 40 | sed 's/^/  /' || true
if [ "$rc" -eq 0 ]; then
    pass
else
    failed "exit status $rc"
    show_tail "$logs/test.log" 60
fi

begin "README: xvfb-run -a bash tools/run.sh (the main window comes up)"
# xvfb-run -a takes the first display number without a lock file in the system's own /tmp; the X servers of
# this host listen on abstract sockets the system shares, so start the search above every number in use here.
display=$(
    n=$(grep -ao '@/tmp/.X11-unix/X[0-9]*' /proc/net/unix | sed 's/.*X//' | sort -n | tail -1)
    echo $((${n:-0} + 100))
)
cat >"$build_root/root/window-check.sh" <<'CHECK'
# Starts tools/run.sh on the display given (DISPLAY set by xvfb-run) or, with --own-xvfb, on an Xvfb of its own;
# waits for the main window and ends the program.
set -u
cd "$1"
if [ "${2:-}" = --own-xvfb ]; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>/root/xvfb.display >/root/xvfb.log 2>&1 &
    xvfb=$!
    end=$((SECONDS + 30))
    until [ -s /root/xvfb.display ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
    export DISPLAY=":$(cat /root/xvfb.display)"
    trap 'kill $xvfb' EXIT
fi
bash tools/run.sh >/root/run-display.out 2>&1 &
pid=$!
end=$((SECONDS + 300))
while [ $SECONDS -lt $end ]; do
    w=$(xdotool search --onlyvisible --name 'File change monitor for Kestrova' 2>/dev/null | head -1)
    if [ -n "$w" ]; then
        echo "window $w: '$(xdotool getwindowname "$w")', program $(readlink /proc/$pid/exe)"
        kill -TERM "$pid"
        wait "$pid"
        echo "the program ended with status $? after TERM"
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "run.sh ended without a window:"; cat /root/run-display.out; exit 1; }
    sleep 0.5
done
echo "no window after 300 s:"
cat /root/run-display.out
kill -TERM "$pid"
exit 1
CHECK
rc=0
if in_system "$build_root" "$logs/run-display.log" 15m \
    "xvfb-run -a -n $display -s '-screen 0 1024x768x24 -nolisten tcp' bash /root/window-check.sh $ksmon_dir"; then
    sed 's/^/  /' "$logs/run-display.log"
    pass
else
    failed "no main window under xvfb-run"
    show_tail "$logs/run-display.log"
    # Whether the program itself comes up, on an X server started without xvfb-run.
    begin "bash tools/run.sh on an Xvfb display started directly (not xvfb-run)"
    if in_system "$build_root" "$logs/run-own-xvfb.log" 15m "bash /root/window-check.sh $ksmon_dir --own-xvfb"; then
        sed 's/^/  /' "$logs/run-own-xvfb.log"
        pass
    else
        failed "no main window"
        show_tail "$logs/run-own-xvfb.log"
    fi
fi

# ---- 3. the package
begin "bash tools/package.sh (build system)"
deb=""
if in_system "$build_root" "$logs/package.log" 60m "cd $ksmon_dir && bash tools/package.sh"; then
    deb=$(sed -n 's/^package: //p' "$logs/package.log" | tail -1)
fi
if [ -n "$deb" ] && [ -f "$build_root$deb" ]; then
    echo "  $deb ($(du -h "$build_root$deb" | cut -f1))"
    cp "$build_root$deb" "$logs/"
    pass
else
    failed "no package"
    show_tail "$logs/package.log"
    exit 1
fi
unmount_all
end_processes_in "$build_root"

begin "the installation system (the fresh snapshot, or debootstrap again)"
rm -rf "$install_root"
mkdir -p "$install_root"
if [ -f "$snapshot" ]; then
    tar -C "$install_root" --numeric-owner -xpf "$snapshot"
elif ! debootstrap --variant=minbase bookworm "$install_root" >"$logs/debootstrap-install-system.log" 2>&1; then
    failed "debootstrap failed"
    show_tail "$logs/debootstrap-install-system.log"
    exit 1
fi
prepare_sources "$install_root"
before_pkgs=$(chroot "$install_root" dpkg-query -W -f='.\n' | wc -l)
pkgname=$(basename "$deb")
cp "$build_root$deb" "$install_root/root/$pkgname"
mount_system "$install_root"
echo "  $before_pkgs packages"
pass

begin "apt-get install ./$pkgname (installation system)"
if in_system "$install_root" "$logs/install.log" 30m \
    "export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && cd /root && apt-get install -y ./$pkgname"; then
    echo "  $(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$logs/install.log")"
    pass
else
    failed "apt-get install failed"
    show_tail "$logs/install.log"
    exit 1
fi

begin "KsMon and Kestrova on PATH, every library found"
rc=0
in_system "$install_root" "$logs/path.log" 5m '
    set -e
    for p in KsMon Kestrova; do echo "$p: $(command -v $p)"; done
    for p in KsMon Kestrova; do
        if ldd "$(command -v $p)" | grep "not found"; then echo "$p lacks a library"; exit 1; fi
    done
    dpkg -L ksmon | sort >/root/ksmon.files
    echo "$(wc -l </root/ksmon.files) paths in the package"
    sed -n "s/^Exec=//p" /usr/share/applications/org.kestrova.KsMon.desktop' || rc=$?
sed 's/^/  /' "$logs/path.log"
if [ "$rc" -eq 0 ]; then pass; else failed "exit status $rc"; fi

begin "the desktop entry's Exec line under Xvfb with /lang:de: the German title"
# Only what the check itself needs: an X server and a tool to find the window. Installed after the package,
# so that the package's own dependencies were resolved alone.
cat >"$install_root/root/german-check.sh" <<'CHECK'
set -u
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
end=$((SECONDS + 30))
until [ -s "$work/display" ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.kestrova.KsMon.desktop)
status=0
# try GATE TITLE ARGUMENTS -- ENV... : starts the Exec line with the arguments and environment given and waits
# for a window with that title; a failure counts only when GATE is 1
try() {
    local gate=$1 title=$2 args=() pid w end
    shift 2
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    (cd "$work" && exec env "$@" QT_QPA_PLATFORM=xcb $exec_line "${args[@]}") >"$work/ksmon.out" 2>&1 &
    pid=$!
    end=$((SECONDS + 60))
    w=""
    while [ -z "$w" ] && [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do
        w=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
        [ -n "$w" ] || sleep 0.2
    done
    if [ -n "$w" ]; then
        echo "PASS ($* $exec_line ${args[*]}): window '$(xdotool getwindowname "$w")'"
    else
        echo "$([ "$gate" = 1 ] && echo FAIL || echo "NOTE, not counted") ($* $exec_line ${args[*]}): no window titled '$title'; the program said:"
        cat "$work/ksmon.out"
        echo "windows: $(xdotool search --onlyvisible --name . 2>/dev/null | while read -r i; do xdotool getwindowname "$i"; done | tr '\n' '|')"
        [ "$gate" = 1 ] && status=1
    fi
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
try 1 'Dateiänderungsmonitor für Kestrova' /lang:de -- LANGUAGE= LC_ALL=C.UTF-8
try 0 'Dateiänderungsmonitor für Kestrova' -- LANGUAGE=de LANG=C.UTF-8
kill "$xvfb"
wait "$xvfb" 2>/dev/null
rm -rf "$work"
exit "$status"
CHECK
rc=0
in_system "$install_root" "$logs/german-tools.log" 30m \
    'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xdotool' || rc=$?
if [ "$rc" -ne 0 ]; then
    failed "could not install xvfb and xdotool"
    show_tail "$logs/german-tools.log"
elif in_system "$install_root" "$logs/german.log" 10m 'bash /root/german-check.sh'; then
    sed 's/^/  /' "$logs/german.log"
    pass
else
    failed "no German window"
    show_tail "$logs/german.log"
fi

begin "apt-get purge ksmon: nothing of the package is left"
rc=0
in_system "$install_root" "$logs/purge.log" 15m '
    set -e
    DEBIAN_FRONTEND=noninteractive apt-get purge -y ksmon
    left=0
    st=$(dpkg-query -W -f="\${db:Status-Abbrev}" ksmon 2>/dev/null || true)
    case "$st" in
        "" | un* | pn*) ;;
        *) echo "dpkg still lists ksmon as \"$st\""; left=1 ;;
    esac
    while read -r p; do
        [ "$p" = "/." ] && continue
        if [ -d "$p" ] && [ ! -L "$p" ]; then
            # A folder may stay only when another package owns it too.
            if ! dpkg-query -S "$p" >/dev/null 2>&1; then echo "left: folder $p"; left=1; fi
        elif [ -e "$p" ] || [ -L "$p" ]; then
            echo "left: $p"; left=1
        fi
    done </root/ksmon.files
    for p in /usr/share/doc/ksmon /etc/ksmon /var/lib/ksmon /usr/share/ksmon; do
        if [ -e "$p" ]; then echo "left: $p"; left=1; fi
    done
    ls /var/lib/dpkg/info/ksmon.* 2>/dev/null && left=1
    echo "$(wc -l </root/ksmon.files) paths checked"
    exit $left' || rc=$?
grep -v 'Reading database' "$logs/purge.log" | tail -n 5 | sed 's/^/  /'
if [ "$rc" -eq 0 ]; then pass; else failed "exit status $rc"; fi
unmount_all
completed=1
