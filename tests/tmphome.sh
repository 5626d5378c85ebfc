#!/bin/sh
# Runs one test program in a fresh temporary home, so that no test sees the real user's files or another
# test's leftovers. The folder is removed afterwards whatever the outcome.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/ksmon-test.XXXXXX")
trap 'chmod -R u+rwx "$home" 2>/dev/null; rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime" "$home/etc-xdg" \
    "$home/Documents" "$home/Desktop"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_DIRS="$home/etc-xdg"
unset XDG_DOCUMENTS_DIR XDG_DESKTOP_DIR LC_MESSAGES LANG DISPLAY WAYLAND_DISPLAY
cd "$home"
"$@"
