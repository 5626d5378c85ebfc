#!/usr/bin/env bash
# Installs what is missing, builds KsMon with its companion backup program and starts it.
# Arguments are passed to KsMon (for example /lang:de or /force).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/deps.sh" build
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKSMON_BENCH=OFF
cmake --build "$build" -j2
exe="$build/app/KsMon"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    command=$(printf '%q ' xvfb-run -a "$exe" "$@")
    cat >&2 <<MSG
KsMon is built ($exe), but this session has no display to show its window on.
Start it from a desktop session, or inside a virtual display (the packages xvfb and xauth; bash tools/deps.sh test
installs them):
    ${command% }
MSG
    exit 1
fi
exec "$exe" "$@"
