// The monitor's start-up as a program, for tests that run it as a child process. It runs the real start-up
// sequence; a start-up routine (run when the application object is created) answers the first message box with
// OK, and the probe reports on standard output what a user would have seen:
//   DIALOG <kind> <message>    the last message box, when one was shown
//   WINDOW <visible> <title>   the main window, once the message loop runs (the probe then ends the loop)
//   MONITORING <minimised>     when monitoring runs at that moment
#include "app/Application.h"
#include "app/MonitorMain.h"
#include "dialogs/MsgDialogs.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace
{

void Print(const QString& Line)
{
    std::fputs(qPrintable(Line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void ReportDialog()
{
    if (ksmon::DialogCount() > 0) {
        Print(QStringLiteral("DIALOG %1 %2").arg(ksmon::LastDialog().DlgType).arg(ksmon::LastDialog().Msg));
    }
}

void ProbeStart()
{
    ksmon::SetNextDialogAnswer(ksmon::mrOk);
    qAddPostRoutine(ReportDialog);
    QTimer::singleShot(0, qApp, [] {
        for (QWidget* Window : QApplication::topLevelWidgets()) {
            if (auto* Form = qobject_cast<ksmon::TMainForm*>(Window)) {
                Print(QStringLiteral("WINDOW %1 %2").arg(Window->isVisible() ? 1 : 0).arg(Window->windowTitle()));
                if (Form->Monitor()->Monitoring()) {
                    Print(QStringLiteral("MONITORING %1").arg(Form->isMinimized() ? 1 : 0));
                }
            }
        }
        QCoreApplication::exit(0);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(ProbeStart)

int main(int argc, char** argv)
{
    return ksmon::RunApplication(argc, argv);
}
