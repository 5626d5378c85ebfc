#include "app/Application.h"

#include "app/AppLog.h"
#include "app/KsUtils.h"
#include "app/LangSetup.h"
#include "app/MonitorMain.h"
#include "controls/NumberEd.h"
#include "core/Errors.h"
#include "core/LangUtils.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "platform/InstanceLock.h"
#include "platform/TermSignals.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>

#include <exception>

Q_LOGGING_CATEGORY(lcApp, "ksmon.app")

namespace ksmon
{

namespace
{
// Exit status when the program ends before its message loop, as the backup program is missing.
constexpr int ExitNoBackupProgram = 1;
// Exit status when the main window could not be created.
constexpr int ExitStartFailed = 2;
// What a second start sends the running monitor.
constexpr char ShowWindowRequest[] = "show\n";
} // namespace

TApplication::TApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv)
{
    setApplicationName(ProgName());
    setApplicationVersion(QStringLiteral(KSMON_FILE_VERSION));
    // Lets the desktop match the window to the menu entry and its icon.
    setDesktopFileName(QLatin1String(DesktopAppId));
    // The program lives on in the background after its last window has closed; it ends when the main
    // window is freed.
    setQuitOnLastWindowClosed(false);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const EKsError& Error) {
        ErrorDialog(Error.Message(), dmActiveForm);
    } catch (const std::exception& Error) {
        ErrorDialog(QString::fromUtf8(Error.what()), dmActiveForm);
    }
    return false;
}

int RunApplication(int& Argc, char** Argv)
{
    TApplication App(Argc, Argv);
    InitTranslation(TranslationSettingsFolder(), QLatin1String(LangCfgFileName),
                    {QLatin1String(RuntimeDomain), QLatin1String(UnitsDomain)});
    SetRangeErrorHandler([](QWidget* Field, const EUserRangeError& Error) {
        ErrorDialog(BottomLeftPos(Field, QPoint(0, 4)), Error.Message(), dmActiveForm);
    });

    // One monitor per user: a second start brings the running monitor's window to the front and ends, instead of
    // starting duplicate backups and overwriting the settings.
    const QString Runtime = PrivateRuntimeFolder();
    const QString SocketName = Runtime + QStringLiteral("/KsMon.socket");
    if (!Runtime.isEmpty() && !AcquireInstanceLock(Runtime + QStringLiteral("/KsMon.lock"))) {
        QLocalSocket Running;
        Running.connectToServer(SocketName);
        if (Running.waitForConnected(3000)) {
            Running.write(ShowWindowRequest);
            Running.waitForBytesWritten(3000);
            Running.disconnectFromServer();
        }
        return 0;
    }
    // A request to end from outside (logout, kill, Ctrl+C in a terminal) ends the program as "Quit monitoring"
    // does, with the settings written. A signal that comes before the window exists waits in the pipe. The
    // handler is in place before the socket is served, so whoever finds this monitor can also end it cleanly.
    const int SignalFd = TermSignalFd();
    QLocalServer Server;
    if (!Runtime.isEmpty()) {
        // A socket left by a monitor that crashed: the lock says nobody serves it.
        QLocalServer::removeServer(SocketName);
        Server.setSocketOptions(QLocalServer::UserAccessOption);
        Server.listen(SocketName);
    }

    QPointer<TMainForm> MainForm;
    // The request may come while a message box waits for an answer that nobody will give (the session is
    // ending): every event loop is left first, and the window is closed once the code that opened the box has
    // unwound, never from inside it.
    bool EndRequested = false;
    if (SignalFd >= 0) {
        auto* Notifier = new QSocketNotifier(SignalFd, QSocketNotifier::Read, &App);
        QObject::connect(Notifier, &QSocketNotifier::activated, &App, [&EndRequested] {
            while (ReadTermSignal() != 0) {
            }
            EndRequested = true;
            QCoreApplication::exit(0);
        });
    }
    // The session manager asks for what must be kept before the session ends.
    QObject::connect(&App, &QGuiApplication::commitDataRequest, &App, [&MainForm](QSessionManager&) {
        if (!MainForm.isNull()) {
            MainForm->SaveForSessionEnd();
        }
    });
    QObject::connect(&Server, &QLocalServer::newConnection, &App, [&Server, &MainForm] {
        while (QLocalSocket* Client = Server.nextPendingConnection()) {
            QObject::connect(Client, &QLocalSocket::disconnected, Client, &QObject::deleteLater);
            QObject::connect(Client, &QLocalSocket::readyRead, Client, [Client, &MainForm] {
                if (Client->readAll().contains(ShowWindowRequest) && !MainForm.isNull()) {
                    MainForm->pmiProgClick();
                }
            });
        }
    });
    try {
        MainForm = new TMainForm(ResolveStartContext(QCoreApplication::arguments().mid(1)));
        MainForm->setAttribute(Qt::WA_DeleteOnClose);
        // The one directory dialog of the run, freed with the main window.
        CreateShellDirDialog(MainForm);
        QObject::connect(MainForm, &QObject::destroyed, &App, &QCoreApplication::quit);
        if (EndRequested) {
            // Asked to end while the window was being built: nothing was started, nothing to write.
            delete MainForm;
            return 0;
        }
        if (MainForm->CheckForce()) {
            delete MainForm;
            return ExitNoBackupProgram;
        }
    } catch (const EKsError& Error) {
        delete MainForm;
        ErrorDialog(Error.Message(), dmActiveForm);
        return ExitStartFailed;
    }
    int Status = 0;
    if (!EndRequested) {
        if (MainForm.isNull()) {
            // Closed during the start already (gone to the background and freed, or ended).
            return 0;
        }
        Status = TApplication::exec();
    }
    if (EndRequested && !MainForm.isNull()) {
        MainForm->EndFromOutside();
    }
    delete MainForm;
    return EndRequested ? 0 : Status;
}

} // namespace ksmon
