# cmake -DPO_DIR=... -DMSGMERGE=... -DMSGATTRIB=... -DMSGCAT=... -DWORK_DIR=... -P UpdatePo.cmake
# Merges every <lang>/<domain>.po with <domain>.pot. Entries of the template get the translation the catalogue
# has (exact matches only: no fuzzy guesses). Translated entries the code does not use (yet) are kept as
# ordinary entries after them, so they work the moment the code starts using their text.
file(MAKE_DIRECTORY "${WORK_DIR}")
file(GLOB catalogues "${PO_DIR}/*/*.po")
foreach(po IN LISTS catalogues)
    get_filename_component(domain "${po}" NAME_WE)
    set(pot "${PO_DIR}/${domain}.pot")
    if(NOT EXISTS "${pot}")
        message(WARNING "No template for ${po}")
        continue()
    endif()
    set(merged "${WORK_DIR}/merged.po")
    set(active "${WORK_DIR}/active.po")
    set(kept "${WORK_DIR}/kept.po")
    execute_process(COMMAND "${MSGMERGE}" --quiet --no-fuzzy-matching --force-po -o "${merged}" "${po}" "${pot}"
        RESULT_VARIABLE rc1)
    execute_process(COMMAND "${MSGATTRIB}" --no-obsolete --force-po -o "${active}" "${merged}" RESULT_VARIABLE rc2)
    execute_process(COMMAND "${MSGATTRIB}" --only-obsolete --clear-obsolete --translated --force-po -o "${kept}"
        "${merged}" RESULT_VARIABLE rc3)
    execute_process(COMMAND "${MSGCAT}" --use-first --force-po -o "${po}" "${active}" "${kept}" RESULT_VARIABLE rc4)
    if(NOT (rc1 EQUAL 0 AND rc2 EQUAL 0 AND rc3 EQUAL 0 AND rc4 EQUAL 0))
        message(FATAL_ERROR "Merging ${po} failed")
    endif()
endforeach()
