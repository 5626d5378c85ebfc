# cmake -DSOURCE_DIR=... -DXGETTEXT=... -DVERSION=... -P ExtractPot.cmake
# Extracts po/ksmon.pot, po/dialogs.pot and po/Units.pot from the program's sources. Which text goes into which
# domain is explained in po/README.md and i18n/LangUtils.h.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/app/*.cpp" "${SOURCE_DIR}/app/*.h"
    "${SOURCE_DIR}/dialogs/*.cpp" "${SOURCE_DIR}/dialogs/*.h"
    "${SOURCE_DIR}/controls/*.cpp" "${SOURCE_DIR}/controls/*.h"
    "${SOURCE_DIR}/filter/*.cpp" "${SOURCE_DIR}/filter/*.h"
    "${SOURCE_DIR}/storage/*.cpp" "${SOURCE_DIR}/storage/*.h"
    "${SOURCE_DIR}/watch/*.cpp" "${SOURCE_DIR}/watch/*.h"
    "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/platform/*.h"
    "${SOURCE_DIR}/i18n/*.cpp" "${SOURCE_DIR}/i18n/*.h")
list(SORT sources)

set(main_files)
set(dialog_files)
set(unit_files)
foreach(f IN LISTS sources)
    if(f MATCHES "^app/" OR f MATCHES "^dialogs/InfoDlg")
        list(APPEND main_files "${f}")
    elseif(f MATCHES "^dialogs/" OR f MATCHES "^filter/FilterDlg")
        list(APPEND dialog_files "${f}")
    else()
        list(APPEND unit_files "${f}")
    endif()
endforeach()

set(common --language=C++ --from-code=UTF-8 --force-po --add-comments=TRANSLATORS: --package-name=KsMon
    --package-version=${VERSION} --msgid-bugs-address=KsMon-maintainers --sort-by-file)

function(extract pot keywords files)
    if(files)
        execute_process(COMMAND "${XGETTEXT}" ${common} ${keywords} ${ARGN} -o "${pot}" ${files}
            WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "xgettext failed for ${pot}")
        endif()
    endif()
endfunction()

# "-k" alone drops xgettext's default keywords (gettext, _, ...), so only the program's helpers count.
set(plain -k -kTr -kN_)
set(dialog -k -kDlgTr -kTrD:2)

file(REMOVE "${SOURCE_DIR}/po/ksmon.pot" "${SOURCE_DIR}/po/dialogs.pot" "${SOURCE_DIR}/po/Units.pot")
extract("po/ksmon.pot" "${plain}" "${main_files}")
extract("po/dialogs.pot" "${plain};-kDlgTr;-kTrD:2" "${dialog_files}")
if(EXISTS "${SOURCE_DIR}/po/dialogs.pot")
    extract("po/dialogs.pot" "${dialog}" "${main_files};${unit_files}" --join-existing)
else()
    extract("po/dialogs.pot" "${dialog}" "${main_files};${unit_files}")
endif()
extract("po/Units.pot" "${plain}" "${unit_files}")
foreach(domain ksmon dialogs Units)
    if(NOT EXISTS "${SOURCE_DIR}/po/${domain}.pot")
        execute_process(COMMAND "${XGETTEXT}" ${common} -o "po/${domain}.pot" --language=C /dev/null
            WORKING_DIRECTORY "${SOURCE_DIR}")
    endif()
    # The creation date changes at every run; dropping it keeps unchanged templates unchanged in git.
    file(READ "${SOURCE_DIR}/po/${domain}.pot" text)
    string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\\\\n\"\n" "" text "${text}")
    file(WRITE "${SOURCE_DIR}/po/${domain}.pot" "${text}")
endforeach()
