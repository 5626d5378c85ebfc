/*
 * Drives the main window TMainForm through its buttons, menu actions, tray icon and close, inside
 * a TSettingsFixture that prepares a settings file, watched directories and task files. Nobody
 * clicks the dialogs: SetNextDialogAnswer gives the answer for the next message or file box and
 * LastDialog and DialogCount report what was shown, while a TModalDriver runs a callback on the
 * next modal dialog. Setting KsPath to the recorder makes backups and edits start it, and its log
 * of starts is read back. The tray check and the help opener are static function pointers, saved
 * in init and restored in cleanup. The last tests start the real executable to check SIGTERM and
 * the one-monitor socket.
 */
#include "app/Autostart.h"
#include "app/KsUtils.h"
#include "app/MonitorMain.h"
#include "controls/HListBox.h"
#include "controls/NumberEd.h"
#include "core/LangUtils.h"
#include "dialogs/FilterDlg.h"
#include "dialogs/InfoDlg.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "dialogs/ShowMemo.h"
#include "storage/FileUtils.h"
#include "support/ModalDriver.h"
#include "support/RecorderLog.h"
#include "support/SettingsFixture.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using namespace ksmon;

namespace
{

using test::ConfigHome;
using TFixture = test::TSettingsFixture;

// Returns the list row's shown text, the two-digit number, a colon and blank, then the directory
// (see the "03: " check in addDirectory).
QString Caption(TMainForm& Form, int Row)
{
    return Form.lbDirs->model()->index(Row, 0).data().toString();
}

// The pages a test opened instead of the desktop's browser.
QStringList& OpenedPages()
{
    // Static, so it outlives each test; init clears it.
    static QStringList Pages;
    return Pages;
}

// The running monitor's socket, and whether a monitor serves it.
QString SocketName()
{
    return QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/KsMon.socket");
}

// True only when a connection succeeds within 200 ms; a plain file at the socket path, as
// oneMonitorPerUser writes, does not count.
bool Serving()
{
    QLocalSocket Probe;
    Probe.connectToServer(SocketName());
    return Probe.waitForConnected(200);
}

} // namespace

class TestWindowCommands final : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void addDirectory();
    void editFilter_data();
    void editFilter();
    void removeAsksAndSelectsTheNeighbour();
    void removedTaskWithARunningBackupStaysFollowed();
    void selectTaskFile_data();
    void selectTaskFile();
    void editStartsTheBackupProgramWithTheTask();
    void editWithoutTaskFileSaysSo();
    void runKestrovaStartsItAlone();
    void showLog_data();
    void showLog();
    void versionBox();
    void help_data();
    void help();
    void startOnLogon();
    void desktopExecLine_data();
    void desktopExecLine();
    void backgroundWithTray();
    void forcedStartGoesToTheTray();
    void backgroundWithoutTray();
    void trayClickShowsTheWatchedDirectories_data();
    void trayClickShowsTheWatchedDirectories();
    void quitMonitoringEndsFromTheTray();
    void sigtermWritesTheSettings_data();
    void sigtermWritesTheSettings();
    void oneMonitorPerUser();

  private:
    // Saved copies of the form's static hooks; cleanup puts them back so a test that replaced them
    // cannot affect the next one.
    bool (*FOldTray)() = nullptr;
    bool (*FOldHelp)(const QString&) = nullptr;
};

// Runs before each test: clears the recorded dialog state and swaps the help opener for one that
// only records the page and reports success, so no browser opens.
void TestWindowCommands::init()
{
    ResetDialogTest();
    OpenedPages().clear();
    // Saved before any test body can replace them.
    FOldTray = TMainForm::TrayAvailable;
    FOldHelp = TMainForm::OpenHelpPage;
    TMainForm::OpenHelpPage = [](const QString& File) {
        OpenedPages().append(File);
        return true;
    };
}

void TestWindowCommands::cleanup()
{
    TMainForm::TrayAvailable = FOldTray;
    TMainForm::OpenHelpPage = FOldHelp;
    ResetDialogTest();
}

void TestWindowCommands::addDirectory()
{
    // One task to start with, so two adds make three rows.
    TFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    CreateShellDirDialog(&Form);
    Form.show();
    const QString Chosen = F.Tmp.filePath(QStringLiteral("Neuer Ordner"));
    QVERIFY(QDir().mkpath(Chosen));
    QString Title;
    // The same directory twice: allowed (another task file, say).
    for (int Round = 0; Round < 2; ++Round) {
        // Any dialog other than the directory chooser is rejected, so an unexpected one ends
        // instead of blocking the test.
        TModalDriver Driver([&](QDialog* Dialog) {
            auto* Chooser = qobject_cast<TShellDirDialog*>(Dialog);
            if (Chooser == nullptr) {
                Dialog->reject();
                return;
            }
            Title = Chooser->windowTitle();
            Chooser->SetPath(Chosen);
            Chooser->accept();
        });
        Form.btnAdd->click();
        QVERIFY(Driver.Ran());
    }
    QCOMPARE(Title, QStringLiteral("Select directory to be watched"));
    // One row from the fixture plus the two added ones.
    QCOMPARE(Form.lbDirs->model()->rowCount(), 3);
    // The new task stands last, numbered, with its settings shown: enabled, no task file yet.
    QCOMPARE(Caption(Form, 2), QStringLiteral("03: ") + Chosen + QLatin1Char('/'));
    QCOMPARE(Form.lbDirs->currentIndex().row(), 2);
    QVERIFY(Form.leTask->currentText().isEmpty());
    // LastDir keeps the chosen folder, trailing slash included.
    QCOMPARE(Form.LastDir, Chosen + QLatin1Char('/'));

    // Full: the 33rd is refused before the dialog opens.
    while (Form.Monitor()->Tasks().size() < 32) {
        Form.Monitor()->AddTask(std::make_unique<TMonTask>(Chosen));
    }
    // mrOk answers the limit message box.
    SetNextDialogAnswer(mrOk);
    Form.btnAdd->click();
    QCOMPARE(LastDialog().Msg, QStringLiteral("The maximum number of watched directories is 32!"));
    QCOMPARE(Form.lbDirs->model()->rowCount(), 32);
}

void TestWindowCommands::editFilter_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestWindowCommands::editFilter()
{
    QFETCH(bool, accept);
    TFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    TMonTask& Task = *Form.Monitor()->Tasks()[0];
    // The task carries a stored filter marked invalid; the filter dialog must not offer its
    // regular-expression box then.
    Task.InvalidFilter = TMonTask::TStoredFilter{QStringLiteral("[bad"), fmInclude};
    bool RegularOffered = true;
    TModalDriver Driver([&](QDialog* Dialog) {
        auto* Filter = qobject_cast<TFilterDialog*>(Dialog);
        if (Filter == nullptr) {
            Dialog->reject();
            return;
        }
        RegularOffered = Filter->RegExpCB->isVisible();
        // Switches to exclude mode and enters two masks joined by |.
        Filter->ExcMaskBtn->click();
        Filter->cbxFilter->setEditText(QStringLiteral("*.tmp|~$*"));
        (accept ? Filter->OKBtn : Filter->CancelBtn)->click();
    });
    Form.bbFileFilter->click();
    QVERIFY(Driver.Ran());
    QVERIFY(!RegularOffered);
    if (accept) {
        QCOMPARE(Task.FileFilter.Mode(), fmExclude);
        QCOMPARE(Task.FileFilter.Filter(), QStringLiteral("*.tmp|~$*"));
        // Accepting replaces the invalid filter and clears its mark; the field shows the new
        // filter's description.
        QVERIFY(!Task.InvalidFilter);
        QCOMPARE(Form.edFilterMask->text(), FilterDescription(Task.FileFilter));
    } else {
        // Cancel leaves the filter off and the invalid mark in place.
        QCOMPARE(Task.FileFilter.Mode(), fmOff);
        QVERIFY(Task.InvalidFilter);
    }
}

void TestWindowCommands::removeAsksAndSelectsTheNeighbour()
{
    TFixture F(3);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    Form.lbDirs->setCurrentIndex(Form.lbDirs->model()->index(1, 0));

    // No: nothing changes.
    SetNextDialogAnswer(mrNo);
    Form.btnRemove->click();
    QCOMPARE(LastDialog().Msg, QStringLiteral("Remove selected directory from list?"));
    QCOMPARE(LastDialog().DefaultButton, mbYes);
    QCOMPARE(LastDialog().Pos, BottomLeftPos(Form.btnRemove));
    QCOMPARE(Form.lbDirs->model()->rowCount(), 3);

    // Yes: the middle one goes, the rest is renumbered and the one that took its place is shown.
    SetNextDialogAnswer(mrYes);
    Form.btnRemove->click();
    QCOMPARE(Form.lbDirs->model()->rowCount(), 2);
    QCOMPARE(Caption(Form, 1), QStringLiteral("02: ") + F.Dirs[2]);
    QCOMPARE(Form.lbDirs->currentIndex().row(), 1);
    QCOMPARE(Form.leTask->currentText(), F.TaskFiles[2]);

    // The last one removed: the new last one is selected.
    SetNextDialogAnswer(mrYes);
    Form.btnRemove->click();
    QCOMPARE(Form.lbDirs->currentIndex().row(), 0);
    QCOMPARE(Form.leTask->currentText(), F.TaskFiles[0]);

    // The only one removed: the controls and the interval are reset.
    Form.reInterval->SetValue(45);
    SetNextDialogAnswer(mrYes);
    Form.btnRemove->click();
    QCOMPARE(Form.lbDirs->model()->rowCount(), 0);
    QVERIFY(Form.leTask->currentText().isEmpty());
    QCOMPARE(Form.reInterval->Value(), 30);
    // With no background option, closing succeeds and writes the settings, here a count of 0.
    QVERIFY(Form.close());
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "Count", -1), 0);
}

void TestWindowCommands::removedTaskWithARunningBackupStaysFollowed()
{
    TFixture F(2);
    const QString Hold = F.Tmp.filePath(QStringLiteral("hold"));
    const QString Record = F.Tmp.filePath(QStringLiteral("starts.txt"));
    QVERIFY(test::WriteTestFile(Hold, "hold"));
    const test::TRecorderEnv Recorder(Record, Hold);
    // Both tasks back up with one task file.
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(F.IniName);
        // Monitor01 gets Monitor00's task file, so both tasks share one backup.
        Ini->WriteString("Monitor01", "BackupTask", F.TaskFiles[0]);
        Ini->UpdateFile();
    }
    TMainForm Form(ResolveStartContext({}));
    // Backups start the recorder, which keeps running while the hold file exists.
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    Form.reInterval->SetValue(5);
    Form.bbStart->click();
    // The checks come from the test alone.
    Form.Timer->stop();
    TMonitor& Monitor = *Form.Monitor();
    // Ticks until the lamp is on, which here means the first backup was launched.
    Monitor.WatchNotify(1, TWatchAction::waModified, QStringLiteral("a.txt"));
    while (!Monitor.TimerTick().LampOn) {
    }
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(Record).size(), 1, 10000);
    // The first task is removed while its backup runs: the second task's changes still wait for it.
    Form.lbDirs->setCurrentIndex(Form.lbDirs->model()->index(0, 0));
    SetNextDialogAnswer(mrYes);
    Form.btnRemove->click();
    // The removed task's backup is still running, so its task file stays in RunningTasks.
    QCOMPARE(Monitor.RunningTasks(), QStringList{F.TaskFiles[0]});
    Monitor.WatchNotify(1, TWatchAction::waModified, QStringLiteral("b.txt"));
    for (int Check = 0; Check < 2; ++Check) {
        // TimeCount set to 1 makes the next tick a check; while the shared task file's backup
        // runs, no new backup is launched.
        Monitor.TimeCount = 1;
        QVERIFY(!Monitor.TimerTick().LampOn);
    }
    // Removing the hold file lets the first recorder end.
    QVERIFY(QFile::remove(Hold));
    // A check each time round, until one launches (the macro looks once more at the end: the lamp remembers).
    bool Launched = false;
    // Launched short-circuits the expression, so once a launch is seen no further ticks run, not
    // even in the macro's last evaluation.
    QTRY_VERIFY_WITH_TIMEOUT(Launched || (Monitor.TimeCount = 1, Launched = Monitor.TimerTick().LampOn), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(Record).size(), 2, 10000);
    // Stop, then wait until the second recorder ends, so none outlives the test.
    Form.bbStopClick();
    QTRY_VERIFY_WITH_TIMEOUT(Monitor.Tasks()[0]->KsHandle.WaitEnded(50), 10000);
}

void TestWindowCommands::selectTaskFile_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("empty field: the task folder") << true;
    QTest::newRow("a task file: its folder") << false;
}

void TestWindowCommands::selectTaskFile()
{
    QFETCH(bool, empty);
    TFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    // An empty field makes the file dialog open in JobDir instead of the current task file's
    // folder.
    if (empty) {
        Form.leTask->setEditText(QString());
    }
    const QString Chosen = F.Tmp.filePath(QStringLiteral("other task.buj"));
    // mrOk with the chosen file as the dialog's result.
    SetNextDialogAnswer(mrOk, {Chosen});
    Form.btnSelTask->click();
    QCOMPARE(LastDialog().Kind, dkOpenFile);
    QCOMPARE(LastDialog().Title, QStringLiteral("Select backup task"));
    // For an open-file dialog, Msg holds the folder it opens in.
    QCOMPARE(LastDialog().Msg, empty ? Form.JobDir : F.Tmp.path());
    // The filter is a single string of description|mask pairs.
    QCOMPARE(LastDialog().Choices, QStringList{QStringLiteral("Backup tasks|*.buj|all|*.*")});
    QCOMPARE(Form.leTask->currentText(), Chosen);
    // Cancelled: the field stays.
    SetNextDialogAnswer(mrCancel);
    Form.btnSelTask->click();
    QCOMPARE(Form.leTask->currentText(), Chosen);
}

void TestWindowCommands::editStartsTheBackupProgramWithTheTask()
{
    TFixture F(1);
    const QString Record = F.Tmp.filePath(QStringLiteral("starts.txt"));
    const test::TRecorderEnv Recorder(Record);
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    Form.bbEdit->click();
    // The task file's name (with a blank and a dollar sign) reaches the program as one argument.
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(Record).size(), 1, 10000);
    // The extra parentheses keep the comma inside the braced list from splitting the macro's
    // arguments.
    QCOMPARE(test::RecordedStarts(Record).first(), (QStringList{F.TaskFiles[0], QStringLiteral("/edit")}));
    QCOMPARE(DialogCount(), 0);
}

void TestWindowCommands::editWithoutTaskFileSaysSo()
{
    TFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    const QString Missing = F.Tmp.filePath(QStringLiteral("gone.buj"));
    Form.leTask->setEditText(Missing);
    SetNextDialogAnswer(mrOk);
    Form.bbEdit->click();
    // A missing task file gives an error box naming its path, and nothing is started.
    QCOMPARE(LastDialog().DlgType, mtError);
    QCOMPARE(LastDialog().Msg, QStringLiteral("Task not found: ") + Missing);
}

void TestWindowCommands::runKestrovaStartsItAlone()
{
    TFixture F(0);
    const QString Record = F.Tmp.filePath(QStringLiteral("starts.txt"));
    const test::TRecorderEnv Recorder(Record);
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    // Both menu actions start the backup program; the first start passes no arguments.
    Form.pmiRunKestrova->trigger();
    Form.pmiKestrova->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(Record).size(), 2, 10000);
    QCOMPARE(test::RecordedStarts(Record).first(), QStringList());
}

void TestWindowCommands::showLog_data()
{
    QTest::addColumn<QByteArray>("TaskText"); // the task file
    QTest::addColumn<QString>("LogFile");     // where the log is looked for, in the settings folder
    QTest::addColumn<bool>("Written");        // whether the backup program wrote it
    // The task file uses CR LF line ends. %taskname% stands for the task's name, so the expected
    // log is "task $1-log.txt" in the settings folder; without LogName it is Kestrova.log.
    QTest::newRow("the task's log") << QByteArray("[Global]\r\nLogName=%taskname%-log.txt\r\n")
                                    << QStringLiteral("task $1-log.txt") << true;
    QTest::newRow("no log name: the default log")
        << QByteArray("[Global]\r\n") << QStringLiteral("Kestrova.log") << true;
    QTest::newRow("no log yet") << QByteArray("[Global]\r\nLogName=%taskname%-log.txt\r\n")
                                << QStringLiteral("task $1-log.txt") << false;
}

void TestWindowCommands::showLog()
{
    QFETCH(QByteArray, TaskText);
    QFETCH(QString, LogFile);
    QFETCH(bool, Written);
    TFixture F(1);
    QVERIFY(test::WriteTestFile(F.TaskFiles[0], TaskText));
    const TStartContext Context = ResolveStartContext({});
    const QString Log = Context.SettingsDir + LogFile;
    QFile::remove(Log); // the settings folder outlives the fixture
    if (Written) {
        QVERIFY(test::WriteTestFile(Log, "Kestrova - run\n  *** an error\n"));
    }
    TMainForm Form(Context);
    Form.show();
    QString Shown;
    bool Modal = false;
    // Runs once events are processed while the viewer is up: it records the viewer's file name and
    // modality and closes it. With no log, no viewer exists and Shown stays empty.
    QTimer::singleShot(0, &Form, [&] {
        if (TShowTextDialog* Dlg = ShowTextDialog()) {
            Shown = Dlg->TextName();
            Modal = Dlg->isModal();
            Dlg->reject();
        }
    });
    // mrOk answers the error box of the no-log row.
    SetNextDialogAnswer(mrOk);
    Form.bbShowLog->click();
    if (Written) {
        QCOMPARE(Shown, Log);
        QVERIFY(Modal);
        QCOMPARE(DialogCount(), 0);
        // A modal viewer is freed after its run.
        QVERIFY(ShowTextDialog() == nullptr);
    } else {
        QCOMPARE(Shown, QString());
        QCOMPARE(LastDialog().DlgType, mtError);
        QCOMPARE(LastDialog().Msg, QStringLiteral("Log file not found: ") + Log);
    }
}

void TestWindowCommands::versionBox()
{
    TFixture F(0);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    SetNextDialogAnswer(mrOk);
    Form.pmiInfo->trigger();
    QCOMPARE(LastDialog().DlgType, mtInformation);
    QCOMPARE(LastDialog().Title, Form.ProgVersName);
    // The box is placed from the menu button's top left with the offset (30, 0).
    QCOMPARE(LastDialog().Pos, TopLeftPos(Form.bbMenu, QPoint(30, 0)));
    const QStringList Lines = LastDialog().Msg.split(QLatin1Char('\n'));
    QCOMPARE(Lines.size(), 3);
    // The full four-part version, where the caption shows three parts.
    QVERIFY2(Lines[0].startsWith(QStringLiteral("KsMon - 64-bit (Version ") + QStringLiteral(KSMON_FILE_VERSION) +
                                 QStringLiteral(") - ")),
             qPrintable(Lines[0]));
    QVERIFY(Lines[0].endsWith(Form.ProgVersDate));
    QVERIFY(!Lines[1].isEmpty());
    QVERIFY(!Lines[2].isEmpty());
}

void TestWindowCommands::help_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("browserOpens");
    // Rows give the catalogue language, the pages copied beside the program, what the help opener
    // reports and the page expected to open.
    QTest::addColumn<QString>("opened"); // empty: the error box
    const QStringList Both{"ks-monitor.html", "ks-monitor-de.html"};
    QTest::newRow("English") << "" << Both << true << "ks-monitor.html";
    QTest::newRow("German page of the German catalogue") << "de" << Both << true << "ks-monitor-de.html";
    QTest::newRow("German page missing: the English one")
        << "de" << QStringList{"ks-monitor.html"} << true << "ks-monitor.html";
    QTest::newRow("no browser") << "" << Both << false << "";
    QTest::newRow("no page") << "" << QStringList() << true << "";
}

void TestWindowCommands::help()
{
    QFETCH(QString, language);
    QFETCH(QStringList, pages);
    QFETCH(bool, browserOpens);
    QFETCH(QString, opened);
    TFixture F(0);
    // The program's folder with the pages the build puts beside it.
    TStartContext Context = ResolveStartContext({});
    // The program folder is redirected to one the test fills, so which help pages exist is up to
    // each row.
    Context.ProgPath = F.Tmp.filePath(QStringLiteral("prog/"));
    QVERIFY(QDir().mkpath(Context.ProgPath + QStringLiteral("help")));
    for (const QString& Page : pages) {
        QVERIFY(QFile::copy(QStringLiteral(KSMON_SOURCE_DIR "/help/") + Page,
                            Context.ProgPath + QStringLiteral("help/") + Page));
    }
    // Back to English when the row ends, however it ends.
    const auto English = [](void*) { UseLanguage(QStringLiteral("en"), QStringLiteral(KSMON_LOCALE_DIR)); };
    // The deleter runs at scope exit, also when a QVERIFY returns early; `this` serves only as a
    // non-null pointer, since unique_ptr never calls its deleter on null.
    const std::unique_ptr<void, decltype(English)> Back(this, English);
    if (!language.isEmpty()) {
        UseLanguage(language, QStringLiteral(KSMON_LOCALE_DIR));
    }
    TMainForm Form(Context);
    Form.show();
    if (!browserOpens) {
        // Replaces the recording opener for this row; cleanup restores the saved one.
        TMainForm::OpenHelpPage = [](const QString&) { return false; };
    }
    SetNextDialogAnswer(mrOk);
    Form.pmiHelp->trigger();
    if (!opened.isEmpty()) {
        // The page is compared by its canonical path.
        QCOMPARE(OpenedPages(),
                 QStringList{QFileInfo(Context.ProgPath + QStringLiteral("help/") + opened).canonicalFilePath()});
        QCOMPARE(DialogCount(), 0);
    } else {
        QCOMPARE(LastDialog().Msg, QStringLiteral("Help is not available on this system!"));
        // The error box sits below the background checkbox, offset by (0, 10).
        QCOMPARE(LastDialog().Pos, BottomLeftPos(Form.cbSysTray, QPoint(0, 10)));
    }
}

void TestWindowCommands::startOnLogon()
{
    TFixture F(0);
    const QString Entry = StartupEntryName();
    // The entry lives in the autostart folder of the user's config home.
    QVERIFY(Entry.startsWith(ConfigHome() + QStringLiteral("/autostart/")));
    QFile::remove(Entry);
    TMainForm Form(ResolveStartContext({}));
    QVERIFY(!Form.cbStartup->isChecked());
    // Changes while the window is hidden are not the user's.
    Form.cbStartup->setChecked(true);
    QVERIFY(!QFileInfo::exists(Entry));
    Form.cbStartup->setChecked(false);
    Form.show();

    Form.cbStartup->click();
    QVERIFY(QFileInfo::exists(Entry));
    QFile File(Entry);
    QVERIFY(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(File.readAll());
    File.close();
    // The Exec line carries the program with /hide /force, built the same way as desktopExecLine
    // checks.
    QVERIFY(Text.contains(QStringLiteral("\nExec=") +
                          DesktopExecLine(QCoreApplication::applicationFilePath(), QStringLiteral("/hide /force")) +
                          QLatin1Char('\n')));
    QVERIFY(Text.contains(QStringLiteral("\nComment=") + Form.ProgVersName + QLatin1Char('\n')));
    // The validator runs only where it is installed.
    const QString Validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!Validate.isEmpty()) {
        QProcess Check;
        Check.start(Validate, {Entry});
        QVERIFY(Check.waitForFinished(30000));
        QVERIFY2(Check.exitCode() == 0, Check.readAllStandardOutput().constData());
    }

    // Unchecking deletes it at once; checking creates it only when it is missing.
    Form.cbStartup->click();
    QVERIFY(!QFileInfo::exists(Entry));
    // An entry written by the user: checking the box while it exists leaves it as it is.
    QVERIFY(test::WriteTestFile(Entry, "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n"));
    Form.cbStartup->click();
    QVERIFY(Form.cbStartup->isChecked());
    QVERIFY(File.open(QIODevice::ReadOnly));
    QVERIFY(File.readAll().contains("Name=Mine"));
    File.close();
    QFile::remove(Entry);
}

void TestWindowCommands::desktopExecLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("line");
    // Worked examples: a blank wraps the path in double quotes; $ and " wrap it and get two
    // backslashes before them, a backslash becomes four; % is doubled without quoting; non-ASCII
    // letters pass unchanged.
    QTest::newRow("plain") << "/usr/bin/KsMon"
                           << "/usr/bin/KsMon /hide /force";
    QTest::newRow("blank") << "/opt/Ks Mon/KsMon"
                           << "\"/opt/Ks Mon/KsMon\" /hide /force";
    QTest::newRow("dollar") << "/home/u/$bin/KsMon"
                            << "\"/home/u/\\\\$bin/KsMon\" /hide /force";
    QTest::newRow("quote") << "/home/u/a\"b/KsMon"
                           << "\"/home/u/a\\\\\"b/KsMon\" /hide /force";
    QTest::newRow("backslash") << "/home/u/a\\b/KsMon"
                               << "\"/home/u/a\\\\\\\\b/KsMon\" /hide /force";
    QTest::newRow("percent") << "/home/u/100%/KsMon"
                             << "/home/u/100%%/KsMon /hide /force";
    QTest::newRow("umlaut") << "/home/jörg/KsMon"
                            << "/home/jörg/KsMon /hide /force";
}

void TestWindowCommands::desktopExecLine()
{
    QFETCH(QString, program);
    QFETCH(QString, line);
    QCOMPARE(DesktopExecLine(program, QStringLiteral("/hide /force")), line);
}

void TestWindowCommands::backgroundWithTray()
{
    TMainForm::TrayAvailable = [] { return true; };
    TFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    // The background option is switched on, then start sends the form away.
    Form.cbSysTray->click();
    Form.bbStart->click();
    // To the background: the window hides, the icon shows with the program's name, monitoring goes on.
    QVERIFY(!Form.isVisible());
    QVERIFY(Form.TrayIcon != nullptr);
    QVERIFY(Form.TrayIcon->isVisible());
    QCOMPARE(Form.TrayIcon->toolTip(), Form.ProgVersName);
    QCOMPARE(Form.TrayIcon->contextMenu(), Form.pmTaskbar);
    QVERIFY(Form.Timer->isActive());
    // The option is stored as 1 at once.
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "SysTray", -1), 1);

    // "Edit monitoring" brings it back; the title bar's close goes to the background again, also with the option
    // switched off meanwhile, and the quit button then ends it.
    Form.pmiProg->trigger();
    QVERIFY(Form.isVisible());
    // The option is switched off while the window is shown, yet closing still sends it to the
    // background and close returns false.
    Form.cbSysTray->click();
    QVERIFY(!Form.close());
    QVERIFY(!Form.isVisible());
    Form.pmiProg->trigger();
    // The quit button ends monitoring, hides the window and hides the icon.
    Form.bbQuit->click();
    QVERIFY(!Form.isVisible());
    QVERIFY(!Form.Timer->isActive());
    QVERIFY(!Form.TrayIcon->isVisible());
}

void TestWindowCommands::forcedStartGoesToTheTray()
{
    // As the logon entry starts it: monitoring at once, the window never shown, the icon in the tray.
    TMainForm::TrayAvailable = [] { return true; };
    TFixture F(1);
    TMainForm Form(ResolveStartContext({QStringLiteral("/hide"), QStringLiteral("/force")}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    // After CheckForce the monitor is already running, with the window hidden and the icon shown.
    QVERIFY(!Form.CheckForce());
    QVERIFY(Form.Timer->isActive());
    QVERIFY(!Form.isVisible());
    QVERIFY(Form.TrayIcon != nullptr && Form.TrayIcon->isVisible());
    // Ends the run so nothing keeps monitoring after the test.
    Form.pmiQuit->trigger();
}

void TestWindowCommands::backgroundWithoutTray()
{
    TMainForm::TrayAvailable = [] { return false; };
    TFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    Form.cbSysTray->click();
    Form.bbStart->click();
    // Never out of reach: minimised, and the first time the change list says why.
    QVERIFY(Form.isVisible());
    // Without a tray the window stays visible but minimised; the minimise may land later, hence
    // QTRY.
    QTRY_VERIFY(Form.isMinimized());
    QVERIFY(Form.TrayIcon == nullptr);
    // Flush first, so pending lines are counted in Lines.
    Form.Monitor()->ChangeList()->Flush();
    const QString Why = QStringLiteral("*** This desktop has no notification area: the window is minimised instead.");
    QCOMPARE(Form.Monitor()->ChangeList()->Lines(), QStringList{Why});
    Form.showNormal();
    // Closing again minimises instead of ending and adds no second explanation line.
    QVERIFY(!Form.close());
    Form.Monitor()->ChangeList()->Flush();
    QCOMPARE(Form.Monitor()->ChangeList()->Lines(), QStringList{Why});
    Form.pmiQuit->trigger();
    QVERIFY(!Form.Timer->isActive());
}

void TestWindowCommands::trayClickShowsTheWatchedDirectories_data()
{
    QTest::addColumn<bool>("monitoring");
    QTest::addColumn<bool>("open");
    QTest::newRow("watching, open desktop") << true << true;
    QTest::newRow("watching, close") << true << false;
    QTest::newRow("not watching") << false << false;
}

void TestWindowCommands::trayClickShowsTheWatchedDirectories()
{
    QFETCH(bool, monitoring);
    QFETCH(bool, open);
    TMainForm::TrayAvailable = [] { return true; };
    TFixture F(3);
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(F.IniName);
        // Task 1 is disabled, so only directories 0 and 2 are listed, as 1st and 2nd.
        Ini->WriteBool("Monitor01", "Enabled", false);
        Ini->UpdateFile();
    }
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    if (monitoring) {
        Form.bbStart->click();
    }
    // With GoStandby set, close sends the window to the background even without the tray option.
    Form.GoStandby = true;
    QVERIFY(!Form.close());
    QVERIFY(!Form.isVisible());

    QString Shown;
    bool ButtonShown = false;
    TModalDriver Driver([&](QDialog* Dialog) {
        auto* Info = qobject_cast<TShowInfoDialog*>(Dialog);
        if (Info == nullptr) {
            Dialog->reject();
            return;
        }
        Shown = Info->windowTitle() + QLatin1Char('|') + Info->laInfo->text();
        ButtonShown = Info->btOpen->isVisible();
        // A second click while it is open opens no second one.
        Form.TrayActivated(QSystemTrayIcon::Trigger);
        (open ? Info->btOpen : Info->btClose)->click();
    });
    Form.TrayActivated(QSystemTrayIcon::Trigger);
    QVERIFY(Driver.Ran());
    // The open button shows in every row, also when nothing is watched.
    QVERIFY(ButtonShown);
    // A line each for the watched directories, with how their last backups went.
    const QString Never = QStringLiteral("\n    No backup started yet");
    const QString Lines = monitoring ? QStringLiteral("1st Directory: ") + F.Dirs[0] + Never +
                                           QStringLiteral("\n2nd Directory: ") + F.Dirs[2] + Never
                                     : QStringLiteral("The monitoring is not active!");
    QCOMPARE(Shown, Form.ProgVersName + QStringLiteral("|Directories to be monitored\n") + Lines);
    // The open button brings the window back; the close button leaves it hidden.
    QCOMPARE(Form.isVisible(), open);
    Form.pmiQuit->trigger();
}

void TestWindowCommands::quitMonitoringEndsFromTheTray()
{
    TMainForm::TrayAvailable = [] { return true; };
    TFixture F(1);
    auto* Form = new TMainForm(ResolveStartContext({QStringLiteral("/hide")}));
    // The form deletes itself on close, and the QPointer shows when that has happened.
    Form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TMainForm> Alive(Form);
    Form->KsPath = QStringLiteral(KSMON_RECORDER);
    Form->show();
    Form->reInterval->SetValue(45);
    Form->bbStart->click();
    // Started with /hide, the form goes to the background as soon as monitoring starts.
    QVERIFY(!Form->isVisible());
    Form->pmiQuit->trigger();
    QTRY_VERIFY(Alive.isNull());
    const auto Ini = TUnicodeIniFile::CreateForRead(F.IniName);
    QCOMPARE(Ini->ReadInteger("Config", "Interval", -1), 45);
    // The interval set in this run is stored, while /hide was for this run only and the stored
    // option stays 0.
    QCOMPARE(Ini->ReadInteger("Config", "SysTray", -1), 0);
}

void TestWindowCommands::sigtermWritesTheSettings_data()
{
    QTest::addColumn<int>("tasks");
    // Monitoring, as at most logouts.
    QTest::newRow("monitoring") << 1;
    // Nothing to watch: a message box waits for an answer that nobody will give.
    QTest::newRow("message box open") << 0;
}

void TestWindowCommands::sigtermWritesTheSettings()
{
    // The real program ended by SIGTERM as a logout ends it: the settings are written and it ends normally.
    QFETCH(int, tasks);
    TFixture F(tasks);
    // Width is not in the prepared file, so finding it afterwards shows the program wrote its
    // settings.
    QVERIFY(!TUnicodeIniFile::CreateForRead(F.IniName)->ValueExists("Config", "Width"));
    QProcess KsMon;
    KsMon.setProgram(QStringLiteral(KSMON_EXE));
    KsMon.setArguments({QStringLiteral("/force")});
    KsMon.setProcessChannelMode(QProcess::ForwardedChannels);
    KsMon.start();
    QVERIFY(KsMon.waitForStarted());
    if (tasks > 0) {
        // Monitoring runs once the program holds an inotify instance.
        QTRY_VERIFY_WITH_TIMEOUT(test::HoldsInotifyInstance(KsMon.processId()), 20000);
    } else {
        // It takes requests (and signals) before it builds its window; the signal waits until the first event
        // loop runs, the box's.
        QTRY_VERIFY_WITH_TIMEOUT(Serving(), 20000);
    }
    // SIGTERM, as a logout sends it; the program must still end with a normal exit and code 0.
    QCOMPARE(::kill(static_cast<pid_t>(KsMon.processId()), SIGTERM), 0);
    QVERIFY(KsMon.waitForFinished(20000));
    QCOMPARE(KsMon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(KsMon.exitCode(), 0);
    const auto Ini = TUnicodeIniFile::CreateForRead(F.IniName);
    QVERIFY(Ini->ValueExists("Config", "Width"));
    // The task count is written whichever row runs, and with a task its directory too.
    QCOMPARE(Ini->ReadInteger("Config", "Count", -1), tasks);
    if (tasks > 0) {
        QCOMPARE(Ini->ReadString("Monitor00", "Directory", QString()), F.Dirs[0]);
    }
}

void TestWindowCommands::oneMonitorPerUser()
{
    TFixture F(1);
    // Left by a monitor that crashed: it must not block the next start.
    QVERIFY(test::WriteTestFile(SocketName(), "stale"));
    // Starts the real program with forwarded output and reports whether it started.
    const auto Start = [](QProcess& Process, const QStringList& Args) {
        Process.setProgram(QStringLiteral(KSMON_EXE));
        Process.setArguments(Args);
        Process.setProcessChannelMode(QProcess::ForwardedChannels);
        Process.start();
        return Process.waitForStarted();
    };
    QProcess First;
    QVERIFY(Start(First, {QStringLiteral("/force")}));
    QTRY_VERIFY_WITH_TIMEOUT(Serving(), 20000);

    // A second start (the menu entry clicked while the logon instance runs) asks the first to show its window and
    // ends at once, without touching the settings.
    const QByteArray Before = test::ReadBytes(F.IniName);
    QProcess Second;
    QVERIFY(Start(Second, {QStringLiteral("/force")}));
    QVERIFY(Second.waitForFinished(20000));
    QCOMPARE(Second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Second.exitCode(), 0);
    // The first instance still runs after the second has ended.
    QCOMPARE(First.state(), QProcess::Running);
    QCOMPARE(test::ReadBytes(F.IniName), Before);

    // The first one crashes: its lock goes with it, and the next start runs as the monitor.
    First.kill();
    QVERIFY(First.waitForFinished(20000));
    QProcess Third;
    QVERIFY(Start(Third, {QStringLiteral("/force")}));
    QTRY_VERIFY_WITH_TIMEOUT(Serving(), 20000);
    QCOMPARE(Third.state(), QProcess::Running);
    // Ended from outside the moment it serves: the handler is already in place, so it ends cleanly.
    ::kill(static_cast<pid_t>(Third.processId()), SIGTERM);
    QVERIFY(Third.waitForFinished(20000));
    QCOMPARE(Third.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Third.exitCode(), 0);
}

QTEST_MAIN(TestWindowCommands)
#include "TestWindowCommands.moc"
