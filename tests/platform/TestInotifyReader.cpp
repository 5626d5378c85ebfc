/*
 * Tests the inotify layer in two steps. First the pure translations: an inotify event mask to a
 * watch action for given options, and options to the kernel mask to request. Then live cases on
 * temporary folders: one TInotifyInstance holds the kernel watches shared by its readers, and
 * ReadUntil drives it as a worker would (wait, read, end the round, then collect each reader's
 * records with TakeRecords). The live cases check the errors that end a reader, per-subfolder
 * errors, shared and released watches counted by WatchCount, and a queue overflow reported to
 * every reader. When run as root, the unwatchable-folder case reruns itself as an unprivileged
 * user.
 */
#include "platform/InotifyReader.h"
#include "support/Inotify.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace ksmon;

// Declaring these types as metatypes lets them be QTest table columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(ksmon::TWatchOptions)
Q_DECLARE_METATYPE(std::optional<ksmon::TWatchAction>)
Q_DECLARE_METATYPE(ksmon::TInotifyError)

namespace QTest
{
// A failed comparison names the action's ordinal.
template <> char* toString(const std::optional<ksmon::TWatchAction>& Action)
{
    // QtTest frees the returned string, hence qstrdup. A present action prints as "action " plus
    // its ordinal, and an empty optional prints "none".
    return qstrdup(Action ? QByteArray::number(static_cast<int>(*Action)).prepend("action ").constData() : "none");
}
} // namespace QTest

namespace
{

using O = TWatchOption;

constexpr TWatchOptions All = AllWatchOptions;

// Returns the full option set with only the one option removed.
TWatchOptions AllBut(TWatchOption Left)
{
    TWatchOptions S = All;
    S.Exclude(Left);
    return S;
}

using TMaybeAction = std::optional<TWatchAction>;
// The actions are wrapped as optionals so that table rows can also expect no action at all.
constexpr TMaybeAction Added{TWatchAction::waAdded};
constexpr TMaybeAction Removed{TWatchAction::waRemoved};
constexpr TMaybeAction Modified{TWatchAction::waModified};
constexpr TMaybeAction RenamedOld{TWatchAction::waRenamedOld};
constexpr TMaybeAction RenamedNew{TWatchAction::waRenamedNew};
constexpr TMaybeAction NoAction;

// Returns null if the watch cannot be opened and logs the errno; callers QVERIFY the result. By
// default it asks for every option and the whole subtree.
std::unique_ptr<TInotifyReader>
OpenReader(TInotifyInstance& Instance, const QString& Dir, TWatchOptions Options = All, bool SubTree = true)
{
    TInotifyReader::TSettings Settings;
    Settings.Directory = Dir;
    Settings.Options = Options;
    Settings.WatchSubTree = SubTree;
    TInotifyOpenError Error;
    auto Reader = TInotifyReader::Open(Instance, Settings, Error);
    if (!Reader) {
        qWarning("cannot watch %s: errno %d", qPrintable(Dir), Error.ErrorCode);
    }
    return Reader;
}

std::unique_ptr<TInotifyInstance> OpenInstance()
{
    TInotifyOpenError Error;
    auto Instance = TInotifyInstance::Open(Error);
    if (!Instance) {
        qWarning("no inotify instance: errno %d", Error.ErrorCode);
    }
    return Instance;
}

// Reads as a worker does, round by round, until Reader has Count records (or has ended); false once it has ended.
// Out collects Reader's records, Others (when given) those of another reader on the instance.
bool ReadUntil(TInotifyInstance& Instance,
               TInotifyReader& Reader,
               std::vector<TInotifyRecord>& Out,
               std::size_t Count,
               TInotifyReader* Other = nullptr,
               std::vector<TInotifyRecord>* Others = nullptr)
{
    // Each round's EndRound result is passed to the next Wait, as a worker does; the first wait
    // passes false.
    bool Gathering = false;
    // Records already queued are collected before any wait, so they count towards Count.
    Reader.TakeRecords(Out);
    while (!Reader.Ended() && Out.size() < Count) {
        int Error = 0;
        const auto Waited = Instance.Wait(Gathering, 5, Error);
        // A failed wait, or a failed read after a ready wait, stops with false. Any other wait
        // result just starts another round.
        if (Waited == TInotifyInstance::TWait::wtFailed ||
            (Waited == TInotifyInstance::TWait::wtReady && !Instance.Read(Error))) {
            return false;
        }
        Gathering = Instance.EndRound();
        Reader.TakeRecords(Out);
        // The other reader is drained every round, so both see the records from the same reads.
        if (Other != nullptr) {
            Other->TakeRecords(*Others);
        }
    }
    // False means Reader has ended; true means Count records were gathered while it still runs.
    return !Reader.Ended();
}

bool CreateFile(const QString& Path)
{
    // The file is opened with O_CREAT and closed without writing, which queues a creation and a
    // close. encodeName keeps non-ASCII paths intact. The call returns false if either the open or
    // the close fails.
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return Fd >= 0 && ::close(Fd) == 0;
}

} // namespace

class TestInotifyReader final : public QObject
{
    Q_OBJECT

  private slots:
    void actionForMask_data();
    void actionForMask();
    void maskForOptions_data();
    void maskForOptions();
    void watchedFolderGone_data();
    void watchedFolderGone();
    void unwatchableSubFolderIsNamed();
    void folderRenamedBeforeItWasWatched();
    void readersOfOneFolderShareItsWatch();
    void nestedReadersKeepEachOthersWatches();
    void endedReaderLeavesTheOthers();
    void overflowReachesEveryReader();
};

void TestInotifyReader::actionForMask_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<TMaybeAction>("action");
    // IN_ISDIR decides whether the file-name or dir-name option applies. Writes map to Modified
    // under size or last-write, status changes under attributes, security or creation, and reads
    // only under last-access and only for files. A bare open yields no action.
    QTest::newRow("file created") << uint(IN_CREATE) << All << Added;
    QTest::newRow("file deleted") << uint(IN_DELETE) << All << Removed;
    QTest::newRow("file moved from") << uint(IN_MOVED_FROM) << All << RenamedOld;
    QTest::newRow("file moved to") << uint(IN_MOVED_TO) << All << RenamedNew;
    QTest::newRow("file created, dir names only") << uint(IN_CREATE) << TWatchOptions{O::woDirName} << NoAction;
    QTest::newRow("dir created, dir names") << uint(IN_CREATE | IN_ISDIR) << TWatchOptions{O::woDirName} << Added;
    QTest::newRow("dir created, file names only")
        << uint(IN_CREATE | IN_ISDIR) << TWatchOptions{O::woFileName} << NoAction;
    QTest::newRow("dir deleted, file names only")
        << uint(IN_DELETE | IN_ISDIR) << TWatchOptions{O::woFileName} << NoAction;
    QTest::newRow("write, size") << uint(IN_MODIFY) << TWatchOptions{O::woSize} << Modified;
    QTest::newRow("close write, last write") << uint(IN_CLOSE_WRITE) << TWatchOptions{O::woLastWrite} << Modified;
    QTest::newRow("write, names only") << uint(IN_MODIFY) << TWatchOptions{O::woFileName, O::woDirName} << NoAction;
    QTest::newRow("attrib, attributes") << uint(IN_ATTRIB) << TWatchOptions{O::woAttributes} << Modified;
    QTest::newRow("attrib, security") << uint(IN_ATTRIB) << TWatchOptions{O::woSecurity} << Modified;
    QTest::newRow("attrib, creation") << uint(IN_ATTRIB) << TWatchOptions{O::woCreation} << Modified;
    QTest::newRow("attrib of dir") << uint(IN_ATTRIB | IN_ISDIR) << TWatchOptions{O::woAttributes} << Modified;
    QTest::newRow("attrib, write options") << uint(IN_ATTRIB) << TWatchOptions{O::woSize, O::woLastWrite} << NoAction;
    QTest::newRow("read, last access") << uint(IN_ACCESS) << TWatchOptions{O::woLastAccess} << Modified;
    QTest::newRow("read, no last access") << uint(IN_ACCESS) << AllBut(O::woLastAccess) << NoAction;
    QTest::newRow("dir listed") << uint(IN_ACCESS | IN_ISDIR) << All << NoAction;
    QTest::newRow("open only") << uint(IN_OPEN) << All << NoAction;
}

void TestInotifyReader::actionForMask()
{
    QFETCH(uint, mask);
    QFETCH(TWatchOptions, options);
    QFETCH(TMaybeAction, action);
    QCOMPARE(InotifyActionForMask(mask, options), action);
}

void TestInotifyReader::maskForOptions_data()
{
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<bool>("subTree");
    QTest::addColumn<uint>("wanted");
    QTest::addColumn<uint>("unwanted");
    const uint Names = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    const uint Self = IN_DELETE_SELF | IN_MOVE_SELF;
    // Every wanted bit must be set and no unwanted bit. The self bits for the watched folder being
    // deleted or moved are requested even with no options at all (row 591).
    QTest::newRow("all") << All << true << (Names | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_ACCESS | Self) << 0u;
    QTest::newRow("file names") << TWatchOptions{O::woFileName} << false << (Names | Self)
                                << uint(IN_MODIFY | IN_ATTRIB | IN_ACCESS);
    // Last-write times follow the folder's names (its subfolders) and status changes (a time set by touch).
    QTest::newRow("last write") << TWatchOptions{O::woLastWrite} << false
                                << (Names | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) << uint(IN_ACCESS);
    QTest::newRow("size") << TWatchOptions{O::woSize} << false << uint(IN_MODIFY | IN_CLOSE_WRITE) << uint(IN_ATTRIB);
    QTest::newRow("security") << TWatchOptions{O::woSecurity} << false << uint(IN_ATTRIB) << uint(IN_MODIFY);
    QTest::newRow("last access") << TWatchOptions{O::woLastAccess} << false << uint(IN_ACCESS) << uint(IN_ATTRIB);
    // Folders made later need their watch even when no name change is reported.
    QTest::newRow("subtree follows folders") << TWatchOptions{O::woSize} << true << Names << uint(IN_ACCESS);
    QTest::newRow("nothing") << TWatchOptions{} << false << Self << (Names | IN_MODIFY | IN_ATTRIB | IN_ACCESS);
}

void TestInotifyReader::maskForOptions()
{
    QFETCH(TWatchOptions, options);
    QFETCH(bool, subTree);
    QFETCH(uint, wanted);
    QFETCH(uint, unwanted);
    const std::uint32_t Mask = InotifyMaskForOptions(options, subTree);
    QCOMPARE(Mask & wanted, wanted);
    QCOMPARE(Mask & unwanted, 0u);
}

void TestInotifyReader::watchedFolderGone_data()
{
    QTest::addColumn<bool>("moved");
    QTest::addColumn<TInotifyError>("error");
    QTest::newRow("deleted") << false << TInotifyError::ieFolderDeleted;
    QTest::newRow("moved away") << true << TInotifyError::ieFolderMoved;
}

void TestInotifyReader::watchedFolderGone()
{
    QFETCH(bool, moved);
    QFETCH(TInotifyError, error);
    QTemporaryDir Tmp;
    // A blank and an umlaut in the name check that the error reports the path exactly as it was
    // watched.
    const QString Dir = Tmp.filePath(QStringLiteral("Mein Ordner ä"));
    QVERIFY(QDir().mkdir(Dir));
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    const auto Reader = OpenReader(*Instance, Dir);
    QVERIFY(Reader);
    if (moved) {
        QVERIFY(QDir().rename(Dir, Tmp.filePath(QStringLiteral("elsewhere"))));
    } else {
        QVERIFY(QDir().rmdir(Dir));
    }
    std::vector<TInotifyRecord> Out;
    // The reader ends with the error, which names the folder as it was watched.
    QVERIFY(!ReadUntil(*Instance, *Reader, Out, 100));
    QCOMPARE(Out.size(), std::size_t(1));
    QVERIFY(Out.back().IsError);
    QCOMPARE(Out.back().Error, error);
    QCOMPARE(Out.back().ErrorCode, ENOENT);
    QCOMPARE(Out.back().Path, Dir);
    QCOMPARE(Out.back().Limit, TInotifyLimit::ilNone);
}

void TestInotifyReader::unwatchableSubFolderIsNamed()
{
    // Tmp is opened up for others to read and enter, so the unprivileged child can use the path
    // under it. The child runs only this case, and its exit code and PASS line decide the result.
    if (test::RunningAsRoot()) {
        // Root may watch every folder: the case runs as an unprivileged user.
        QTemporaryDir Tmp;
        QVERIFY(QFile::setPermissions(Tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        const auto Result =
            test::RerunAsNobody(QStringLiteral("unwatchableSubFolderIsNamed"), Tmp.filePath(QStringLiteral("u")));
        QVERIFY2(Result.ExitCode == 0, qPrintable(Result.Output));
        QVERIFY2(Result.Output.contains(QStringLiteral("PASS   : TestInotifyReader::unwatchableSubFolderIsNamed()")),
                 qPrintable(Result.Output));
        return;
    }
    QTemporaryDir Tmp;
    const QString Locked = Tmp.filePath(QStringLiteral("gesperrt ö"));
    QVERIFY(QDir().mkdir(Locked));
    // With only the owner's write bit, the folder cannot be read or entered, so adding its watch
    // fails with EACCES.
    QVERIFY(QFile::setPermissions(Locked, QFileDevice::WriteOwner));
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    const auto Reader = OpenReader(*Instance, Tmp.path());
    QVERIFY(Reader);
    std::vector<TInotifyRecord> Out;
    // The error arrives without any file change, from setting up the tree when the reader opened.
    QVERIFY(ReadUntil(*Instance, *Reader, Out, 1));
    QCOMPARE(Out.size(), std::size_t(1));
    QVERIFY(Out[0].IsError);
    QCOMPARE(Out[0].Error, TInotifyError::ieSubFolderUnwatchable);
    QCOMPARE(Out[0].ErrorCode, EACCES);
    QCOMPARE(Out[0].Path, Locked);
    // The rest of the tree is still watched.
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("neu"))));
    Out.clear();
    QVERIFY(ReadUntil(*Instance, *Reader, Out, 1));
    // The new file is reported as added, with a path relative to the watched folder.
    QVERIFY(!Out[0].IsError);
    QCOMPARE(Out[0].Action, TWatchAction::waAdded);
    QCOMPARE(Out[0].Path, QStringLiteral("neu"));
}

// A folder made and renamed twice before the reader saw it being made: adding the watch under its first name
// fails, and it must still be watched under the name it has now.
void TestInotifyReader::folderRenamedBeforeItWasWatched()
{
    QTemporaryDir Tmp;
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    const auto Reader = OpenReader(*Instance, Tmp.path());
    QVERIFY(Reader);
    QVERIFY(QDir().mkdir(Tmp.filePath(QStringLiteral("d1"))));
    QVERIFY(QDir().rename(Tmp.filePath(QStringLiteral("d1")), Tmp.filePath(QStringLiteral("d 4"))));
    QVERIFY(QDir().rename(Tmp.filePath(QStringLiteral("d 4")), Tmp.filePath(QStringLiteral("d2"))));
    std::vector<TInotifyRecord> Out;
    const auto Has = [&Out](const QString& Path) {
        return std::any_of(Out.cbegin(), Out.cend(), [&Path](const TInotifyRecord& R) { return R.Path == Path; });
    };
    // Reads one more record per pass until some record names "d2"; any other record just extends
    // Out.
    while (!Has(QStringLiteral("d2"))) {
        QVERIFY(ReadUntil(*Instance, *Reader, Out, Out.size() + 1));
    }
    // Records come in order: the file inside is reported before the mark made after it, if it is seen at all.
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("d2/neu.txt"))));
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("mark"))));
    while (!Has(QStringLiteral("mark"))) {
        QVERIFY(ReadUntil(*Instance, *Reader, Out, Out.size() + 1));
    }
    // The file inside "d2" can be reported only if "d2" is being watched under its current name.
    QVERIFY(Has(QStringLiteral("d2/neu.txt")));
}

namespace
{
// "A:name" for a change, "E:<error ordinal>" for an error.
QStringList Lines(const std::vector<TInotifyRecord>& Records)
{
    // Each action takes one letter by indexing "ARMON" with its ordinal; the tests below expect
    // "A" for added and "M" for modified. An error shows its ordinal as a number.
    QStringList L;
    for (const TInotifyRecord& R : Records) {
        L << (R.IsError ? QStringLiteral("E:%1").arg(static_cast<int>(R.Error))
                        : QString(QLatin1Char("ARMON"[static_cast<int>(R.Action)])) + QLatin1Char(':') + R.Path);
    }
    return L;
}
} // namespace

void TestInotifyReader::readersOfOneFolderShareItsWatch()
{
    QTemporaryDir Tmp;
    {
        // The file is written before any reader opens, so reading it later produces only an access
        // event.
        QFile F(Tmp.filePath(QStringLiteral("f")));
        QVERIFY(F.open(QIODevice::WriteOnly) && F.write("text") == 4);
    }
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    // One asks for names alone, the other for reads as well: the folder has one kernel watch that reports both.
    const auto Names = OpenReader(*Instance, Tmp.path(), TWatchOptions{O::woFileName});
    const auto Reads = OpenReader(*Instance, Tmp.path(), TWatchOptions{O::woFileName, O::woLastAccess});
    QVERIFY(Names && Reads);
    // Two readers of the same folder share one kernel watch.
    QCOMPARE(Instance->WatchCount(), 1);
    {
        QFile F(Tmp.filePath(QStringLiteral("f")));
        QVERIFY(F.open(QIODevice::ReadOnly));
        QCOMPARE(F.readAll(), QByteArray("text"));
    }
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("new"))));
    std::vector<TInotifyRecord> OfNames;
    std::vector<TInotifyRecord> OfReads;
    QVERIFY(ReadUntil(*Instance, *Reads, OfReads, 2, Names.get(), &OfNames));
    Names->TakeRecords(OfNames);
    QCOMPARE(Lines(OfReads), (QStringList{QStringLiteral("M:f"), QStringLiteral("A:new")}));
    // The names-only reader gets the addition but no "M:f", since it did not ask for last-access
    // changes.
    QCOMPARE(Lines(OfNames), QStringList{QStringLiteral("A:new")});
}

void TestInotifyReader::nestedReadersKeepEachOthersWatches()
{
    QTemporaryDir Tmp;
    const QString Sub = Tmp.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkdir(Sub));
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    // Inner watches "sub" alone, without its subtree, while Outer watches the whole tree, so "sub"
    // has one watch serving both.
    auto Inner = OpenReader(*Instance, Sub, TWatchOptions{O::woFileName}, false);
    auto Outer = OpenReader(*Instance, Tmp.path());
    QVERIFY(Inner && Outer);
    QCOMPARE(Instance->WatchCount(), 2); // the outer folder, and "sub" once for both
    QVERIFY(CreateFile(Sub + QStringLiteral("/a")));
    std::vector<TInotifyRecord> OfInner;
    std::vector<TInotifyRecord> OfOuter;
    QVERIFY(ReadUntil(*Instance, *Outer, OfOuter, 1, Inner.get(), &OfInner));
    Inner->TakeRecords(OfInner);
    // Each reader names the same file relative to its own folder: "sub/a" for Outer, "a" for
    // Inner.
    QCOMPARE(Lines(OfOuter), QStringList{QStringLiteral("A:sub/a")});
    QCOMPARE(Lines(OfInner), QStringList{QStringLiteral("A:a")});

    // The outer reader goes: the inner one watches on, its folder's kernel watch is not taken from it.
    OfInner.clear();
    OfOuter.clear();
    Outer.reset();
    // Dropping Outer releases only the outer folder's watch; the shared one stays while Inner uses
    // it.
    QCOMPARE(Instance->WatchCount(), 1);
    QVERIFY(CreateFile(Sub + QStringLiteral("/b")));
    QVERIFY(ReadUntil(*Instance, *Inner, OfInner, 1));
    QCOMPARE(Lines(OfInner), QStringList{QStringLiteral("A:b")});
    Inner.reset();
    QCOMPARE(Instance->WatchCount(), 0);
}

void TestInotifyReader::endedReaderLeavesTheOthers()
{
    QTemporaryDir Tmp;
    const QString Gone = Tmp.filePath(QStringLiteral("gone"));
    const QString Stays = Tmp.filePath(QStringLiteral("stays"));
    QVERIFY(QDir().mkpath(Gone + QStringLiteral("/deep")));
    QVERIFY(QDir().mkdir(Stays));
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    const auto Ending = OpenReader(*Instance, Gone);
    const auto Going = OpenReader(*Instance, Stays);
    QVERIFY(Ending && Going);
    // Three watches: "gone", "gone/deep" and "stays".
    QCOMPARE(Instance->WatchCount(), 3);
    QVERIFY(QDir().rename(Gone, Tmp.filePath(QStringLiteral("elsewhere"))));
    std::vector<TInotifyRecord> Out;
    QVERIFY(!ReadUntil(*Instance, *Ending, Out, 100));
    QCOMPARE(Lines(Out), QStringList{QStringLiteral("E:%1").arg(static_cast<int>(TInotifyError::ieFolderMoved))});
    // Its watches went with it, also those of the tree that lives on elsewhere.
    QCOMPARE(Instance->WatchCount(), 1);
    // The file under the moved tree must not reach the other reader, which sees only "y".
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("elsewhere/deep/x"))));
    QVERIFY(CreateFile(Stays + QStringLiteral("/y")));
    Out.clear();
    QVERIFY(ReadUntil(*Instance, *Going, Out, 1));
    QCOMPARE(Lines(Out), QStringList{QStringLiteral("A:y")});
    // The ended reader gathered nothing after its error.
    QVERIFY(!Ending->HasRecords());
}

void TestInotifyReader::overflowReachesEveryReader()
{
    const int Queue = test::InotifyQueueLength();
    QVERIFY(Queue > 0);
    // Filling a larger queue would take too many file creations.
    if (Queue > 200000) {
        QSKIP("the kernel queue is too large to fill in a test");
    }
    QTemporaryDir Tmp;
    const QString Busy = Tmp.filePath(QStringLiteral("busy"));
    const QString Calm = Tmp.filePath(QStringLiteral("calm"));
    QVERIFY(QDir().mkdir(Busy));
    QVERIFY(QDir().mkdir(Calm));
    const auto Instance = OpenInstance();
    QVERIFY(Instance);
    const auto OfBusy = OpenReader(*Instance, Busy);
    const auto OfCalm = OpenReader(*Instance, Calm);
    QVERIFY(OfBusy && OfCalm);
    // Nothing is read until the queue has overflowed: a new file queues a creation and a close.
    for (int I = 0; I < Queue / 2 + 500; ++I) {
        QVERIFY(CreateFile(Busy + QStringLiteral("/n%1").arg(I)));
    }
    // A folder made in the calm one while events were lost is watched after the overflow all the same.
    QVERIFY(QDir().mkdir(Calm + QStringLiteral("/made")));
    const QString Overflow = QStringLiteral("E:%1").arg(static_cast<int>(TInotifyError::ieQueueOverflow));
    std::vector<TInotifyRecord> Out;
    // The calm reader's first record is the overflow error, not the events lost in its folder.
    QVERIFY(ReadUntil(*Instance, *OfCalm, Out, 1));
    QCOMPARE(Lines(Out), QStringList{Overflow});
    std::vector<TInotifyRecord> Flood;
    OfBusy->TakeRecords(Flood);
    // Whatever records the busy reader got, the overflow error appears among them exactly once.
    QCOMPARE(Lines(Flood).count(Overflow), 1);
    // This file is reported only if "made" was given a watch after the overflow.
    QVERIFY(CreateFile(Calm + QStringLiteral("/made/after")));
    Out.clear();
    QVERIFY(ReadUntil(*Instance, *OfCalm, Out, 1));
    QCOMPARE(Lines(Out), QStringList{QStringLiteral("A:made/after")});
}

QTEST_GUILESS_MAIN(TestInotifyReader)
#include "TestInotifyReader.moc"
