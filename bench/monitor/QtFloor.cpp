// The floor for idle figures: a minimal Qt Widgets program (one window, an event loop, nothing else) on the same
// platform plugin as the monitor's benchmark. The window stays hidden unless "--show" is given: shown, it is the
// floor of any program that paints a window.
#include <QApplication>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QWidget Window;
    Window.resize(576, 391);
    if (argc > 1 && std::strcmp(argv[1], "--show") == 0) {
        Window.show();
    }
    return QApplication::exec();
}
