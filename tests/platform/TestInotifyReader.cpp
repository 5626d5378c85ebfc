#include "platform/InotifyReader.h"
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

Q_DECLARE_METATYPE(ksmon::TWatchOptions)
Q_DECLARE_METATYPE(std::optional<ksmon::TWatchAction>)
Q_DECLARE_METATYPE(ksmon::TInotifyError)

namespace QTest
{
// A failed comparison names the action's ordinal.
template <> char* toString(const std::optional<ksmon::TWatchAction>& Action)
{
    return qstrdup(Action ? QByteArray::number(static_cast<int>(*Action)).prepend("action ").constData() : "none");
}
} // namespace QTest

namespace
{

using O = TWatchOption;

constexpr TWatchOptions All = AllWatchOptions;

TWatchOptions AllBut(TWatchOption Left)
{
    TWatchOptions S = All;
    S.Exclude(Left);
    return S;
}

using TMaybeAction = std::optional<TWatchAction>;
constexpr TMaybeAction Added{TWatchAction::waAdded};
constexpr TMaybeAction Removed{TWatchAction::waRemoved};
constexpr TMaybeAction Modified{TWatchAction::waModified};
constexpr TMaybeAction RenamedOld{TWatchAction::waRenamedOld};
constexpr TMaybeAction RenamedNew{TWatchAction::waRenamedNew};
constexpr TMaybeAction NoAction;

std::unique_ptr<TInotifyReader> OpenReader(const QString& Dir)
{
    TInotifyReader::TSettings Settings;
    Settings.Directory = Dir;
    TInotifyOpenError Error;
    auto Reader = TInotifyReader::Open(Settings, Error);
    if (!Reader) {
        qWarning("cannot watch %s: errno %d", qPrintable(Dir), Error.ErrorCode);
    }
    return Reader;
}

// Reads until the reader has Count records (or has ended); false once it has ended.
bool ReadUntil(TInotifyReader& Reader, std::vector<TInotifyRecord>& Out, std::size_t Count)
{
    bool Go = true;
    while (Go && Out.size() < Count) {
        Go = Reader.Next(Out);
    }
    return Go;
}

bool CreateFile(const QString& Path)
{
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
};

void TestInotifyReader::actionForMask_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<TMaybeAction>("action");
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
    const QString Dir = Tmp.filePath(QStringLiteral("Mein Ordner ä"));
    QVERIFY(QDir().mkdir(Dir));
    const auto Reader = OpenReader(Dir);
    QVERIFY(Reader);
    if (moved) {
        QVERIFY(QDir().rename(Dir, Tmp.filePath(QStringLiteral("elsewhere"))));
    } else {
        QVERIFY(QDir().rmdir(Dir));
    }
    std::vector<TInotifyRecord> Out;
    // The reader ends with the error, which names the folder as it was watched.
    QVERIFY(!ReadUntil(*Reader, Out, 100));
    QCOMPARE(Out.size(), std::size_t(1));
    QVERIFY(Out.back().IsError);
    QCOMPARE(Out.back().Error, error);
    QCOMPARE(Out.back().ErrorCode, ENOENT);
    QCOMPARE(Out.back().Path, Dir);
    QCOMPARE(Out.back().Limit, TInotifyLimit::ilNone);
}

void TestInotifyReader::unwatchableSubFolderIsNamed()
{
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
    QVERIFY(QFile::setPermissions(Locked, QFileDevice::WriteOwner));
    const auto Reader = OpenReader(Tmp.path());
    QVERIFY(Reader);
    std::vector<TInotifyRecord> Out;
    QVERIFY(ReadUntil(*Reader, Out, 1));
    QCOMPARE(Out.size(), std::size_t(1));
    QVERIFY(Out[0].IsError);
    QCOMPARE(Out[0].Error, TInotifyError::ieSubFolderUnwatchable);
    QCOMPARE(Out[0].ErrorCode, EACCES);
    QCOMPARE(Out[0].Path, Locked);
    // The rest of the tree is still watched.
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("neu"))));
    Out.clear();
    QVERIFY(ReadUntil(*Reader, Out, 1));
    QVERIFY(!Out[0].IsError);
    QCOMPARE(Out[0].Action, TWatchAction::waAdded);
    QCOMPARE(Out[0].Path, QStringLiteral("neu"));
}

// A folder made and renamed twice before the reader saw it being made: adding the watch under its first name
// fails, and it must still be watched under the name it has now.
void TestInotifyReader::folderRenamedBeforeItWasWatched()
{
    QTemporaryDir Tmp;
    const auto Reader = OpenReader(Tmp.path());
    QVERIFY(Reader);
    QVERIFY(QDir().mkdir(Tmp.filePath(QStringLiteral("d1"))));
    QVERIFY(QDir().rename(Tmp.filePath(QStringLiteral("d1")), Tmp.filePath(QStringLiteral("d 4"))));
    QVERIFY(QDir().rename(Tmp.filePath(QStringLiteral("d 4")), Tmp.filePath(QStringLiteral("d2"))));
    std::vector<TInotifyRecord> Out;
    const auto Has = [&Out](const QString& Path) {
        return std::any_of(Out.cbegin(), Out.cend(), [&Path](const TInotifyRecord& R) { return R.Path == Path; });
    };
    while (!Has(QStringLiteral("d2"))) {
        QVERIFY(Reader->Next(Out));
    }
    // Records come in order: the file inside is reported before the mark made after it, if it is seen at all.
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("d2/neu.txt"))));
    QVERIFY(CreateFile(Tmp.filePath(QStringLiteral("mark"))));
    while (!Has(QStringLiteral("mark"))) {
        QVERIFY(Reader->Next(Out));
    }
    QVERIFY(Has(QStringLiteral("d2/neu.txt")));
}

QTEST_GUILESS_MAIN(TestInotifyReader)
#include "TestInotifyReader.moc"
