# cmake -DSOURCE_DIR=... -DXGETTEXT=... -DVERSION=... -DDOMAINS_FILE=... [-DOUTPUT_DIR=...] -P ExtractPot.cmake
# Extracts ksmon.pot, dialogs.pot and Units.pot from the program's sources. Which text goes into which domain
# is explained in po/README.md and i18n/LangUtils.h.
# DOMAINS_FILE (written by po/CMakeLists.txt) sets main_files, dialog_files and unit_files: the sources of the
# program's libraries by their text domain. OUTPUT_DIR is where the templates go (po/ by default).
include("${DOMAINS_FILE}")
if(NOT OUTPUT_DIR)
    set(OUTPUT_DIR "${SOURCE_DIR}/po")
endif()
foreach(list main_files dialog_files unit_files)
    list(SORT ${list})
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

file(REMOVE "${OUTPUT_DIR}/ksmon.pot" "${OUTPUT_DIR}/dialogs.pot" "${OUTPUT_DIR}/Units.pot")
extract("${OUTPUT_DIR}/ksmon.pot" "${plain}" "${main_files}")
extract("${OUTPUT_DIR}/dialogs.pot" "${plain};-kDlgTr;-kTrD:2" "${dialog_files}")
if(EXISTS "${OUTPUT_DIR}/dialogs.pot")
    extract("${OUTPUT_DIR}/dialogs.pot" "${dialog}" "${main_files};${unit_files}" --join-existing)
else()
    extract("${OUTPUT_DIR}/dialogs.pot" "${dialog}" "${main_files};${unit_files}")
endif()
extract("${OUTPUT_DIR}/Units.pot" "${plain}" "${unit_files}")
foreach(domain ksmon dialogs Units)
    if(NOT EXISTS "${OUTPUT_DIR}/${domain}.pot")
        execute_process(COMMAND "${XGETTEXT}" ${common} -o "${OUTPUT_DIR}/${domain}.pot" --language=C /dev/null
            WORKING_DIRECTORY "${SOURCE_DIR}")
    endif()
    # The creation date changes at every run; dropping it keeps unchanged templates unchanged in git.
    file(READ "${OUTPUT_DIR}/${domain}.pot" text)
    string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\\\\n\"\n" "" text "${text}")
    file(WRITE "${OUTPUT_DIR}/${domain}.pot" "${text}")
endforeach()
