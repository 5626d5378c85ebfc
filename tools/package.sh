#!/usr/bin/env bash
# Builds the Debian package of KsMon (Release, installed under /usr) and prints its file name.
#   tools/package.sh [--check] [build folder]
# --check then checks the package: its dependencies were computed from the executables, it holds every file an
# installation needs and nothing else, lintian finds no error, and the unpacked package's programs start in
# German from the menu entry and find their catalogues and help (tests/app/installed.sh on the unpacked files).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
build=${1:-$here/build/package}
src=${KSMON_TEST_SRC:-$here}
bash "$here/tools/deps.sh" "$([ $check -eq 1 ] && echo test || echo build)"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DKSMON_BENCH=OFF >/dev/null
cmake --build "$build" -j2
rm -f "$build"/ksmon_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/ksmon_*.deb)
echo "package: $deb"
[ $check -eq 1 ] || exit 0

fail() {
    echo "package: FAILED: $*" >&2
    exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/ksmon-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The dependencies: those dpkg-shlibdeps found in the executables, Qt's among them, with their versions.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6printsupport6; do
    grep -Eq "(^|, )${lib//+/\\+} \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "package: Depends: $depends"

# The contents: exactly the files of an installation, owned by root.
dpkg-deb -c "$deb" | awk '{ print $2, $6 }' >"$work/listing"
if grep -v '^root/root ' "$work/listing"; then
    fail "files not owned by root"
fi
awk '{ print $2 }' "$work/listing" | grep -v '/$' | sed 's#^\./##' | sort >"$work/files"
app_id=org.kestrova.KsMon
{
    printf '%s\n' usr/bin/KsMon usr/bin/Kestrova
    for lang in $(cd "$here/po" && ls -d */ | tr -d /); do
        for domain in ksmon dialogs Units; do
            echo "usr/share/locale/$lang/LC_MESSAGES/$domain.mo"
        done
    done
    printf 'usr/share/doc/ksmon/%s\n' ks-monitor.html ks-monitor-de.html copyright changelog.gz
    printf 'usr/share/man/man1/%s.1.gz\n' KsMon Kestrova
    echo "usr/share/applications/$app_id.desktop"
    echo "usr/share/metainfo/$app_id.metainfo.xml"
    echo "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 22 24 32 48 64 128 256; do
        echo "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
} | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >"$work/diff" || fail "the package's files differ from an installation's:
$(cat "$work/diff")"
echo "package: $(wc -l <"$work/files") files, as an installation has them"

# lintian: no error. The warnings that remain are listed; see packaging/README.md for why each stays.
lintian --fail-on error --no-tag-display-limit "$deb" | tee "$work/lintian" || fail "lintian found errors"
echo "package: lintian finds no error ($(grep -c '^W:' "$work/lintian" || true) warnings)"

# The unpacked package, started as the menu entry starts it.
dpkg-deb -x "$deb" "$work/root"
bash "$here/tests/app/installed.sh" --prefix "$work/root/usr"
echo "package: every check passed"
