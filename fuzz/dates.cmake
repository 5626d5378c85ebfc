add_fuzz_target(fuzz_dates SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_dates.cpp" LIBS ksmon_storage)
