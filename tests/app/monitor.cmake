# Monitoring: tasks, change collection, backup launch.
add_qt_test(test_winexecute SOURCES TestWinExecute.cpp LIBS ksmon_app)
add_qt_test(test_monitor SOURCES TestMonitor.cpp LIBS ksmon_app)
add_qt_test(test_monitorsettings SOURCES TestMonitorSettings.cpp LIBS ksmon_app)
