#pragma once

#include <QApplication>

namespace ksmon
{

// The application object of the monitor. An exception that escapes an event handler is shown to the user through
// the message module, and the program goes on running. GUI thread only.
class TApplication final : public QApplication
{
    Q_OBJECT

  public:
    TApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Runs the monitor: the translation set-up, the application object, the main window, the decision whether the
// program goes on (CheckForce), and the message loop until the main window is freed. Returns the exit status:
// non-zero when the program ended because the backup program is missing.
int RunApplication(int& Argc, char** Argv);

} // namespace ksmon
