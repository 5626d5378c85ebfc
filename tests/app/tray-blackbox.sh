#!/usr/bin/env bash
# The program on a real X display, driven as a user drives it (xdotool), with Debian's trayer as the tray host:
#   1. started as at logon, it goes to the tray; a click on the icon shows the information window with the watched
#      directory; "Open desktop" brings the window back; "Quit monitoring" in the icon's menu ends it, settings
#      written;
#   2. without a tray host, going to the background leaves the window on the screen (minimised where a window
#      manager minimises), never out of reach;
#   3. SIGTERM while it monitors ends it with the settings written;
#   and a second start brings the running monitor's window to the front instead of starting a second monitor.
#   tray-blackbox.sh <KsMon executable>
set -euo pipefail
exe=$1
source "$(dirname "$0")/../support/xsession.sh"
xsession_require Xvfb trayer xdotool xwininfo
xsession_start "$(mktemp -d "${TMPDIR:-/tmp}/ksmon-tray.XXXXXX")"
mkdir -p "$HOME/.config/Kestrova6" "$HOME/watched"
printf '[Global]\n' >"$HOME/task.buj"
ini="$HOME/.config/Kestrova6/KsMon.ini"
write_settings() {
    printf '[Config]\nInterval=300\nSysTray=%s\nCount=1\n[Monitor00]\nDirectory=%s\nBackupTask=%s\n' \
        "$1" "$HOME/watched" "$HOME/task.buj" >"$ini"
}
settings_written() { iconv -f UTF-16LE -t UTF-8 "$ini" 2>/dev/null | grep -q '^Width='; }
window_center() { # prints "x y" of a window's centre
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

# ---- 1. With a tray host.
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
trayer_pid=$!
pids+=("$trayer_pid")
wait_for 30 visible --class trayer
write_settings 1
"$exe" /hide /force &
ksmon=$!
pids+=("$ksmon")
# The icon: a 22x22 window of the program embedded in the tray; the main window never appears.
icon_of() {
    local w
    for w in $(visible --class KsMon); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
wait_for 60 icon_of
icon=$(icon_of)
if visible --name "File change monitor"; then
    echo "FAIL: the main window is shown after a start in the background" >&2
    exit 1
fi
read -r ix iy < <(window_center "$icon")
xdotool mousemove "$ix" "$iy" click 1
wait_for 30 visible --name "KsMon \(Version"
info=$(visible --name "KsMon \(Version" | head -1)
eval "$(xdotool getwindowgeometry --shell "$info")"
# "Open desktop" sits at (120, 10) of the 51 pixels high bottom panel, 136 x 31.
xdotool mousemove $((X + 120 + 68)) $((Y + HEIGHT - 51 + 10 + 15)) click 1
wait_for 30 visible --name "File change monitor"
# The icon's menu, "Quit monitoring": the third item (the first is the backup program, then a separator).
xdotool mousemove "$ix" "$iy" click 3
sleep 0.5
xdotool key Down Down Down Return
wait_for 60 bash -c "! kill -0 $ksmon 2>/dev/null"
settings_written || {
    echo "FAIL: Quit monitoring did not write the settings" >&2
    exit 1
}
echo "PASS: tray, information window, Open desktop, Quit monitoring"

# ---- 1b. A second start brings the running monitor's window to the front and ends.
write_settings 1
"$exe" /hide /force &
ksmon=$!
pids+=("$ksmon")
wait_for 60 icon_of
"$exe" &
second=$!
wait_for 60 bash -c "! kill -0 $second 2>/dev/null"
wait_for 30 visible --name "File change monitor"
kill -0 "$ksmon"
kill -TERM "$ksmon"
wait_for 60 bash -c "! kill -0 $ksmon 2>/dev/null"
echo "PASS: a second start shows the running monitor's window"

# ---- 2. Without a tray host.
kill "$trayer_pid"
wait_for 30 bash -c "! xdotool search --onlyvisible --class trayer"
write_settings 1
"$exe" /hide /force &
ksmon=$!
pids+=("$ksmon")
wait_for 60 visible --name "File change monitor"
kill -TERM "$ksmon"
wait_for 60 bash -c "! kill -0 $ksmon 2>/dev/null"
echo "PASS: without a tray the window stays within reach"

# ---- 3. SIGTERM while monitoring.
write_settings 0
"$exe" /force &
ksmon=$!
pids+=("$ksmon")
wait_for 60 visible --name "File change monitor"
kill -TERM "$ksmon"
wait_for 60 bash -c "! kill -0 $ksmon 2>/dev/null"
settings_written || {
    echo "FAIL: SIGTERM did not write the settings" >&2
    exit 1
}
echo "PASS: SIGTERM writes the settings"
