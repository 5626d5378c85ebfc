// Renders the main window as the real start-up builds it, to PNG files:
//   ksmon_shots <output base> [KsMon options...]
// writes <output base>.png (the window), -menu.png (the settings menu), -version.png (the version box),
// -traymenu.png (the tray icon's menu) and -info.png (the information window the tray icon opens), then ends.
#include "app/Application.h"
#include "app/MonitorMain.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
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

// Grabs the next dialog that opens (modal or not) as Name, then closes it.
void ShootNextDialog(const QString& Name)
{
    auto* Poll = new QTimer(qApp);
    Poll->setInterval(20);
    QObject::connect(Poll, &QTimer::timeout, qApp, [Poll, Name] {
        for (QWidget* Window : QApplication::topLevelWidgets()) {
            if (auto* Dialog = qobject_cast<QDialog*>(Window); Dialog != nullptr && Dialog->isVisible()) {
                Poll->stop();
                Poll->deleteLater();
                if (!Save(Dialog, Name)) {
                    Status = 1;
                }
                Dialog->reject();
                return;
            }
        }
    });
    Poll->start();
}

void ShootMenu(QMenu* Menu, const QString& Name)
{
    Menu->popup(QPoint(0, 0));
    if (!Save(Menu, Name)) {
        Status = 1;
    }
    Menu->hide();
}

void ShotStart()
{
    QTimer::singleShot(0, qApp, [] {
        ksmon::TMainForm* Form = nullptr;
        for (QWidget* Window : QApplication::topLevelWidgets()) {
            if (auto* Main = qobject_cast<ksmon::TMainForm*>(Window); Main != nullptr && Main->isVisible()) {
                Form = Main;
            }
        }
        if (Form == nullptr) {
            std::fputs("the main window is not shown\n", stderr);
            QCoreApplication::exit(1);
            return;
        }
        Status = Save(Form, OutputBase + QStringLiteral(".png")) ? 0 : 1;
        ShootMenu(Form->pmSettings, OutputBase + QStringLiteral("-menu.png"));
        ShootMenu(Form->pmTaskbar, OutputBase + QStringLiteral("-traymenu.png"));
        ShootNextDialog(OutputBase + QStringLiteral("-version.png"));
        Form->bbInfoClick();
        // The information window: what a click on the tray icon shows while monitoring runs in the background.
        Form->bbStartClick();
        Form->hide();
        ShootNextDialog(OutputBase + QStringLiteral("-info.png"));
        Form->TrayActivated(QSystemTrayIcon::Trigger);
        Form->bbStopClick();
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
