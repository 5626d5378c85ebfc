/*
 * Tests TFileCopier against real temporary folders, running each test once with unnamed and once
 * with named temporary files. Each test builds a TWorld, writes source and destination files with
 * chosen contents, times and modes, and calls Copy. It then checks the outcomes the copier
 * reported through its callback and what the destination folder holds. A new file must be finished
 * when Copy returns, while a replacement waits for Flush and is stopped by Discard.
 */
#include "tools/kestrova/FsOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace ksmon::kestrova;

namespace
{

using TKind = TFileCopier::TTempKind;

// Writes Bytes to Name through a raw descriptor, then sets its modification time and mode; returns
// false if any step fails, and closes the descriptor whenever it opened.
bool Write(const QString& Name, const QByteArray& Bytes, qint64 Sec, long Nsec, mode_t Mode = 0644)
{
    const QByteArray Path = QFile::encodeName(Name);
    // The create mode is filtered by the umask, so the exact Mode is applied afterwards with
    // fchmod, which lets the 0640 check hold under any umask.
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time, e.g. {1600000000, 123456789} in the first test.
    const struct timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(Sec), Nsec}};
    // The && chain stops at the first failing call, so no later call runs on a descriptor that
    // failed to open or on a short write.
    const bool Ok = Fd >= 0 && ::write(Fd, Bytes.constData(), static_cast<size_t>(Bytes.size())) == Bytes.size() &&
                    ::futimens(Fd, Times) == 0 && ::fchmod(Fd, Mode) == 0;
    if (Fd >= 0)
        ::close(Fd);
    return Ok;
}

QByteArray Read(const QString& Name)
{
    QFile F(Name);
    // An unreadable file yields an empty array, so the content comparison fails instead of the
    // test crashing.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QStringList Names(const QString& Dir)
{
    // Hidden and system entries are listed too, sorted by name, so a leftover temporary file in
    // the destination would break the name comparisons.
    return QDir(Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A source folder with one file, a destination folder and a copier that records what it reports.
class TWorld
{
  public:
    // Copier is declared after Outcomes, so the map exists before the copier can call back; a
    // later report for a tag overwrites an earlier one.
    explicit TWorld(TKind Kind)
        : Copier([this](int Tag, const TCopyOutcome& Outcome) { Outcomes[Tag] = Outcome; }, Kind)
    {
        Src = Dir.filePath(QStringLiteral("src"));
        Dst = Dir.filePath(QStringLiteral("dst"));
        QDir().mkpath(Src);
        QDir().mkpath(Dst);
        SrcFd.Reset(::open(QFile::encodeName(Src).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // The destination descriptor is held in a shared pointer because Copy takes it in that
        // form.
        DstFd = std::make_shared<TFd>(::open(QFile::encodeName(Dst).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    bool IsValid() const { return Dir.isValid() && SrcFd.Valid() && DstFd->Valid(); }

    void Copy(const char* Name, bool Replaces, int Tag)
    {
        // WatchFolder is called on the source descriptor and its result is passed straight to
        // Copy.
        Copier.Copy(SrcFd.Get(), Copier.WatchFolder(SrcFd.Get()), Name, DstFd, Replaces, Tag);
    }

    QTemporaryDir Dir;
    QString Src;
    QString Dst;
    TFd SrcFd;
    std::shared_ptr<TFd> DstFd;
    std::map<int, TCopyOutcome> Outcomes;
    TFileCopier Copier;
};

} // namespace

class TestKestrovaCopier final : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase_data();
    void newFileAppearsWhole();
    void replacementWaitsForItsSync();
    void failedReplacementKeepsTheOldCopy();
    void discardKeepsTheOldCopies();
};

// Every test runs with both kinds of temporary file.
void TestKestrovaCopier::initTestCase_data()
{
    // QFETCH_GLOBAL in each test reads this column, so every test runs once per row.
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed temporary file") << false;
    QTest::newRow("named temporary file") << true;
}

void TestKestrovaCopier::newFileAppearsWhole()
{
    QFETCH_GLOBAL(bool, named);
    TWorld W(named ? TKind::Named : TKind::Unnamed);
    QVERIFY(W.IsValid());
    QVERIFY(Write(W.Src + QStringLiteral("/a.txt"), "content", 1600000000, 123456789, 0640));
    W.Copy("a.txt", false, 7);
    // A new file is in place before Copy returns, with its time and mode, and nothing else is left.
    QCOMPARE(W.Outcomes.size(), size_t{1});
    QCOMPARE(W.Outcomes[7].Step, csDone);
    QCOMPARE(Names(W.Dst), QStringList{QStringLiteral("a.txt")});
    QCOMPARE(Read(W.Dst + QStringLiteral("/a.txt")), QByteArray("content"));
    struct stat S = {};
    QCOMPARE(::stat(QFile::encodeName(W.Dst + QStringLiteral("/a.txt")).constData(), &S), 0);
    QCOMPARE(S.st_mtim.tv_sec, time_t{1600000000});
    QCOMPARE(S.st_mtim.tv_nsec, 123456789L);
    QCOMPARE(S.st_mode & 07777, mode_t{0640});
}

void TestKestrovaCopier::replacementWaitsForItsSync()
{
    QFETCH_GLOBAL(bool, named);
    TWorld W(named ? TKind::Named : TKind::Unnamed);
    QVERIFY(W.IsValid());
    QVERIFY(Write(W.Src + QStringLiteral("/a.txt"), "new", 1600000000, 0));
    QVERIFY(Write(W.Dst + QStringLiteral("/a.txt"), "old", 1500000000, 0));
    W.Copy("a.txt", true, 1);
    // Until the batch is synced the old copy stands.
    QVERIFY(W.Outcomes.empty());
    QCOMPARE(Read(W.Dst + QStringLiteral("/a.txt")), QByteArray("old"));
    W.Copier.Flush();
    QCOMPARE(W.Outcomes[1].Step, csDone);
    QCOMPARE(Read(W.Dst + QStringLiteral("/a.txt")), QByteArray("new"));
    QCOMPARE(Names(W.Dst), QStringList{QStringLiteral("a.txt")});
}

void TestKestrovaCopier::failedReplacementKeepsTheOldCopy()
{
    QFETCH_GLOBAL(bool, named);
    TWorld W(named ? TKind::Named : TKind::Unnamed);
    QVERIFY(W.IsValid());
    QVERIFY(Write(W.Src + QStringLiteral("/a.txt"), "new", 1600000000, 0));
    // Whatever stands under the name cannot be renamed over: a folder that is not empty.
    QVERIFY(QDir().mkpath(W.Dst + QStringLiteral("/a.txt/inside")));
    W.Copy("a.txt", true, 1);
    W.Copier.Flush();
    // The failure is reported at the replace step with its errno, and the folder and its contents
    // remain in place.
    QCOMPARE(W.Outcomes[1].Step, csReplace);
    QVERIFY(W.Outcomes[1].Error == EISDIR || W.Outcomes[1].Error == ENOTEMPTY);
    QCOMPARE(Names(W.Dst), QStringList{QStringLiteral("a.txt")});
    QCOMPARE(Names(W.Dst + QStringLiteral("/a.txt")), QStringList{QStringLiteral("inside")});
}

void TestKestrovaCopier::discardKeepsTheOldCopies()
{
    QFETCH_GLOBAL(bool, named);
    TWorld W(named ? TKind::Named : TKind::Unnamed);
    QVERIFY(W.IsValid());
    for (const char* Name : {"a.txt", "b.txt"}) {
        QVERIFY(Write(W.Src + QLatin1Char('/') + QLatin1String(Name), "new", 1600000000, 0));
        QVERIFY(Write(W.Dst + QLatin1Char('/') + QLatin1String(Name), "old", 1500000000, 0));
    }
    W.Copy("a.txt", true, 1);
    W.Copy("b.txt", true, 2);
    // Both pending replacements end as csStopped, and neither old copy is overwritten.
    W.Copier.Discard();
    QCOMPARE(W.Outcomes[1].Step, csStopped);
    QCOMPARE(W.Outcomes[2].Step, csStopped);
    QCOMPARE(Names(W.Dst), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QCOMPARE(Read(W.Dst + QStringLiteral("/a.txt")), QByteArray("old"));
    QCOMPARE(Read(W.Dst + QStringLiteral("/b.txt")), QByteArray("old"));
}

QTEST_GUILESS_MAIN(TestKestrovaCopier)
#include "TestKestrovaCopier.moc"
