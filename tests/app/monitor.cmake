# Monitoring: tasks, change collection, backup launch.
add_qt_test(test_winexecute SOURCES TestWinExecute.cpp LIBS ksmon_app)
add_qt_test(test_monitor SOURCES TestMonitor.cpp LIBS ksmon_app)
add_qt_test(test_monitorsettings SOURCES TestMonitorSettings.cpp LIBS ksmon_app)
add_qt_test(test_monitoringwindow SOURCES TestMonitoringWindow.cpp LIBS ksmon_app TIMEOUT 180)
add_dependencies(test_monitoringwindow KsMon Kestrova)
target_compile_definitions(test_monitoringwindow PRIVATE KSMON_EXE="$<TARGET_FILE:KsMon>")
