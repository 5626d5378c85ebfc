/*
 * Exercises TDirectoryWatch end to end on real temporary folders. Most slots build a watcher
 * through MakeWatch, whose TRecorder turns the OnNotify, OnError and OnChange callbacks into short
 * text lines. Each slot then changes the file system and waits with the QTRY_ macros until the
 * expected lines arrive. Lines have the form "action letter:relative name", so their order and
 * exact text matter. Several slots also read thread counts, descriptor counts, inotify instances
 * and watches before and after, to check that watchers share one instance and one worker and
 * release everything when stopped. Cases that need other privileges or a namespace of their own
 * rerun a single case through the test:: helpers.
 */
#include "support/Inotify.h"
#include "support/Namespaces.h"
#include "support/Unprivileged.h"
#include "watch/DirectoryWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace ksmon;

// Lets QTest data columns hold TWatchOptions values, as optionFiltering_data and
// subFolderChanges_data do; addColumn<TWatchOptions> needs this declaration.
Q_DECLARE_METATYPE(ksmon::TWatchOptions)

namespace
{

using O = TWatchOption;

// Maps each action to the one letter used in recorded lines, so expected lists can be written as
// "A:name". Any value outside the switch gives "?", which no expected list contains, so a stray
// value fails the comparison.
QString ActionText(TWatchAction A)
{
    switch (A) {
    case TWatchAction::waAdded:
        return QStringLiteral("A");
    case TWatchAction::waRemoved:
        return QStringLiteral("D");
    case TWatchAction::waModified:
        return QStringLiteral("M");
    case TWatchAction::waRenamedOld:
        return QStringLiteral("O");
    case TWatchAction::waRenamedNew:
        return QStringLiteral("N");
    }
    return QStringLiteral("?");
}

// Collects what a watcher reports, as "A:name" lines and errors as "E:code".
struct TRecorder
{
    // Installs all three callbacks. The lambdas capture this, so the recorder must still exist
    // whenever W calls them; MakeWatch keeps its recorders in FRecorders for that reason.
    explicit TRecorder(TDirectoryWatch& W)
    {
        W.OnNotify = [this](TDirectoryWatch*, int Id, TWatchAction A, const QString& Name) {
            // Only the latest identifier is kept. eachAction and watchersShareOneInstanceAndWorker
            // compare it with the value given to the watcher's constructor.
            LastId = Id;
            Lines << ActionText(A) + QLatin1Char(':') + Name;
        };
        W.OnError = [this](TDirectoryWatch*, int Code, const QString& Text) {
            // Only the numeric code goes into Lines, so list comparisons stay exact; the text goes
            // to ErrorTexts for substring checks.
            Lines << QStringLiteral("E:%1").arg(Code);
            ErrorTexts << Text;
        };
        // Counts OnChange calls only; changeCounts and directorySetter reset this field and read
        // it after each step.
        W.OnChange = [this](TDirectoryWatch*) { ++Changes; };
    }
    QStringList Lines;
    QStringList ErrorTexts;
    int Changes = 0;
    int LastId = 0;
};

// Counts the names in a directory that do not start with '.'. Callers use it on /proc/self/task
// for threads and on /proc/self/fd for open descriptors. It returns 0 if the directory cannot be
// opened. The descriptor opendir holds shows up in every reading, so it cancels out between a
// "before" and an "after" reading.
int CountEntries(const char* Dir)
{
    int N = 0;
    if (DIR* D = opendir(Dir)) {
        while (const dirent* E = readdir(D)) {
            N += E->d_name[0] != '.' ? 1 : 0;
        }
        closedir(D);
    }
    return N;
}

// Appends rather than truncating, so a call on an existing file is a plain write that grows it. It
// returns true only if the open succeeds and every byte is written; the default writes one byte.
bool WriteFile(const QString& Path, const QByteArray& Data = QByteArrayLiteral("x"))
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly | QIODevice::Append) && F.write(Data) == Data.size();
}

// Raw byte names: the file system takes any byte but '/' and NUL.
bool CreateRaw(const QByteArray& Path)
{
    // O_CREAT without O_TRUNC leaves an existing file's contents alone. The call succeeds only
    // when both open and close succeed, so a failed open never reaches close.
    const int Fd = ::open(Path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return Fd >= 0 && ::close(Fd) == 0;
}

} // namespace

// QTest runs each private slot as one test function, and each *_data slot supplies the rows for
// the slot of the same name.
class TestDirectoryWatch : public QObject
{
    Q_OBJECT

  private slots:
    void defaultsAndSets();
    void directorySetter();
    void watchesExactlyTheFolderGiven_data();
    void watchesExactlyTheFolderGiven();
    void changeCounts();
    void startErrors_data();
    void startErrors();
    void unreadableAsUser();
    void descriptorLimitIsExplained();
    void eachAction();
    void oneSaveIsOneModification();
    void optionFiltering_data();
    void optionFiltering();
    void renamesAndMoves_data();
    void renamesAndMoves();
    void subTree();
    void subFolderChanges_data();
    void subFolderChanges();
    void subFolderWatchesFollowTheFolders();
    void burstInSubFolderIsOneChange();
    void subFolderWatchesCountAgainstTheLimit();
    void newFolderWithFiles();
    void oddNames_data();
    void oddNames();
    void stopEndsAtOnce();
    void workerHeldPastTheStopLimitIsFreedOnceFinished();
    void watchedDirectoryGone_data();
    void watchedDirectoryGone();
    void overflowReachesEveryWatcher();
    void watchersShareOneInstanceAndWorker();
    void twoWatchersOnOneFolder();
    void startStopCyclesBesideARunningWatcher();
    void startStopCyclesLeaveNothing();
    void receiverDestroyedWithEventsInFlight();

  private:
    std::unique_ptr<TDirectoryWatch> MakeWatch(const QString& Dir, TRecorder*& Rec);
    // Owns every recorder made by MakeWatch until the test object is destroyed, so a recorder
    // outlives the watcher it was attached to, even when a slot destroys that watcher early.
    std::vector<std::unique_ptr<TRecorder>> FRecorders;
};

// Every watcher made here has identifier 7, and eachAction checks LastId against that value. The
// recorder is attached before SetDirectory, so the directory change already counts one OnChange;
// slots that read Changes reset it first.
std::unique_ptr<TDirectoryWatch> TestDirectoryWatch::MakeWatch(const QString& Dir, TRecorder*& Rec)
{
    auto W = std::make_unique<TDirectoryWatch>(7);
    FRecorders.push_back(std::make_unique<TRecorder>(*W));
    Rec = FRecorders.back().get();
    W->SetDirectory(Dir);
    return W;
}

// Checks a fresh watcher's defaults and the bit layout that ToInt and FromInt give the option and
// action sets.
void TestDirectoryWatch::defaultsAndSets()
{
    TDirectoryWatch W(3);
    QCOMPARE(W.Id(), 3);
    // All eight option bits are set by default, and all five action bits on the next line.
    QCOMPARE(W.WatchOptions().ToInt(), 0xFF);
    QCOMPARE(W.WatchActions().ToInt(), 0x1F);
    QVERIFY(W.WatchSubTree());
    QCOMPARE(W.BufferSize * TDirectoryWatch::RecordUnit, 17024);
    QVERIFY(!W.Running());
    QVERIFY(W.Directory().isEmpty());

    // Bit n is the member with ordinal n, both ways.
    const TWatchOptions Set{O::woFileName, O::woLastWrite, O::woSecurity};
    // 0x91 is 1 + 16 + 128, so under the rule above woFileName, woLastWrite and woSecurity hold
    // ordinals 0, 4 and 7.
    QCOMPARE(Set.ToInt(), 0x91);
    QVERIFY(TWatchOptions::FromInt(0x91) == Set);
    // 0x40 is bit 6 alone, so woCreation has ordinal 6; 0xBF is 0xFF with only bit 6 cleared, so
    // it lacks woCreation.
    QVERIFY(TWatchOptions::FromInt(0x40).Contains(O::woCreation));
    QVERIFY(!TWatchOptions::FromInt(0xBF).Contains(O::woCreation));
    TWatchActions A = AllWatchActions;
    A.Exclude(TWatchAction::waRenamedOld);
    // 0x1F minus 0x08 is 0x17, so waRenamedOld is bit 3 of the five action bits.
    QCOMPARE(A.ToInt(), 0x17);
}

// Checks that SetDirectory compares paths exactly and fires OnChange only when the value differs.
// Also checks that a blank directory on a running watcher stops it and then throws from the
// restart.
void TestDirectoryWatch::directorySetter()
{
    QTemporaryDir Tmp;
    // Two sibling folders whose names differ only in letter case; they need a file system that
    // tells them apart.
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("Data")));
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("data")));
    TDirectoryWatch W(1);
    TRecorder Rec(W);
    const QString Upper = Tmp.path() + QStringLiteral("/Data");
    W.SetDirectory(Upper);
    QCOMPARE(W.Directory(), Upper);
    QCOMPARE(Rec.Changes, 1);
    W.SetDirectory(Upper);
    // Setting the same path again must not count as a change.
    QCOMPARE(Rec.Changes, 1);
    // Another letter case, or a blank at the end, is another folder here.
    W.SetDirectory(Tmp.path() + QStringLiteral("/data"));
    QCOMPARE(Rec.Changes, 2);
    QCOMPARE(W.Directory(), Tmp.path() + QStringLiteral("/data"));
    W.SetDirectory(Tmp.path() + QStringLiteral("/data "));
    QCOMPARE(Rec.Changes, 3);
    QCOMPARE(W.Directory(), Tmp.path() + QStringLiteral("/data "));
    // Back to an existing folder, so the Start below can succeed.
    W.SetDirectory(Tmp.path() + QStringLiteral("/data"));

    // Blank on a running watcher: stopped, then the restart raises.
    W.Start();
    QVERIFY(W.Running());
    // Reset so that only what happens inside the failing SetDirectory is counted.
    Rec.Changes = 0;
    try {
        W.SetDirectory(QStringLiteral(" \t "));
        QFAIL("no exception");
    } catch (const EDirWatchError& E) {
        QCOMPARE(E.Message(), QStringLiteral("Please specify a directory to watch"));
    }
    // The failed restart leaves the watcher stopped, not running on the old folder.
    QVERIFY(!W.Running());
    // Only the stop is counted. As changeCounts shows, the setter's own change comes after the
    // restart, so a restart that throws leaves just the stop's count.
    QCOMPARE(Rec.Changes, 1);
}

// Each row names a watched folder and a sibling whose name differs only in trailing whitespace.
void TestDirectoryWatch::watchesExactlyTheFolderGiven_data()
{
    QTest::addColumn<QString>("watched");
    QTest::addColumn<QString>("other");
    QTest::newRow("blank at the end") << QStringLiteral("foo ") << QStringLiteral("foo");
    QTest::newRow("without the blank") << QStringLiteral("foo") << QStringLiteral("foo ");
    QTest::newRow("two blanks, not one") << QStringLiteral("foo  ") << QStringLiteral("foo ");
    QTest::newRow("tab at the end") << QStringLiteral("foo\t") << QStringLiteral("foo");
}

// The watcher on one folder must report only the file made inside it, so the path it is given must
// not be trimmed or otherwise changed.
void TestDirectoryWatch::watchesExactlyTheFolderGiven()
{
    QFETCH(QString, watched);
    QFETCH(QString, other);
    QTemporaryDir Tmp;
    QVERIFY(QDir(Tmp.path()).mkdir(watched));
    QVERIFY(QDir(Tmp.path()).mkdir(other));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.filePath(watched), Rec);
    QCOMPARE(W->Directory(), Tmp.filePath(watched));
    W->Start();
    // The file goes into the other folder first, so a watcher on the wrong folder would report
    // "not-here" before "here" and fail the comparison below.
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(other + QStringLiteral("/not-here")))));
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(watched + QStringLiteral("/here")))));
    // Waits for the first line only; its content decides the case.
    QTRY_VERIFY_WITH_TIMEOUT(!Rec->Lines.isEmpty(), 10000);
    QCOMPARE(Rec->Lines.first(), QStringLiteral("A:here"));
}

// Counts OnChange for each setter and for Start and Stop. A real change on a running watcher costs
// three (stop, start, setter), on a stopped watcher one, and a repeated value none.
void TestDirectoryWatch::changeCounts()
{
    QTemporaryDir Tmp;
    int Destroyed = 0;
    {
        TDirectoryWatch W(1);
        TRecorder Rec(W);
        W.SetDirectory(Tmp.path());
        // Drops the change that SetDirectory itself caused.
        Rec.Changes = 0;

        W.Start();
        QCOMPARE(Rec.Changes, 1);
        W.Start(); // already running: nothing
        QCOMPARE(Rec.Changes, 1);
        W.SetWatchActions(AllWatchActions); // same value: nothing
        W.SetWatchOptions(AllWatchOptions);
        W.SetWatchSubTree(true);
        QCOMPARE(Rec.Changes, 1);

        TWatchActions A = AllWatchActions;
        A.Exclude(TWatchAction::waRenamedOld);
        W.SetWatchActions(A); // Stop, Start, setter
        // 1 + 3: the action set differs, so the watcher stops, starts again, and the setter
        // reports.
        QCOMPARE(Rec.Changes, 4);
        W.SetWatchOptions(TWatchOptions{O::woFileName});
        // 4 + 3 for the new option set.
        QCOMPARE(Rec.Changes, 7);
        W.SetWatchSubTree(false);
        // 7 + 3 for turning the subtree off; the watcher is still running afterwards.
        QCOMPARE(Rec.Changes, 10);
        QVERIFY(W.Running());

        W.Stop();
        QCOMPARE(Rec.Changes, 11);
        W.Stop();
        // Stopping a watcher that is already stopped fires nothing.
        QCOMPARE(Rec.Changes, 11);
        W.SetWatchSubTree(true); // stopped: only the setter's call
        QCOMPARE(Rec.Changes, 12);
        QVERIFY(!W.Running());

        W.Start();
        // Replaced before the scope ends. Rec was declared after W, so it is destroyed first, and
        // the stop done by the destructor must be counted through a lambda that does not touch
        // Rec.
        W.OnChange = [&Destroyed](TDirectoryWatch*) { ++Destroyed; };
    }
    // Destroying a running watcher stops it, and that stop fires OnChange exactly once.
    QCOMPARE(Destroyed, 1);
}

// Each row gives a path under the temporary folder and the errno that Start must report for it.
void TestDirectoryWatch::startErrors_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<int>("code");
    QTest::newRow("missing last component") << QStringLiteral("missing") << ENOENT;
    QTest::newRow("missing parent") << QStringLiteral("nope/missing") << ENOENT;
    QTest::newRow("a file") << QStringLiteral("file.txt") << ENOTDIR;
    // "locked" gets write permission only, so a non-root process can neither read nor search it
    // and gets EACCES.
    QTest::newRow("unreadable") << QStringLiteral("locked") << EACCES;
}

// Checks the exact text of Start's exception, first with no directory set and then for each
// failing path, and that a failed start changes nothing.
void TestDirectoryWatch::startErrors()
{
    QFETCH(QString, sub);
    QFETCH(int, code);
    if (code == EACCES && test::RunningAsRoot()) {
        // Root is not bound by the permission bits, so the EACCES row would wrongly succeed here.
        QSKIP("root may read every folder: unreadableAsUser runs this case as an unprivileged user");
    }
    QTemporaryDir Tmp;
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("file.txt"))));
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("locked")));
    // Owner write only: no read or search bit is left on the folder.
    QVERIFY(QFile::setPermissions(Tmp.filePath(QStringLiteral("locked")), QFileDevice::WriteOwner));

    TDirectoryWatch W(1);
    TRecorder Rec(W);
    // With no directory set, Start throws before it looks at any path.
    try {
        W.Start();
        QFAIL("empty directory accepted");
    } catch (const EDirWatchError& E) {
        QCOMPARE(E.Message(), QStringLiteral("Please specify a directory to watch"));
    }
    const QString Dir = Tmp.filePath(sub);
    W.SetDirectory(Dir);
    // Drops the change that SetDirectory caused, so the check at the end sees only what the failed
    // Start did.
    Rec.Changes = 0;
    try {
        W.Start();
        QFAIL("no exception");
    } catch (const EDirWatchError& E) {
        // The code, and what it means in the system's words.
        QCOMPARE(E.Message(), QStringLiteral("Error trying to create file handle for \"%1\". Error code: %2 (%3)")
                                  .arg(Dir)
                                  .arg(code)
                                  .arg(QString::fromLocal8Bit(std::strerror(code))));
    }
    QVERIFY(!W.Running());
    // A failed start fires no OnChange.
    QCOMPARE(Rec.Changes, 0);
}

// Runs only as root, and reruns the EACCES row of startErrors in a child process as an
// unprivileged user.
void TestDirectoryWatch::unreadableAsUser()
{
    if (!test::RunningAsRoot()) {
        QSKIP("already unprivileged: startErrors runs every case as it is");
    }
    QTemporaryDir Tmp;
    // The folder is opened to others for read and search, so the unprivileged child can reach the
    // path it is given below it.
    QVERIFY(QFile::setPermissions(Tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    // The first argument names the test function and data tag to rerun; the second is a path under
    // Tmp for the child to use.
    const auto Result =
        test::RerunAsNobody(QStringLiteral("startErrors:unreadable"), Tmp.filePath(QStringLiteral("u")));
    QVERIFY2(Result.ExitCode == 0, qPrintable(Result.Output));
    // Exit code 0 alone would also cover a skipped case, so the PASS line proves the case actually
    // ran and passed.
    QVERIFY2(Result.Output.contains(QStringLiteral("PASS   : TestDirectoryWatch::startErrors(unreadable)")),
             qPrintable(Result.Output));
}

// Makes Start fail for lack of descriptors. The soft limit is set just above the highest open
// descriptor and every free slot below it is filled, so no descriptor Start needs can be created.
void TestDirectoryWatch::descriptorLimitIsExplained()
{
    QTemporaryDir Tmp;
    TDirectoryWatch W(1);
    W.SetDirectory(Tmp.path());
    int Highest = 0;
    DIR* D = opendir("/proc/self/fd");
    QVERIFY(D != nullptr);
    while (const dirent* E = readdir(D)) {
        // atoi gives 0 for "." and "..", so only the numeric entries raise Highest; the descriptor
        // opendir holds is one of them.
        Highest = std::max(Highest, atoi(E->d_name));
    }
    closedir(D);
    rlimit Old{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &Old), 0);
    rlimit Low = Old;
    // A limit of Highest + 1 allows descriptors 0 to Highest; for example, a highest of 9 gives a
    // limit of 10.
    Low.rlim_cur = static_cast<rlim_t>(Highest) + 1;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &Low), 0);
    std::vector<int> Fillers; // no free descriptor is left below the limit
    // Opens /dev/null until open fails. This fills every gap below the limit, including the one
    // that closedir just freed.
    for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        Fillers.push_back(Fd);
    }
    QString Msg;
    try {
        W.Start();
    } catch (const EDirWatchError& E) {
        Msg = E.Message();
    }
    // The descriptors and the limit are restored before any check, because a failing QVERIFY
    // returns from the function and would leave the process without descriptors.
    for (int Fd : Fillers) {
        ::close(Fd);
    }
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &Old), 0);
    QVERIFY(!W.Running());
    // Only the start is compared, because strerror's text for EMFILE follows the opening
    // parenthesis.
    QVERIFY2(Msg.startsWith(QStringLiteral("Error trying to create file handle for \"%1\". Error code: %2 (")
                                .arg(Tmp.path())
                                .arg(EMFILE)),
             qPrintable(Msg));
    // The message also names the sysctl setting to raise.
    QVERIFY2(Msg.contains(QStringLiteral("sysctl fs.inotify.max_user_instances=")), qPrintable(Msg));
    // Once descriptors are free again the watch starts.
    W.Start();
    QVERIFY(W.Running());
}

// Makes one change of each kind in order and expects each one reported once, in that order. Twenty
// more creations follow to check that a longer run is neither dropped nor reordered.
void TestDirectoryWatch::eachAction()
{
    QTemporaryDir Tmp;
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("old.txt"))));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("other.txt"))));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    W->Start();
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("new.txt")))));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("old.txt")), "more"));
    QVERIFY(QFile::rename(Tmp.filePath(QStringLiteral("new.txt")), Tmp.filePath(QStringLiteral("renamed.txt"))));
    // A permission change on an existing file is reported as a modification under the default
    // options.
    QVERIFY(QFile::setPermissions(Tmp.filePath(QStringLiteral("other.txt")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::remove(Tmp.filePath(QStringLiteral("renamed.txt"))));
    for (int I = 0; I < 20; ++I) {
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("f%1").arg(I)))));
    }
    const QStringList Expected{
        QStringLiteral("A:folder"),      QStringLiteral("A:new.txt"),     QStringLiteral("M:old.txt"),
        QStringLiteral("O:new.txt"),     QStringLiteral("N:renamed.txt"), QStringLiteral("M:other.txt"),
        QStringLiteral("D:renamed.txt"),
    };
    QStringList All = Expected;
    for (int I = 0; I < 20; ++I) {
        All << QStringLiteral("A:f%1").arg(I);
    }
    // Waits for the full count and then compares the whole list, so both missing and extra lines
    // fail.
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines.size(), All.size(), 10000);
    QCOMPARE(Rec->Lines, All);
    // The identifier that MakeWatch gave the watcher.
    QCOMPARE(Rec->LastId, 7);
}

// A file written 200 times through one open handle must give a single M. A file kept open after
// one write must be reported once it falls quiet.
void TestDirectoryWatch::oneSaveIsOneModification()
{
    QTemporaryDir Tmp;
    const QString Path = Tmp.filePath(QStringLiteral("doc.txt"));
    QVERIFY(WriteFile(Path));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    // Quiet is what reports a file still open; a long gathering time keeps a slow machine's pause between two
    // writes from looking like quiet.
    W->GatherIntervalMs = 1000;
    W->Start();
    {
        QFile F(Path);
        // Unbuffered, so each of the 200 writes is its own system call rather than being joined in
        // Qt's buffer.
        QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
        for (int I = 0; I < 200; ++I) {
            QCOMPARE(F.write(QByteArray(100, 'a' + I % 26)), 100);
        }
    }
    // A later creation; the expected list puts the single M before its A line.
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("sentinel")))));
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines.size(), 2, 10000);
    QCOMPARE(Rec->Lines, (QStringList{QStringLiteral("M:doc.txt"), QStringLiteral("A:sentinel")}));

    // A writer that keeps the file open is reported once it falls quiet.
    QFile Log(Tmp.filePath(QStringLiteral("sentinel")));
    QVERIFY(Log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    // One 5-byte write, with the file left open until after the report.
    QCOMPARE(Log.write("line\n"), 5);
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines.size(), 3, 10000);
    QCOMPARE(Rec->Lines.last(), QStringLiteral("M:sentinel"));
    Log.close();
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("end")))));
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines.size(), 4, 10000);
    // Compared after a new creation, so an extra M from the close would show up before "A:end".
    QCOMPARE(Rec->Lines.last(), QStringLiteral("A:end")); // the close after the report adds nothing
}

// Columns: the option set, an operation name that optionFiltering carries out, and the lines
// expected before the sentinel, joined with single spaces.
void TestDirectoryWatch::optionFiltering_data()
{
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("expected"); // empty: nothing before the sentinel

    // The sentinel is a new file "s" (a new folder "s" where file names are off); its report closes the case.
    QTest::newRow("file names: new file") << TWatchOptions{O::woFileName} << "create"
                                          << "A:x";
    // With file names only, a new folder is not reported.
    QTest::newRow("file names: new folder") << TWatchOptions{O::woFileName} << "mkdir"
                                            << "";
    QTest::newRow("file names: write") << TWatchOptions{O::woFileName} << "write"
                                       << "";
    // woFileName is included here only so that the sentinel is a file; the row checks that
    // woDirName reports the new folder.
    QTest::newRow("dir names: new folder") << TWatchOptions{O::woDirName, O::woFileName} << "mkdir"
                                           << "A:d";
    // With woDirName alone, the sentinel is a folder, and the new file must not be reported.
    QTest::newRow("dir names: new file") << TWatchOptions{O::woDirName} << "create"
                                         << "";
    QTest::newRow("dir names: write") << TWatchOptions{O::woDirName} << "write"
                                      << "";
    QTest::newRow("size: write") << TWatchOptions{O::woSize, O::woFileName} << "write"
                                 << "M:f";
    QTest::newRow("last write: write") << TWatchOptions{O::woLastWrite, O::woFileName} << "write"
                                       << "M:f";
    QTest::newRow("last write: chmod") << TWatchOptions{O::woLastWrite, O::woFileName} << "chmod"
                                       << "";
    // "touch" sets both times to now: a status change, told from chmod by its times.
    QTest::newRow("last write: touch") << TWatchOptions{O::woLastWrite, O::woFileName} << "touch now"
                                       << "M:f";
    QTest::newRow("last write: utime(NULL)") << TWatchOptions{O::woLastWrite, O::woFileName} << "utime null"
                                             << "M:f";
    // woSize alone must not report a time change that leaves the size as it is.
    QTest::newRow("size: touch") << TWatchOptions{O::woSize, O::woFileName} << "touch now"
                                 << "";
    // Reading changes no modification time, so woLastWrite stays silent.
    QTest::newRow("last write: read") << TWatchOptions{O::woLastWrite, O::woFileName} << "read"
                                      << "";
    QTest::newRow("attributes: chmod") << TWatchOptions{O::woAttributes, O::woFileName} << "chmod"
                                       << "M:f";
    QTest::newRow("attributes: write") << TWatchOptions{O::woAttributes, O::woFileName} << "write"
                                       << "";
    QTest::newRow("security: chmod") << TWatchOptions{O::woSecurity, O::woFileName} << "chmod"
                                     << "M:f";
    // "touch" sets both times to a fixed value other than now; the row expects woCreation to
    // report it.
    QTest::newRow("creation: times set") << TWatchOptions{O::woCreation, O::woFileName} << "touch"
                                         << "M:f";
    // The read is reported only through woLastAccess; the next row shows that a write is not.
    QTest::newRow("last access: read") << TWatchOptions{O::woLastAccess, O::woFileName} << "read"
                                       << "M:f";
    QTest::newRow("last access: write") << TWatchOptions{O::woLastAccess, O::woFileName} << "write"
                                        << "";
}

// Carries out one operation on the file "f", then a sentinel, and compares everything reported
// before the sentinel with the row's expected string.
void TestDirectoryWatch::optionFiltering()
{
    QFETCH(TWatchOptions, options);
    QFETCH(QString, op);
    QFETCH(QString, expected);
    QTemporaryDir Tmp;
    const QString F = Tmp.filePath(QStringLiteral("f"));
    QVERIFY(WriteFile(F));
    // An old file, as most are: its change time moves on with any status change, its modification time stays.
    const timespec Old[2] = {{1000000, 0}, {1000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(F).constData(), Old, 0), 0);
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    W->SetWatchOptions(options);
    W->Start();

    // Dispatches on the operation name from the data row; any name not matched below is handled as
    // "read".
    if (op == QLatin1String("create")) {
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("x")))));
    } else if (op == QLatin1String("mkdir")) {
        QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("d")));
    } else if (op == QLatin1String("write")) {
        QVERIFY(WriteFile(F, "y"));
    } else if (op == QLatin1String("chmod")) {
        // Adds group read to the owner's read and write, which is a change of mode only.
        QVERIFY(QFile::setPermissions(F, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    } else if (op == QLatin1String("touch")) {
        // Both times are set to an explicit value that is neither the old one nor now.
        const timespec Times[2] = {{2000000, 0}, {2000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(F).constData(), Times, 0), 0);
    } else if (op == QLatin1String("touch now")) {
        // UTIME_NOW in tv_nsec sets that time to the current time; tv_sec is then ignored.
        const timespec Times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(F).constData(), Times, 0), 0);
    } else if (op == QLatin1String("utime null")) {
        // A null times pointer also sets both times to now, through a different call form than
        // "touch now".
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(F).constData(), nullptr, 0), 0);
    } else {
        QFile R(F);
        QVERIFY(R.open(QIODevice::ReadOnly));
        QVERIFY(!R.readAll().isEmpty());
    }
    // A file sentinel needs woFileName to be reported. Without it the sentinel is a folder, which
    // the woDirName-only rows report.
    if (options.Contains(O::woFileName)) {
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("s")))));
    } else {
        QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("s")));
    }
    // Waits until the sentinel's line arrives, because every change made before it must have been
    // reported by then.
    QTRY_VERIFY_WITH_TIMEOUT(Rec->Lines.contains(QStringLiteral("A:s")), 10000);
    QStringList Before = Rec->Lines;
    QCOMPARE(Before.takeLast(), QStringLiteral("A:s"));
    // For example, "size: write" records "M:f A:s". Taking the last entry leaves "M:f", which
    // equals the row's expected string; a row that expects nothing needs an empty list.
    QCOMPARE(Before.join(QLatin1Char(' ')), expected);
}

// The two rows run the same moves with and without waRenamedOld among the watched actions.
void TestDirectoryWatch::renamesAndMoves_data()
{
    QTest::addColumn<bool>("withOld");
    QTest::newRow("all actions") << true;
    QTest::newRow("without renamed-old") << false;
}

// Checks three moves: a rename inside the folder gives O and N, a move in from outside gives A,
// and a move out gives D. Excluding waRenamedOld removes only the O line.
void TestDirectoryWatch::renamesAndMoves()
{
    QFETCH(bool, withOld);
    QTemporaryDir Tmp;
    const QString Dir = Tmp.filePath(QStringLiteral("w"));
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("w")));
    QVERIFY(WriteFile(Dir + QStringLiteral("/a")));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("outside"))));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Dir, Rec);
    if (!withOld) {
        TWatchActions A = AllWatchActions;
        A.Exclude(TWatchAction::waRenamedOld);
        W->SetWatchActions(A);
    }
    W->Start();
    QVERIFY(QFile::rename(Dir + QStringLiteral("/a"), Dir + QStringLiteral("/b")));
    QVERIFY(QFile::rename(Tmp.filePath(QStringLiteral("outside")), Dir + QStringLiteral("/in")));
    QVERIFY(QFile::rename(Dir + QStringLiteral("/b"), Tmp.filePath(QStringLiteral("out"))));
    QVERIFY(CreateRaw(QFile::encodeName(Dir + QStringLiteral("/end"))));
    // "D:b" uses the name the file had inside the folder, because it leaves from "w/b".
    QStringList Expected{QStringLiteral("O:a"), QStringLiteral("N:b"), QStringLiteral("A:in"), QStringLiteral("D:b"),
                         QStringLiteral("A:end")};
    if (!withOld) {
        // Without waRenamedOld the only change is that the leading "O:a" disappears.
        Expected.removeFirst();
    }
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines.size(), Expected.size(), 10000);
    QCOMPARE(Rec->Lines, Expected);
}

// With the subtree on, a write two levels down is reported under its relative path. Renaming a
// subfolder keeps the watches below it, and turning the subtree off limits reports to the folder
// itself.
void TestDirectoryWatch::subTree()
{
    QTemporaryDir Tmp;
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("sub/deep")));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("sub/deep/f"))));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    W->Start();
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("sub/deep/f")), "x"));
    // The reported name is the path relative to the watched folder, with '/' between the parts.
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, QStringList{QStringLiteral("M:sub/deep/f")}, 10000);

    // A renamed folder keeps its watches under the new name.
    Rec->Lines.clear();
    QVERIFY(QDir(Tmp.path()).rename(QStringLiteral("sub"), QStringLiteral("moved")));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("moved/deep/f")), "x"));
    const QStringList Expected{QStringLiteral("O:sub"), QStringLiteral("N:moved"), QStringLiteral("M:moved/deep/f")};
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, Expected, 10000);

    // Without the subtree only the folder itself counts.
    Rec->Lines.clear();
    // Changing this on a running watcher restarts it, as changeCounts counts.
    W->SetWatchSubTree(false);
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("moved/deep/f")), "x"));
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("top")))));
    QTRY_VERIFY_WITH_TIMEOUT(Rec->Lines.contains(QStringLiteral("A:top")), 10000);
    // The deep write happens before "top" is created, so any report about it would come before
    // "A:top"; the list must hold "A:top" alone.
    QCOMPARE(Rec->Lines, QStringList{QStringLiteral("A:top")});
}

// Columns as in optionFiltering_data; here every case runs with the subtree turned off.
void TestDirectoryWatch::subFolderChanges_data()
{
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("expected"); // empty: nothing before the sentinel

    // A name coming or going in a direct subfolder changes that folder's last-write time; as without the subtree,
    // only names of the watched folder itself are reported.
    const TWatchOptions Default = TWatchOptions{O::woFileName, O::woLastWrite};
    QTest::newRow("new file") << Default << "create"
                              << "M:sub";
    QTest::newRow("file deleted") << Default << "delete"
                                  << "M:sub";
    QTest::newRow("file renamed inside") << Default << "rename"
                                         << "M:sub";
    QTest::newRow("new folder") << Default << "mkdir"
                                << "M:sub";
    // Leaving "sub" changes the subfolder's time, and arriving in the watched folder gives an A
    // line under the new name.
    QTest::newRow("file moved up") << Default << "move up"
                                   << "M:sub A:up";
    // Here the D for the name leaving the watched folder comes before the M for "sub".
    QTest::newRow("file moved down") << Default << "move down"
                                     << "D:down M:sub";
    // A write changes only the file's own times, not those of "sub", so nothing is reported.
    QTest::newRow("file written") << Default << "write"
                                  << "";
    QTest::newRow("file's mode changed") << Default << "chmod"
                                         << "";
    // Only direct subfolders count: a change two levels down is not reported.
    QTest::newRow("new file two levels down") << Default << "create deep"
                                              << "";
    // Without woLastWrite among the options, the subfolder's time change is not reported.
    QTest::newRow("without last-write times") << TWatchOptions{O::woFileName, O::woSize, O::woAttributes} << "create"
                                              << "";
    QTest::newRow("subfolder touched") << Default << "touch folder"
                                       << "M:sub";
}

// Performs the row's operation in the subfolder "sub" with the subtree off, then creates the
// sentinel "s" in the watched folder and compares what came before it.
void TestDirectoryWatch::subFolderChanges()
{
    QFETCH(TWatchOptions, options);
    QFETCH(QString, op);
    QFETCH(QString, expected);
    QTemporaryDir Tmp;
    const QString Sub = Tmp.filePath(QStringLiteral("sub"));
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("sub/deep")));
    QVERIFY(WriteFile(Sub + QStringLiteral("/old")));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("down"))));
    // Old times, so that a status change is told from a time set to "now".
    const timespec Old[2] = {{1000000, 0}, {1000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(Sub + QStringLiteral("/old")).constData(), Old, 0), 0);
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    // The subtree is turned off before the options are set and before Start, so each setter only
    // counts a change and nothing restarts.
    W->SetWatchSubTree(false);
    W->SetWatchOptions(options);
    W->Start();

    const QString OldFile = Sub + QStringLiteral("/old");
    if (op == QLatin1String("create")) {
        QVERIFY(CreateRaw(QFile::encodeName(Sub + QStringLiteral("/new"))));
    } else if (op == QLatin1String("delete")) {
        QVERIFY(QFile::remove(OldFile));
    } else if (op == QLatin1String("rename")) {
        QVERIFY(QFile::rename(OldFile, Sub + QStringLiteral("/renamed")));
    } else if (op == QLatin1String("mkdir")) {
        QVERIFY(QDir(Sub).mkdir(QStringLiteral("inner")));
    } else if (op == QLatin1String("move up")) {
        QVERIFY(QFile::rename(OldFile, Tmp.filePath(QStringLiteral("up"))));
    } else if (op == QLatin1String("move down")) {
        QVERIFY(QFile::rename(Tmp.filePath(QStringLiteral("down")), Sub + QStringLiteral("/down")));
    } else if (op == QLatin1String("write")) {
        QVERIFY(WriteFile(OldFile, "more"));
    } else if (op == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(OldFile, QFileDevice::ReadOwner));
    } else if (op == QLatin1String("create deep")) {
        QVERIFY(CreateRaw(QFile::encodeName(Sub + QStringLiteral("/deep/new"))));
    } else {
        // The remaining operation, "touch folder", sets both of the subfolder's own times to now.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(Sub).constData(), nullptr, 0), 0);
    }
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("s")))));
    QTRY_VERIFY_WITH_TIMEOUT(Rec->Lines.contains(QStringLiteral("A:s")), 10000);
    QStringList Before = Rec->Lines;
    QCOMPARE(Before.takeLast(), QStringLiteral("A:s"));
    QCOMPARE(Before.join(QLatin1Char(' ')), expected);
}

// With the subtree off, watches on direct subfolders must follow them through creation, renaming,
// moving in, moving out, deletion and re-creation.
void TestDirectoryWatch::subFolderWatchesFollowTheFolders()
{
    QTemporaryDir Tmp;
    const QString Dir = Tmp.filePath(QStringLiteral("w"));
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("w")));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Dir, Rec);
    W->SetWatchSubTree(false);
    W->SetWatchOptions(TWatchOptions{O::woFileName, O::woDirName, O::woLastWrite});
    W->Start();
    // The next Count reports (what comes beyond them shows up in the next step).
    const auto Next = [&](int Count) {
        // A step that times out returns what came, and the comparison shows it.
        [[maybe_unused]] const bool Came = QTest::qWaitFor([&] { return Rec->Lines.size() >= Count; }, 10000);
        return std::exchange(Rec->Lines, QStringList());
    };
    // A folder made after the start is watched as soon as it is reported.
    QVERIFY(QDir(Dir).mkdir(QStringLiteral("new")));
    QCOMPARE(Next(1), (QStringList{QStringLiteral("A:new")}));
    QVERIFY(CreateRaw(QFile::encodeName(Dir + QStringLiteral("/new/f"))));
    // The subfolder made after Start already has its watch: a file created in it is reported as a
    // change of that subfolder.
    QCOMPARE(Next(1), (QStringList{QStringLiteral("M:new")}));
    // Renamed, it is reported under its new name.
    QVERIFY(QDir(Dir).rename(QStringLiteral("new"), QStringLiteral("renamed")));
    QCOMPARE(Next(2), (QStringList{QStringLiteral("O:new"), QStringLiteral("N:renamed")}));
    QVERIFY(QFile::remove(Dir + QStringLiteral("/renamed/f")));
    // Under its new name, the renamed folder's watch still reports the removal of its file.
    QCOMPARE(Next(1), (QStringList{QStringLiteral("M:renamed")}));
    // Moved in from outside, with files.
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("outside")));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("outside/g"))));
    QVERIFY(QDir().rename(Tmp.filePath(QStringLiteral("outside")), Dir + QStringLiteral("/came")));
    // A folder moved in is reported once, and its watch is set up too, as the next step shows.
    QCOMPARE(Next(1), (QStringList{QStringLiteral("A:came")}));
    QVERIFY(QFile::remove(Dir + QStringLiteral("/came/g")));
    QCOMPARE(Next(1), (QStringList{QStringLiteral("M:came")}));
    // Moved out, it is no concern of the watcher any more; deleted and made again, it is watched anew.
    QVERIFY(QDir().rename(Dir + QStringLiteral("/renamed"), Tmp.filePath(QStringLiteral("gone"))));
    QCOMPARE(Next(1), (QStringList{QStringLiteral("D:renamed")}));
    // This file is created in the folder that was moved out; the next step's list, holding
    // "D:came" alone, shows that nothing was reported for it.
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("gone/h")))));
    QVERIFY(QDir(Dir).rmdir(QStringLiteral("came")));
    QCOMPARE(Next(1), (QStringList{QStringLiteral("D:came")}));
    QVERIFY(QDir(Dir).mkdir(QStringLiteral("came")));
    // A folder deleted and made again under the same name gets a new watch, as the next step
    // shows.
    QCOMPARE(Next(1), (QStringList{QStringLiteral("A:came")}));
    QVERIFY(CreateRaw(QFile::encodeName(Dir + QStringLiteral("/came/i"))));
    QCOMPARE(Next(1), (QStringList{QStringLiteral("M:came")}));
}

// A thousand creations in one subfolder, with the subtree off, must collapse to one or two changes
// of that subfolder.
void TestDirectoryWatch::burstInSubFolderIsOneChange()
{
    QTemporaryDir Tmp;
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("sub")));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    W->SetWatchSubTree(false);
    W->SetWatchOptions(TWatchOptions{O::woFileName, O::woLastWrite});
    // Quiet ends a burst; a long gathering time keeps a slow machine's pause inside the burst from looking like it.
    W->GatherIntervalMs = 1000;
    W->Start();
    const QByteArray Base = QFile::encodeName(Tmp.filePath(QStringLiteral("sub/f")));
    for (int I = 0; I < 1000; ++I) {
        // Each name is Base followed by the number, so the files are sub/f0 up to sub/f999.
        QVERIFY(CreateRaw(Base + QByteArray::number(I)));
    }
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("end")))));
    // A longer timeout than elsewhere, because the sentinel comes after a thousand creations.
    QTRY_VERIFY_WITH_TIMEOUT(Rec->Lines.contains(QStringLiteral("A:end")), 20000);
    // The first change at once; at most one more for the changes after it, once the burst is over.
    QVERIFY2(Rec->Lines.count(QStringLiteral("M:sub")) >= 1 && Rec->Lines.count(QStringLiteral("M:sub")) <= 2,
             qPrintable(Rec->Lines.join(QLatin1Char(' ')).left(300)));
    // At most two "M:sub" lines plus "A:end"; any per-file report would far exceed three lines.
    QVERIFY2(Rec->Lines.size() <= 3, qPrintable(Rec->Lines.join(QLatin1Char(' ')).left(300)));
}

// Lowers the watch limit to 3 and checks that each direct subfolder takes a watch of its own when
// last-write times are watched.
void TestDirectoryWatch::subFolderWatchesCountAgainstTheLimit()
{
    // The watch limit is lowered in a user namespace of this test's own, never for the machine.
    if (!test::InOwnNamespace()) {
        // The outer run only starts the child that runs this slot in its own namespace and
        // returns.
        test::RerunInOwnNamespace(QStringLiteral("TestDirectoryWatch"),
                                  QStringLiteral("subFolderWatchesCountAgainstTheLimit"));
        return;
    }
    QFile Limit(QStringLiteral("/proc/sys/user/max_inotify_watches"));
    QVERIFY(Limit.open(QIODevice::WriteOnly));
    // The limit of 3 applies to this namespace only.
    QVERIFY(Limit.write("3") == 1);
    Limit.close();
    QTemporaryDir Tmp;
    for (const char* Sub : {"a", "b", "c"}) {
        QVERIFY(QDir(Tmp.path()).mkdir(QLatin1String(Sub)));
    }
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    W->SetWatchSubTree(false);
    // Without last-write times the folder's own watch is all it takes.
    W->SetWatchOptions(TWatchOptions{O::woFileName});
    // Only the folder's own watch is needed here, so it fits under the limit and starts.
    W->Start();
    W->Stop();
    // With them, each subfolder takes one more: four are more than the limit, and the start says which limit.
    W->SetWatchOptions(TWatchOptions{O::woFileName, O::woLastWrite});
    QString Msg;
    try {
        W->Start();
    } catch (const EDirWatchError& E) {
        Msg = E.Message();
    }
    QVERIFY(!W->Running());
    QVERIFY2(Msg.contains(QStringLiteral("Error code: %1").arg(ENOSPC)), qPrintable(Msg));
    QVERIFY2(Msg.contains(QStringLiteral("fs.inotify.max_user_watches")), qPrintable(Msg));
    // Three fit; a folder made later finds none left: said once, and watching goes on.
    QVERIFY(QDir(Tmp.path()).rmdir(QStringLiteral("c")));
    W->Start();
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("d")));
    // Neither d nor e can get a watch, because no room is left after the start.
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("e")));
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("a/f")))));
    // The change in "a" proves that watching goes on after the failed subfolder watches.
    QTRY_VERIFY_WITH_TIMEOUT(Rec->Lines.contains(QStringLiteral("M:a")), 10000);
    // One ENOSPC error across both new folders, not one per folder.
    QCOMPARE(Rec->Lines.count(QStringLiteral("E:%1").arg(ENOSPC)), 1);
    QVERIFY(Rec->ErrorTexts.first().contains(QStringLiteral("fs.inotify.max_user_watches")));
}

// Folders that arrive already filled, whether moved in whole or made and filled at once, must
// report every entry inside them and be watched afterwards.
void TestDirectoryWatch::newFolderWithFiles()
{
    QTemporaryDir Tmp;
    const QString Dir = Tmp.filePath(QStringLiteral("w"));
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("w")));
    // Prepared outside, then moved in whole; and one made inside and filled at once.
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("ready/inner")));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("ready/one"))));
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("ready/inner/two"))));
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Dir, Rec);
    W->Start();
    QVERIFY(QDir().rename(Tmp.filePath(QStringLiteral("ready")), Dir + QStringLiteral("/ready")));
    // Creates the nested folders made/a/b quickly, and the loop below fills the deepest one right
    // away.
    QVERIFY(QDir(Dir).mkpath(QStringLiteral("made/a/b")));
    for (int I = 0; I < 10; ++I) {
        QVERIFY(CreateRaw(QFile::encodeName(Dir + QStringLiteral("/made/a/b/f%1").arg(I))));
    }
    QStringList Wanted{QStringLiteral("A:ready"),       QStringLiteral("A:ready/one"),
                       QStringLiteral("A:ready/inner"), QStringLiteral("A:ready/inner/two"),
                       QStringLiteral("A:made"),        QStringLiteral("A:made/a"),
                       QStringLiteral("A:made/a/b")};
    for (int I = 0; I < 10; ++I) {
        Wanted << QStringLiteral("A:made/a/b/f%1").arg(I);
    }
    // Lists the wanted lines not yet recorded. Order does not matter and extra lines are allowed,
    // because how early each new folder's watch begins can vary.
    auto Missing = [&] {
        QStringList M;
        for (const QString& S : Wanted) {
            if (!Rec->Lines.contains(S)) {
                M << S;
            }
        }
        return M;
    };
    // Done when nothing wanted is missing.
    QTRY_COMPARE_WITH_TIMEOUT(Missing(), QStringList(), 10000);
    // Afterwards the new folders are watched like the others.
    Rec->Lines.clear();
    QVERIFY(WriteFile(Dir + QStringLiteral("/ready/inner/two"), "y"));
    // The file two levels into the moved-in folder is reported as a change, which shows its folder
    // is watched.
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, QStringList{QStringLiteral("M:ready/inner/two")}, 10000);
}

// Each row is a raw byte name: blanks at both ends, a newline, valid UTF-8, a byte that is not
// valid UTF-8, and 255 bytes, the usual name length limit on Linux file systems.
void TestDirectoryWatch::oddNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("blanks") << QByteArray("  a b  ");
    QTest::newRow("newline") << QByteArray("line\nbreak");
    QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f");
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9");
    QTest::newRow("255 bytes") << QByteArray(255, 'n');
}

// Creates and deletes a file with a raw byte name, and expects the same name in both reports.
void TestDirectoryWatch::oddNames()
{
    QFETCH(QByteArray, name);
    QTemporaryDir Tmp;
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Tmp.path(), Rec);
    W->SetWatchOptions(TWatchOptions{O::woFileName});
    W->Start();
    const QByteArray Path = QFile::encodeName(Tmp.path()) + '/' + name;
    QVERIFY(CreateRaw(Path));
    // Deleted at once with unlink, because the raw bytes may not survive a trip through QString.
    QVERIFY(::unlink(Path.constData()) == 0);
    // Reported names must equal QFile::decodeName of the raw bytes, whatever that conversion does
    // with invalid sequences.
    const QString Decoded = QFile::decodeName(name);
    const QStringList Expected{QStringLiteral("A:") + Decoded, QStringLiteral("D:") + Decoded};
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, Expected, 10000);
}

// Stop on a running watcher must return within a second, not after some polling interval.
void TestDirectoryWatch::stopEndsAtOnce()
{
    QTemporaryDir Tmp;
    TDirectoryWatch W(1);
    W.SetDirectory(Tmp.path());
    W.Start();
    QElapsedTimer T;
    T.start();
    W.Stop();
    QVERIFY2(T.elapsed() < 1000, qPrintable(QString::number(T.elapsed())));
    QVERIFY(!W.Running());
}

// Holds the worker at its end past the stop limit. It then checks that destroying the watcher
// meanwhile neither frees the worker early nor delivers what it read, and that the thread and
// descriptors go once the worker is released.
void TestDirectoryWatch::workerHeldPastTheStopLimitIsFreedOnceFinished()
{
    QTemporaryDir Tmp;
    // Baselines taken before any watcher exists in this slot.
    const int Tasks = CountEntries("/proc/self/task");
    const int Fds = CountEntries("/proc/self/fd");
    // The worker ignores the stop until the test lets it go: it outlasts the stop limit. It shares the
    // semaphores, and is let go whatever way the test ends.
    const auto Held = std::make_shared<QSemaphore>();
    const auto Gate = std::make_shared<QSemaphore>();
    // The hook runs in the worker when it ends. It signals Held, then waits up to 30 s for Gate.
    // The semaphores are shared pointers, so they outlive this function if the worker is still
    // waiting.
    TDirWatchThread::SetEndHookForTesting([Held, Gate] {
        Held->release();
        Gate->tryAcquire(1, 30000);
    });
    // Releases Gate on any way out of the function, including a failing check, so a held worker
    // does not sit out its full 30 s.
    const auto LetGo = qScopeGuard([Gate] { Gate->release(); });
    auto W = std::make_unique<TDirectoryWatch>(1);
    int Notified = 0;
    W->OnNotify = [&](TDirectoryWatch*, int, TWatchAction, const QString&) { ++Notified; };
    W->SetDirectory(Tmp.path());
    // Stop waits only 50 ms for the worker, far less than the hook holds it.
    W->StopWaitMs = 50;
    W->Start();
    // Cleared right after Start; the Held acquire below shows that the worker started here still
    // ran the hook.
    TDirWatchThread::SetEndHookForTesting({});
    QElapsedTimer T;
    T.start();
    W->Stop();
    // Stop returns within the generous limit even though the worker does not finish.
    QVERIFY2(T.elapsed() < 10000, qPrintable(QString::number(T.elapsed())));
    QVERIFY(!W->Running());
    // Held is released only from inside the hook, so this shows the worker reached its end and is
    // now waiting.
    QVERIFY(Held->tryAcquire(1, 10000)); // the worker is still there, held
    // A change made while the worker is held; the check at the end requires that it reach no
    // watcher.
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("late")))));
    W.reset();
    // Events run while the worker goes on to its end: it must not be freed before it has finished.
    QCoreApplication::processEvents();
    // Lets the worker finish its end.
    Gate->release();
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/task"), Tasks, 10000);
    // Its descriptors close with the object: it was freed, and nothing it read reached a watcher.
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/fd"), Fds, 10000);
    QCOMPARE(Notified, 0);
}

// Columns: how the watched folder disappears, the error code expected, and a phrase expected in
// the error text.
void TestDirectoryWatch::watchedDirectoryGone_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("deleted") << "deleted" << ENOENT << "was deleted";
    QTest::newRow("moved away") << "moved away" << ENOENT << "was moved away";
    QTest::newRow("unmounted") << "unmounted" << ENODEV << "was unmounted";
}

// A watched folder that is deleted, moved away or unmounted must give exactly one error, lose its
// watch, and count as ended but still running. A second watcher beside it must carry on.
void TestDirectoryWatch::watchedDirectoryGone()
{
    QFETCH(QString, how);
    QFETCH(int, code);
    QFETCH(QString, said);
    // A file system of its own is mounted and unmounted in a namespace of this test's own, never for the machine.
    if (how == QLatin1String("unmounted") && !test::InOwnNamespace()) {
        test::RerunInOwnNamespace(QStringLiteral("TestDirectoryWatch"),
                                  QStringLiteral("watchedDirectoryGone:unmounted"));
        return;
    }
    QTemporaryDir Tmp;
    // A name with a space and a non-ASCII letter, to check that the error text quotes the path
    // intact.
    const QString Name = QStringLiteral("Mein Ordner ä");
    const QString Dir = Tmp.filePath(Name);
    QVERIFY(QDir(Tmp.path()).mkdir(Name));
    const QByteArray DirBytes = QFile::encodeName(Dir);
    if (how == QLatin1String("unmounted")) {
        // tmpfs is mounted over the folder, so unmounting it takes the watched folder's file
        // system away.
        QVERIFY2(::mount("tmpfs", DirBytes.constData(), "tmpfs", 0, "size=1m") == 0, std::strerror(errno));
    }
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("other")));
    // Baselines taken before either watcher starts.
    const int Tasks = CountEntries("/proc/self/task");
    const int Watches = test::InotifyWatches();
    TRecorder* Rec = nullptr;
    auto W = MakeWatch(Dir, Rec);
    W->Start();
    // A watcher beside it, on a folder that stays.
    TRecorder* OtherRec = nullptr;
    auto Other = MakeWatch(Tmp.filePath(QStringLiteral("other")), OtherRec);
    Other->Start();
    // Two running watchers add a single thread between them.
    QCOMPARE(CountEntries("/proc/self/task"), Tasks + 1);
    // One kernel watch for each folder.
    QCOMPARE(test::InotifyWatches(), Watches + 2);
    if (how == QLatin1String("moved away")) {
        QVERIFY(QDir().rename(Dir, Tmp.filePath(QStringLiteral("elsewhere"))));
    } else if (how == QLatin1String("deleted")) {
        QVERIFY(QDir(Tmp.path()).rmdir(Name));
    } else {
        QVERIFY2(::umount(DirBytes.constData()) == 0, std::strerror(errno));
    }
    // Exactly one line: the error code, with no reports before or after it.
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, QStringList{QStringLiteral("E:%1").arg(code)}, 10000);
    QVERIFY2(Rec->ErrorTexts.first().contains(QLatin1Char('"') + Dir + QLatin1Char('"')),
             qPrintable(Rec->ErrorTexts.first()));
    QVERIFY2(Rec->ErrorTexts.first().contains(said), qPrintable(Rec->ErrorTexts.first()));
    // Its watch is gone, and it counts as running until stopped; the other watcher goes on.
    QTRY_COMPARE_WITH_TIMEOUT(test::InotifyWatches(), Watches + 1, 10000);
    QVERIFY(W->Running());
    QVERIFY(W->Ended());
    QVERIFY(!Other->Ended());
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("other/after")))));
    QTRY_COMPARE_WITH_TIMEOUT(OtherRec->Lines, QStringList{QStringLiteral("A:after")}, 10000);
    QCOMPARE(Rec->Lines.size(), 1);
    Rec->Changes = 0;
    W->Stop();
    // Stopping a watcher that has ended still fires OnChange once.
    QCOMPARE(Rec->Changes, 1);
    QVERIFY(Other->Running());
    Other->Stop();
    // A joined thread may take a moment to leave the task list.
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/task"), Tasks, 5000);
    QCOMPARE(test::InotifyWatches(), Watches);
}

// Overflows the kernel queue with one watcher held back. Both running watchers must get the
// overflow error exactly once and keep watching, including a folder made while events were being
// lost.
void TestDirectoryWatch::overflowReachesEveryWatcher()
{
    const int Queue = test::InotifyQueueLength();
    QVERIFY(Queue > 0);
    // Skipped above 200000; half the queue length plus 500 files are created below.
    if (Queue > 200000) {
        QSKIP("the kernel queue is too large to fill in a test");
    }
    QTemporaryDir Tmp;
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("busy")));
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("calm")));
    TRecorder* Busy = nullptr;
    auto W = MakeWatch(Tmp.filePath(QStringLiteral("busy")), Busy);
    W->GatherIntervalMs = 4000; // holds the shared worker back after its first read
    W->Start();
    TRecorder* Calm = nullptr;
    auto Beside = MakeWatch(Tmp.filePath(QStringLiteral("calm")), Calm);
    Beside->Start();
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("busy/first")))));
    // Waits for the first report, so the worker has made its first read and is now held back by
    // the gathering time.
    QTRY_VERIFY_WITH_TIMEOUT(!Busy->Lines.isEmpty(), 10000);
    // Each new file queues a creation and a close: twice the queue's worth of files is more than it holds.
    const QByteArray Base = QFile::encodeName(Tmp.filePath(QStringLiteral("busy/n")));
    // Each file queues two events, so Queue / 2 + 500 files make Queue + 1000 events. For example,
    // a queue of 16384 gives 8692 files and 17384 events, more than it holds.
    for (int I = 0; I < Queue / 2 + 500; ++I) {
        QVERIFY(CreateRaw(Base + QByteArray::number(I)));
    }
    // A folder made in the calm one while events were lost is watched after the overflow all the same.
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("calm/made")));
    // Every running watcher hears of it, once, and watches on.
    QTRY_VERIFY_WITH_TIMEOUT(Busy->Lines.contains(QStringLiteral("E:1022")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Calm->Lines.contains(QStringLiteral("E:1022")), 30000);
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("busy/after")))));
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("calm/made/after")))));
    QTRY_VERIFY_WITH_TIMEOUT(Busy->Lines.contains(QStringLiteral("A:after")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Calm->Lines.contains(QStringLiteral("A:made/after")), 30000);
    // Each watcher gets the overflow error once, not once per lost event.
    QCOMPARE(Busy->Lines.count(QStringLiteral("E:1022")), 1);
    QCOMPARE(Calm->Lines.count(QStringLiteral("E:1022")), 1);
    // Lost changes end nobody's watching.
    QVERIFY(!W->Ended());
    QVERIFY(!Beside->Ended());
}

// Eight watchers must share a single inotify instance and a single worker thread. Each must
// receive only its own folder's changes, and the last one to stop must free both.
void TestDirectoryWatch::watchersShareOneInstanceAndWorker()
{
    QTemporaryDir Tmp;
    constexpr int Count = 8;
    const int Tasks = CountEntries("/proc/self/task");
    const int Fds = CountEntries("/proc/self/fd");
    const int Instances = test::InotifyInstances();
    std::vector<std::unique_ptr<TDirectoryWatch>> Watches;
    std::vector<TRecorder*> Recs;
    for (int I = 0; I < Count; ++I) {
        const QString Dir = Tmp.filePath(QStringLiteral("d%1").arg(I));
        QVERIFY(QDir().mkdir(Dir));
        // Identifiers 1 to 8, so LastId shows which watcher a report was delivered to.
        auto W = std::make_unique<TDirectoryWatch>(I + 1);
        FRecorders.push_back(std::make_unique<TRecorder>(*W));
        Recs.push_back(FRecorders.back().get());
        W->SetDirectory(Dir);
        W->Start();
        Watches.push_back(std::move(W));
    }
    // Eight watchers, one extra instance and one extra thread.
    QCOMPARE(test::InotifyInstances(), Instances + 1);
    QCOMPARE(CountEntries("/proc/self/task"), Tasks + 1);
    for (int I = 0; I < Count; ++I) {
        // Both placeholders are I, so watcher 3 gets d3/f3.
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("d%1/f%1").arg(I)))));
    }
    // Each hears of its own folder alone, under its own identifier.
    for (int I = 0; I < Count; ++I) {
        QTRY_COMPARE_WITH_TIMEOUT(Recs[static_cast<size_t>(I)]->Lines, QStringList{QStringLiteral("A:f%1").arg(I)},
                                  10000);
        QCOMPARE(Recs[static_cast<size_t>(I)]->LastId, I + 1);
    }
    // One stops while the others run: they go on, it hears nothing more.
    Watches[3]->Stop();
    QVERIFY(!Watches[3]->Running());
    for (int I = 0; I < Count; ++I) {
        Recs[static_cast<size_t>(I)]->Lines.clear();
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("d%1/g").arg(I)))));
    }
    for (int I = 0; I < Count; ++I) {
        if (I != 3) {
            QTRY_COMPARE_WITH_TIMEOUT(Recs[static_cast<size_t>(I)]->Lines, QStringList{QStringLiteral("A:g")}, 10000);
        }
    }
    // Checked only after every other watcher has reported its own "g".
    QVERIFY(Recs[3]->Lines.isEmpty());
    // It starts again on the same instance.
    Watches[3]->Start();
    // Restarting it opens no second instance.
    QCOMPARE(test::InotifyInstances(), Instances + 1);
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("d3/h")))));
    QTRY_COMPARE_WITH_TIMEOUT(Recs[3]->Lines, QStringList{QStringLiteral("A:h")}, 10000);
    // The last to stop ends the worker and closes the instance.
    for (auto& W : Watches) {
        W->Stop();
    }
    // Done with QTRY because a joined thread can take a moment to leave the task list; descriptors
    // and instances are back to their baselines.
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/task"), Tasks, 5000);
    QCOMPARE(CountEntries("/proc/self/fd"), Fds);
    QCOMPARE(test::InotifyInstances(), Instances);
}

// Two watchers with different option sets on one folder must share one kernel watch. Each must
// hear only what it asked for, and the watch must go only when both are gone.
void TestDirectoryWatch::twoWatchersOnOneFolder()
{
    QTemporaryDir Tmp;
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("f"))));
    const int Watches = test::InotifyWatches();
    TRecorder* Names = nullptr;
    auto ForNames = MakeWatch(Tmp.path(), Names);
    ForNames->SetWatchOptions(TWatchOptions{O::woFileName});
    ForNames->Start();
    TRecorder* Writes = nullptr;
    auto ForWrites = MakeWatch(Tmp.path(), Writes);
    ForWrites->SetWatchOptions(TWatchOptions{O::woFileName, O::woLastWrite});
    ForWrites->Start();
    QCOMPARE(test::InotifyWatches(), Watches + 1); // one kernel watch, asked for what either wants
    // Each hears what it asked for.
    QVERIFY(WriteFile(Tmp.filePath(QStringLiteral("f")), "more"));
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("s")))));
    // The watcher with woLastWrite sees the write and then the new file.
    QTRY_COMPARE_WITH_TIMEOUT(Writes->Lines, (QStringList{QStringLiteral("M:f"), QStringLiteral("A:s")}), 10000);
    // The watcher with file names only sees just the new file.
    QTRY_COMPARE_WITH_TIMEOUT(Names->Lines, QStringList{QStringLiteral("A:s")}, 10000);
    // The one that stops does not take the folder's watch from the other.
    ForWrites.reset();
    QCOMPARE(test::InotifyWatches(), Watches + 1);
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("t")))));
    QTRY_COMPARE_WITH_TIMEOUT(Names->Lines, (QStringList{QStringLiteral("A:s"), QStringLiteral("A:t")}), 10000);
    ForNames.reset();
    // Back to the baseline once the last watcher on the folder is gone.
    QCOMPARE(test::InotifyWatches(), Watches);
}

// Runs 300 start and stop cycles on a second watcher while a first keeps running. Threads,
// descriptors and watches must return to their baselines, and the running watcher must still
// report.
void TestDirectoryWatch::startStopCyclesBesideARunningWatcher()
{
    QTemporaryDir Tmp;
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("a/b")));
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("c")));
    TRecorder* Rec = nullptr;
    auto Running = MakeWatch(Tmp.filePath(QStringLiteral("c")), Rec);
    Running->Start();
    // A report shows the worker in its loop, with all its thread's own descriptors made.
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("c/first")))));
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, QStringList{QStringLiteral("A:first")}, 10000);
    Rec->Lines.clear();
    TDirectoryWatch W(2);
    W.SetDirectory(Tmp.filePath(QStringLiteral("a")));
    // Baselines taken with the running watcher in place, so they include its thread, descriptors
    // and watch.
    const int Tasks = CountEntries("/proc/self/task");
    const int Fds = CountEntries("/proc/self/fd");
    const int Watches = test::InotifyWatches();
    for (int I = 0; I < 300; ++I) {
        W.Start();
        // While started, W holds two watches: one for "a" and one for "a/b" under the default
        // subtree setting.
        QCOMPARE(test::InotifyWatches(), Watches + 2);
        W.Stop();
    }
    QCOMPARE(CountEntries("/proc/self/task"), Tasks);
    QCOMPARE(CountEntries("/proc/self/fd"), Fds);
    QCOMPARE(test::InotifyWatches(), Watches);
    // The running watcher was never disturbed.
    QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("c/x")))));
    // The running watcher still reports a new file after all the cycles.
    QTRY_COMPARE_WITH_TIMEOUT(Rec->Lines, QStringList{QStringLiteral("A:x")}, 10000);
}

// Checks that a thousand start and stop cycles leave no descriptors or threads behind, and that a
// running watcher's inotify and eventfd descriptors are close-on-exec.
void TestDirectoryWatch::startStopCyclesLeaveNothing()
{
    QTemporaryDir Tmp;
    QVERIFY(QDir(Tmp.path()).mkpath(QStringLiteral("a/b")));
    TDirectoryWatch W(1);
    W.SetDirectory(Tmp.path());
    // The thread baseline is taken before the first start.
    const int Tasks = CountEntries("/proc/self/task");
    W.Start();
    W.Stop();
    // Fds is read after one full cycle, so whatever the first cycle leaves open stays in the
    // baseline, and only growth across the thousand cycles fails.
    const int Fds = CountEntries("/proc/self/fd");
    for (int I = 0; I < 1000; ++I) {
        W.Start();
        W.Stop();
    }
    QCOMPARE(CountEntries("/proc/self/fd"), Fds);
    // Done with QTRY, because a joined thread can take a moment to leave the task list.
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/task"), Tasks, 5000);

    // The descriptors of a running watcher are not inherited by programs it starts.
    W.Start();
    DIR* D = opendir("/proc/self/fd");
    QVERIFY(D != nullptr);
    while (const dirent* E = readdir(D)) {
        const int Fd = atoi(E->d_name);
        // Skips "." and "..", and the descriptor opendir itself holds.
        if (E->d_name[0] == '.' || Fd == dirfd(D)) {
            continue;
        }
        // The buffer is zeroed and readlink reads at most 255 bytes, so the target text always
        // ends with a zero.
        char Target[256] = {};
        const QByteArray Link = QByteArray("/proc/self/fd/") + E->d_name;
        // A link target naming inotify or eventfd marks one of the watcher's descriptors; all
        // other descriptors are not checked.
        if (readlink(Link.constData(), Target, sizeof Target - 1) > 0 &&
            (QByteArray(Target).contains("inotify") || QByteArray(Target).contains("eventfd"))) {
            QVERIFY2((fcntl(Fd, F_GETFD) & FD_CLOEXEC) != 0, Target);
        }
    }
    closedir(D);
    W.Stop();
}

// A watcher destroyed from inside its own callback must receive no further calls. A watcher
// destroyed from outside while its reports wait in the queue must receive none of them, even while
// another watcher keeps the shared worker reading.
void TestDirectoryWatch::receiverDestroyedWithEventsInFlight()
{
    QTemporaryDir Tmp;
    // Destroyed from its own callback, with the rest of the read and later reads still queued.
    auto W = std::make_unique<TDirectoryWatch>(1);
    W->SetDirectory(Tmp.path());
    int Calls = 0;
    W->OnNotify = [&](TDirectoryWatch*, int, TWatchAction, const QString&) {
        ++Calls;
        // Destroys the watcher from inside its own OnNotify, while the rest of the 300 creations
        // are still queued or unread.
        W.reset();
    };
    W->Start();
    for (int I = 0; I < 300; ++I) {
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("a%1").arg(I)))));
    }
    // W is null once the first callback has run.
    QTRY_VERIFY_WITH_TIMEOUT(!W, 10000);
    // Only one call: nothing left from the same read or from later reads reached the destroyed
    // watcher.
    QCOMPARE(Calls, 1);

    // Destroyed from outside while its records wait in the queue, and while another watcher keeps the shared
    // worker reading.
    QVERIFY(QDir(Tmp.path()).mkdir(QStringLiteral("beside")));
    TDirectoryWatch Beside(3);
    Beside.SetDirectory(Tmp.filePath(QStringLiteral("beside")));
    // Keeps the shared worker running after W2 stops.
    Beside.Start();
    auto W2 = std::make_unique<TDirectoryWatch>(2);
    W2->SetDirectory(Tmp.path());
    int Calls2 = 0;
    W2->OnNotify = [&](TDirectoryWatch*, int, TWatchAction, const QString&) { ++Calls2; };
    W2->Start();
    for (int I = 0; I < 300; ++I) {
        QVERIFY(CreateRaw(QFile::encodeName(Tmp.filePath(QStringLiteral("b%1").arg(I)))));
    }
    W2->Stop(); // nothing is posted for it from here; what was posted is not yet delivered
    W2.reset();
    // Delivers whatever was posted before the stop; none of it may reach the destroyed W2's
    // callback.
    QCoreApplication::processEvents();
    QCOMPARE(Calls2, 0);
}

// Builds main around a QCoreApplication without GUI support and runs every private slot.
QTEST_GUILESS_MAIN(TestDirectoryWatch)
#include "TestDirectoryWatch.moc"
