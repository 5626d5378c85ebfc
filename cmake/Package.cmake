# The Debian package: "cpack -G DEB" in a build folder configured with CMAKE_INSTALL_PREFIX=/usr (tools/package.sh
# does both). The dependencies on shared libraries are computed from the installed executables by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME ksmon)
set(CPACK_PACKAGE_VENDOR "The KsMon developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_CONTACT "The KsMon developers <maintainers@users.noreply.c-seed-a9751ef8.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file change monitor that starts Kestrova backups")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in German come from the translations package; help pages open in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
# The long description: CPack puts the summary above it, indents every line and marks the empty one as a
# paragraph break, as the control file's format asks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KsMon watches the folders you list and, once the minimum backup interval has
passed, starts the backup program Kestrova with the task file of every folder
that has changed. It runs in the background with a tray icon, can start at
logon, shows Kestrova's log with search, section and error jumps and printing,
and speaks English and German.

The package includes Kestrova, a small companion backup program that copies
a task's new and changed files and never replaces a file with a partial copy.")
set(CPACK_GENERATOR DEB)
include(CPack)
