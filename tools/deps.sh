#!/usr/bin/env bash
# Installs the Debian packages KsMon needs, and only those that are missing.
#   tools/deps.sh build   what building and running needs
#   tools/deps.sh test    that, plus what the test suite and its stages need (clang for fuzzing and the
#                         sanitizers' runtime, clang-format and clang-tidy for the format and tidy stages, a
#                         virtual X display with a tray host and xdotool for the tests on a real display
#                         (with xauth, which xvfb only recommends: xvfb-run, as tools/run.sh suggests, needs it),
#                         desktop-file-validate for the autostart entry, and the tools that build and check the
#                         Debian package: dpkg-shlibdeps, lintian, appstreamcli, man; pdftotext to read
#                         printed pages back)
#   tools/deps.sh bench   what building needs, plus the peers the benchmarks compare with (bench/peers.sh: the
#                         watchers, the sync pipeline with its rsync, hyperfine for the noise probes, and what the
#                         shared watcher harness needs to build and summarise its own helpers)
set -euo pipefail

build_pkgs=(g++ cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    gettext libpcre2-dev)
test_pkgs=(clang clang-format clang-tidy libclang-rt-14-dev xvfb xauth xdotool trayer x11-utils desktop-file-utils
    appstream dpkg-dev lintian man-db poppler-utils)
bench_pkgs=(rsync inotify-tools watchman fswatch lsyncd hyperfine make python3 procps)

pkgs=("${build_pkgs[@]}")
case "${1:-build}" in
    build) ;;
    test) pkgs+=("${test_pkgs[@]}") ;;
    bench) pkgs+=("${bench_pkgs[@]}") ;;
    *)
        echo "usage: tools/deps.sh [build|test|bench]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *) missing+=("$p") ;;
    esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "tools/deps.sh: installing needs root; run as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
