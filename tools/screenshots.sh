#!/usr/bin/env bash
# Renders the main window and the log viewer in English and in German into PNG files, headless (Qt's offscreen
# platform), in a temporary home so that no real settings are read or written.
#   tools/screenshots.sh <output folder> [build folder]
# Writes mainform-<lang>.png and, beside it, -menu, -traymenu, -version and -info (the information window), the
# editing dialogs as <dialog>-<lang>.png (shelldir, shelldir-files, shelldir-network, shelldir-menu, filter,
# filter-regular, listeditor, listeditor-all, inputtext, chartable), and the log viewer: viewer-<lang>.png (a jump
# to an error), viewer-<lang>-end.png (a jump that found nothing), viewer-<lang>-find.png, viewer-<lang>-font.png
# and viewer-<lang>-print.pdf with its first page as viewer-<lang>-print.png (when pdftoppm is there), for en and de.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: tools/screenshots.sh <output folder> [build folder]}
build=${2:-$here/build/shots}
mkdir -p "$out" "$build"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKSMON_BENCH=OFF >/dev/null
fi
targets=(ksmon_shots ksmon_dialog_shots ksmon_viewer_shots translations)
if cmake --build "$build" --target help | grep -q '^Kestrova:'; then
    targets+=(Kestrova)
fi
cmake --build "$build" -j2 --target "${targets[@]}"

home=$(mktemp -d "${TMPDIR:-/tmp}/ksmon-shots.XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/.config" "$home/.local/share" "$home/runtime" "$home/etc-xdg" "$home/Documents"
chmod 700 "$home/runtime"
# The window shows only when the backup program is found: the companion beside the executable, else a stand-in
# in the current directory.
if [ ! -x "$build/app/Kestrova" ]; then
    printf '#!/bin/sh\nexit 0\n' >"$home/Kestrova"
    chmod +x "$home/Kestrova"
fi
# Two watched folders, so that the window and the information window show what a user's would.
mkdir -p "$home/Documents/Kestrova" "$home/Pictures" "$home/.config/Kestrova6"
printf '[Global]\n' >"$home/Documents/Kestrova/Documents.buj"
printf '[Global]\n' >"$home/Documents/Kestrova/Pictures.buj"
printf '[Config]\nInterval=300\nCount=2\n[Monitor00]\nDirectory=%s\nBackupTask=%s\n[Monitor01]\nDirectory=%s\nBackupTask=%s\nFilterMode=2\nFilter=*.tmp|~$*\n' \
    "$home/Documents" "$home/Documents/Kestrova/Documents.buj" "$home/Pictures" \
    "$home/Documents/Kestrova/Pictures.buj" >"$home/.config/Kestrova6/KsMon.ini"
# Runs a program in the temporary home, headless, with nothing of the real user's environment.
in_home() {
    (cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_MESSAGES -u LANG \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_DIRS="$home/etc-xdg" LC_ALL=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen "$@")
}
for lang in en de; do
    in_home "$build/app/ksmon_shots" "$out/mainform-$lang" "/lang:$lang"
    in_home "$build/app/ksmon_dialog_shots" "$out" "$lang"
    in_home "$build/app/ksmon_viewer_shots" "$out/viewer-$lang" "/lang:$lang"
    if command -v pdftoppm >/dev/null; then
        pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$out/viewer-$lang-print.pdf" "$out/viewer-$lang-print"
        echo "wrote $out/viewer-$lang-print.png"
    fi
done
