add_fuzz_target(fuzz_numbers SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_numbers.cpp" LIBS ksmon_core)
