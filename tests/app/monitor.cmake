# Monitoring: tasks, change collection, backup launch.
add_qt_test(test_winexecute SOURCES TestWinExecute.cpp LIBS ksmon_app)
