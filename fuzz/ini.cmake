add_fuzz_target(fuzz_ini SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp" LIBS ksmon_storage)
