add_fuzz_target(fuzz_mask SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_mask.cpp" LIBS ksmon_filter)
