// Renders the main window as the real start-up builds it, to PNG files:
//   ksmon_shots <output base> [KsMon options...]
// writes <output base>.png (the window) and <output base>-menu.png (the settings menu), then ends.
#include "app/Application.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace
{

QString OutputBase;
int Status = 0;

bool Save(QWidget* Widget, const QString& Name)
{
    const bool Saved = Widget->grab().save(Name, "PNG");
    std::fprintf(Saved ? stdout : stderr, "%s %s\n", Saved ? "wrote" : "cannot write", qPrintable(Name));
    return Saved;
}

void ShotStart()
{
    QTimer::singleShot(0, qApp, [] {
        QWidget* Form = nullptr;
        for (QWidget* Window : QApplication::topLevelWidgets()) {
            if (Window->objectName() == QLatin1String("MainForm") && Window->isVisible()) {
                Form = Window;
            }
        }
        if (Form == nullptr) {
            std::fputs("the main window is not shown\n", stderr);
            Status = 1;
        } else {
            Status = Save(Form, OutputBase + QStringLiteral(".png")) ? 0 : 1;
            auto* Menu = Form->findChild<QMenu*>(QStringLiteral("pmSettings"));
            Menu->popup(QPoint(0, 0));
            if (!Save(Menu, OutputBase + QStringLiteral("-menu.png"))) {
                Status = 1;
            }
            Menu->hide();
        }
        QCoreApplication::exit(Status);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(ShotStart)

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: ksmon_shots <output base> [KsMon options...]\n", stderr);
        return 2;
    }
    OutputBase = QString::fromLocal8Bit(argv[1]);
    std::vector<char*> Args{argv[0]};
    Args.insert(Args.end(), argv + 2, argv + argc);
    Args.push_back(nullptr);
    int Count = argc - 1;
    const int Result = ksmon::RunApplication(Count, Args.data());
    return Result != 0 ? Result : Status;
}
