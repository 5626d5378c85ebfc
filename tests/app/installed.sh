#!/usr/bin/env bash
# The installation as a user gets it: "cmake --install" into a temporary prefix (not the configured one) lays out
# the programs, catalogues, help pages, menu entry, icons, metadata and manual pages, each valid; started from
# there with /lang:de on a real X display, the program shows its window in German, finds the companion backup
# program beside itself, and opens the German help page from the prefix in the desktop's document opener.
#   installed.sh <build folder>        installs the build into a temporary prefix first
#   installed.sh --prefix <folder>     checks an installation that is already there (an unpacked package's usr/)
set -euo pipefail
source "$(dirname "$0")/../support/xsession.sh"
xsession_require Xvfb xdotool desktop-file-validate appstreamcli
xsession_start "$(mktemp -d "${TMPDIR:-/tmp}/ksmon-install.XXXXXX")"
work=$xsession_work
if [ "$1" = --prefix ]; then
    prefix=$(cd "$2" && pwd)
else
    prefix="$work/prefix"
    cmake --install "$1" --prefix "$prefix" >"$work/install.log"
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
app_id=org.kestrova.KsMon
for f in bin/KsMon bin/Kestrova; do
    [ -x "$prefix/$f" ] || fail "$f is not installed"
done
for domain in ksmon dialogs Units; do
    [ -f "$prefix/share/locale/de/LC_MESSAGES/$domain.mo" ] || fail "catalogue de/$domain.mo is not installed"
done
for f in share/doc/ksmon/ks-monitor.html share/doc/ksmon/ks-monitor-de.html share/doc/ksmon/copyright \
    share/doc/ksmon/changelog.gz share/man/man1/KsMon.1.gz share/man/man1/Kestrova.1.gz \
    "share/icons/hicolor/scalable/apps/$app_id.svg"; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -s "$png" ] || fail "the ${size}x$size icon is not installed"
    # The PNG header holds the width and height as big-endian 32-bit numbers at bytes 16 and 20.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x$size icon is ${w}x$h"
done
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "the menu entry is not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "the AppStream metadata is not valid: $(cat "$work/appstream.log")"
if command -v man >/dev/null; then
    for page in KsMon Kestrova; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "the manual page of $page has faults: $warnings"
    done
fi
echo "PASS: the installed layout is complete and valid"

# The menu entry starts "KsMon" from PATH; here the prefix's bin/ stands for /usr/bin. The document opener is a
# stand-in that notes what it was asked to open.
mkdir -p "$work/opener" "$HOME/.config/Kestrova6" "$HOME/watched"
cat >"$work/opener/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
OPENER
chmod +x "$work/opener/xdg-open"
export PATH="$prefix/bin:$work/opener:/usr/bin:/bin"
printf '[Global]\n' >"$HOME/task.buj"
printf '[Config]\nInterval=300\nCount=1\n[Monitor00]\nDirectory=%s\nBackupTask=%s\n' "$HOME/watched" "$HOME/task.buj" \
    >"$HOME/.config/Kestrova6/KsMon.ini"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app_id.desktop")
cd "$work"
LANGUAGE= LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb $exec_line /lang:de >"$work/ksmon.out" 2>&1 &
ksmon=$!
pids+=("$ksmon")
wait_for 60 visible --name "Dateiänderungsmonitor für Kestrova" ||
    fail "no window with the German title; the program said: $(cat "$work/ksmon.out")"
window=$(visible --name "Dateiänderungsmonitor für Kestrova" | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" F1
wait_for 30 test -s "$work/opened" || fail "F1 opened nothing; the program said: $(cat "$work/ksmon.out")"
expected="$prefix/share/doc/ksmon/ks-monitor-de.html"
grep -qxF -e "$expected" -e "file://$expected" "$work/opened" || fail "F1 opened $(cat "$work/opened"), not $expected"
kill -TERM "$ksmon"
wait_for 60 bash -c "! kill -0 $ksmon 2>/dev/null"
echo "PASS: the installed program speaks German, finds the backup program and opens the German help page"
