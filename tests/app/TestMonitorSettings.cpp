/*
 * Qt Test cases for the monitor's INI settings: the interval conversion between stored seconds and
 * the interval edit, round trips through WriteMonitorSettings and ReadMonitorSettings, damaged
 * counts, bad stored filters, missing and unwritable files, and the newer per-task state keys. The
 * helper WriteIni builds a settings file from "[Section]" and "Key=Value" lines through
 * TUnicodeIniFile. The helper WriteBack hands the loaded tasks to WriteMonitorSettings. Tests that
 * touch files work in their own QTemporaryDir, then reopen the file with CreateForRead to check
 * the stored keys and read them back.
 */
#include "app/MonitorSettings.h"
#include "storage/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ksmon;

namespace
{

// Writes an INI text (as UTF-16 with its mark, the way the settings file is kept).
void WriteIni(const QString& FileName, const QStringList& Lines)
{
    auto Ini = TUnicodeIniFile::CreateForWrite(FileName);
    QString Section;
    for (const QString& Line : Lines) {
        if (Line.startsWith(QLatin1Char('['))) {
            // Drops the first and last character, so "[Monitor07]" becomes the section
            // "Monitor07".
            Section = Line.mid(1, Line.size() - 2);
        } else {
            // Only the first '=' splits the line, so a value such as a filter may itself hold '='.
            const auto Eq = Line.indexOf(QLatin1Char('='));
            Ini->WriteString(Section, Line.left(Eq), Line.mid(Eq + 1));
        }
    }
    // Keys are only collected above; UpdateFile is called once, after the last one.
    Ini->UpdateFile();
}

// Writes the loaded tasks back, as the window's close does.
void WriteBack(const QString& IniName, const TMonitorConfig& Config, TLoadedSettings& Loaded)
{
    // Moves each task out of Loaded, so Loaded's tasks must not be read after this call.
    TMonTaskList Tasks;
    for (auto& T : Loaded.Tasks) {
        Tasks.push_back(std::move(T.Task));
    }
    auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
    // WriteMonitorSettings puts the file on disk itself: the tests read it right after this call
    // with no further step.
    WriteMonitorSettings(*Ini, Config, Tasks);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestMonitorSettings final : public QObject
{
    Q_OBJECT

  private slots:
    void intervalView_data();
    void intervalView();
    void roundTripKeepsEveryValueAndOtherSections();
    void readingKeepsMissingDirectoriesAndCapsCount();
    void damagedCountReadsTheSectionsThere_data();
    void damagedCountReadsTheSectionsThere();
    void badStoredFilterWatchesEverythingAndIsKept_data();
    void badStoredFilterWatchesEverythingAndIsKept();
    void missingFileGivesDefaults();
    void stateKeysRoundTripAndOldFilesStayReadable();
    void unwritableFileRaisesAndKeepsState();
};

void TestMonitorSettings::intervalView_data()
{
    QTest::addColumn<uint>("stored");
    QTest::addColumn<bool>("minutes");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<uint>("writtenBack");
    // The shown value is what the interval edit ends up with after clamping into its range.
    QTest::newRow("330 -> 5 min") << 330u << true << qint64(5) << 300u;
    // 120 seconds is a whole number of minutes, so it is shown in minutes and written back
    // unchanged.
    QTest::newRow("120 -> 2 min") << 120u << true << qint64(2) << 120u;
    QTest::newRow("90 s") << 90u << false << qint64(90) << 90u;
    // 299 stays in seconds but lies above the seconds edit's top of 295, so clamping lowers it,
    // and 295 is what gets stored.
    QTest::newRow("299 -> 295 s") << 299u << false << qint64(295) << 295u;
    // 0 is shown in minutes, where the lowest value is 1, so it is written back as 60.
    QTest::newRow("0 -> 1 min") << 0u << true << qint64(1) << 60u;
    QTest::newRow("30 s") << 30u << false << qint64(30) << 30u;
    // 99999 seconds clamps to the 360-minute top (six hours) and is written back as 360 * 60 =
    // 21600.
    QTest::newRow("6 h max") << 99999u << true << qint64(360) << 21600u;
}

void TestMonitorSettings::intervalView()
{
    QFETCH(uint, stored);
    QFETCH(bool, minutes);
    QFETCH(qint64, shown);
    QFETCH(uint, writtenBack);
    const TIntervalView View = IntervalToView(stored);
    QCOMPARE(View.Minutes, minutes);
    // The minutes view steps by 1, the seconds view by 5.
    QCOMPARE(View.Step, minutes ? 1 : 5);
    // Stands in for the spin box: View.Value may lie outside Min..Max, as the 299 and 99999 rows
    // show.
    const qint64 Clamped = std::clamp<qint64>(View.Value, View.Min, View.Max);
    QCOMPARE(Clamped, shown);
    // Minutes are multiplied back by 60, so 330 shown as 5 returns as 300 and its 30 odd seconds
    // are lost.
    QCOMPARE(IntervalFromView(Clamped, View.Minutes), writtenBack);
}

void TestMonitorSettings::roundTripKeepsEveryValueAndOtherSections()
{
    QTemporaryDir Tmp;
    const QString IniName = Tmp.filePath(QStringLiteral("KsMon.ini"));
    const QString DirA = Tmp.filePath(QStringLiteral("Dokumente ä"));
    const QString DirB = Tmp.filePath(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(DirA));
    QVERIFY(QDir().mkpath(DirB));
    // Unrelated sections must survive the write, while a stale Monitor07 beyond the new task count
    // must be removed (checked below).
    WriteIni(IniName, {"[BackupTasks]", "History0=/x/a.buj", "[Mine]", "Key=kept", "[Monitor07]", "Directory=/stale"});

    TMonTaskList Tasks;
    Tasks.push_back(std::make_unique<TMonTask>(DirA));
    Tasks.back()->BuTask = QStringLiteral("/home/u/Tasks/Docs äö.buj");
    Tasks.back()->Enabled = false;
    Tasks.back()->Quiet = true;
    // Stored and read back as 2; a task left at its defaults reads back as 17.
    Tasks.back()->Watches = TWatchOptions::FromInt(2);
    Tasks.back()->FileFilter.SetMode(fmExclude);
    Tasks.back()->FileFilter.SetFilter(QStringLiteral("*.tmp|~$*"));
    Tasks.push_back(std::make_unique<TMonTask>(DirB));
    Tasks.back()->ErrorPrompt = true;
    // Field order, as the reads below confirm: Top, Left, Height, Width, JobDir, Interval,
    // SysTray.
    TMonitorConfig Config{12, 34, 400, 600, QStringLiteral("/home/u/Kestrova/"), 330, true};
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        WriteMonitorSettings(*Ini, Config, Tasks);
    }

    auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    QCOMPARE(Ini->ReadString("Mine", "Key", ""), QStringLiteral("kept"));
    QCOMPARE(Ini->ReadString("BackupTasks", "History0", ""), QStringLiteral("/x/a.buj"));
    QVERIFY(!Ini->SectionExists("Monitor07"));
    // The keys of a task section are written in this fixed order.
    QCOMPARE(Ini->ReadSection("Monitor00"), (QStringList{"Directory", "BackupTask", "Enabled", "Quiet", "ErrorPrompt",
                                                         "Watches", "FilterMode", "Filter"}));
    TMonitorConfig Read;
    const TLoadedSettings Loaded = ReadMonitorSettings(*Ini, Read);
    QCOMPARE(Read.Top, 12);
    QCOMPARE(Read.Left, 34);
    QCOMPARE(Read.Height, 400);
    QCOMPARE(Read.Width, 600);
    QCOMPARE(Read.JobDir, Config.JobDir);
    QCOMPARE(Read.Interval, 330u);
    QVERIFY(Read.SysTray);
    QCOMPARE(Loaded.Tasks.size(), size_t(2));
    const TMonTask& A = *Loaded.Tasks[0].Task;
    // Numbers are one-based: section Monitor00 becomes task 1.
    QCOMPARE(Loaded.Tasks[0].Number, 1);
    QCOMPARE(A.Dir, DirA);
    QCOMPARE(A.BuTask, Tasks[0]->BuTask);
    QVERIFY(!A.Enabled);
    QVERIFY(A.Quiet);
    QVERIFY(!A.ErrorPrompt);
    QCOMPARE(A.Watches.ToInt(), std::uint8_t(2));
    QCOMPARE(A.FileFilter.Mode(), fmExclude);
    QCOMPARE(A.FileFilter.Filter(), QStringLiteral("*.tmp|~$*"));
    // A mask filter like "*.tmp|~$*" is not a regular expression.
    QVERIFY(!A.FileFilter.Regular());
    const TMonTask& B = *Loaded.Tasks[1].Task;
    QVERIFY(B.Enabled);
    QVERIFY(B.ErrorPrompt);
    QCOMPARE(B.Watches.ToInt(), std::uint8_t(17));
    QCOMPARE(B.FileFilter.Mode(), fmOff);
    // LastDir is the directory of the last task read.
    QCOMPARE(Loaded.LastDir, DirB);
}

void TestMonitorSettings::readingKeepsMissingDirectoriesAndCapsCount()
{
    QTemporaryDir Tmp;
    const QString IniName = Tmp.filePath(QStringLiteral("KsMon.ini"));
    // Count is above the cap of 99, and more sections than that follow.
    QStringList Lines{"[Config]", "Count=150"};
    for (int i = 0; i < 150; ++i) {
        const QString Dir = Tmp.filePath(QStringLiteral("d%1").arg(i));
        // Section 1 names a folder that does not exist (a disk not plugged in), section 2 none at all.
        if (i != 1) {
            QDir().mkpath(Dir);
        }
        Lines << QStringLiteral("[Monitor%1]").arg(i, 2, 10, QLatin1Char('0'));
        if (i != 2) {
            Lines << QStringLiteral("Directory=") + Dir << QStringLiteral("BackupTask=/t/%1.buj").arg(i);
        }
    }
    WriteIni(IniName, Lines);

    TMonitorConfig Config;
    TLoadedSettings Loaded = ReadMonitorSettings(*TUnicodeIniFile::CreateForRead(IniName), Config);
    // Section 2 has no Directory and is skipped, so the 99 tasks come from sections 0 to 99, and
    // the last one is d99.
    QCOMPARE(Loaded.Tasks.size(), size_t(99));
    // Numbers follow the section index, gaps included.
    QCOMPARE(Loaded.Tasks[0].Number, 1);
    QCOMPARE(Loaded.Tasks[1].Number, 2);
    QCOMPARE(Loaded.Tasks[1].Task->Dir, Tmp.filePath(QStringLiteral("d1")));
    // The third task comes from section 3, hence number 4.
    QCOMPARE(Loaded.Tasks[2].Number, 4);
    QCOMPARE(Loaded.LastDir, Tmp.filePath(QStringLiteral("d99")));

    // Writing renumbers the tasks without gaps: Count becomes 99, sections Monitor00 to Monitor98
    // are written, and the old Monitor99 is removed.
    WriteBack(IniName, Config, Loaded);
    auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    QCOMPARE(Ini->ReadInteger("Config", "Count", 0), 99);
    QVERIFY(Ini->SectionExists("Monitor98"));
    QVERIFY(!Ini->SectionExists("Monitor99"));
    // Sections from 100 on are never touched.
    QVERIFY(Ini->SectionExists("Monitor100"));
    // The missing folder's task is written back unchanged.
    QCOMPARE(Ini->ReadString("Monitor01", "Directory", ""), Tmp.filePath(QStringLiteral("d1")));
    QCOMPARE(Ini->ReadString("Monitor01", "BackupTask", ""), QStringLiteral("/t/1.buj"));
    // With the gap closed, section 2 now holds d3.
    QCOMPARE(Ini->ReadString("Monitor02", "Directory", ""), Tmp.filePath(QStringLiteral("d3")));
}

void TestMonitorSettings::damagedCountReadsTheSectionsThere_data()
{
    QTest::addColumn<QString>("countLine");
    QTest::addColumn<int>("tasks");
    // An unusable Count makes the reader take the sections that follow each other from Monitor00:
    // 0, 1 and 2 give 3 tasks.
    QTest::newRow("negative") << "Count=-5" << 3;
    QTest::newRow("not a number") << "Count=abc" << 3;
    QTest::newRow("empty") << "Count=" << 3;
    // With no Count key at all, no task is read, even though sections are there.
    QTest::newRow("missing: none, as ever") << "" << 0;
    // A usable Count limits reading to that many tasks, even with three sections in a row.
    QTest::newRow("sound and smaller") << "Count=2" << 2;
}

void TestMonitorSettings::damagedCountReadsTheSectionsThere()
{
    QFETCH(QString, countLine);
    QFETCH(int, tasks);
    QTemporaryDir Tmp;
    const QString IniName = Tmp.filePath(QStringLiteral("KsMon.ini"));
    QStringList Lines{"[Config]", "Interval=60"};
    if (!countLine.isEmpty()) {
        Lines << countLine;
    }
    // Monitor00 to Monitor02 follow each other; Monitor04 stands after a gap and is not read.
    for (int i : {0, 1, 2, 4}) {
        Lines << QStringLiteral("[Monitor%1]").arg(i, 2, 10, QLatin1Char('0'))
              << QStringLiteral("Directory=") + Tmp.filePath(QString::number(i));
    }
    WriteIni(IniName, Lines);
    TMonitorConfig Config;
    const TLoadedSettings Loaded = ReadMonitorSettings(*TUnicodeIniFile::CreateForRead(IniName), Config);
    QCOMPARE(int(Loaded.Tasks.size()), tasks);
    for (int i = 0; i < tasks; ++i) {
        // Tasks keep their section order, so task i holds folder i.
        QCOMPARE(Loaded.Tasks[size_t(i)].Task->Dir, Tmp.filePath(QString::number(i)));
    }
}

void TestMonitorSettings::badStoredFilterWatchesEverythingAndIsKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("filter");
    // The second mask opens a set it never closes.
    QTest::newRow("exclude, one bad mask") << 2 << "*.tmp|*[old*";
    QTest::newRow("include, unclosed set") << 1 << "[abc";
    QTest::newRow("off, empty set") << 0 << "[]";
}

void TestMonitorSettings::badStoredFilterWatchesEverythingAndIsKept()
{
    QFETCH(int, mode);
    QFETCH(QString, filter);
    QTemporaryDir Tmp;
    const QString IniName = Tmp.filePath(QStringLiteral("KsMon.ini"));
    WriteIni(IniName,
             {"[Config]", "Count=2", "[Monitor00]", "Directory=" + Tmp.path(),
              QStringLiteral("FilterMode=%1").arg(mode), "Filter=" + filter, "[Monitor01]", "Directory=" + Tmp.path()});
    TMonitorConfig Config;
    TLoadedSettings Loaded = ReadMonitorSettings(*TUnicodeIniFile::CreateForRead(IniName), Config);
    QCOMPARE(Loaded.Tasks.size(), size_t(2));
    const TMonTask& Bad = *Loaded.Tasks[0].Task;
    // Every change counts: an exclude filter of "*" would have dropped them all.
    QCOMPARE(Bad.FileFilter.Mode(), fmOff);
    for (const char* Name : {"report.docx", "x.tmp", "old"}) {
        QVERIFY(Bad.FileFilter.MatchesFilter(QString::fromUtf8(Name)));
    }
    // InvalidFilter keeps the raw text and numeric mode so they can be written back untouched.
    QVERIFY(Bad.InvalidFilter);
    QCOMPARE(Bad.InvalidFilter->Text, filter);
    QCOMPARE(int(Bad.InvalidFilter->Mode), mode);
    // No stored filter: "*.*", so with an include mode a name without a dot would not pass.
    QCOMPARE(Loaded.Tasks[1].Task->FileFilter.Filter(), QStringLiteral("*.*"));
    QVERIFY(!Loaded.Tasks[1].Task->InvalidFilter);

    // The user's filter is written back as it was.
    WriteBack(IniName, Config, Loaded);
    auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    // Both the stored mode and the bad filter text come back exactly as the user had them.
    QCOMPARE(Ini->ReadInteger("Monitor00", "FilterMode", -1), mode);
    QCOMPARE(Ini->ReadString("Monitor00", "Filter", ""), filter);
}

void TestMonitorSettings::missingFileGivesDefaults()
{
    QTemporaryDir Tmp;
    TMonitorConfig Config;
    Config.JobDir = QStringLiteral("/home/u/Kestrova/");
    const TLoadedSettings Loaded =
        ReadMonitorSettings(*TUnicodeIniFile::CreateForRead(Tmp.filePath(QStringLiteral("none.ini"))), Config);
    QVERIFY(Loaded.Tasks.empty());
    QCOMPARE(Config.Height, 391);
    QCOMPARE(Config.Width, 576);
    QCOMPARE(Config.Interval, 30u);
    // JobDir set before the call is left as it was when the file has none.
    QCOMPARE(Config.JobDir, QStringLiteral("/home/u/Kestrova/"));
    QVERIFY(!Config.SysTray);
}

void TestMonitorSettings::unwritableFileRaisesAndKeepsState()
{
    QTemporaryDir Tmp;
    // The folder does not exist, so the file cannot be created.
    const QString IniName = Tmp.filePath(QStringLiteral("missing folder/KsMon.ini"));
    TMonTaskList Tasks;
    Tasks.push_back(std::make_unique<TMonTask>(Tmp.path()));
    // Opening for write does not fail; the error comes from WriteMonitorSettings.
    auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
    try {
        WriteMonitorSettings(*Ini, TMonitorConfig{}, Tasks);
        QFAIL("writing into a missing folder must raise");
    } catch (const EKsError& E) {
        // The message names the full path of the file that could not be written.
        QCOMPARE(E.Message(), QStringLiteral("Unable to write to ") + IniName);
    }
    // The task list is untouched by the failed write and can be written again.
    QCOMPARE(Tasks.size(), size_t(1));
    // Once the folder exists, the same settings can be written.
    QVERIFY(QDir().mkpath(Tmp.filePath(QStringLiteral("missing folder"))));
    auto Again = TUnicodeIniFile::CreateForWrite(IniName);
    WriteMonitorSettings(*Again, TMonitorConfig{}, Tasks);
    // The retry stores the single task.
    QCOMPARE(TUnicodeIniFile::CreateForRead(IniName)->ReadInteger("Config", "Count", 0), 1);
}

void TestMonitorSettings::stateKeysRoundTripAndOldFilesStayReadable()
{
    QTemporaryDir Tmp;
    const QString IniName = Tmp.filePath(QStringLiteral("KsMon.ini"));
    // A file of the old format: none of the new keys; every task reads as before.
    WriteIni(IniName, {"[Config]", "Count=2", "[Monitor00]", "Directory=" + Tmp.path(), "[Monitor01]",
                       "Directory=" + Tmp.path()});
    TMonitorConfig Config;
    TLoadedSettings Loaded = ReadMonitorSettings(*TUnicodeIniFile::CreateForRead(IniName), Config);
    QCOMPARE(Loaded.Tasks.size(), size_t(2));
    for (const auto& T : Loaded.Tasks) {
        // Keys absent from an old file leave each state at its default.
        QVERIFY(!T.Task->SubTree);
        QVERIFY(!T.Task->HasChanges());
        QVERIFY(!T.Task->LastStart.isValid());
        QVERIFY(!T.Task->LastExit.Known);
    }
    // The first task has the whole tree watched, changes pending and a backup that failed.
    TMonTask& First = *Loaded.Tasks[0].Task;
    First.SubTree = true;
    First.BackupDue = true;
    // Milliseconds are set so the round trip must keep them.
    First.LastStart = QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, 250));
    // Fields as read at the end: Known, Signaled, Code; a known, unsignaled exit with code 3.
    First.LastExit = TProcessExit{true, false, 3};
    const QDateTime Started = First.LastStart;
    WriteBack(IniName, Config, Loaded);
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    QCOMPARE(Ini->ReadString("Monitor00", "SubTree", ""), QStringLiteral("1"));
    QCOMPARE(Ini->ReadString("Monitor00", "Pending", ""), QStringLiteral("1"));
    // A known exit without a signal is stored as the text "exit 3".
    QCOMPARE(Ini->ReadString("Monitor00", "LastResult", ""), QStringLiteral("exit 3"));
    // A task without any of it gets no new keys: the file stays as an older version wrote it.
    for (const char* Key : {"SubTree", "Pending", "LastBackup", "LastResult"}) {
        // QVERIFY2 prints the key name if the check fails.
        QVERIFY2(!Ini->ValueExists("Monitor01", QLatin1String(Key)), Key);
    }
    // Reads the state back through the same reader object.
    TLoadedSettings Again = ReadMonitorSettings(*Ini, Config);
    const TMonTask& Read = *Again.Tasks[0].Task;
    QVERIFY(Read.SubTree);
    // Pending: the first check backs it up.
    QVERIFY(Read.HasChanges());
    // PendingMarked records that the changes came from the stored Pending key.
    QVERIFY(Read.PendingMarked);
    // LastStart round-trips to the millisecond.
    QCOMPARE(Read.LastStart, Started);
    QVERIFY(Read.LastExit.Known && !Read.LastExit.Signaled && Read.LastExit.Code == 3);
}

// Runs the tests with a QCoreApplication, without any GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMonitorSettings)
#include "TestMonitorSettings.moc"
