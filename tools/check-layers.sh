#!/usr/bin/env bash
# Fails when a file includes a header of a folder that its own folder may not use. Each folder may use itself
# and the folders listed for it; the lists follow the libraries' links, lowest layer first.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
    [core]=""
    [platform]="core"
    [storage]="core platform"
    [filter]="core"
    [watch]="core platform"
    [controls]="core platform storage"
    [dialogs]="core platform storage controls"
    [app]="core platform storage filter watch controls dialogs"
    [tools/kestrova]="core platform storage"
)
status=0
for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        used=$(sed -E 's/.*#include "([a-z]+(\/kestrova)?)\/.*/\1/' <<<"$line")
        if [ "$used" != "$folder" ] && ! grep -qw -- "$used" <<<"${allowed[$folder]}"; then
            echo "layers: $file includes a header of $used/, which $folder/ may not use: ${line#*:}" >&2
            status=1
        fi
    done < <(grep -HE '^#include "[a-z]+(/kestrova)?/' "$folder"/*.cpp "$folder"/*.h 2>/dev/null || true)
done
[ "$status" -eq 0 ] && echo "layers: every include stays within the allowed layers"
exit "$status"
