// The floor for idle figures: a minimal Qt Widgets program (one hidden window, an event loop, nothing else) on
// the same platform plugin as the monitor's benchmark.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QWidget Window;
    Window.resize(576, 391);
    return QApplication::exec();
}
