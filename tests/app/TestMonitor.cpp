/*
 * Exercises TMonitor and its helpers on real temporary folders and on the recorder program named
 * by KSMON_RECORDER. As the tests use it, the recorder writes each start's arguments to a record
 * file and keeps running while a hold file exists. TFixture owns the temporary folder, the monitor
 * and the recorder environment. AddTask appends tasks whose list position, counted from 1, is the
 * id that WatchNotify, WatchError and the change lines use. Changes come in either through real
 * file operations or by calling WatchNotify and WatchError directly. The countdown is then driven
 * with TimerTick or RunToCheck, and the tests read the change list, each task's FileList and
 * KsHandle, and the recorded starts. Other tests cover plain helpers: change-list batching,
 * countdown text, backup command lines, FolderChangedSince and the text of backup results.
 */
#include "app/Monitor.h"
#include "app/MonitorSettings.h"
#include "storage/FileUtils.h"
#include "support/Namespaces.h"
#include "support/RecorderLog.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace ksmon;

namespace
{

using A = TWatchAction;

// A monitor over real folders, with the stand-in backup program and a task file per task.
struct TFixture
{
    // Declared first, so it exists before the file names below are built from it and is removed
    // last, after the monitor and the recorder environment are gone.
    QTemporaryDir Tmp;
    TMonitor Monitor;
    QString RecordFile;
    // While this file exists a launched recorder stays running, which the tests use to keep a
    // backup busy across several checks.
    QString HoldFile;
    // Held by pointer so SetExitStatus can replace it; its lifetime brackets the environment that
    // launched recorders read.
    std::unique_ptr<test::TRecorderEnv> Recorder;

    TFixture()
        : RecordFile(Tmp.filePath(QStringLiteral("starts.txt")))
        , HoldFile(Tmp.filePath(QStringLiteral("hold")))
        , Recorder(std::make_unique<test::TRecorderEnv>(RecordFile, HoldFile))
    {
        // Every backup launched by this monitor runs the recorder program.
        Monitor.KsPath = QStringLiteral(KSMON_RECORDER);
        Monitor.ChangeList()->SetBatchInterval(0);
    }
    ~TFixture()
    {
        // Removed first, so that held backups can end before the waits below.
        QFile::remove(HoldFile);
        Monitor.StopMonitoring();
        for (auto& Task : Monitor.Tasks()) {
            if (!Task->KsHandle.IsNull()) {
                // Each launched process is waited for, up to 10 s, so none outlives the temporary
                // folder it writes into.
                QTRY_VERIFY_WITH_TIMEOUT(Task->KsHandle.WaitEnded(50), 10000);
            }
        }
    }
    // Backups started from now on end with this exit status.
    void SetExitStatus(const QByteArray& Status)
    {
        // The old guard puts the environment back first, then the new one sets it.
        Recorder.reset();
        // An empty status gives the recorder's normal exit; endedBackup passes "3" for exit code
        // 3.
        Recorder = std::make_unique<test::TRecorderEnv>(RecordFile, HoldFile, Status);
    }
    TMonTask& AddTask(const QString& Name, const QString& TaskFile = QString())
    {
        // The task's folder is named after the task and is made if it is missing.
        const QString Dir = Tmp.filePath(Name);
        QDir().mkpath(Dir);
        auto Task = std::make_unique<TMonTask>(Dir);
        // Each task gets a task file of its own unless one is given, as twoTasksNamingOneTaskFile
        // does to make two tasks share one.
        Task->BuTask = TaskFile.isEmpty() ? Tmp.filePath(Name + QStringLiteral(".buj")) : TaskFile;
        // Written so that the task file exists; a launch needs it, as missingTaskFileKeepsChanges
        // shows.
        test::WriteTestFile(Task->BuTask, "[Global]\r\n");
        Monitor.Tasks().push_back(std::move(Task));
        // The task lives on the heap behind its unique_ptr, so the returned reference stays valid
        // when later AddTask calls grow the list.
        return *Monitor.Tasks().back();
    }
    // Runs the countdown to its next check and returns that check's result.
    TMonitor::TTickResult RunToCheck()
    {
        TMonitor::TTickResult R;
        // At least one tick always runs, so a call right after a check still counts down to the
        // next check. The loop ends on the tick where a check has reloaded the count to the full
        // interval. Worked: with interval 5, the counts run 4, 3, 2, 1, and then the checking tick
        // sets 5 again.
        do {
            R = Monitor.TimerTick();
        } while (Monitor.TimeCount != Monitor.BuInterval);
        return R;
    }
    QStringList Lines()
    {
        Monitor.ChangeList()->Flush();
        return Monitor.ChangeList()->Lines();
    }
};

} // namespace

class TestMonitor final : public QObject
{
    Q_OBJECT

  private slots:
    void firstOccurrenceRule_data();
    void firstOccurrenceRule();
    void namesCompareWithoutCase_data();
    void namesCompareWithoutCase();
    void firstOccurrencesAmongManyNames();
    void changeListAsViewsSeeIt();
    void countdownText_data();
    void countdownText();
    void backupCommand_data();
    void backupCommand();
    void emptyListDoesNotStart();
    void realChangesAreFilteredAndListed();
    void watcherIdsFollowListPositions();
    void launchStartsBackupAndEmptiesTheList();
    void runningBackupHoldsChangesBack();
    void twoTasksNamingOneTaskFile();
    void missingTaskFileKeepsChanges();
    void endedBackup_data();
    void endedBackup();
    void restartKeepsChangesAndRunningBackups();
    void invalidFilterIsShownWhileItLasts();
    void failedStartKeepsChanges();
    void overflowCountsAsChanged();
    void removedDirectoryIsShownWhileMonitoringRuns();
    void lostFolderComesBack_data();
    void lostFolderComesBack();
    void pendingChangesAreMarkedInTheSettingsFile();
    void folderChangedSince_data();
    void folderChangedSince();
    void startFindsWhatChangedMeanwhile();
    void backupState_data();
    void backupState();
    void subTreeWatchesTheWholeTree();
};

void TestMonitor::firstOccurrenceRule_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QStringList>("lines");
    // Plain ints because the data column is a QList<int>; they are cast back to TWatchAction when
    // reported.
    const int Add = int(A::waAdded), Mod = int(A::waModified), Ren = int(A::waRenamedNew);
    QTest::newRow("saved twice") << QList<int>{Mod, Mod} << QStringList{"01: a.txt (M)"};
    // Worked: A is recorded, and M differs from the first kind so it is added. The second A
    // repeats the first kind and is dropped.
    QTest::newRow("A M A") << QList<int>{Add, Mod, Add} << QStringList{"01: a.txt (A)", "01: a.txt (M)"};
    QTest::newRow("M A M") << QList<int>{Mod, Add, Mod} << QStringList{"01: a.txt (M)", "01: a.txt (A)"};
    // Only a repeat of the first recorded kind is dropped, so both M reports stay after the A.
    QTest::newRow("A M M") << QList<int>{Add, Mod, Mod}
                           << QStringList{"01: a.txt (A)", "01: a.txt (M)", "01: a.txt (M)"};
    QTest::newRow("renamed") << QList<int>{Ren} << QStringList{"01: a.txt (N)"};
}

void TestMonitor::firstOccurrenceRule()
{
    QFETCH(QList<int>, reports);
    QFETCH(QStringList, lines);
    TFixture F;
    F.AddTask(QStringLiteral("d"));
    for (int R : reports) {
        // Id 1 addresses the first, and here only, task.
        F.Monitor.WatchNotify(1, static_cast<A>(R), QStringLiteral("a.txt"));
    }
    QCOMPARE(F.Lines(), lines);
    // Each listed line has exactly one entry in the task's FileList.
    QCOMPARE(F.Monitor.Tasks()[0]->FileList.Count(), lines.size());
    // Names compare without regard to case; reports for positions beyond the list are ignored.
    F.Monitor.WatchNotify(1, static_cast<A>(reports.first()), QStringLiteral("A.TXT"));
    F.Monitor.WatchNotify(2, A::waAdded, QStringLiteral("b.txt"));
    // Id 0 names no task either, because ids start at 1.
    F.Monitor.WatchNotify(0, A::waAdded, QStringLiteral("b.txt"));
    QCOMPARE(F.Lines(), lines);
}

void TestMonitor::namesCompareWithoutCase_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("letter case") << "Report.TXT"
                                 << "report.txt" << true;
    // Case folding also covers letters outside ASCII.
    QTest::newRow("umlauts") << QString::fromUtf8("Ärger ÖL.txt") << QString::fromUtf8("ärger öl.TXT") << true;
    QTest::newRow("accents") << QString::fromUtf8("RÉSUMÉ") << QString::fromUtf8("résumé") << true;
    // Accented and plain letters stay different, because only case is ignored.
    QTest::newRow("an accent more") << QString::fromUtf8("resume") << QString::fromUtf8("résumé") << false;
    QTest::newRow("other names") << "a.txt"
                                 << "b.txt" << false;
    // A prefix is no match, because names are compared whole.
    QTest::newRow("one name the start of the other") << "a.txt"
                                                     << "a.txt~" << false;
}

void TestMonitor::namesCompareWithoutCase()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    TFixture F;
    F.AddTask(QStringLiteral("d"));
    F.Monitor.WatchNotify(1, A::waAdded, first);
    F.Monitor.WatchNotify(1, A::waAdded, second);
    // The first spelling is the one that is listed.
    QStringList Expected{QStringLiteral("01: ") + first + QStringLiteral(" (A)")};
    if (!same) {
        Expected << QStringLiteral("01: ") + second + QStringLiteral(" (A)");
    }
    QCOMPARE(F.Lines(), Expected);
}

void TestMonitor::firstOccurrencesAmongManyNames()
{
    // Enough names for the index to grow many times over.
    constexpr int Count = 5000;
    TChangeFileList List;
    for (int I = 0; I < Count; ++I) {
        // Record returns true when it appends a new entry.
        QVERIFY(List.Record(QStringLiteral("Datei %1.txt").arg(I), A::waAdded));
    }
    for (int I = 0; I < Count; ++I) {
        // Other case but the same kind as the first record: dropped.
        QVERIFY(!List.Record(QStringLiteral("DATEI %1.TXT").arg(I), A::waAdded));
        // A different kind is appended even in a third spelling, so the list ends with 2 x 5000 =
        // 10000 entries.
        QVERIFY(List.Record(QStringLiteral("datei %1.txt").arg(I), A::waModified));
    }
    QCOMPARE(List.Count(), 2 * Count);
    const TChangeRecord First = List.At(0);
    QCOMPARE(First.FileName, QStringLiteral("Datei 0.txt"));
    QCOMPARE(First.Action, A::waAdded);
    const TChangeRecord Last = List.At(2 * Count - 1);
    // The last entry keeps the spelling it was reported with.
    QCOMPARE(Last.FileName, QStringLiteral("datei %1.txt").arg(Count - 1));
    QCOMPARE(Last.Action, A::waModified);
    List.Clear();
    QVERIFY(List.IsEmpty());
    // Clear empties the name index too, so the first name is new again.
    QVERIFY(List.Record(QStringLiteral("Datei 0.txt"), A::waAdded));
}

void TestMonitor::changeListAsViewsSeeIt()
{
    TChangeListModel Model;
    // A batch interval of one minute, so within this test rows appear only through Flush.
    Model.SetBatchInterval(60000);
    QSignalSpy Inserted(&Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy Reset(&Model, &QAbstractItemModel::modelReset);
    Model.Append(QStringLiteral("*** Monitoring started"));
    // Worked: id 3 prints as "03" and id 100 as "100". The empty name of id 7 leaves two blanks,
    // giving "07:  (O)".
    Model.AppendChange(3, A::waModified, QString::fromUtf8("Bericht für Ärzte.docx"));
    Model.AppendChange(100, A::waRemoved, QStringLiteral("sub/x"));
    Model.AppendChange(7, A::waRenamedOld, QString());
    const QStringList Expected{QStringLiteral("*** Monitoring started"),
                               QString::fromUtf8("03: Bericht für Ärzte.docx (M)"), QStringLiteral("100: sub/x (R)"),
                               QStringLiteral("07:  (O)")};
    // Lines not yet handed to views are not rows yet, but are part of the list.
    QCOMPARE(Model.rowCount(), 0);
    QVERIFY(!Model.data(Model.index(0)).isValid());
    QCOMPARE(Model.Lines(), Expected);
    Model.Flush();
    QCOMPARE(Inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last: one batch covering rows 0 to 3.
    QCOMPARE(Inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(Inserted.at(0).at(2).toInt(), 3);
    QStringList Shown;
    for (int Row = 0; Row < Model.rowCount(); ++Row) {
        Shown << Model.data(Model.index(Row)).toString();
        // Only the display role carries text; the edit role is empty.
        QVERIFY(!Model.data(Model.index(Row), Qt::EditRole).isValid());
    }
    QCOMPARE(Shown, Expected);
    // A later batch is inserted after the rows shown.
    Model.AppendChange(1, A::waAdded, QStringLiteral("a"));
    Model.Flush();
    QCOMPARE(Inserted.count(), 2);
    // Four rows are already shown, so the new batch starts at row 4.
    QCOMPARE(Inserted.at(1).at(1).toInt(), 4);
    QCOMPARE(Model.data(Model.index(4)).toString(), QStringLiteral("01: a (A)"));
    Model.Clear();
    // A reset happens here because rows had been shown to views.
    QCOMPARE(Reset.count(), 1);
    QCOMPARE(Model.rowCount(), 0);
    QVERIFY(Model.Lines().isEmpty());
    // Pending lines only: nothing a view saw, so nothing to reset.
    Model.AppendChange(2, A::waAdded, QStringLiteral("b"));
    Model.Clear();
    QCOMPARE(Reset.count(), 1);
    QVERIFY(Model.Lines().isEmpty());
    Model.Flush();
    QCOMPARE(Inserted.count(), 2);
}

void TestMonitor::countdownText_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("text");
    // Worked: 359 s is 5 whole minutes, because 359 / 60 truncates. Minutes are shown from 300 s
    // upward, and seconds below that.
    QTest::newRow("359") << 359u << "5m";
    QTest::newRow("300") << 300u << "5m";
    QTest::newRow("299") << 299u << "299s";
    QTest::newRow("119") << 119u << "119s";
    QTest::newRow("0") << 0u << "0s";
    // Six hours stay in minutes: 21600 / 60 = 360.
    QTest::newRow("6 hours") << 21600u << "360m";
}

void TestMonitor::countdownText()
{
    QFETCH(uint, seconds);
    QFETCH(QString, text);
    QCOMPARE(TMonitor::CountdownText(seconds), text);
}

void TestMonitor::backupCommand_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("task");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("extra");
    // The options every backup command gets, in this order, after the program and the task file.
    const QString Fixed = QStringLiteral(" /force /hide /status:behind /nosound /wait:2");
    QTest::newRow("plain") << "/usr/bin/Kestrova"
                           << "/home/u/t.buj" << false << false << "/usr/bin/Kestrova /home/u/t.buj" + Fixed << "";
    QTest::newRow("quiet") << "/usr/bin/Kestrova"
                           << "/home/u/t.buj" << true << false << "/usr/bin/Kestrova /home/u/t.buj" + Fixed + " /quiet"
                           << "/quiet";
    QTest::newRow("prompt") << "/usr/bin/Kestrova"
                            << "/home/u/t.buj" << false << true
                            << "/usr/bin/Kestrova /home/u/t.buj" + Fixed + " /prompt:error"
                            << "/prompt:error";
    // Paths with blanks are quoted only in the text; Argv keeps them whole and unquoted. Quiet
    // together with an error prompt gives /prompt:silent alone, in place of both /quiet and
    // /prompt:error.
    QTest::newRow("both, blanks") << "/opt/Kes trova/Kestrova"
                                  << "/home/u/my tasks/t.buj" << true << true
                                  << "\"/opt/Kes trova/Kestrova\" \"/home/u/my tasks/t.buj\"" + Fixed +
                                         " /prompt:silent"
                                  << "/prompt:silent";
}

void TestMonitor::backupCommand()
{
    QFETCH(QString, exe);
    QFETCH(QString, task);
    QFETCH(bool, quiet);
    QFETCH(bool, prompt);
    QFETCH(QString, text);
    QFETCH(QString, extra);
    TMonTask Task(QStringLiteral("/tmp"));
    Task.BuTask = task;
    Task.Quiet = quiet;
    Task.ErrorPrompt = prompt;
    const TCommandLine Cmd = TMonitor::BackupCommand(exe, Task);
    QCOMPARE(Cmd.Text, text);
    // Argv starts with the program itself, followed by the task file and the fixed options.
    QStringList Argv{exe, task, "/force", "/hide", "/status:behind", "/nosound", "/wait:2"};
    if (!extra.isEmpty()) {
        Argv.append(extra);
    }
    QCOMPARE(Cmd.Argv, Argv);
}

void TestMonitor::emptyListDoesNotStart()
{
    TMonitor Monitor;
    QStringList Errors;
    // With no tasks the start is refused and monitoring stays off.
    QVERIFY(!Monitor.StartMonitoring(30, Errors));
    QVERIFY(!Monitor.Monitoring());
}

void TestMonitor::realChangesAreFilteredAndListed()
{
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("docs"));
    // Include mode: only names matching *.docx or *.txt are listed.
    Task.FileFilter.SetMode(fmInclude);
    Task.FileFilter.SetFilter(QStringLiteral("*.docx|*.txt"));
    // Made before the start, so neither old.txt nor sub is reported as added.
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/old.txt"), "x"));
    QVERIFY(QDir().mkdir(Task.Dir + QStringLiteral("/sub")));

    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(30, Errors));
    QVERIFY(Errors.isEmpty());
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/report.docx"), "one"));
    // A save once the first one is listed is a change of its own: "M" again, since only a repeat of the
    // first recorded kind is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(F.Lines().contains(QStringLiteral("01: report.docx (M)")), 10000);
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/report.docx"), "two", true));
    // Left out by the filter, because .tmp matches neither pattern.
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/skip.tmp"), "no"));
    // Not listed, because this task does not watch its subfolders.
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/sub/deep.txt"), "no"));
    // A rename is listed only under its new name, as N.
    QVERIFY(QFile::rename(Task.Dir + QStringLiteral("/old.txt"), Task.Dir + QStringLiteral("/new.txt")));
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/last.txt"), "end"));

    const QStringList Expected{"01: report.docx (A)", "01: report.docx (M)", "01: report.docx (M)",
                               "01: new.txt (N)",     "01: last.txt (A)",    "01: last.txt (M)"};
    // Waits up to 10 s for the watcher's events, and the list must end exactly like this, in this
    // order.
    QTRY_COMPARE_WITH_TIMEOUT(F.Lines(), Expected, 10000);
}

void TestMonitor::watcherIdsFollowListPositions()
{
    TFixture F;
    F.AddTask(QStringLiteral("one"));
    // A disabled task gets no watcher but still takes up its list position.
    F.AddTask(QStringLiteral("two")).Enabled = false;
    TMonTask& Third = F.AddTask(QStringLiteral("three"));
    TMonTask& Missing = F.AddTask(QStringLiteral("gone"));
    // A task whose folder is gone at the start gets no watcher and adds no error.
    QVERIFY(QDir(Missing.Dir).removeRecursively());

    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(30, Errors));
    QVERIFY(Errors.isEmpty());
    QVERIFY(F.Monitor.Tasks()[0]->DirWatch);
    QVERIFY(!F.Monitor.Tasks()[1]->DirWatch);
    QVERIFY(!Missing.DirWatch);
    // Worked: the third task keeps id 3 even though only two watchers run, so its lines read
    // "03:".
    QCOMPARE(Third.DirWatch->Id(), 3);
    QVERIFY(test::WriteTestFile(Third.Dir + QStringLiteral("/x.txt"), "x"));
    QTRY_VERIFY_WITH_TIMEOUT(F.Lines().contains(QStringLiteral("03: x.txt (A)")), 10000);

    F.Monitor.StopMonitoring();
    // Stopping drops the watchers.
    QVERIFY(!Third.DirWatch);
    QVERIFY(!F.Monitor.Monitoring());
    // Collected changes survive a stop.
    QVERIFY(!Third.FileList.IsEmpty());
}

void TestMonitor::launchStartsBackupAndEmptiesTheList()
{
    TFixture F;
    TMonTask& First = F.AddTask(QStringLiteral("one"));
    TMonTask& Second = F.AddTask(QStringLiteral("two"));
    First.Quiet = true;
    QStringList Errors;
    // An interval of 5 seconds, and the countdown starts full at 5.
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    QCOMPARE(F.Monitor.TimeCount, 5u);

    // Nothing collected: the check launches nothing and the lamp stays off.
    auto R = F.Monitor.TimerTick();
    // One tick later, 4 seconds remain.
    QCOMPARE(R.CountText, QStringLiteral("4s"));
    QVERIFY(!R.LampOn);
    R = F.RunToCheck();
    QVERIFY(!R.LampOn);
    QVERIFY(test::RecordedStarts(F.RecordFile).isEmpty());

    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    F.Monitor.WatchNotify(2, A::waAdded, QStringLiteral("b.txt"));
    // Disabled after its change was collected, so its backup is skipped at this check.
    Second.Enabled = false;
    R = F.RunToCheck();
    QVERIFY(R.LampOn);
    QVERIFY(R.Errors.isEmpty());
    // The whole change list is emptied, also the disabled task's line.
    QVERIFY(F.Lines().isEmpty());
    QVERIFY(First.FileList.IsEmpty());
    QVERIFY(!Second.FileList.IsEmpty());
    QVERIFY(!First.KsHandle.IsNull());
    // RunningTasks lists the task files of the backups still being followed.
    QCOMPARE(F.Monitor.RunningTasks(), QStringList{First.BuTask});
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 1, 10000);
    // The recorder records the arguments after the program name, hence mid(1).
    QCOMPARE(test::RecordedStarts(F.RecordFile).first(), TMonitor::BackupCommand(F.Monitor.KsPath, First).Argv.mid(1));

    // The backup ends: the next check lets go of it.
    QTRY_VERIFY_WITH_TIMEOUT(First.KsHandle.WaitEnded(50), 10000);
    F.RunToCheck();
    // The handle is released at the first check after the process ended, not before.
    QVERIFY(First.KsHandle.IsNull());
    QVERIFY(F.Monitor.RunningTasks().isEmpty());
}

void TestMonitor::runningBackupHoldsChangesBack()
{
    TFixture F;
    // The hold file keeps the first backup running across the later checks.
    QVERIFY(test::WriteTestFile(F.HoldFile, "hold"));
    TMonTask& Task = F.AddTask(QStringLiteral("one"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(!Task.KsHandle.IsNull());

    // Changes while the backup runs wait for a check after it has ended.
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("b.txt"));
    // The task's backup still runs, so b.txt waits: the lamp stays off and one entry stays listed.
    QVERIFY(!F.RunToCheck().LampOn);
    QCOMPARE(Task.FileList.Count(), 1);
    QCOMPARE(F.Monitor.RunningTasks().size(), 1);

    QVERIFY(QFile::remove(F.HoldFile));
    QTRY_VERIFY_WITH_TIMEOUT(Task.KsHandle.WaitEnded(50), 10000);
    // Once the backup has ended, this one check releases it and launches the next, hence two
    // recorded starts.
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(Task.FileList.IsEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 2, 10000);
}

void TestMonitor::twoTasksNamingOneTaskFile()
{
    TFixture F;
    QVERIFY(test::WriteTestFile(F.HoldFile, "hold"));
    TMonTask& First = F.AddTask(QStringLiteral("one"));
    // Both tasks name the first task's file.
    TMonTask& Second = F.AddTask(QStringLiteral("two"), First.BuTask);
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(!First.KsHandle.IsNull());
    QCOMPARE(F.Monitor.RunningTasks(), QStringList{First.BuTask});

    // The second task's changes wait while the first task's backup of the same task file runs: two runs of one
    // task at once would fight over its destination.
    F.Monitor.WatchNotify(2, A::waModified, QStringLiteral("b.txt"));
    QVERIFY(!F.RunToCheck().LampOn);
    QVERIFY(Second.KsHandle.IsNull());
    QCOMPARE(Second.FileList.Count(), 1);
    QCOMPARE(F.Monitor.RunningTasks(), QStringList{First.BuTask});

    // Also when the first task is disabled meanwhile: its backup still holds the task file.
    First.Enabled = false;
    QVERIFY(!F.RunToCheck().LampOn);
    QVERIFY(Second.KsHandle.IsNull());

    // The first check after it ended starts the second task's backup.
    QVERIFY(QFile::remove(F.HoldFile));
    QTRY_VERIFY_WITH_TIMEOUT(First.KsHandle.WaitEnded(50), 10000);
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(First.KsHandle.IsNull());
    // In one check the first backup is released and the second is started.
    QVERIFY(!Second.KsHandle.IsNull());
    QVERIFY(Second.FileList.IsEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 2, 10000);
}

void TestMonitor::missingTaskFileKeepsChanges()
{
    // A task file on a share that is away for a while: the changes wait for it, the problem is said once.
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("one"));
    // Renamed aside, so the task file is missing while the task's folder still exists.
    const QString Away = Task.BuTask + QStringLiteral(".away");
    QVERIFY(QFile::rename(Task.BuTask, Away));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    const QString Missing = "01: *** Task not found: " + Task.BuTask;
    // Two checks in a row: the line about the missing file must not be added again, and R.Errors
    // stays empty because no launch was tried.
    for (int Check = 0; Check < 2; ++Check) {
        const auto R = F.RunToCheck();
        QVERIFY(!R.LampOn);
        QVERIFY(R.Errors.isEmpty());
        QCOMPARE(F.Lines(), (QStringList{"01: a.txt (M)", Missing}));
        QCOMPARE(Task.FileList.Count(), 1);
        QVERIFY(Task.KsHandle.IsNull());
    }

    // Another task's launch empties the list; the lasting problem stays in it.
    TMonTask& Second = F.AddTask(QStringLiteral("two"));
    F.Monitor.WatchNotify(2, A::waModified, QStringLiteral("b.txt"));
    // Task two is launched, which empties the list except for the lasting problem.
    QVERIFY(F.RunToCheck().LampOn);
    QCOMPARE(F.Lines(), QStringList{Missing});
    QVERIFY(!Second.KsHandle.IsNull());

    // The task file is back: the changes collected meanwhile are backed up, and the problem is gone.
    QVERIFY(QFile::rename(Away, Task.BuTask));
    QTRY_VERIFY_WITH_TIMEOUT(Second.KsHandle.WaitEnded(50), 10000);
    // With the task file back, the a.txt collected earlier is launched now.
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(Task.FileList.IsEmpty());
    QVERIFY(!Task.KsHandle.IsNull());
    QVERIFY(F.Lines().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 2, 10000);
}

void TestMonitor::endedBackup_data()
{
    QTest::addColumn<QByteArray>("exitEnv");
    QTest::addColumn<bool>("kill");
    QTest::addColumn<QString>("line");
    // An empty status: the recorder ends successfully.
    QTest::newRow("success") << QByteArray() << false << QString();
    // The exit status reaches the recorder through its environment as "3".
    QTest::newRow("exit code 3") << QByteArray("3") << false << "01: *** Kestrova ended with exit code 3";
    // SIGKILL shows up as signal 9 in the line.
    QTest::newRow("killed") << QByteArray() << true << "01: *** Kestrova was ended by signal 9";
}

void TestMonitor::endedBackup()
{
    QFETCH(QByteArray, exitEnv);
    QFETCH(bool, kill);
    QFETCH(QString, line);
    TFixture F;
    QVERIFY(test::WriteTestFile(F.HoldFile, "hold"));
    // Set before the launch, so only this first run uses it.
    F.SetExitStatus(exitEnv);
    TMonTask& Task = F.AddTask(QStringLiteral("one"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    // Back to the default, so a relaunch after a failure ends normally.
    F.SetExitStatus({});
    QVERIFY(Task.FileList.IsEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 1, 10000);
    const int Pid = Task.KsHandle.Pid();
    if (kill) {
        QCOMPARE(::kill(Pid, SIGKILL), 0);
    } else {
        QVERIFY(QFile::remove(F.HoldFile));
    }
    // Waits until the process has exited but has not been reaped, so the next check is what
    // collects its status.
    QTRY_VERIFY_WITH_TIMEOUT(test::ProcessIsZombie(Pid), 10000);
    const auto R = F.RunToCheck();
    if (line.isEmpty()) {
        // Nothing new to back up: nothing runs, nothing is said.
        QVERIFY(!R.LampOn);
        QVERIFY(F.Lines().isEmpty());
        QVERIFY(Task.KsHandle.IsNull());
        QCOMPARE(test::RecordedStarts(F.RecordFile).size(), 1);
    } else {
        // What the failed run should have saved is still unsaved: the backup runs again at this check, and the
        // failure stands in the change list.
        QVERIFY(R.LampOn);
        QCOMPARE(F.Lines(), QStringList{line});
        QVERIFY(!Task.KsHandle.IsNull());
        QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 2, 10000);
    }
}

void TestMonitor::restartKeepsChangesAndRunningBackups()
{
    TFixture F;
    QVERIFY(test::WriteTestFile(F.HoldFile, "hold"));
    TMonTask& Running = F.AddTask(QStringLiteral("one"));
    TMonTask& Collecting = F.AddTask(QStringLiteral("two"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    // a2.txt joins task one while its backup still runs, and b.txt goes to task two.
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a2.txt"));
    F.Monitor.WatchNotify(2, A::waAdded, QStringLiteral("b.txt"));

    // Stopped and started again at once, with the hold file still present.
    F.Monitor.StopMonitoring();
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    // The collected changes are still due, and the running backup is still followed, so it is not started twice.
    QCOMPARE(Running.FileList.Count(), 1);
    QCOMPARE(Collecting.FileList.Count(), 1);
    QVERIFY(!Running.KsHandle.IsNull());
    // Only task two launches; task one's backup still runs, so a2.txt stays.
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(Collecting.FileList.IsEmpty());
    QCOMPARE(Running.FileList.Count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 2, 10000);
}

void TestMonitor::invalidFilterIsShownWhileItLasts()
{
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("one"));
    // A stored filter that is invalid, kept with its text and its mode.
    Task.InvalidFilter = TMonTask::TStoredFilter{QStringLiteral("*.tmp|*[old*"), fmExclude};
    F.AddTask(QStringLiteral("two"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    const QString Line = "01: *** Invalid filter \"*.tmp|*[old*\": all files are watched";
    QCOMPARE(F.Lines(), QStringList{Line});
    F.Monitor.WatchNotify(2, A::waModified, QStringLiteral("b.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    // Launching task two empties the list, but the invalid-filter line stays.
    QCOMPARE(F.Lines(), QStringList{Line});
}

void TestMonitor::failedStartKeepsChanges()
{
    TFixture F;
    // A path that names no file, so every launch fails with the system's error.
    F.Monitor.KsPath = F.Tmp.filePath(QStringLiteral("no-such-Kestrova"));
    TMonTask& First = F.AddTask(QStringLiteral("one"));
    TMonTask& Second = F.AddTask(QStringLiteral("two"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    F.Monitor.WatchNotify(2, A::waModified, QStringLiteral("b.txt"));
    const auto R = F.RunToCheck();
    // Both tasks were examined; each failure is reported with the system's text and the changes stay.
    QCOMPARE(R.Errors.size(), 2);
    QVERIFY(R.Errors.first().contains(QStringLiteral("No such file or directory")));
    QCOMPARE(First.FileList.Count(), 1);
    QCOMPARE(Second.FileList.Count(), 1);
    QVERIFY(F.Monitor.RunningTasks().isEmpty());

    // With the program back, the next check backs both up.
    F.Monitor.KsPath = QStringLiteral(KSMON_RECORDER);
    // Both collected changes are launched at this next check.
    F.RunToCheck();
    QVERIFY(First.FileList.IsEmpty());
    QVERIFY(Second.FileList.IsEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 2, 10000);
}

void TestMonitor::overflowCountsAsChanged()
{
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("one"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    // An overflow loses the names of the changes, so no file entry is made; HasChanges is true
    // anyway, so the folder is still backed up.
    F.Monitor.WatchError(1, WatchOverflowCode, QStringLiteral("Too many changes at once"));
    QCOMPARE(F.Lines(), QStringList{"01: *** Too many changes at once"});
    QVERIFY(Task.FileList.IsEmpty());
    QVERIFY(Task.HasChanges());
    QVERIFY(F.RunToCheck().LampOn);
    QVERIFY(!Task.HasChanges());
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 1, 10000);
    // Overflow is no lasting problem: the emptied list does not repeat it.
    QVERIFY(F.Lines().isEmpty());
}

void TestMonitor::removedDirectoryIsShownWhileMonitoringRuns()
{
    TFixture F;
    TMonTask& Gone = F.AddTask(QStringLiteral("gone"));
    F.AddTask(QStringLiteral("kept"));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    QVERIFY(QDir(Gone.Dir).removeRecursively());
    // The watcher reports the removed folder, and its text is kept on the task.
    QTRY_VERIFY_WITH_TIMEOUT(!Gone.WatchError.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(F.Lines().contains(QStringLiteral("01: *** ") + Gone.WatchError), 10000);

    // A launch of another task empties the list, but the broken watch is still shown.
    F.Monitor.WatchNotify(2, A::waModified, QStringLiteral("b.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    QCOMPARE(F.Lines(), QStringList{QStringLiteral("01: *** ") + Gone.WatchError});

    // Restarted without the folder: the task gets no watcher, and the old run's end is no longer repeated.
    F.Monitor.StopMonitoring();
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    // A new start clears the old watch error.
    QVERIFY(Gone.WatchError.isEmpty());
    QVERIFY(!Gone.DirWatch);
    // The kept task's earlier backup must end before its new change can launch.
    QTRY_VERIFY_WITH_TIMEOUT(F.Monitor.Tasks()[1]->KsHandle.WaitEnded(50), 10000);
    F.Monitor.WatchNotify(2, A::waModified, QStringLiteral("c.txt"));
    QVERIFY(F.RunToCheck().LampOn);
    // Nothing lasting remains, so the launch leaves the list empty.
    QVERIFY(F.Lines().isEmpty());
}

void TestMonitor::lostFolderComesBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted and made again") << "deleted";
    QTest::newRow("moved away and back") << "moved";
    QTest::newRow("unmounted and mounted again") << "unmounted";
}

void TestMonitor::lostFolderComesBack()
{
    QFETCH(QString, how);
    // Mounting needs a namespace of its own. The outer run starts this one data row again inside
    // one and returns, leaving the mounting to that second run.
    if (how == QLatin1String("unmounted") && !test::InOwnNamespace()) {
        test::RerunInOwnNamespace(QStringLiteral("TestMonitor"), QStringLiteral("lostFolderComesBack:") +
                                                                     QString::fromLatin1(QTest::currentDataTag()));
        return;
    }
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("usb disk"));
    // A file system of its own (a disk), mounted on the folder; the mount point stays when it is unmounted.
    const auto Mount = [&] {
        // QProcess::execute returns the exit code, and 0 means the mount succeeded.
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("usb"), Task.Dir}) == 0;
    };
    if (how == QLatin1String("unmounted")) {
        QVERIFY(Mount());
    }
    QStringList Errors;
    // An interval longer than the test: no check runs meanwhile.
    QVERIFY(F.Monitor.StartMonitoring(300, Errors));
    QVERIFY(Task.DirWatch && Task.DirWatch->Running());

    const QString Away = F.Tmp.filePath(QStringLiteral("away"));
    if (how == QLatin1String("deleted")) {
        QVERIFY(QDir(Task.Dir).removeRecursively());
    } else if (how == QLatin1String("moved")) {
        QVERIFY(QDir().rename(Task.Dir, Away));
    } else {
        QCOMPARE(QProcess::execute(QStringLiteral("umount"), {Task.Dir}), 0);
    }
    // The watcher notices the loss within 10 s and marks the task lost.
    QTRY_VERIFY_WITH_TIMEOUT(Task.Lost, 10000);
    QVERIFY(Task.DirWatch->Ended());
    // Looked for every second at first, then less often.
    for (int Second = 0; Second < 10; ++Second) {
        // Ten ticks, well under the 300-second interval, so no backup check runs.
        F.Monitor.TimerTick();
    }
    // An empty mount point is no folder come back: it waits for its file system.
    QVERIFY(Task.Lost);
    QCOMPARE(Task.RetryWait, 8);

    if (how == QLatin1String("deleted")) {
        QVERIFY(QDir().mkpath(Task.Dir));
    } else if (how == QLatin1String("moved")) {
        QVERIFY(QDir().rename(Away, Task.Dir));
    } else {
        QVERIFY(Mount());
    }
    // Found again within the wait reached so far; what happened meanwhile is unknown, so the task is due.
    for (int Second = 0; Second <= 8 && Task.Lost; ++Second) {
        // At most 9 ticks, one whole wait of 8 plus the tick on which it runs out, stopping as
        // soon as the task is found.
        F.Monitor.TimerTick();
    }
    QVERIFY(!Task.Lost);
    QVERIFY(Task.DirWatch && Task.DirWatch->Running() && !Task.DirWatch->Ended());
    // Changes made while the folder was lost went unseen, so the task counts as changed.
    QVERIFY(Task.HasChanges());
    QVERIFY(F.Lines().contains(QStringLiteral("01: watching resumed")));
    // And it watches again.
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/after.txt"), "x"));
    QTRY_VERIFY_WITH_TIMEOUT(F.Lines().contains(QStringLiteral("01: after.txt (A)")), 10000);
    F.Monitor.StopMonitoring();
    if (how == QLatin1String("unmounted")) {
        QProcess::execute(QStringLiteral("umount"), {Task.Dir});
    }
}

void TestMonitor::pendingChangesAreMarkedInTheSettingsFile()
{
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("docs"));
    const QString IniName = F.Tmp.filePath(QStringLiteral("KsMon.ini"));
    {
        // Written inside a block, so the writer object is gone before the monitor uses the file.
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        TMonitorConfig Config;
        WriteMonitorSettings(*Ini, Config, F.Monitor.Tasks());
    }
    F.Monitor.SettingsFile = IniName;
    const auto Pending = [&IniName] {
        // Monitor00 is the first task's section; -1 comes back while its Pending key is absent.
        return TUnicodeIniFile::CreateForRead(IniName)->ReadInteger(QStringLiteral("Monitor00"),
                                                                    QStringLiteral("Pending"), -1);
    };
    QCOMPARE(Pending(), -1);
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    // The first change of an interval marks it at once; later ones do not write again.
    F.Monitor.WatchNotify(1, A::waAdded, QStringLiteral("a.txt"));
    // Written at once on the first change, not at the next check.
    QCOMPARE(Pending(), 1);
    // (The file is replaced at every save: its inode tells whether it was written.)
    const auto Inode = [&IniName] {
        struct stat St
        {};
        // Gives 0 if the file cannot be examined.
        return ::stat(QFile::encodeName(IniName).constData(), &St) == 0 ? St.st_ino : 0;
    };
    const auto Marked = Inode();
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("a.txt"));
    F.Monitor.WatchNotify(1, A::waAdded, QStringLiteral("b.txt"));
    // The same inode shows the two later changes did not write the file again.
    QCOMPARE(Inode(), Marked);

    // The backup starts: unmarked, and its start is kept.
    const QDateTime Before = QDateTime::currentDateTime().addMSecs(-1);
    QVERIFY(F.RunToCheck().LampOn);
    // The launch clears the mark.
    QCOMPARE(Pending(), 0);
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    const QDateTime Started = QDateTime::fromString(
        Ini->ReadString(QStringLiteral("Monitor00"), QStringLiteral("LastBackup"), QString()), Qt::ISODateWithMs);
    QVERIFY(Started >= Before);
    // The stored start equals the task's LastStart, milliseconds included.
    QCOMPARE(Started, Task.LastStart);
    // How it ended is kept too, once seen.
    QTRY_VERIFY_WITH_TIMEOUT(Task.KsHandle.WaitEnded(50), 10000);
    // The check after the end stores how it ended as LastResult.
    F.RunToCheck();
    QCOMPARE(TUnicodeIniFile::CreateForRead(IniName)->ReadString(QStringLiteral("Monitor00"),
                                                                 QStringLiteral("LastResult"), QString()),
             QStringLiteral("exit 0"));
    // The next interval's first change marks it again.
    F.Monitor.WatchNotify(1, A::waModified, QStringLiteral("c.txt"));
    QCOMPARE(Pending(), 1);
}

void TestMonitor::folderChangedSince_data()
{
    QTest::addColumn<int>("watches");
    QTest::addColumn<bool>("subTree");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    // Watch-option bits, as FromInt receives them from the data column: names, attributes and
    // writes.
    const int Names = 1, Attr = 4, Write = 16;
    // Nothing changed, so the answer is false whatever is watched.
    QTest::newRow("nothing") << (Names | Write) << false << "none" << false;
    QTest::newRow("file written") << Write << false << "write" << true;
    QTest::newRow("file added, names") << Names << false << "add" << true;
    QTest::newRow("file removed, names") << Names << false << "remove" << true;
    // A removal changes names only, so watching writes alone does not see it.
    QTest::newRow("file removed, writes only") << Write << false << "remove" << false;
    QTest::newRow("mode changed, attributes") << Attr << false << "chmod" << true;
    // A mode change counts as an attribute change, not as a write.
    QTest::newRow("mode changed, writes only") << Write << false << "chmod" << false;
    QTest::newRow("deep file written, whole tree") << Write << true << "deep" << true;
    // Without the subtree only the folder's own entries count, so the deep write is missed.
    QTest::newRow("deep file written, folder only") << Write << false << "deep" << false;
}

void TestMonitor::folderChangedSince()
{
    QFETCH(int, watches);
    QFETCH(bool, subTree);
    QFETCH(QString, change);
    QFETCH(bool, changed);
    QTemporaryDir Tmp;
    const QString Dir = Tmp.filePath(QStringLiteral("d"));
    QVERIFY(test::WriteTestFile(Dir + QStringLiteral("/old.txt"), "x"));
    QVERIFY(test::WriteTestFile(Dir + QStringLiteral("/sub/deep/old.txt"), "x"));
    // Everything there was written an hour ago; the last backup started after that.
    const timespec HourAgo{QDateTime::currentSecsSinceEpoch() - 3600, 0};
    const timespec Times[2] = {HourAgo, HourAgo};
    // Every stamp, folders included, is set an hour back, because making the files just above
    // touched the folders' times too.
    for (const char* Path : {"/old.txt", "/sub/deep/old.txt", "/sub/deep", "/sub", ""}) {
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(Dir + QLatin1String(Path)).constData(), Times, 0), 0);
    }
    QTest::qWait(2);
    const QDateTime Since = QDateTime::currentDateTime();
    // Waits for the clock to pass Since, so every change below is stamped strictly after it.
    QTRY_VERIFY(QDateTime::currentDateTime() > Since);
    if (change == QLatin1String("write")) {
        QVERIFY(test::WriteTestFile(Dir + QStringLiteral("/old.txt"), "new"));
    } else if (change == QLatin1String("add")) {
        QVERIFY(test::WriteTestFile(Dir + QStringLiteral("/new.txt"), "new"));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(Dir + QStringLiteral("/old.txt")));
    } else if (change == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(Dir + QStringLiteral("/old.txt"), QFile::ReadOwner | QFile::WriteOwner));
    } else if (change == QLatin1String("deep")) {
        QVERIFY(test::WriteTestFile(Dir + QStringLiteral("/sub/deep/old.txt"), "new"));
    }
    // Never set, so the scan runs to its end.
    const std::atomic<bool> Cancel{false};
    QCOMPARE(
        FolderChangedSince(Dir, subTree, TWatchOptions::FromInt(static_cast<std::uint8_t>(watches)), Since, Cancel),
        changed);
}

void TestMonitor::startFindsWhatChangedMeanwhile()
{
    // A file written while the program was not running: the first check backs the folder up.
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("docs"));
    // The last backup started an hour ago, before the file written just below.
    Task.LastStart = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/written meanwhile.txt"), "x"));
    TMonTask& Quiet = F.AddTask(QStringLiteral("quiet"));
    // A last start an hour ahead: nothing in this folder is newer, so the task stays unchanged.
    Quiet.LastStart = QDateTime::currentDateTime().addSecs(3600);
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    // The check at start is awaited, because HasChanges becomes true only once it has found the
    // file.
    QTRY_VERIFY_WITH_TIMEOUT(Task.HasChanges(), 10000);
    QVERIFY(!Quiet.HasChanges());
    QVERIFY(F.RunToCheck().LampOn);
    QTRY_COMPARE_WITH_TIMEOUT(test::RecordedStarts(F.RecordFile).size(), 1, 10000);
    // The first recorded argument is the task file of the task that changed.
    QCOMPARE(test::RecordedStarts(F.RecordFile).first().first(), Task.BuTask);
}

void TestMonitor::backupState_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("signaled");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Never started: LastStart stays unset, and the text has no %1 to fill.
    QTest::newRow("never") << false << false << false << 0 << "No backup started yet";
    QTest::newRow("ended well") << true << true << false << 0 << "Last backup started %1, ended successfully";
    QTest::newRow("failed") << true << true << false << 3 << "Last backup started %1, ended with exit code 3";
    QTest::newRow("killed") << true << true << true << 9 << "Last backup started %1, ended by signal 9";
    // Started, but its end is unknown, so only the start is told.
    QTest::newRow("end not known") << true << false << false << 0 << "Last backup started %1";
}

void TestMonitor::backupState()
{
    QFETCH(bool, started);
    QFETCH(bool, known);
    QFETCH(bool, signaled);
    QFETCH(int, code);
    QFETCH(QString, text);
    TMonTask Task(QStringLiteral("/tmp"));
    const QDateTime Start(QDate(2026, 12, 1), QTime(9, 30));
    if (started) {
        Task.LastStart = Start;
    }
    Task.LastExit.Known = known;
    Task.LastExit.Signaled = signaled;
    Task.LastExit.Code = code;
    // %1 is the start written in the current locale's short format.
    QCOMPARE(TMonitor::BackupState(Task), text.arg(QLocale().toString(Start, QLocale::ShortFormat)));
    // Kept in the settings file and read back.
    const TProcessExit Back = ParseBackupResult(BackupResultText(Task.LastExit));
    QCOMPARE(Back.Known, known);
    // When the end is unknown, signal and code are not compared.
    if (known) {
        QCOMPARE(Back.Signaled, signaled);
        QCOMPARE(Back.Code, code);
    }
}

void TestMonitor::subTreeWatchesTheWholeTree()
{
    TFixture F;
    TMonTask& Task = F.AddTask(QStringLiteral("tree"));
    // Set before the start, so the watcher covers the whole tree.
    Task.SubTree = true;
    QVERIFY(QDir().mkpath(Task.Dir + QStringLiteral("/a/b")));
    QStringList Errors;
    QVERIFY(F.Monitor.StartMonitoring(5, Errors));
    QVERIFY(Task.DirWatch->WatchSubTree());
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/a/b/deep.txt"), "x"));
    // Deep names are listed relative to the task's folder.
    QTRY_VERIFY_WITH_TIMEOUT(F.Lines().contains(QStringLiteral("01: a/b/deep.txt (A)")), 10000);
    // A folder made later is watched too.
    QVERIFY(QDir().mkpath(Task.Dir + QStringLiteral("/new/inner")));
    QVERIFY(test::WriteTestFile(Task.Dir + QStringLiteral("/new/inner/later.txt"), "x"));
    QTRY_VERIFY_WITH_TIMEOUT(F.Lines().contains(QStringLiteral("01: new/inner/later.txt (A)")), 10000);
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "TestMonitor.moc"
