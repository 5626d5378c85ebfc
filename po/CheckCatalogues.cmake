# cmake -DMSGCMP=... -DPOT_DIR=... -DPO_FILES="a.po;b.po" -P CheckCatalogues.cmake
# Fails when a catalogue lacks a translation of a text of its template. Entries that the code does not use (yet)
# are allowed, so their warnings are not shown.
set(failed 0)
foreach(po IN LISTS PO_FILES)
    get_filename_component(domain "${po}" NAME_WE)
    execute_process(COMMAND "${MSGCMP}" "${po}" "${POT_DIR}/${domain}.pot"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "[^\n]*this message is not used[^\n]*\n?" "" out "${out}")
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
        message("${out}")
        message(SEND_ERROR "${po} does not translate every text of ${domain}.pot")
        set(failed 1)
    endif()
endforeach()
if(NOT failed)
    list(LENGTH PO_FILES count)
    message(STATUS "${count} catalogues translate every text of the code")
endif()
