/*
 * Exercises the path helpers and the copy and tree-deletion routines of the storage layer with Qt
 * Test. The pure string helpers are checked through data-driven rows. The copy and delete tests
 * build real files, folders, symbolic links and FIFOs inside a temporary folder that init makes
 * anew before every test function and every data row, then inspect the results with POSIX stat,
 * utimensat and chmod. Small helpers in the anonymous namespace create files, read and set
 * nanosecond modification times, read permission bits and count open descriptors through
 * /proc/self/fd, which ties the descriptor check to Linux.
 */
#include "storage/FileUtils.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ksmon::test::ReadBytes;
using namespace ksmon;

namespace
{

// Succeeds only when the file opened and every byte was written, so a short write fails the
// caller's QVERIFY instead of leaving a partial fixture; the default content just makes the file
// exist.
bool MakeFile(const QString& Name, const QByteArray& Bytes = "data")
{
    QFile F(Name);
    return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Bytes) == Bytes.size();
}

// Reads the modification time through stat to keep the nanosecond part; a failed stat returns a
// zeroed timespec, so a missing destination shows up as a mismatch in the comparisons rather than
// as a crash.
struct timespec MTime(const QString& Name)
{
    struct stat St = {};
    if (::stat(QFile::encodeName(Name).constData(), &St) != 0) {
        return {};
    }
    return St.st_mtim;
}

// UTIME_OMIT in the first slot leaves the access time untouched, so only the modification time is
// set, nanoseconds included; flag 0 means a symbolic link name would be followed.
bool SetMTime(const QString& Name, time_t Seconds, long Nanoseconds)
{
    struct timespec Times[2];
    Times[0].tv_sec = 0;
    Times[0].tv_nsec = UTIME_OMIT;
    Times[1].tv_sec = Seconds;
    Times[1].tv_nsec = Nanoseconds;
    return ::utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), Times, 0) == 0;
}

// Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky
// bits, so results compare directly with octal modes such as 0640; 0 stands for a failed stat.
mode_t Mode(const QString& Name)
{
    struct stat St = {};
    return ::stat(QFile::encodeName(Name).constData(), &St) == 0 ? (St.st_mode & 07777) : 0;
}

// Lists the process's descriptor entries, which are symbolic links and need QDir::System to
// appear; only the difference between two calls is meaningful, since the count includes every
// descriptor the test process already holds.
qsizetype OpenDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}

} // namespace

// Each X_data slot supplies the rows that QTest feeds to slot X one by one, and init runs before
// every function and row, so each case starts in an empty folder.
class TestFileUtils final : public QObject
{
    Q_OBJECT

  private slots:
    void init();

    void addPathDelimiter_data();
    void addPathDelimiter();
    void deleteExtension_data();
    void deleteExtension();
    void changeExtension_data();
    void changeExtension();
    void addPath_data();
    void addPath();
    void completeFileName_data();
    void completeFileName();
    void shortenPath_data();
    void shortenPath();

    void copyKeepsContentAndTime_data();
    void copyKeepsContentAndTime();
    void copyReadOnlyOverReadOnly();
    void copyWithGivenPermissions();
    void futureTimeBecomesNow();
    void copyErrors_data();
    void copyErrors();
    void copyOntoItselfDoesNothing();

    void deleteTreeCounts_data();
    void deleteTreeCounts();
    void deleteTreeNeverFollowsLinks();
    void deleteTreeSubDirAndMissing();
    void undeletableFileKeepsFoldersAbove();

  private:
    // Replacing the unique_ptr in init destroys the previous QTemporaryDir, which removes its
    // folder together with whatever the earlier case left behind.
    std::unique_ptr<QTemporaryDir> FDir;
    // Resolves a name inside the current temporary folder; valid only after init has run.
    QString Path(const QString& Name) const { return FDir->filePath(Name); }
};

void TestFileUtils::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    // Every file test would otherwise fail for an unrelated reason, so a folder that could not be
    // created is reported here.
    QVERIFY(FDir->isValid());
}

void TestFileUtils::addPathDelimiter_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");
    // An empty folder stays empty instead of becoming the root, an existing trailing slash is not
    // doubled, and a drive-like name ending in a colon still gets a slash.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("/home/a") << QStringLiteral("/home/a/");
    QTest::newRow("has one") << QStringLiteral("/home/a/") << QStringLiteral("/home/a/");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("colon") << QStringLiteral("C:") << QStringLiteral("C:/");
}

void TestFileUtils::addPathDelimiter()
{
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QCOMPARE(AddPathDelimiter(dir), expected);
}

void TestFileUtils::deleteExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Only a dot in the last path component marks an extension: a dot in a folder name is ignored,
    // only the final extension goes, a name that is only a leading dot becomes empty and a bare
    // trailing dot is removed.
    QTest::newRow("simple") << QStringLiteral("/a/KsMon.ini") << QStringLiteral("/a/KsMon");
    QTest::newRow("dot only in folder") << QStringLiteral("/a.b/KsMon") << QStringLiteral("/a.b/KsMon");
    QTest::newRow("two extensions") << QStringLiteral("x.tar.gz") << QStringLiteral("x.tar");
    QTest::newRow("only leading dot") << QStringLiteral(".hidden") << QString();
    QTest::newRow("trailing dot") << QStringLiteral("name.") << QStringLiteral("name");
    QTest::newRow("empty") << QString() << QString();
}

void TestFileUtils::deleteExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(DeleteExtension(name), expected);
}

void TestFileUtils::changeExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    // The new extension may come with or without its dot and leading dots collapse to one, so
    // "..b" gives "x.b"; an empty or dot-only extension strips the old one, and a name without an
    // extension simply gets the new one appended.
    QTest::newRow("without dot") << QStringLiteral("/a/KsMon.exe") << QStringLiteral("ini")
                                 << QStringLiteral("/a/KsMon.ini");
    QTest::newRow("with dot") << QStringLiteral("/a/KsMon.exe") << QStringLiteral(".ini")
                              << QStringLiteral("/a/KsMon.ini");
    QTest::newRow("empty removes") << QStringLiteral("/a/KsMon.exe") << QString() << QStringLiteral("/a/KsMon");
    QTest::newRow("no old extension") << QStringLiteral("/a.d/KsMon") << QStringLiteral("log")
                                      << QStringLiteral("/a.d/KsMon.log");
    QTest::newRow("two dots") << QStringLiteral("x.a") << QStringLiteral("..b") << QStringLiteral("x.b");
    QTest::newRow("only a dot") << QStringLiteral("x.a") << QStringLiteral(".") << QStringLiteral("x");
}

void TestFileUtils::changeExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QCOMPARE(ChangeExtension(name, ext), expected);
}

void TestFileUtils::addPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // A delimiter is inserted only when the folder lacks one, and no slash is added when either
    // side is empty.
    QTest::newRow("joined") << QStringLiteral("/a") << QStringLiteral("b") << QStringLiteral("/a/b");
    QTest::newRow("dir ends in delimiter") << QStringLiteral("/a/") << QStringLiteral("b") << QStringLiteral("/a/b");
    QTest::newRow("empty name") << QStringLiteral("/a") << QString() << QStringLiteral("/a");
    QTest::newRow("empty dir") << QString() << QStringLiteral("b") << QStringLiteral("b");
}

void TestFileUtils::addPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(AddPath(dir, name), expected);
}

void TestFileUtils::completeFileName_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    // The name is placed in the folder unless it is absolute, and the extension is added only when
    // the file-name part has no dot of its own; a dot in a folder part does not count, and a colon
    // has no drive meaning, so "C:KsMon" stays relative.
    const QString Dir = QStringLiteral("/home/u/.config/autostart");
    QTest::newRow("extension and folder")
        << Dir << QStringLiteral("KsMon") << QStringLiteral("lnk") << Dir + QStringLiteral("/KsMon.lnk");
    QTest::newRow("extension with dot") << Dir + QLatin1Char('/') << QStringLiteral("KsMon") << QStringLiteral(".lnk")
                                        << Dir + QStringLiteral("/KsMon.lnk");
    QTest::newRow("has a dot") << Dir << QStringLiteral("KsMon.x") << QStringLiteral("lnk")
                               << Dir + QStringLiteral("/KsMon.x");
    QTest::newRow("dot in folder part") << Dir << QStringLiteral("a.b/KsMon") << QStringLiteral("lnk")
                                        << Dir + QStringLiteral("/a.b/KsMon");
    QTest::newRow("absolute ignores folder")
        << Dir << QStringLiteral("/etc/KsMon") << QStringLiteral("lnk") << QStringLiteral("/etc/KsMon.lnk");
    QTest::newRow("colon is a plain character")
        << Dir << QStringLiteral("C:KsMon") << QString() << Dir + QStringLiteral("/C:KsMon");
    QTest::newRow("no folder") << QString() << QStringLiteral("KsMon") << QStringLiteral("ini")
                               << QStringLiteral("KsMon.ini");
    QTest::newRow("no extension") << Dir << QStringLiteral("KsMon") << QString() << Dir + QStringLiteral("/KsMon");
}

void TestFileUtils::completeFileName()
{
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QCOMPARE(CompleteFileName(dir, name, ext), expected);
}

void TestFileUtils::shortenPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<QString>("expected");
    // At 41 the path is returned unchanged; shorter limits replace whole folders nearest the file
    // name with "...". For example, at 30 both Documents and Backups go, giving
    // /home/user/.../Kestrova.log with 27 characters. When even "/.../name" does not fit, the root
    // goes too; without a usable delimiter the tail is kept behind three dots, and a limit below
    // three truncates the dots themselves.
    const QString P = QStringLiteral("/home/user/Documents/Backups/Kestrova.log"); // 41 characters
    QTest::newRow("exactly max") << P << 41 << P;
    QTest::newRow("one longer") << P << 40 << QStringLiteral("/home/user/Documents/.../Kestrova.log");
    QTest::newRow("two folders go") << P << 30 << QStringLiteral("/home/user/.../Kestrova.log");
    QTest::newRow("only the root stays") << P << 18 << QStringLiteral("/.../Kestrova.log");
    QTest::newRow("no room for the root") << P << 16 << QStringLiteral(".../Kestrova.log");
    QTest::newRow("single delimiter") << QStringLiteral("/Kestrova-backup.log") << 10 << QStringLiteral("...kup.log");
    QTest::newRow("no delimiter") << QStringLiteral("Kestrova-backup.log") << 10 << QStringLiteral("...kup.log");
    QTest::newRow("trailing delimiter") << QStringLiteral("/aaaa/bbbb/cccc/") << 12 << QStringLiteral("/.../cccc/");
    QTest::newRow("tiny max") << P << 2 << QStringLiteral("..");
    QTest::newRow("zero max") << P << 0 << QString();
}

void TestFileUtils::shortenPath()
{
    QFETCH(QString, path);
    QFETCH(int, maxLen);
    QFETCH(QString, expected);
    const QString Result = ShortenPath(path, maxLen);
    QCOMPARE(Result, expected);
    // Besides the exact text, no result may be longer than the limit; qMax keeps the bound at zero
    // should a limit be negative.
    QVERIFY(Result.size() <= qMax(maxLen, 0));
}

void TestFileUtils::copyKeepsContentAndTime_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockSize");
    // The sizes cover an empty file, a partial first block, an exact multiple of the block size
    // and a remainder after full blocks; a block size of 0 must still copy every byte.
    QTest::newRow("empty") << 0 << 4096;
    QTest::newRow("smaller than a block") << 100 << 4096;
    QTest::newRow("exact blocks") << 3 * 4096 << 4096;
    QTest::newRow("blocks and a rest") << 3 * 4096 + 7 << 4096;
    QTest::newRow("no block size given") << 10000 << 0;
}

void TestFileUtils::copyKeepsContentAndTime()
{
    QFETCH(int, size);
    QFETCH(int, blockSize);
    QByteArray Bytes(size, Qt::Uninitialized);
    for (int I = 0; I < size; ++I) {
        // The bytes vary with their position, so a block that is written twice, skipped or placed
        // at the wrong offset cannot match the source.
        Bytes[I] = static_cast<char>(I * 7 + I / 251);
    }
    // The non-ASCII character checks that such a name reaches the file system intact.
    const QString Src = Path(QStringLiteral("src Ä.ini"));
    const QString Dest = Path(QStringLiteral("dest.ini"));
    QVERIFY(MakeFile(Src, Bytes));
    // The destination starts larger than any source, so the comparison also proves that it was
    // truncated and not merely overwritten from the start.
    QVERIFY(MakeFile(Dest, QByteArray(50000, 'x')));
    QVERIFY(SetMTime(Src, 1577880000, 123456789));
    QVERIFY(QFile::setPermissions(Src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // With -1 the destination takes the source's permission bits, 0640 from the owner read/write
    // and group read flags set above, along with its modification time to the nanosecond.
    CopyFileWithTimestamp(Src, Dest, -1, blockSize);
    QCOMPARE(ReadBytes(Dest), Bytes);
    QCOMPARE(MTime(Dest).tv_sec, time_t(1577880000));
    QCOMPARE(MTime(Dest).tv_nsec, 123456789L);
    QCOMPARE(Mode(Dest), mode_t(0640));
}

void TestFileUtils::copyReadOnlyOverReadOnly()
{
    const QString Src = Path(QStringLiteral("src"));
    const QString Dest = Path(QStringLiteral("dest"));
    QVERIFY(MakeFile(Src, "new"));
    QVERIFY(MakeFile(Dest, "old content"));
    QVERIFY(SetMTime(Src, 1600000000, 0));
    // Both files are read-only, so the copy must replace a destination it cannot open for writing
    // and must still leave it at 0444.
    QVERIFY(::chmod(QFile::encodeName(Src).constData(), 0444) == 0);
    QVERIFY(::chmod(QFile::encodeName(Dest).constData(), 0444) == 0);
    CopyFileWithTimestamp(Src, Dest, -1, 262144);
    QCOMPARE(ReadBytes(Dest), QByteArray("new"));
    QCOMPARE(Mode(Dest), mode_t(0444));
    QCOMPARE(MTime(Dest).tv_sec, time_t(1600000000));
}

void TestFileUtils::copyWithGivenPermissions()
{
    const QString Src = Path(QStringLiteral("src"));
    QVERIFY(MakeFile(Src));
    QVERIFY(::chmod(QFile::encodeName(Src).constData(), 0644) == 0);
    // An explicit mode takes the place of the source's 0644.
    CopyFileWithTimestamp(Src, Path(QStringLiteral("a")), 0600, 4096);
    QCOMPARE(Mode(Path(QStringLiteral("a"))), mode_t(0600));
    // Only permission bits are taken: a file type or higher bits in the number never reach chmod.
    CopyFileWithTimestamp(Src, Path(QStringLiteral("b")), 0100755 | 0x10000, 4096);
    QCOMPARE(Mode(Path(QStringLiteral("b"))), mode_t(0755));
}

void TestFileUtils::futureTimeBecomesNow()
{
    const QString Src = Path(QStringLiteral("future"));
    const QString Dest = Path(QStringLiteral("copy"));
    QVERIFY(MakeFile(Src));
    const time_t Before = ::time(nullptr);
    // Two days ahead is more than the copy keeps, so the destination gets the current time; the
    // one-second margins absorb a clock tick between the two reads of time().
    QVERIFY(SetMTime(Src, Before + time_t(2) * 24 * 3600, 0));
    CopyFileWithTimestamp(Src, Dest, -1, 4096);
    const time_t After = ::time(nullptr);
    QVERIFY(MTime(Dest).tv_sec >= Before - 1);
    QVERIFY(MTime(Dest).tv_sec <= After + 1);

    // Less than a day ahead is kept.
    QVERIFY(SetMTime(Src, Before + 3600, 0));
    CopyFileWithTimestamp(Src, Dest, -1, 4096);
    QCOMPARE(MTime(Dest).tv_sec, Before + 3600);
}

void TestFileUtils::copyErrors_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    // A source that is not a regular file counts as not found with ENOENT. ENXIO is what a
    // non-blocking open for writing returns on a FIFO that has no reader, so that row cannot hang.
    // An empty destination name is reported with the source's not-found message.
    QTest::newRow("missing source") << QStringLiteral("missing") << QStringLiteral("d")
                                    << QStringLiteral("File not found: \"%1\"") << int(ENOENT);
    QTest::newRow("source is a folder") << QStringLiteral("folder") << QStringLiteral("d")
                                        << QStringLiteral("File not found: \"%1\"") << int(ENOENT);
    QTest::newRow("source is a pipe") << QStringLiteral("pipe") << QStringLiteral("d")
                                      << QStringLiteral("File not found: \"%1\"") << int(ENOENT);
    QTest::newRow("destination is a pipe without reader")
        << QStringLiteral("src") << QStringLiteral("pipe") << QStringLiteral("Error creating \"%2\"") << int(ENXIO);
    QTest::newRow("no destination") << QStringLiteral("src") << QString() << QStringLiteral("File not found: \"%1\"")
                                    << int(ENOENT);
    QTest::newRow("destination folder missing")
        << QStringLiteral("src") << QStringLiteral("none/d") << QStringLiteral("Error creating \"%2\"") << int(ENOENT);
    QTest::newRow("destination is a folder")
        << QStringLiteral("src") << QStringLiteral("folder") << QStringLiteral("Error creating \"%2\"") << int(EISDIR);
}

void TestFileUtils::copyErrors()
{
    QFETCH(QString, src);
    QFETCH(QString, dest);
    QFETCH(QString, message);
    QFETCH(int, code);
    // The same fixture of a file, a folder and a FIFO is built for every row, because each row
    // gets a fresh temporary folder.
    QVERIFY(MakeFile(Path(QStringLiteral("src"))));
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe"))).constData(), 0600), 0);
    const QString SrcName = Path(src);
    // An empty column stays empty instead of becoming the temporary folder's own path.
    const QString DestName = dest.isEmpty() ? QString() : Path(dest);
    // Taken after the fixture is built and before the copy, so any descriptor the failed copy
    // leaves open shows up as a difference.
    const qsizetype OpenFiles = OpenDescriptors();
    QString Message;
    int Code = 0;
    // Failures arrive as a thrown ECopyError; a copy that throws nothing leaves Message empty and
    // fails the QVERIFY2 below.
    try {
        CopyFileWithTimestamp(SrcName, DestName, -1, 4096);
    } catch (const ECopyError& E) {
        Message = E.Message();
        Code = E.ErrorCode();
    }
    // Every descriptor opened for the copy was closed before raising.
    QCOMPARE(OpenDescriptors(), OpenFiles);
    QVERIFY2(!Message.isEmpty(), "no ECopyError");
    // %1 and %2 in the expected text become the full source and destination names.
    QCOMPARE(Message, QString(message).replace(QStringLiteral("%1"), SrcName).replace(QStringLiteral("%2"), DestName));
    QCOMPARE(Code, code);
}

void TestFileUtils::copyOntoItselfDoesNothing()
{
    const QString Src = Path(QStringLiteral("same"));
    QVERIFY(MakeFile(Src, "keep me"));
    // Copying a file onto itself, whether directly or through a symbolic link, must be recognised
    // before the destination is truncated, or the content would be lost.
    CopyFileWithTimestamp(Src, Src, -1, 1);
    QVERIFY(QFile::link(Src, Path(QStringLiteral("alias"))));
    CopyFileWithTimestamp(Src, Path(QStringLiteral("alias")), -1, 1);
    QCOMPARE(ReadBytes(Src), QByteArray("keep me"));
    // Names differing only in case are two files here.
    CopyFileWithTimestamp(Src, Path(QStringLiteral("SAME")), -1, 1);
    // Because the name that differs only in case is a separate file, an ordinary copy takes place.
    QCOMPARE(ReadBytes(Path(QStringLiteral("SAME"))), QByteArray("keep me"));
}

void TestFileUtils::deleteTreeCounts_data()
{
    QTest::addColumn<bool>("deleteBase");
    QTest::addColumn<int>("dirs");
    QTest::addColumn<bool>("baseStays");
    // Both rows delete three files, the hidden one and the read-only one included; the folders are
    // one and two, plus the base when it is deleted.
    QTest::newRow("with base") << true << 3 << false;
    QTest::newRow("without base") << false << 2 << true;
}

void TestFileUtils::deleteTreeCounts()
{
    QFETCH(bool, deleteBase);
    QFETCH(int, dirs);
    QFETCH(bool, baseStays);
    const QString Base = Path(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(Base + QStringLiteral("/one")));
    QVERIFY(QDir().mkpath(Base + QStringLiteral("/two")));
    QVERIFY(MakeFile(Base + QStringLiteral("/f")));
    QVERIFY(MakeFile(Base + QStringLiteral("/one/.hidden")));
    QVERIFY(MakeFile(Base + QStringLiteral("/two/g")));
    // A read-only file in a writable folder can still be unlinked, so it must not add an error.
    QVERIFY(::chmod(QFile::encodeName(Base + QStringLiteral("/two/g")).constData(), 0444) == 0);
    // Nonzero starting values show that the counters are added to and not reset.
    int DirCount = 10, FileCount = 20, ErrorCount = 0;
    // An empty sub-folder name makes the base itself the tree.
    DeleteDirectoryTree(Base, QString(), deleteBase, DirCount, FileCount, ErrorCount);
    QCOMPARE(DirCount, 10 + dirs);
    QCOMPARE(FileCount, 20 + 3);
    QCOMPARE(ErrorCount, 0);
    QCOMPARE(QFileInfo::exists(Base), baseStays);
    // Without deleting the base, the base must be left fully empty, hidden and system entries
    // included.
    if (baseStays) {
        QVERIFY(QDir(Base).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
}

void TestFileUtils::deleteTreeNeverFollowsLinks()
{
    const QString Outside = Path(QStringLiteral("outside"));
    const QString Base = Path(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(Outside + QStringLiteral("/deep")));
    QVERIFY(MakeFile(Outside + QStringLiteral("/keep")));
    QVERIFY(MakeFile(Outside + QStringLiteral("/deep/keep too")));
    QVERIFY(QDir().mkpath(Base + QStringLiteral("/sub")));
    // The links point to a folder, to a file and to a missing target; each one is removed as an
    // entry, and nothing it points to may vanish.
    QVERIFY(QFile::link(Outside, Base + QStringLiteral("/sub/folder link")));
    QVERIFY(QFile::link(Outside + QStringLiteral("/keep"), Base + QStringLiteral("/file link")));
    QVERIFY(QFile::link(Path(QStringLiteral("nowhere")), Base + QStringLiteral("/dangling")));
    // The base itself given as a link: the link goes, not what it points to.
    QVERIFY(QFile::link(Outside, Path(QStringLiteral("base link"))));

    int DirCount = 0, FileCount = 0, ErrorCount = 0;
    DeleteDirectoryTree(Base, QString(), true, DirCount, FileCount, ErrorCount);
    QCOMPARE(ErrorCount, 0);
    QCOMPARE(DirCount, 3);  // folder link, sub, base
    QCOMPARE(FileCount, 2); // file link, dangling
    QVERIFY(!QFileInfo::exists(Base));

    DirCount = FileCount = 0;
    // Even with a trailing slash, which would make a lookup go through the link, only the link is
    // removed, and it counts as one folder.
    DeleteDirectoryTree(Path(QStringLiteral("base link/")), QString(), true, DirCount, FileCount, ErrorCount);
    QCOMPARE(DirCount, 1);
    QCOMPARE(FileCount, 0);
    QVERIFY(!QFileInfo(Path(QStringLiteral("base link"))).isSymLink());

    // Everything the links pointed to survives both deletions.
    QVERIFY(QFileInfo(Outside + QStringLiteral("/keep")).isFile());
    QVERIFY(QFileInfo(Outside + QStringLiteral("/deep/keep too")).isFile());
}

void TestFileUtils::deleteTreeSubDirAndMissing()
{
    const QString Base = Path(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(Base + QStringLiteral("/a/b")));
    QVERIFY(MakeFile(Base + QStringLiteral("/a/b/f")));
    QVERIFY(MakeFile(Base + QStringLiteral("/other")));
    int DirCount = 0, FileCount = 0, ErrorCount = 0;
    // A sub-folder goes even without DeleteBase; the base and its other entries stay.
    DeleteDirectoryTree(Base, QStringLiteral("a"), false, DirCount, FileCount, ErrorCount);
    QCOMPARE(DirCount, 2);
    QCOMPARE(FileCount, 1);
    QVERIFY(QFileInfo::exists(Base + QStringLiteral("/other")));
    QVERIFY(!QFileInfo::exists(Base + QStringLiteral("/a")));

    // A missing path, a plain file and an empty name are all ignored: no counter moves, no error
    // is added and the file given as a tree stays.
    DeleteDirectoryTree(Path(QStringLiteral("missing")), QString(), true, DirCount, FileCount, ErrorCount);
    DeleteDirectoryTree(Base + QStringLiteral("/other"), QString(), true, DirCount, FileCount, ErrorCount);
    DeleteDirectoryTree(QString(), QString(), true, DirCount, FileCount, ErrorCount);
    QCOMPARE(DirCount, 2);
    QCOMPARE(FileCount, 1);
    QCOMPARE(ErrorCount, 0);
    QVERIFY(QFileInfo::exists(Base + QStringLiteral("/other")));
}

void TestFileUtils::undeletableFileKeepsFoldersAbove()
{
    // Root ignores folder permissions, so the lock below would not hold.
    if (::geteuid() == 0) {
        QSKIP("root may delete every file");
    }
    const QString Base = Path(QStringLiteral("base"));
    const QString Locked = Base + QStringLiteral("/a/locked");
    QVERIFY(QDir().mkpath(Locked));
    QVERIFY(MakeFile(Locked + QStringLiteral("/f")));
    QVERIFY(MakeFile(Base + QStringLiteral("/g")));
    // Without write permission on locked, its file f cannot be unlinked. That single failure must
    // keep every folder above it, so no folder is counted and the base stays, while the unrelated
    // file g is still deleted.
    QVERIFY(::chmod(QFile::encodeName(Locked).constData(), 0555) == 0);
    int DirCount = 0, FileCount = 0, ErrorCount = 0;
    DeleteDirectoryTree(Base, QString(), true, DirCount, FileCount, ErrorCount);
    ::chmod(QFile::encodeName(Locked).constData(), 0755);
    QCOMPARE(ErrorCount, 1);
    QCOMPARE(FileCount, 1);
    QCOMPARE(DirCount, 0);
    QVERIFY(QFileInfo::exists(Locked + QStringLiteral("/f")));
}

QTEST_GUILESS_MAIN(TestFileUtils)
#include "TestFileUtils.moc"
