/*
 * Qt Test suite that drives the monitoring window TMainForm through its own controls and, in the
 * last tests, runs the real program as a child process. Each test builds a TSettingsFixture or
 * TRealBackup with temporary folders, task files and a settings file. It constructs the form from
 * ResolveStartContext with the command-line options under test, acts on buttons, fields and the
 * task list, and then checks the controls, the recorded message dialogs, the recorded program
 * starts and the settings file. Dialog answers are queued with SetNextDialogAnswer before the
 * action that raises the dialog, and the record they land in is reset before every test. Where
 * settings are checked, the form lives in its own block so it is closed and destroyed before the
 * file is read back.
 */
#include "app/MonitorMain.h"
#include "controls/HListBox.h"
#include "controls/Indicators.h"
#include "controls/NumberEd.h"
#include "dialogs/MsgDialogs.h"
#include "storage/FileUtils.h"
#include "support/RecorderLog.h"
#include "support/SettingsFixture.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ksmon;

namespace
{

using test::ConfigHome;
using test::TSettingsFixture;

// The task list as the user sees it, and the user's actions on it.
int Rows(TMainForm& Form)
{
    // Number of rows in the task list; a fixture built with two tasks gives 2.
    return Form.lbDirs->model()->rowCount();
}
QVariant Cell(TMainForm& Form, int Row, int Role)
{
    // Reads one role of a task row's single column: DisplayRole gives text such as "02: <dir>",
    // CheckStateRole the task's check mark and ToolTipRole its status lines.
    return Form.lbDirs->model()->index(Row, 0).data(Role);
}
void SelectRow(TMainForm& Form, int Row)
{
    // Making a row current makes the form store the edits of the row that was current and load the
    // new row's task into the controls, as settingsAreShownAndStoredBack relies on.
    Form.lbDirs->setCurrentIndex(Form.lbDirs->model()->index(Row, 0));
}
// As a click on the row's check box does.
void SetCheck(TMainForm& Form, int Row, Qt::CheckState State)
{
    // Going through the model's setData runs the same handling as a user toggle, including the
    // refusal dialog for a task without a file.
    Form.lbDirs->model()->setData(Form.lbDirs->model()->index(Row, 0), State, Qt::CheckStateRole);
}

QStringList ChangeLines(TMainForm& Form)
{
    // Flushing first makes Lines show the changes collected so far; the QTRY loops call this on
    // every poll.
    Form.Monitor()->ChangeList()->Flush();
    return Form.Monitor()->ChangeList()->Lines();
}

} // namespace

// Each private slot is one test; a slot with a _data partner runs once per row of that table,
// reading the columns with QFETCH.
class TestMonitoringWindow final : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls init before every test function, so DialogCount and LastDialog only ever
    // reflect dialogs raised by the current test.
    void init() { ResetDialogTest(); }
    void settingsAreShownAndStoredBack();
    void intervalFromSettings_data();
    void intervalFromSettings();
    void unitChoiceResetsTheValue();
    void startWithEmptyListShowsError();
    void collectsAndLaunchesThroughTheWindow();
    void checkingATaskWithoutFileIsRefused();
    void typedIntervalIsCheckedWhenUsed_data();
    void typedIntervalIsCheckedWhenUsed();
    void storedTaskFileAwayKeepsTheMark();
    void missingFolderKeepsItsTask();
    void unsaveableSettingsAsk_data();
    void unsaveableSettingsAsk();
    void forcedBackgroundStartShowsUnsaveableSettings();
    void hideIsForThisRunOnly_data();
    void hideIsForThisRunOnly();
    void quitButtonEndsOrGoesToTheBackground();
    void endToEndWithTheRealPrograms();
    void nothingMissedAcrossRestarts_data();
    void nothingMissedAcrossRestarts();
};

void TestMonitoringWindow::settingsAreShownAndStoredBack()
{
    TSettingsFixture F(2);
    {
        TMainForm Form(ResolveStartContext({}));
        Form.show();
        QCOMPARE(Rows(Form), 2);
        // Rows are labelled with the task number, 1-based and two digits, before the directory.
        QCOMPARE(Cell(Form, 1, Qt::DisplayRole).toString(), QStringLiteral("02: ") + F.Dirs[1]);
        QCOMPARE(Form.lbDirs->currentIndex().row(), 0);
        QCOMPARE(Form.leTask->currentText(), F.TaskFiles[0]);
        QVERIFY(Form.cbFiles->isChecked());
        QVERIFY(Form.cbLastWrite->isChecked());
        QVERIFY(!Form.cbSize->isChecked());
        QCOMPARE(Form.edFilterMask->text(), QStringLiteral("All files"));

        // Change the first task through its controls, then select the second: the first keeps the changes.
        Form.cbQuiet->setChecked(true);
        Form.cbSize->setChecked(true);
        Form.cbFiles->setChecked(false);
        SelectRow(Form, 1);
        QCOMPARE(Form.leTask->currentText(), F.TaskFiles[1]);
        QVERIFY(!Form.cbQuiet->isChecked());
        // A task file name that does not exist unchecks its task silently when the settings are stored.
        Form.leTask->setEditText(F.Tmp.filePath(QStringLiteral("missing.buj")));
        SelectRow(Form, 0);
        QVERIFY(Form.cbQuiet->isChecked());
        QCOMPARE(Cell(Form, 1, Qt::CheckStateRole), QVariant(Qt::Unchecked));
        QCOMPARE(DialogCount(), 0);
        // GoStandby is cleared so that close() ends the window instead of moving it to the
        // background.
        Form.GoStandby = false;
        QVERIFY(Form.close());
    }
    auto Ini = TUnicodeIniFile::CreateForRead(F.IniName);
    QCOMPARE(Ini->ReadInteger("Config", "Count", 0), 2);
    QCOMPARE(Ini->ReadInteger("Monitor00", "Quiet", 0), 1);
    // After the edits the first task keeps two watch flags: 8 | 16 = 24.
    QCOMPARE(Ini->ReadInteger("Monitor00", "Watches", 0), 8 | 16);
    // Read with default 1, so a missing key would fail the check rather than pass it.
    QCOMPARE(Ini->ReadInteger("Monitor01", "Enabled", 1), 0);
    QCOMPARE(Ini->ReadString("Monitor01", "BackupTask", ""), F.Tmp.filePath(QStringLiteral("missing.buj")));
    // The interval was never touched, so the fixture's 30 seconds is written back unchanged.
    QCOMPARE(Ini->ReadInteger("Config", "Interval", 0), 30);
}

void TestMonitoringWindow::intervalFromSettings_data()
{
    QTest::addColumn<uint>("stored");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("written");
    // Stored seconds map to a unit (0 seconds, 1 minutes), a shown value, a step and a value
    // written back: 330 s shows as 5 min and is written as 300; 299 s is above the seconds maximum
    // 295 and shows as 295 with step 5; 0 becomes 1 min, written as 60.
    QTest::newRow("330") << 330u << 1 << qint64(5) << 1 << 300;
    QTest::newRow("90") << 90u << 0 << qint64(90) << 5 << 90;
    QTest::newRow("299") << 299u << 0 << qint64(295) << 5 << 295;
    QTest::newRow("0") << 0u << 1 << qint64(1) << 1 << 60;
}

void TestMonitoringWindow::intervalFromSettings()
{
    QFETCH(uint, stored);
    QFETCH(int, unit);
    QFETCH(qint64, shown);
    QFETCH(int, step);
    QFETCH(int, written);
    TSettingsFixture F(0, stored);
    {
        TMainForm Form(ResolveStartContext({}));
        QCOMPARE(Form.cbIntUnit->currentIndex(), unit);
        QCOMPARE(Form.reInterval->Value(), shown);
        QCOMPARE(Form.udInterval->Increment(), step);
        // The form is never shown, yet closing still writes the corrected interval.
        QVERIFY(Form.close());
    }
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "Interval", -1), written);
}

void TestMonitoringWindow::unitChoiceResetsTheValue()
{
    TSettingsFixture F(0);
    TMainForm Form(ResolveStartContext({}));
    Form.reInterval->SetValue(45);
    Form.cbIntUnit->setCurrentIndex(1);
    // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the signal is
    // emitted by hand to run the unit handler.
    emit Form.cbIntUnit->activated(1);
    // Changing the unit discards the typed 45: minutes reset to 5 with maximum 360, and seconds
    // reset to 30 with maximum 295.
    QCOMPARE(Form.reInterval->Value(), 5);
    QCOMPARE(Form.reInterval->MaxValue(), 360);
    Form.cbIntUnit->setCurrentIndex(0);
    emit Form.cbIntUnit->activated(0);
    QCOMPARE(Form.reInterval->Value(), 30);
    QCOMPARE(Form.reInterval->MaxValue(), 295);
}

void TestMonitoringWindow::startWithEmptyListShowsError()
{
    TSettingsFixture F(0);
    TMainForm Form(ResolveStartContext({}));
    // Even with the background option ticked, the start error keeps the window visible and
    // GoStandby unset.
    Form.cbSysTray->setChecked(true);
    Form.show();
    // The queued answer lets the error dialog return at once instead of waiting for a user.
    SetNextDialogAnswer(mrOk);
    Form.bbStart->click();
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().Msg, QStringLiteral("Please specify at least one directory to be monitored!"));
    QCOMPARE(LastDialog().DlgType, mtError);
    QVERIFY(Form.bbStart->isEnabled());
    QVERIFY(!Form.Timer->isActive());
    QVERIFY(Form.isVisible());
    QVERIFY(!Form.GoStandby);
}

void TestMonitoringWindow::collectsAndLaunchesThroughTheWindow()
{
    TSettingsFixture F(2);
    const QString Record = F.Tmp.filePath(QStringLiteral("starts.txt"));
    // The recorder environment points the recorder program at Record; RecordedStarts returns one
    // argument list per launch.
    const test::TRecorderEnv Recorder(Record);
    TMainForm Form(ResolveStartContext({}));
    // Launches go to the recorder instead of the backup program, so each start only leaves its
    // arguments behind.
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    Form.reInterval->SetValue(5);
    // A short timer period keeps the 5-second countdown from being waited out in real time.
    Form.Timer->setInterval(20);
    Form.bbStart->click();
    QVERIFY(Form.Timer->isActive());
    QVERIFY(!Form.bbStart->isEnabled());
    QVERIFY(Form.bbStop->isEnabled());
    QCOMPARE(Form.lbFiles->model(), Form.Monitor()->ChangeList());

    // The countdown runs; a change in the second directory is listed under its number.
    QVERIFY(test::WriteTestFile(F.Dirs[1] + QStringLiteral("/report.docx"), "x"));
    // A new file shows as "NN: name (A)", where NN is the number of the task whose folder changed.
    QTRY_VERIFY_WITH_TIMEOUT(ChangeLines(Form).contains(QStringLiteral("02: report.docx (A)")), 10000);
    // At the check the lamp lights, the list empties and the backup program runs with the task file.
    QTRY_VERIFY_WITH_TIMEOUT(!test::RecordedStarts(Record).isEmpty(), 10000);
    const QStringList Args = test::RecordedStarts(Record).first();
    QCOMPARE(Args.first(), F.TaskFiles[1]);
    // After the task file come five fixed options; only these are compared, so any further
    // arguments are not checked.
    QCOMPARE(Args.mid(1, 5), (QStringList{"/force", "/hide", "/status:behind", "/nosound", "/wait:2"}));
    QTRY_VERIFY_WITH_TIMEOUT(ChangeLines(Form).isEmpty(), 5000);
    QVERIFY(!Form.laCount->text().isEmpty());

    Form.bbStop->click();
    QVERIFY(!Form.Timer->isActive());
    // Stopping clears the countdown label and swaps the enabled states of Start and Stop back.
    QVERIFY(Form.laCount->text().isEmpty());
    QVERIFY(Form.bbStart->isEnabled());
    QVERIFY(!Form.bbStop->isEnabled());
    for (auto& Task : Form.Monitor()->Tasks()) {
        // Each launched process is awaited in 50 ms polls so no recorder run outlives the test and
        // its temporary folder.
        QTRY_VERIFY_WITH_TIMEOUT(Task->KsHandle.WaitEnded(50), 10000);
    }
}

void TestMonitoringWindow::checkingATaskWithoutFileIsRefused()
{
    TSettingsFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    Form.leTask->setEditText(QString());
    // Unchecking works with an empty task name; only checking it again is refused.
    SetCheck(Form, 0, Qt::Unchecked);
    QVERIFY(!Form.Monitor()->Tasks()[0]->Enabled);
    SetNextDialogAnswer(mrOk);
    SetCheck(Form, 0, Qt::Checked);
    QCOMPARE(DialogCount(), 1);
    // The message ends with the task name, which is empty here.
    QCOMPARE(LastDialog().Msg, QStringLiteral("Task not found: "));
    QCOMPARE(Cell(Form, 0, Qt::CheckStateRole), QVariant(Qt::Unchecked));
    QVERIFY(!Form.Monitor()->Tasks()[0]->Enabled);
}

void TestMonitoringWindow::typedIntervalIsCheckedWhenUsed_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<uint>("seconds");
    // Columns: unit index, typed text, text shown after Start and seconds used. Seconds below 5,
    // empty or negative become 5, and above 295 become 295; 0 min becomes 1 (60 s), and 70000 min
    // becomes 360 (360 × 60 = 21600 s).
    QTest::newRow("0 s") << 0 << "0"
                         << "5" << 5u;
    QTest::newRow("cleared") << 0 << ""
                             << "5" << 5u;
    QTest::newRow("3 s") << 0 << "3"
                         << "5" << 5u;
    QTest::newRow("-5 s") << 0 << "-5"
                          << "5" << 5u;
    QTest::newRow("70000 s") << 0 << "70000"
                             << "295" << 295u;
    QTest::newRow("0 min") << 1 << "0"
                           << "1" << 60u;
    QTest::newRow("70000 min") << 1 << "70000"
                               << "360" << 21600u;
    QTest::newRow("in range") << 0 << "45"
                              << "45" << 45u;
}

void TestMonitoringWindow::typedIntervalIsCheckedWhenUsed()
{
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(uint, seconds);
    // A stored 300 seconds selects minutes and 30 selects seconds, matching the unit column.
    TSettingsFixture F(1, unit == 1 ? 300 : 30);
    {
        TMainForm Form(ResolveStartContext({}));
        Form.show();
        QCOMPARE(Form.cbIntUnit->currentIndex(), unit);
        // Typed and never left: the picture button takes no focus, so the field never checks its range itself.
        Form.reInterval->setFocus();
        Form.reInterval->setText(typed);
        QTest::mouseClick(Form.bbStart, Qt::LeftButton);
        QVERIFY(Form.Timer->isActive());
        // Both the interval and the starting countdown already hold the clamped value, so the
        // range check runs before the countdown starts.
        QCOMPARE(Form.Monitor()->BuInterval, seconds);
        QCOMPARE(Form.Monitor()->TimeCount, seconds);
        QCOMPARE(Form.reInterval->text(), shown);
        Form.bbStopClick();
        // The same out-of-range text is typed again after Stop, so closing must clamp it a second
        // time before writing.
        Form.reInterval->setText(typed);
        QVERIFY(Form.close());
    }
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "Interval", -1), int(seconds));
}

void TestMonitoringWindow::storedTaskFileAwayKeepsTheMark()
{
    TSettingsFixture F(2);
    // The first task's file lies on a share that is not mounted at the moment.
    QVERIFY(QFile::rename(F.TaskFiles[0], F.TaskFiles[0] + QStringLiteral(".away")));
    {
        TMainForm Form(ResolveStartContext({}));
        Form.show();
        QCOMPARE(Form.leTask->currentText(), F.TaskFiles[0]);
        SelectRow(Form, 1);
        // Leaving row 0 stored its settings, yet the unchanged stored name of a missing file keeps
        // its check mark; only an edited name that does not exist unchecks its task.
        QCOMPARE(Cell(Form, 0, Qt::CheckStateRole), QVariant(Qt::Checked));
        QVERIFY(Form.close());
    }
    // The kept mark reaches the settings file as Enabled = 1.
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Monitor00", "Enabled", -1), 1);
}

void TestMonitoringWindow::missingFolderKeepsItsTask()
{
    TSettingsFixture F(2);
    QVERIFY(QDir(F.Dirs[0]).removeRecursively());
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    QCOMPARE(Rows(Form), 2);
    // The missing directory adds its own line above the backup status line in the tooltip.
    QCOMPARE(Cell(Form, 0, Qt::ToolTipRole).toString(), QStringLiteral("Directory not found\nNo backup started yet"));
    QCOMPARE(Cell(Form, 1, Qt::ToolTipRole).toString(), QStringLiteral("No backup started yet"));
    Form.bbStart->click();
    QVERIFY(Form.Timer->isActive());
    // A task whose directory is missing gets no watcher, yet monitoring starts for the others
    // without any dialog.
    QVERIFY(!Form.Monitor()->Tasks()[0]->DirWatch);
    QVERIFY(Form.Monitor()->Tasks()[1]->DirWatch);
    QCOMPARE(DialogCount(), 0);

    // Back at the next start of monitoring: watched again.
    Form.bbStopClick();
    QVERIFY(QDir().mkpath(F.Dirs[0]));
    Form.bbStart->click();
    QVERIFY(Form.Monitor()->Tasks()[0]->DirWatch);
    QVERIFY(!Cell(Form, 0, Qt::ToolTipRole).toString().contains(QStringLiteral("Directory not found")));
}

void TestMonitoringWindow::unsaveableSettingsAsk_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("back to the window") << int(mrNo);
    QTest::newRow("close anyway") << int(mrYes);
}

void TestMonitoringWindow::unsaveableSettingsAsk()
{
    QFETCH(int, answer);
    TSettingsFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    // The settings file's place is taken by a folder: it cannot be written.
    QVERIFY(QFile::remove(F.IniName));
    QVERIFY(QDir().mkdir(F.IniName));
    SetNextDialogAnswer(answer);
    // close() succeeds only on the answer Yes; on No the window stays open and visible.
    QCOMPARE(Form.close(), answer == mrYes);
    QCOMPARE(Form.isVisible(), answer != mrYes);
    QCOMPARE(LastDialog().DlgType, mtError);
    // It says which file, why, and what the choice is.
    QVERIFY2(LastDialog().Msg.contains(F.IniName), qPrintable(LastDialog().Msg));
    // The message carries the system's error text for the failed write.
    QVERIFY2(LastDialog().Msg.contains(QStringLiteral("Is a directory")), qPrintable(LastDialog().Msg));
    QVERIFY(LastDialog().Msg.endsWith(QStringLiteral("Close anyway, without saving the settings?")));
    if (answer == mrNo) {
        // With the place free again, closing writes everything.
        QVERIFY(QDir().rmdir(F.IniName));
        // The second close raises no dialog because the settings file can now be written.
        QVERIFY(Form.close());
        QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadString("Monitor00", "Directory", ""), F.Dirs[0]);
    }
}

void TestMonitoringWindow::forcedBackgroundStartShowsUnsaveableSettings()
{
    TSettingsFixture F(1);
    // Started with /hide and /force, the form is built but not shown; CheckForce then starts
    // monitoring.
    TMainForm Form(ResolveStartContext({QStringLiteral("/hide"), QStringLiteral("/force")}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    QVERIFY(QFile::remove(F.IniName));
    QVERIFY(QDir().mkdir(F.IniName));
    SetNextDialogAnswer(mrNo);
    // With the settings unsaveable and the dialog answered No, CheckForce returns false while the
    // timer still runs.
    QVERIFY(!Form.CheckForce());
    QCOMPARE(DialogCount(), 1);
    QVERIFY(Form.Timer->isActive());
    // Monitoring runs, and the user sees the window with the problem instead of nothing at all.
    QVERIFY(Form.isVisible());
    QVERIFY(!Form.isMinimized());
    QVERIFY(QDir().rmdir(F.IniName));
}

void TestMonitoringWindow::hideIsForThisRunOnly_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("userClicks");
    QTest::addColumn<int>("written");
    // /hide ticks the box for this run only; it is written as 1 only if it was stored on or the
    // user leaves it ticked. For example, stored off, /hide and two clicks ends ticked by the
    // user, so 1 is written.
    QTest::newRow("stored off, hide") << false << true << 0 << 0;
    QTest::newRow("stored on, hide") << true << true << 0 << 1;
    QTest::newRow("stored off, hide, user unticks") << false << true << 1 << 0;
    QTest::newRow("stored off, hide, user unticks and ticks") << false << true << 2 << 1;
    QTest::newRow("stored off, user ticks") << false << false << 1 << 1;
}

void TestMonitoringWindow::hideIsForThisRunOnly()
{
    QFETCH(bool, stored);
    QFETCH(bool, hide);
    QFETCH(int, userClicks);
    QFETCH(int, written);
    TSettingsFixture F(0);
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(F.IniName);
        Ini->WriteBool("Config", "SysTray", stored);
        Ini->UpdateFile();
    }
    {
        TMainForm Form(ResolveStartContext(hide ? QStringList{QStringLiteral("/hide")} : QStringList{}));
        Form.show();
        QCOMPARE(Form.cbSysTray->isChecked(), stored || hide);
        for (int I = 0; I < userClicks; ++I) {
            // The click lands 5 pixels from the left, halfway down, where the check box's
            // indicator sits.
            QTest::mouseClick(Form.cbSysTray, Qt::LeftButton, {}, QPoint(5, Form.cbSysTray->height() / 2));
        }
        Form.GoStandby = false;
        QVERIFY(Form.close());
    }
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "SysTray", -1), written);
}

void TestMonitoringWindow::quitButtonEndsOrGoesToTheBackground()
{
    TSettingsFixture F(1);
    TMainForm Form(ResolveStartContext({}));
    Form.KsPath = QStringLiteral(KSMON_RECORDER);
    Form.show();
    QCOMPARE(Form.bbQuit->toolTip(), QStringLiteral("Quit program and save settings"));
    Form.cbSysTray->click();
    QCOMPARE(Form.bbQuit->toolTip(), QStringLiteral("Move program to background"));
    // The quit button's icon comes from ilExitButton: index 1 while the background option is on,
    // index 0 while it is off.
    QVERIFY(Form.bbQuit->icon().cacheKey() == Form.ilExitButton.at(1).cacheKey());

    // Started with the background option: the window goes out of the way and monitoring goes on.
    Form.bbStart->click();
    // With the background option on, Start also sets GoStandby and the window is minimized while
    // monitoring continues.
    QVERIFY(Form.GoStandby);
    QVERIFY(Form.Timer->isActive());
    // Polled, since the window need not be minimized yet when click() returns.
    QTRY_VERIFY(Form.isMinimized());
    Form.showNormal();
    // The option switched off: the quit button ends the program, settings written and monitoring stopped.
    Form.cbSysTray->click();
    QCOMPARE(Form.bbQuit->toolTip(), QStringLiteral("Quit program and save settings"));
    QVERIFY(Form.bbQuit->icon().cacheKey() == Form.ilExitButton.at(0).cacheKey());
    Form.reInterval->SetValue(45);
    Form.bbQuit->click();
    QVERIFY(!Form.isVisible());
    QVERIFY(!Form.Timer->isActive());
    // Quitting with the option off writes the new interval and the cleared option before the
    // window closes.
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "Interval", -1), 45);
    QCOMPARE(TUnicodeIniFile::CreateForRead(F.IniName)->ReadInteger("Config", "SysTray", -1), 0);
}

namespace
{

// The real programs: KsMon with the companion backup program beside it, a watched folder, a task file that copies
// it into a destination folder, and the settings file naming them.
struct TRealBackup
{
    // Members are initialized in declaration order, so Tmp exists before the paths below are built
    // from it.
    QTemporaryDir Tmp;
    QString Source = Tmp.filePath(QStringLiteral("Eigene Dateien"));
    QString Dest = Tmp.filePath(QStringLiteral("Sicherung"));
    QString TaskFile = Tmp.filePath(QStringLiteral("Dokumente.buj"));
    // The settings file lies under ConfigHome, outside Tmp, so the destructor removes it
    // explicitly.
    QString IniName = ConfigHome() + QStringLiteral("/Kestrova6/KsMon.ini");

    TRealBackup()
    {
        QDir().mkpath(Source);
        QDir().mkpath(Dest);
        QDir().mkpath(ConfigHome() + QStringLiteral("/Kestrova6"));
        auto Task = TUnicodeIniFile::CreateForWrite(TaskFile);
        Task->WriteString("Global", "Source", Source);
        Task->WriteString("Global", "Destination", Dest);
        Task->UpdateFile();
    }
    ~TRealBackup() { QFile::remove(IniName); }
    // Copies are deleted so that only one destructor removes the settings file.
    TRealBackup(const TRealBackup&) = delete;
    TRealBackup& operator=(const TRealBackup&) = delete;

    // Writes a settings file with one task that watches Source with TaskFile and uses the given
    // interval.
    void WriteSettings(int Interval) const
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        Ini->WriteInteger("Config", "Interval", Interval);
        Ini->WriteInteger("Config", "Count", 1);
        Ini->WriteString("Monitor00", "Directory", Source);
        Ini->WriteString("Monitor00", "BackupTask", TaskFile);
        Ini->UpdateFile();
    }
    static bool Start(QProcess& KsMon)
    {
        KsMon.setProgram(QStringLiteral(KSMON_EXE));
        KsMon.setArguments({QStringLiteral("/force")});
        // Forwarded channels let the child's output appear in the test log; the result only says
        // whether the process started.
        KsMon.setProcessChannelMode(QProcess::ForwardedChannels);
        KsMon.start();
        return KsMon.waitForStarted();
    }
};

} // namespace

void TestMonitoringWindow::endToEndWithTheRealPrograms()
{
    // A change in the watched folder is copied to the task's destination by a real backup run.
    TRealBackup B;
    B.WriteSettings(5);
    QProcess KsMon;
    QVERIFY(TRealBackup::Start(KsMon));
    // The watcher is up once a first change shows in the backup; keep touching a file until then.
    const QString Changed = B.Source + QStringLiteral("/Brief ä.txt");
    // Each poll runs the whole expression again: the file is rewritten first, and only then is the
    // copy compared, so a write that falls after the watcher is up gets backed up.
    QTRY_VERIFY_WITH_TIMEOUT(test::WriteTestFile(Changed, "Grüße") &&
                                 test::ReadBytes(B.Dest + QStringLiteral("/Brief ä.txt")) == QByteArray("Grüße"),
                             30000);
    QCOMPARE(KsMon.state(), QProcess::Running);
    // A normal termination request, unlike the kill in nothingMissedAcrossRestarts.
    KsMon.terminate();
    QVERIFY(KsMon.waitForFinished(10000));
}

void TestMonitoringWindow::nothingMissedAcrossRestarts_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("killed after a change, before the check") << true;
    QTest::newRow("changed while the program was not running") << false;
}

void TestMonitoringWindow::nothingMissedAcrossRestarts()
{
    QFETCH(bool, killed);
    TRealBackup B;
    const QString Backup = B.Dest + QStringLiteral("/Brief ä.txt");
    if (killed) {
        // An interval longer than the test: the change waits for a check that never comes.
        B.WriteSettings(300);
        QProcess First;
        QVERIFY(TRealBackup::Start(First));
        // The change is written only once the process holds an inotify instance; an earlier write
        // could happen before the watcher exists and go unseen.
        QTRY_VERIFY_WITH_TIMEOUT(test::HoldsInotifyInstance(First.processId()), 20000);
        QVERIFY(test::WriteTestFile(B.Source + QStringLiteral("/Brief ä.txt"), "Grüße"));
        // The first change marks the task pending in the settings file at once.
        QTRY_COMPARE_WITH_TIMEOUT(TUnicodeIniFile::CreateForRead(B.IniName)->ReadInteger("Monitor00", "Pending", 0), 1,
                                  20000);
        // Killed without a chance to back up or save on exit, so only what was written at once in
        // the settings file survives.
        First.kill();
        QVERIFY(First.waitForFinished(20000));
        QVERIFY(!QFileInfo::exists(Backup));
        // The next start uses a 5-second interval so its first check comes within the time-out.
        B.WriteSettings(5);
    } else {
        // A backup ran an hour ago; then the program ended, and a file was written meanwhile.
        B.WriteSettings(5);
        auto Ini = TUnicodeIniFile::CreateForWrite(B.IniName);
        // LastBackup is stored as a UTC ISO timestamp with milliseconds, one hour in the past.
        Ini->WriteString("Monitor00", "LastBackup",
                         QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODateWithMs));
        Ini->UpdateFile();
        QVERIFY(test::WriteTestFile(B.Source + QStringLiteral("/Brief ä.txt"), "Grüße"));
    }
    // Started again as at logon: the first check backs the folder up, although no change happened since.
    QProcess Second;
    QVERIFY(TRealBackup::Start(Second));
    // Polled until the destination copy holds the expected bytes; an absent file reads as
    // different and keeps the loop going.
    QTRY_COMPARE_WITH_TIMEOUT(test::ReadBytes(Backup), QByteArray("Grüße"), 30000);
    QCOMPARE(Second.state(), QProcess::Running);
    Second.terminate();
    QVERIFY(Second.waitForFinished(20000));
}

// QTEST_MAIN supplies main with a Qt application object, and the .moc include is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMonitoringWindow)
#include "TestMonitoringWindow.moc"
