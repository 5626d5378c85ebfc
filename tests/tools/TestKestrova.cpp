/*
 * Runs the backup program as a child process and checks its log, its standard output and error,
 * and the files it leaves in the source, the destination and a folder outside both. TFixture
 * builds a temporary world and starts the program, through setpriv as nobody when the suite is
 * root and a case asks for it. Trees are built and read back through raw byte names, so names that
 * are not UTF-8 survive. ReadTree takes snapshots, TreeDifference and CheckDestination compare
 * them with expectations, and LogDifference compares log lines with templates that may contain
 * {time}. The table-driven backupCases runs each TCase twice in a row; the other test functions
 * cover a full disk, a concurrent writer, termination, log failures, task file encodings and
 * command-line behaviour.
 */
#include "storage/FileUtils.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ksmon;

namespace
{

// Outcome of one run. ExitCode stays -1 and Out and Err stay empty when the process did not finish
// within the time limit or did not exit normally.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

bool WriteBytes(const QString& Name, const QByteArray& Bytes)
{
    return ksmon::test::WriteTestFile(Name, Bytes);
}

// An empty array stands for a missing or unreadable file as well as for an empty one, so callers
// compare against non-empty content.
QByteArray ReadBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Gives milliseconds since the epoch, so comparisons made through it ignore the nanoseconds that
// CheckDestination compares.
qint64 MTime(const QString& Name)
{
    return QFileInfo(Name).lastModified().toMSecsSinceEpoch();
}

// QFile sets a file time only on an open file, hence the open; only the modification time changes
// and the content is left alone.
bool SetMTime(const QString& Name, const QDateTime& T)
{
    QFile F(Name);
    return F.open(QIODevice::ReadWrite) && F.setFileTime(T, QFileDevice::FileModificationTime);
}

// The suite runs as root, which no permission stops: cases about permissions run the program as this user.
bool AsOtherUser()
{
    // Only root can switch to nobody through setpriv. Below root, AsUser runs stay as the current
    // user and rely on ordinary file modes.
    return ::geteuid() == 0;
}

// ---- Trees whose names are bytes, as the file system has them -----------------------------------------------------

constexpr qint64 OldTime = 1620284889; // 2021-05-06 07:08:09 UTC
// NewTime lies after OldTime, so a source file at NewTime over a destination copy at OldTime
// counts as changed.
constexpr qint64 NewTime = 1700000000; // 2023-11-14 22:13:20 UTC
// 64 * 1024 * 1024 = 67108864 bytes. Sparse data goes at offset 0 and at SparseSize / 2 =
// 33554432, so with 4096 bytes of data only those two ranges are written.
constexpr qint64 SparseSize = 64 * 1024 * 1024;

// One entry of a tree to be built. Kind chooses what MakeEntry creates, Sec and Nsec set a file's
// modification time to the nanosecond, and Mode is applied later by ApplyModes, never to links.
struct TEntry
{
    enum TKind
    {
        ekFile,
        ekDir,
        ekLink,
        ekFifo,
        ekSparse
    };
    TKind Kind = ekFile;
    QByteArray Path;
    QByteArray Data; // content of a file, target of a link, the two data blocks of a sparse file
    qint64 Sec = OldTime;
    // Because the default is not zero, a copy that drops or rounds the nanoseconds fails the time
    // check in CheckDestination.
    long Nsec = 123456789;
    mode_t Mode = 0644;
};

// Factory helpers that let case tables read as lists. Only File takes a time and a mode; the other
// kinds use OldTime and fixed modes.
TEntry
File(const QByteArray& Path, const QByteArray& Data, qint64 Sec = OldTime, long Nsec = 123456789, mode_t Mode = 0644)
{
    return TEntry{TEntry::ekFile, Path, Data, Sec, Nsec, Mode};
}
// The mode is applied only after the folder's contents exist, so a mode such as 0 still lets the
// tree be filled first.
TEntry Folder(const QByteArray& Path, mode_t Mode = 0755)
{
    return TEntry{TEntry::ekDir, Path, {}, OldTime, 0, Mode};
}
// The target is kept in Data and may contain {S}, {D} or {O}, which backupCases expands before the
// link is made; the 0777 is never applied.
TEntry Link(const QByteArray& Path, const QByteArray& Target)
{
    return TEntry{TEntry::ekLink, Path, Target, OldTime, 0, 0777};
}
// Made with mkfifo and never opened, neither here nor by ReadTree, so building or reading the tree
// never blocks on it.
TEntry Fifo(const QByteArray& Path)
{
    return TEntry{TEntry::ekFifo, Path, {}, OldTime, 0, 0644};
}
// SparseSize bytes: Data at the start and in the middle, holes between and up to the end.
TEntry Sparse(const QByteArray& Path, const QByteArray& Data)
{
    return TEntry{TEntry::ekSparse, Path, Data, OldTime, 0, 0644};
}

// One pwrite at a fixed offset, which leaves the file position alone; a short write counts as
// failure.
bool PutAll(int Fd, const QByteArray& Data, off_t At)
{
    return ::pwrite(Fd, Data.constData(), static_cast<size_t>(Data.size()), At) == Data.size();
}

// Creates E below Root (folders on the way included); returns what failed, or an empty text.
QString MakeEntry(const QByteArray& Root, const TEntry& E)
{
    // The full byte path, built without any decoding, so names that are not UTF-8 reach the file
    // system unchanged.
    const QByteArray Name = Root + '/' + E.Path;
    // The search starts after Root's own slash, so Root itself is never made here; each later
    // slash marks a parent. For Root "/t" and Path "a/b/c", it tries "/t/a" and then "/t/a/b".
    for (qsizetype Slash = Root.size() + 1; (Slash = Name.indexOf('/', Slash)) > 0; ++Slash) {
        if (::mkdir(Name.left(Slash).constData(), 0755) != 0 && errno != EEXIST)
            return QStringLiteral("mkdir for ") + QString::fromLocal8Bit(Name);
    }
    bool Ok = false;
    switch (E.Kind) {
    case TEntry::ekDir:
        // A folder that already exists is accepted, because a file listed earlier may have created
        // it as a parent.
        Ok = ::mkdir(Name.constData(), 0755) == 0 || errno == EEXIST;
        break;
    case TEntry::ekLink:
        // The target text is used as given: it is not resolved and may not exist.
        Ok = ::symlink(E.Data.constData(), Name.constData()) == 0;
        break;
    case TEntry::ekFifo:
        Ok = ::mkfifo(Name.constData(), 0644) == 0;
        break;
    case TEntry::ekFile:
    case TEntry::ekSparse: {
        // Files start at 0644 and get their final mode later from ApplyModes, so an entry meant to
        // be 0444 can still be written here.
        const int Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Ok = Fd >= 0;
        if (Ok && E.Kind == TEntry::ekFile)
            Ok = PutAll(Fd, E.Data, 0);
        // ftruncate first makes the whole SparseSize a hole, then Data is written at 0 and at
        // SparseSize / 2; everything else stays unwritten.
        if (Ok && E.Kind == TEntry::ekSparse)
            Ok = ::ftruncate(Fd, SparseSize) == 0 && PutAll(Fd, E.Data, 0) && PutAll(Fd, E.Data, SparseSize / 2);
        // UTIME_OMIT leaves the access time alone. Only the modification time is set, and only
        // after the data, because writing would move it again.
        const struct timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(E.Sec), E.Nsec}};
        Ok = Ok && ::futimens(Fd, Times) == 0;
        // The descriptor is closed on every path, including when writing or setting the time
        // failed.
        if (Fd >= 0)
            ::close(Fd);
        break;
    }
    }
    // An empty text means success, so callers test isEmpty instead of a flag.
    return Ok ? QString()
              : QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(Name), QString::fromLocal8Bit(strerror(errno)));
}

// Permission bits come last, deepest first, so that a closed folder is filled before it is closed.
bool ApplyModes(const QByteArray& Root, const QList<TEntry>& Entries)
{
    // Case tables list a folder before its contents, so walking backwards reaches children first:
    // a folder set to mode 0 is closed only after its files got their modes.
    for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
        // Links are skipped because chmod would follow them and change their targets.
        if (It->Kind != TEntry::ekLink && ::chmod((Root + '/' + It->Path).constData(), It->Mode) != 0)
            return false;
    }
    return true;
}

// What a tree holds: one entry per path below the root (folders too), nothing followed.
struct TFound
{
    TEntry::TKind Kind = TEntry::ekFile;
    QByteArray Data; // a file's content, a link's target
    // Left at zero for folders, so adding or removing entries inside a folder never counts as a
    // change of the folder itself.
    struct timespec MTime = {};
    // Counted in the 512-byte units lstat reports; CheckDestination uses it to see that holes
    // survived a copy.
    blkcnt_t Blocks = 0;
    // Holds only the permission, set-id and sticky bits (07777), without the file type.
    mode_t Mode = 0;
};
using TTree = std::map<QByteArray, TFound>;

// Walks Root/Rel depth first and files each entry under its path relative to Root. Entries below a
// folder that cannot be opened are left out, and TreeDifference then reports them as gone or new.
void ReadTreeInto(const QByteArray& Root, const QByteArray& Rel, TTree& Tree)
{
    DIR* Dir = ::opendir((Root + '/' + Rel).constData());
    if (Dir == nullptr)
        return;
    while (const dirent* D = ::readdir(Dir)) {
        const QByteArray Name(D->d_name);
        if (Name == "." || Name == "..")
            continue;
        // Rel is empty only at the top, so top-level paths have no leading slash: first "a", then
        // "a/b".
        const QByteArray Path = Rel.isEmpty() ? Name : Rel + '/' + Name;
        const QByteArray Full = Root + '/' + Path;
        struct stat S = {};
        // lstat looks at the link itself, so no link is followed, and an entry that vanished
        // meanwhile is just skipped.
        if (::lstat(Full.constData(), &S) != 0)
            continue;
        TFound F;
        F.MTime = S.st_mtim;
        F.Blocks = S.st_blocks;
        F.Mode = S.st_mode & 07777;
        if (S_ISDIR(S.st_mode)) {
            F.Kind = TEntry::ekDir;
            F.MTime = {};
            // The recursion runs before this folder's own record is stored; std::map keeps its
            // keys sorted, so insertion order does not matter.
            ReadTreeInto(Root, Path, Tree);
        } else if (S_ISLNK(S.st_mode)) {
            F.Kind = TEntry::ekLink;
            char Target[4096];
            // No terminating zero is needed, so the whole buffer may be used. A failed readlink
            // leaves an empty target.
            const ssize_t N = ::readlink(Full.constData(), Target, sizeof(Target));
            F.Data = QByteArray(Target, N > 0 ? static_cast<int>(N) : 0);
        } else if (S_ISREG(S.st_mode)) {
            // Through the bytes of the name: decoding it would lose what is no UTF-8.
            const int Fd = ::open(Full.constData(), O_RDONLY | O_CLOEXEC);
            // A regular file that cannot be opened is still recorded, with empty content.
            if (Fd >= 0) {
                char Buffer[65536];
                ssize_t N = 0;
                while ((N = ::read(Fd, Buffer, sizeof(Buffer))) > 0)
                    F.Data.append(Buffer, static_cast<int>(N));
                ::close(Fd);
            }
        } else {
            // Anything else, such as a fifo, socket or device, is recorded as ekFifo without
            // content; it is never opened.
            F.Kind = TEntry::ekFifo;
        }
        Tree[Path] = F;
    }
    ::closedir(Dir);
}

TTree ReadTree(const QByteArray& Root)
{
    TTree Tree;
    ReadTreeInto(Root, QByteArray(), Tree);
    return Tree;
}

// Percent-encodes every byte except unreserved characters, '/' and space, so a message names a
// path on one line; a newline, for example, shows as %0A.
QString Shown(const QByteArray& Path)
{
    return QString::fromLatin1(Path.toPercentEncoding("/ "));
}

bool SameTime(const struct timespec& A, const struct timespec& B)
{
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// The first difference between two trees, or an empty text.
QString TreeDifference(const TTree& Was, const TTree& Is)
{
    // Compares kind, content and modification time but not mode or blocks, and reports the first
    // difference in key order.
    for (const auto& [Path, F] : Was) {
        const auto It = Is.find(Path);
        if (It == Is.end())
            return QStringLiteral("gone: ") + Shown(Path);
        if (It->second.Kind != F.Kind || It->second.Data != F.Data || !SameTime(It->second.MTime, F.MTime))
            return QStringLiteral("changed: ") + Shown(Path);
    }
    // A second pass finds entries that exist only after the run.
    for (const auto& [Path, F] : Is) {
        if (Was.count(Path) == 0)
            return QStringLiteral("new: ") + Shown(Path);
    }
    return QString();
}

// What the destination should hold after a run.
struct TExpect
{
    enum TKind
    {
        xCopied, // a file equal to the source's in content, modification time (to the nanosecond) and mode
        xKept,   // a file as it was before the run
        xDir,
        xLink
    };
    TKind Kind;
    QByteArray Path;
    // Used only for xLink; backupCases expands {S}, {D} and {O} in it before the check.
    QByteArray Target;
};

// Factories for the After lists of case tables; only LinkThere needs a target.
TExpect Copied(const QByteArray& Path)
{
    return TExpect{TExpect::xCopied, Path, {}};
}
TExpect Kept(const QByteArray& Path)
{
    return TExpect{TExpect::xKept, Path, {}};
}
TExpect DirThere(const QByteArray& Path)
{
    return TExpect{TExpect::xDir, Path, {}};
}
TExpect LinkThere(const QByteArray& Path, const QByteArray& Target)
{
    return TExpect{TExpect::xLink, Path, Target};
}

// The first way in which Dest differs from the expectation, or an empty text.
QString CheckDestination(const TTree& Dest, const QList<TExpect>& After, const TTree& Src, const TTree& Before)
{
    // Checking the count first means that any entry not named in After, such as a leftover
    // temporary file, fails the case with the full list of what is there.
    if (Dest.size() != static_cast<size_t>(After.size())) {
        QStringList Names;
        for (const auto& Entry : Dest)
            Names.append(Shown(Entry.first));
        return QStringLiteral("destination holds: ") + Names.join(QStringLiteral(", "));
    }
    for (const TExpect& X : After) {
        const auto It = Dest.find(X.Path);
        if (It == Dest.end())
            return QStringLiteral("missing: ") + Shown(X.Path);
        const TFound& D = It->second;
        // xCopied is compared with the source snapshot and xKept with the destination as it was
        // before the run; xDir and xLink use neither.
        const TTree& From = X.Kind == TExpect::xCopied ? Src : Before;
        switch (X.Kind) {
        case TExpect::xDir:
            if (D.Kind != TEntry::ekDir)
                return QStringLiteral("no folder: ") + Shown(X.Path);
            break;
        case TExpect::xLink:
            if (D.Kind != TEntry::ekLink || D.Data != X.Target)
                return QStringLiteral("no such link: ") + Shown(X.Path);
            break;
        case TExpect::xCopied:
        case TExpect::xKept: {
            const auto Orig = From.find(X.Path);
            // Having no original means the case table is inconsistent, not that the program
            // failed.
            if (Orig == From.end())
                return QStringLiteral("test error, no original for ") + Shown(X.Path);
            const TFound& O = Orig->second;
            if (D.Kind != TEntry::ekFile || D.Data != O.Data)
                return QStringLiteral("content of ") + Shown(X.Path);
            if (!SameTime(D.MTime, O.MTime))
                return QStringLiteral("time of %1: %2.%3 instead of %4.%5")
                    .arg(Shown(X.Path))
                    .arg(D.MTime.tv_sec)
                    .arg(D.MTime.tv_nsec)
                    .arg(O.MTime.tv_sec)
                    .arg(O.MTime.tv_nsec);
            // The mode is compared too, so a read-only source such as 0444 must give a read-only
            // copy.
            if (D.Mode != O.Mode)
                return QStringLiteral("mode of %1: %2 instead of %3")
                    .arg(Shown(X.Path))
                    .arg(D.Mode, 0, 8)
                    .arg(O.Mode, 0, 8);
            // A copy takes no more room than its source: holes stay holes.
            if (X.Kind == TExpect::xCopied && D.Blocks > O.Blocks)
                return QStringLiteral("%1 takes %2 blocks, its source %3")
                    .arg(Shown(X.Path))
                    .arg(D.Blocks)
                    .arg(O.Blocks);
            break;
        }
        }
    }
    return QString();
}

// Hands a tree to the unprivileged user, links included, never following one.
bool GiveTree(const QByteArray& Root, uid_t Uid, gid_t Gid)
{
    // lchown changes a link itself and never its target, so a link that points out of the fixture
    // hands nothing there to the user.
    if (::lchown(Root.constData(), Uid, Gid) != 0)
        return false;
    struct stat S = {};
    // Only real folders are walked into; lstat sees a link to a folder as a link, so it is a leaf
    // here.
    if (::lstat(Root.constData(), &S) != 0 || !S_ISDIR(S.st_mode))
        return true;
    DIR* Dir = ::opendir(Root.constData());
    if (Dir == nullptr)
        return false;
    bool Ok = true;
    while (const dirent* D = ::readdir(Dir)) {
        const QByteArray Name(D->d_name);
        if (Name != "." && Name != "..")
            Ok = GiveTree(Root + '/' + Name, Uid, Gid) && Ok;
    }
    ::closedir(Dir);
    return Ok;
}

// Removes a tree through the bytes of its names (Qt's own removal loses names that are no UTF-8).
void RemoveTree(const QByteArray& Path)
{
    // lstat so that a link is removed itself and never followed into its target.
    struct stat S = {};
    if (::lstat(Path.constData(), &S) != 0)
        return;
    // Files, links and fifos are all unlinked alike.
    if (!S_ISDIR(S.st_mode)) {
        ::unlink(Path.constData());
        return;
    }
    ::chmod(Path.constData(), 0700);
    // The chmod just before lets this listing and the removals inside work even for folders that a
    // case left at mode 0 or 0555.
    if (DIR* Dir = ::opendir(Path.constData())) {
        while (const dirent* D = ::readdir(Dir)) {
            const QByteArray Name(D->d_name);
            if (Name != "." && Name != "..")
                RemoveTree(Path + '/' + Name);
        }
        ::closedir(Dir);
    }
    ::rmdir(Path.constData());
}

// A temporary world for one run: a settings folder, a source tree, a folder outside both and a task file.
class TFixture
{
  public:
    // The non-ASCII letters and spaces in these names make every run go through paths that need
    // encoding. Dest is not created here, so cases can leave it missing or put a file in its
    // place.
    TFixture()
    {
        Config = Dir.filePath(QStringLiteral("config"));
        Source = Dir.filePath(QStringLiteral("Quelle äö"));
        Dest = Dir.filePath(QStringLiteral("Ziel ß"));
        Outside = Dir.filePath(QStringLiteral("draußen"));
        Task = Dir.filePath(QStringLiteral("Tägliche Sicherung.buj"));
        QDir().mkpath(Config);
        QDir().mkpath(Source);
        QDir().mkpath(Outside);
    }
    // The destructor body runs before the member QTemporaryDir is destroyed, so its own cleanup
    // finds nothing left.
    ~TFixture() { RemoveTree(QFile::encodeName(Dir.path())); }
    TFixture(const TFixture&) = delete;
    TFixture& operator=(const TFixture&) = delete;

    bool IsValid() const { return Dir.isValid(); }

    // Task file written UTF-16 through the INI class.
    void WriteTask(const QString& Src, const QString& Dst, const QString& LogName = QString())
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Task);
        Ini->WriteString(QStringLiteral("Global"), QStringLiteral("Source"), Src);
        Ini->WriteString(QStringLiteral("Global"), QStringLiteral("Destination"), Dst);
        Ini->WriteString(QStringLiteral("Global"), QStringLiteral("LogName"), LogName);
        Ini->UpdateFile();
    }

    // Gives everything to the unprivileged user that AsUser runs use (nothing to do when the suite is not root).
    bool GiveToUser() const
    {
        if (!AsOtherUser())
            return true;
        // Owner and group match the --reuid=nobody and --regid=nogroup that Start passes to
        // setpriv, so files given here belong to the user the program runs as.
        const struct passwd* User = ::getpwnam("nobody");
        const struct group* Group = ::getgrnam("nogroup");
        return User != nullptr && Group != nullptr &&
               GiveTree(QFile::encodeName(Dir.path()), User->pw_uid, Group->gr_gid);
    }

    // XDG_CONFIG_HOME points into the fixture, so settings and the default log land below Config.
    // PATH is replaced only when given, which lets a case put its own xdg-open first.
    void Start(QProcess& P, const QStringList& Args, const QString& Path = QString(), bool AsUser = false) const
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config);
        if (!Path.isEmpty())
            Env.insert(QStringLiteral("PATH"), Path);
        P.setProcessEnvironment(Env);
        P.setWorkingDirectory(Dir.path());
        // The switch to nobody happens only when the suite is root; otherwise the run stays as the
        // current user even with AsUser set.
        if (AsUser && AsOtherUser()) {
            P.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral(KESTROVA_EXE)} +
                        Args);
        } else {
            P.start(QStringLiteral(KESTROVA_EXE), Args);
        }
    }

    TRun Run(const QStringList& Args, const QString& Path = QString(), bool AsUser = false) const
    {
        QProcess P;
        Start(P, Args, Path, AsUser);
        TRun R;
        // A run that times out or crashes leaves ExitCode at -1 and no output, which fails any
        // comparison with an expected code.
        if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit)
            return R;
        R.ExitCode = P.exitCode();
        R.Out = QString::fromUtf8(P.readAllStandardOutput());
        R.Err = QString::fromUtf8(P.readAllStandardError());
        return R;
    }

    // The switches the monitor starts a backup with.
    QStringList BackupArgs() const
    {
        return {Task,
                QStringLiteral("/force"),
                QStringLiteral("/hide"),
                QStringLiteral("/status:behind"),
                QStringLiteral("/nosound"),
                QStringLiteral("/wait:2"),
                QStringLiteral("/prompt:error")};
    }

    TRun Backup(bool AsUser = false) const { return Run(BackupArgs(), QString(), AsUser); }

    // Where the log goes when the task names no log; logFolderFromSettings shows that a log name
    // with a settings folder goes elsewhere.
    QString DefaultLog() const { return Config + QStringLiteral("/Kestrova6/Kestrova.log"); }

    QStringList LogLines() const
    {
        // A trailing newline would leave an empty last element, which is dropped so that the list
        // holds the lines written. Empty lines inside the log stay.
        QStringList Lines = QString::fromUtf8(ReadBytes(DefaultLog())).split(QLatin1Char('\n'));
        if (!Lines.isEmpty() && Lines.last().isEmpty())
            Lines.removeLast();
        return Lines;
    }

    // The lines a run writes before its report.
    QStringList Header(const QString& Src, const QString& Dst) const
    {
        // Begins with an empty line that separates runs in one log. The title line names Task
        // exactly as the fixture holds it and ends in {time}, which LogDifference matches.
        return {QString(), QStringLiteral("Kestrova - %1 - {time}").arg(Task), QStringLiteral("  Source: ") + Src,
                QStringLiteral("  Destination: ") + Dst};
    }

    // Owns the whole temporary world: every other path below lies inside it.
    QTemporaryDir Dir;
    QString Config;
    QString Source;
    QString Dest;
    QString Outside;
    QString Task;
};

// The first line where Actual differs from Expected, or an empty text; "{time}" matches the time of a run.
QString LogDifference(const QStringList& Actual, const QStringList& Expected)
{
    // Anchored at both ends, so nothing may follow the stamp; any text after {time} in Expected is
    // ignored.
    static const QRegularExpression Time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (qsizetype I = 0; I < std::max(Actual.size(), Expected.size()); ++I) {
        const QString A = Actual.value(I, QStringLiteral("<none>"));
        const QString E = Expected.value(I, QStringLiteral("<none>"));
        const qsizetype At = E.indexOf(QLatin1String("{time}"));
        const bool Same =
            At < 0 ? A == E : A.left(At) == E.left(At) && A.size() > At && Time.match(A.mid(At)).hasMatch();
        if (!Same)
            return QStringLiteral("log line %1:\n  actual:   %2\n  expected: %3").arg(I).arg(A, E);
    }
    return QString();
}

// Always the last report line. Its two leading spaces match the log's indent, and
// logFailureIsReported strips them with mid(2) for standard output.
QString Summary(int Copied, int Unchanged, int Skipped, int Errors)
{
    return QStringLiteral("  %1 files copied, %2 unchanged, %3 skipped (links, special files), %4 errors")
        .arg(Copied)
        .arg(Unchanged)
        .arg(Skipped)
        .arg(Errors);
}

// One run of a case: the trees before, the task's folders, what the log and the destination must show afterwards,
// and the report of a second run that follows at once. {S}, {D} and {O} stand for the source, the destination
// and a folder outside both.
struct TCase
{
    QList<TEntry> Source;
    QList<TEntry> Dest; // the destination folder is made only when this names something
    QList<TEntry> Outside;
    QString SourcePath = QStringLiteral("{S}");
    QString DestPath = QStringLiteral("{D}");
    // Runs the program as nobody after GiveToUser; this changes anything only when the suite is
    // root.
    bool AsUser = false;
    // The exit status expected from both runs.
    int Exit = 0;
    QStringList Report; // the lines after the header, the summary last
    // Every entry the destination must hold after the first run. CheckDestination demands exactly
    // this many entries, folders included.
    QList<TExpect> After;
    // The second run's report lines. An error of the first run recurs here whenever its cause is
    // still in place.
    QStringList Again;
};

// A file of the source that the run copies: its entry, its report line (Shown is the name as the log shows it) and
// what the destination then holds. Rows add them in the order of the walk.
void NewFile(TCase& C, const QByteArray& Path, const QString& Shown)
{
    // The content is derived from the path, so every file differs and a copy stored under a wrong
    // name shows as a content mismatch.
    C.Source.append(File(Path, "content of " + Path));
    // Shown is how the log must spell the name, which can differ from the raw bytes.
    C.Report.append(QStringLiteral("  Copied: {D}/") + Shown);
    C.After.append(Copied(Path));
}

} // namespace

// Lets QTest::addColumn and QFETCH carry TCase by value.
Q_DECLARE_METATYPE(TCase)

class TestKestrova final : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs these private slots in declaration order; each slot ending in _data feeds the
    // slot of the same name without that suffix.
    void backupCases_data();
    void backupCases();
    void fullDiskKeepsTheOldCopy();
    void fileChangingWhileCopiedIsNeverHalfCopied();
    void terminationLeavesOnlyWholeCopies();
    void logFailureIsReported_data();
    void logFailureIsReported();
    void copiesNewAndChangedFilesOnly();
    void taskFileEncodings_data();
    void taskFileEncodings();
    void failuresAreLoggedWithMarkers_data();
    void failuresAreLoggedWithMarkers();
    void logFolderFromSettings();
    void symbolicLinksAreNotFollowed();
    void relativeFoldersFollowTheTaskFile();
    void noArgumentsPrintsUsage();
    void missingTaskFileFails();
    void quietPrintsNothing();
    void editOpensTaskWithoutShell();
};

void TestKestrova::backupCases_data()
{
    QTest::addColumn<TCase>("Case");
    // The prefix of every copy line before the destination-relative name.
    const QString Copy = QStringLiteral("  Copied: {D}/");
    {
        TCase C;
        // The folder counts as one of the destination entries; After is searched by path, so its
        // order does not matter.
        C.After = {DirThere("Fotos-\xe9t\xe9")};
        // For names whose bytes are not UTF-8, the expected log text writes each such byte as a
        // backslash-x escape.
        NewFile(C, "Fotos-\xe9t\xe9/IMG 0001.jpg", QStringLiteral("Fotos-\\xe9t\\xe9/IMG 0001.jpg"));
        // These bytes form valid UTF-8, so the log is expected to show the letters themselves.
        NewFile(C,
                "Gr\xc3\xbc\xc3\x9f"
                "e.txt",
                QStringLiteral("Grüße.txt"));
        NewFile(C, "caf\xe9.txt", QStringLiteral("caf\\xe9.txt"));
        NewFile(C, "half\xc3", QStringLiteral("half\\xc3"));
        NewFile(C, "overlong\xc0\xaf", QStringLiteral("overlong\\xc0\\xaf"));
        NewFile(C, "surrogate\xed\xa0\x80", QStringLiteral("surrogate\\xed\\xa0\\x80"));
        // Six files copied. The second run finds all six unchanged.
        C.Report.append(Summary(6, 0, 0, 0));
        C.Again = {Summary(0, 6, 0, 0)};
        QTest::newRow("names that are no UTF-8 are copied byte for byte") << C;
    }
    {
        TCase C;
        // Without escaping, names with line breaks could make a log line look like an error or a
        // run header; the expected text shows them as \n and \r.
        NewFile(C, "a\n  *** forged error", QStringLiteral("a\\n  *** forged error"));
        NewFile(C, "b\nKestrova - forged section", QStringLiteral("b\\nKestrova - forged section"));
        NewFile(C, "c\r\tcarriage return and tab", QStringLiteral("c\\r\\tcarriage return and tab"));
        NewFile(C, "d\x1b[2Jescape", QStringLiteral("d\\x1b[2Jescape"));
        // A literal backslash is doubled in the log, so a name that already contains backslash
        // sequences cannot pass for an escaped one.
        NewFile(C, "e back\\slash\\n", QStringLiteral("e back\\\\slash\\\\n"));
        NewFile(C, "f next\xc2\x85line", QStringLiteral("f next\\u0085line"));
        NewFile(C, "g line\xe2\x80\xa8separator", QStringLiteral("g line\\u2028separator"));
        NewFile(C,
                "h\x7f"
                "delete",
                QStringLiteral("h\\x7fdelete"));
        // A folder whose name contains a newline; the copy line of its file escapes the folder
        // part too.
        C.After.append(DirThere("line\nbreak"));
        NewFile(C, "line\nbreak/inner", QStringLiteral("line\\nbreak/inner"));
        // Nine files in all, the one inside "line\nbreak" included.
        C.Report.append(Summary(9, 0, 0, 0));
        C.Again = {Summary(0, 9, 0, 0)};
        QTest::newRow("control characters in names are escaped in the log") << C;
    }
    {
        TCase C;
        // Files outside both folders; the outside snapshot must not change.
        C.Outside = {File("brief.txt", "outside, must stay"), File("a.txt", "outside too")};
        C.Source = {File("Documents/Private/brief.txt", "inside"), File("Documents/a.txt", "a"),
                    File("Documents/z.txt", "z")};
        // Both destination links point into the outside folder, so following either would write
        // outside the destination.
        C.Dest = {Folder("Documents"), Link("Documents/Private", "{O}"), Link("Documents/a.txt", "{O}/a.txt")};
        // Exit status 1 goes with a run that met errors.
        C.Exit = 1;
        C.Report = {QStringLiteral("  *** Destination \"{D}/Documents/Private\" is a symbolic link, not followed"),
                    QStringLiteral("  *** Destination \"{D}/Documents/a.txt\" is a symbolic link, not replaced"),
                    Copy + QStringLiteral("Documents/z.txt"), Summary(1, 0, 0, 2)};
        C.After = {DirThere("Documents"), LinkThere("Documents/Private", "{O}"),
                   LinkThere("Documents/a.txt", "{O}/a.txt"), Copied("Documents/z.txt")};
        // The second run reports the same two errors, since the links are still there, and counts
        // z.txt as unchanged.
        C.Again = {C.Report[0], C.Report[1], Summary(0, 1, 0, 2)};
        QTest::newRow("links in the destination are never followed") << C;
    }
    {
        TCase C;
        C.Source = {File("plain", "a file"), File("sub/x.txt", "x"), File("y.txt", "y")};
        // Source and destination disagree on kind: plain is a file in the source but a folder
        // here, and sub is the other way round.
        C.Dest = {Folder("plain"), File("sub", "a file where a folder belongs")};
        C.Exit = 1;
        C.Report = {QStringLiteral("  *** Destination \"{D}/plain\" is no file"),
                    QStringLiteral("  *** Destination \"{D}/sub\" is no folder"), Copy + QStringLiteral("y.txt"),
                    Summary(1, 0, 0, 2)};
        // sub stays the file it was, so nothing below it, such as sub/x.txt, is created.
        C.After = {DirThere("plain"), Kept("sub"), Copied("y.txt")};
        C.Again = {C.Report[0], C.Report[1], Summary(0, 1, 0, 2)};
        QTest::newRow("a file and a folder in each other's place") << C;
    }
    {
        TCase C;
        C.Outside = {File("secret.txt", "outside")};
        // Two links and a fifo make three skipped. Following either link would read from outside
        // the source.
        C.Source = {Link("dir-link", "{O}"), Link("file-link", "{O}/secret.txt"), Fifo("pipe"),
                    File("real.txt", "real")};
        C.Report = {Copy + QStringLiteral("real.txt"), Summary(1, 0, 3, 0)};
        C.After = {Copied("real.txt")};
        C.Again = {Summary(0, 1, 3, 0)};
        QTest::newRow("links and special files of the source are skipped") << C;
    }
    {
        TCase C;
        // changed.txt differs in time; same.txt has the same time and the same 4-byte size, so its
        // different content is never looked at; touched.txt has the same content and a later time;
        // read-only.txt is 0444 on both sides.
        C.Source = {File("changed.txt", "new content", NewTime), File("same.txt", "same", OldTime),
                    File("touched.txt", "same", NewTime + 60), File("read-only.txt", "fresh", NewTime, 0, 0444),
                    File("new.txt", "new")};
        C.Dest = {File("changed.txt", "old", OldTime), File("same.txt", "SAME", OldTime),
                  File("touched.txt", "same", NewTime), File("read-only.txt", "stale", OldTime, 0, 0444),
                  File("gone-from-source.txt", "kept for ever")};
        // Report lines come in name order, the order of the walk. Four copied; same.txt is the one
        // unchanged file.
        C.Report = {Copy + QStringLiteral("changed.txt"), Copy + QStringLiteral("new.txt"),
                    Copy + QStringLiteral("read-only.txt"), Copy + QStringLiteral("touched.txt"), Summary(4, 1, 0, 0)};
        C.After = {Copied("changed.txt"), Copied("new.txt"),     Copied("read-only.txt"),
                   Kept("same.txt"),      Copied("touched.txt"), Kept("gone-from-source.txt")};
        // Five source files are all unchanged on the second run.
        C.Again = {Summary(0, 5, 0, 0)};
        QTest::newRow("new and changed files are copied, old copies replaced, nothing deleted") << C;
    }
    {
        // Times are set relative to now, so one lies ahead of the clock whenever the suite runs;
        // 10 * 365 * 86400 = 315360000 seconds.
        const qint64 Now = QDateTime::currentSecsSinceEpoch();
        TCase C;
        C.Source = {File("future.txt", "ten years ahead", Now + 10 * 365 * 86400, 987654321),
                    File("tomorrow.txt", "two days ahead", Now + 2 * 86400, 1),
                    File("past.txt", "last century", 946684799, 999999999)};
        C.Report = {Copy + QStringLiteral("future.txt"), Copy + QStringLiteral("past.txt"),
                    Copy + QStringLiteral("tomorrow.txt"), Summary(3, 0, 0, 0)};
        C.After = {Copied("future.txt"), Copied("past.txt"), Copied("tomorrow.txt")};
        C.Again = {Summary(0, 3, 0, 0)};
        QTest::newRow("times in the future and the past are kept, so the file is copied once") << C;
    }
    {
        TCase C;
        // Two 4096-byte blocks of data in a 64 MiB file. The copy may not take more blocks than
        // its source.
        C.Source = {Sparse("disk.img", QByteArray(4096, 'd'))};
        C.Report = {Copy + QStringLiteral("disk.img"), Summary(1, 0, 0, 0)};
        C.After = {Copied("disk.img")};
        C.Again = {Summary(0, 1, 0, 0)};
        QTest::newRow("holes of a sparse file stay holes") << C;
    }
    {
        TCase C;
        // Folder modes 0 and 0444 and the file mode 0 are applied last. As nobody, closed cannot
        // be read, listed only can be read but not entered, and secret.txt cannot be opened.
        C.Source = {File("a.txt", "readable"),      Folder("closed", 0),
                    File("closed/x.txt", "x"),      Folder("listed only", 0444),
                    File("listed only/y.txt", "y"), File("secret.txt", "s", OldTime, 0, 0)};
        C.AsUser = true;
        C.Exit = 1;
        C.Report = {Copy + QStringLiteral("a.txt"),
                    QStringLiteral("  *** Cannot read folder \"{S}/closed\": Permission denied"),
                    QStringLiteral("  *** Cannot read folder \"{S}/listed only\": Permission denied"),
                    QStringLiteral("  *** Error opening \"{S}/secret.txt\": Permission denied"), Summary(1, 0, 0, 3)};
        // listed only is expected as an empty folder in the destination, while closed is not
        // expected there at all.
        C.After = {Copied("a.txt"), DirThere("listed only")};
        // All three errors recur on the second run, and a.txt is unchanged.
        C.Again = {C.Report[1], C.Report[2], C.Report[3], Summary(0, 1, 0, 3)};
        QTest::newRow("unreadable files and folders are errors with their reason") << C;
    }
    {
        TCase C;
        C.Source = {File("locked/doc.txt", "the new, longer text", NewTime), File("open/doc.txt", "new", NewTime)};
        // locked is 0555 in the destination, so as nobody nothing new can be created in it and the
        // old doc.txt must stay as it was; open/doc.txt sits in a writable folder and is replaced.
        C.Dest = {Folder("locked", 0555), File("locked/doc.txt", "old text", OldTime), Folder("open"),
                  File("open/doc.txt", "old", OldTime)};
        C.AsUser = true;
        C.Exit = 1;
        C.Report = {QStringLiteral("  *** Error creating \"{D}/locked/doc.txt\": Permission denied"),
                    Copy + QStringLiteral("open/doc.txt"), Summary(1, 0, 0, 1)};
        C.After = {DirThere("locked"), Kept("locked/doc.txt"), DirThere("open"), Copied("open/doc.txt")};
        C.Again = {C.Report[0], Summary(0, 1, 0, 1)};
        QTest::newRow("a copy that cannot be written keeps the old one") << C;
    }
    {
        TCase C;
        C.Source = {File("f.txt", "x")};
        // The refusal must come before anything is copied; the source snapshot, checked by
        // TreeDifference, must not gain the folder.
        C.DestPath = QStringLiteral("{S}/Sicherung");
        C.Exit = 1;
        C.Report = {
            QStringLiteral("  *** Destination \"{S}/Sicherung\" lies inside the source \"{S}\"; nothing copied"),
            Summary(0, 0, 0, 1)};
        C.Again = C.Report;
        QTest::newRow("destination inside the source is refused") << C;
    }
    {
        TCase C;
        C.Source = {File("f.txt", "x")};
        C.Outside = {Link("to source", "{S}")};
        // Through the link "to source" this path leads into the source; the log still names it as
        // written.
        C.DestPath = QStringLiteral("{O}/to source/Sicherung");
        C.Exit = 1;
        C.Report = {QStringLiteral("  *** Destination \"{O}/to source/Sicherung\" lies inside the source \"{S}\"; "
                                   "nothing copied"),
                    Summary(0, 0, 0, 1)};
        C.Again = C.Report;
        QTest::newRow("destination inside the source through a link is refused") << C;
    }
    {
        TCase C;
        // The source is a folder inside the destination; both destination files must stay as they
        // were.
        C.Dest = {File("child/f.txt", "the child's"), File("f.txt", "the parent's")};
        C.SourcePath = QStringLiteral("{D}/child");
        C.Exit = 1;
        C.Report = {QStringLiteral("  *** Source \"{D}/child\" lies inside the destination \"{D}\"; nothing copied"),
                    Summary(0, 0, 0, 1)};
        C.After = {DirThere("child"), Kept("child/f.txt"), Kept("f.txt")};
        C.Again = C.Report;
        QTest::newRow("source inside the destination is refused") << C;
    }
    {
        TCase C;
        C.Source = {File("f.txt", "x")};
        // {S}/. is the source itself. The destination snapshot is then read from the source, and
        // Copied compares f.txt with the source snapshot, which it must still equal.
        C.DestPath = QStringLiteral("{S}/.");
        C.Exit = 1;
        C.Report = {QStringLiteral("  *** Source and destination are the same folder: \"{S}\""), Summary(0, 0, 0, 1)};
        C.After = {Copied("f.txt")};
        C.Again = C.Report;
        QTest::newRow("source and destination the same folder is refused") << C;
    }
}

void TestKestrova::backupCases()
{
    QFETCH(TCase, Case);
    TFixture F;
    QVERIFY(F.IsValid());
    // Replaces the placeholders with the fixture's real paths. Text is taken by value, so the
    // caller's template stays as it is.
    const auto Expand = [&F](QString Text) {
        return Text.replace(QLatin1String("{S}"), F.Source)
            .replace(QLatin1String("{D}"), F.Dest)
            .replace(QLatin1String("{O}"), F.Outside);
    };
    // Entries is a copy, so expanding link targets here leaves Case alone. Modes are applied only
    // once every entry exists.
    const auto Make = [&](const QString& Root, QList<TEntry> Entries) {
        QDir().mkpath(Root);
        for (TEntry& E : Entries) {
            // Link targets are written as templates in UTF-8, expanded, then encoded back for the
            // file system.
            if (E.Kind == TEntry::ekLink)
                E.Data = QFile::encodeName(Expand(QString::fromUtf8(E.Data)));
            const QString Error = MakeEntry(QFile::encodeName(Root), E);
            if (!Error.isEmpty())
                return Error;
        }
        return ApplyModes(QFile::encodeName(Root), Entries) ? QString() : QStringLiteral("chmod below ") + Root;
    };
    QString Error = Make(F.Outside, Case.Outside);
    if (Error.isEmpty())
        Error = Make(F.Source, Case.Source);
    // The destination folder is made only when the case names something for it, so other cases
    // start without one.
    if (Error.isEmpty() && !Case.Dest.isEmpty())
        Error = Make(F.Dest, Case.Dest);
    QVERIFY2(Error.isEmpty(), qPrintable(Error));
    const QString SourcePath = Expand(Case.SourcePath);
    const QString DestPath = Expand(Case.DestPath);
    F.WriteTask(SourcePath, DestPath);
    // Handed over after the trees and the task file exist, so all of them belong to nobody.
    if (Case.AsUser)
        QVERIFY(F.GiveToUser());
    // Link targets in the expectations hold placeholders as well, and are compared as bytes after
    // expansion.
    for (TExpect& X : Case.After)
        X.Target = QFile::encodeName(Expand(QString::fromUtf8(X.Target)));

    const QByteArray Src = QFile::encodeName(F.Source);
    // cleanPath turns {S}/. into {S}, so the destination snapshot is read from the folder the
    // program will see.
    const QByteArray Dst = QFile::encodeName(QDir::cleanPath(DestPath));
    const TTree SrcBefore = ReadTree(Src);
    const TTree OutBefore = ReadTree(QFile::encodeName(F.Outside));
    // A destination that does not exist yet gives an empty snapshot.
    const TTree DestBefore = ReadTree(Dst);
    const TRun R = F.Backup(Case.AsUser);
    QCOMPARE(R.ExitCode, Case.Exit);

    // The log is expected to name both folders cleaned, so {S}/. appears as {S}.
    QStringList Expected = F.Header(QDir::cleanPath(SourcePath), QDir::cleanPath(DestPath));
    for (const QString& Line : Case.Report)
        Expected.append(Expand(Line));
    QStringList Log = F.LogLines();
    QString Difference = LogDifference(Log, Expected);
    QVERIFY2(Difference.isEmpty(), qPrintable(Difference));
    // Errors reach the terminal too, one line each.
    const QStringList Errors = Expected.filter(QRegularExpression(QStringLiteral("^  \\*\\*\\* ")));
    // Counting newlines demands exactly one line per error and nothing else on standard error.
    QCOMPARE(R.Err.count(QLatin1Char('\n')), Errors.size());
    for (const QString& E : Errors)
        QVERIFY2(R.Err.contains(QStringLiteral("Kestrova: ") + E.mid(6) + QLatin1Char('\n')), qPrintable(R.Err));

    // Nothing is written into the source or outside the destination; the destination holds what it should.
    Difference = TreeDifference(SrcBefore, ReadTree(Src));
    QVERIFY2(Difference.isEmpty(), qPrintable(QStringLiteral("source ") + Difference));
    Difference = TreeDifference(OutBefore, ReadTree(QFile::encodeName(F.Outside)));
    QVERIFY2(Difference.isEmpty(), qPrintable(QStringLiteral("outside ") + Difference));
    // Kept to check that the second run changes nothing in the destination.
    const TTree DestAfter = ReadTree(Dst);
    Difference = CheckDestination(DestAfter, Case.After, SrcBefore, DestBefore);
    QVERIFY2(Difference.isEmpty(), qPrintable(Difference));

    // A second run at once finds what the first one copied unchanged.
    QCOMPARE(F.Backup(Case.AsUser).ExitCode, Case.Exit);
    // The log keeps the first run's lines, so the second run's header and report are appended to
    // the same expected list.
    Expected += F.Header(QDir::cleanPath(SourcePath), QDir::cleanPath(DestPath));
    for (const QString& Line : Case.Again)
        Expected.append(Expand(Line));
    Log = F.LogLines();
    Difference = LogDifference(Log, Expected);
    QVERIFY2(Difference.isEmpty(), qPrintable(Difference));
    // The destination after the second run must equal the first run's result exactly, times
    // included, so nothing was copied again.
    Difference = TreeDifference(DestAfter, ReadTree(Dst));
    QVERIFY2(Difference.isEmpty(), qPrintable(QStringLiteral("second run: ") + Difference));
}

void TestKestrova::fullDiskKeepsTheOldCopy()
{
    TFixture F;
    QVERIFY(F.IsValid());
    QProcess Probe;
    // A trial run of unshare decides whether a private tmpfs can be mounted without real root; if
    // not, the test is skipped rather than failed.
    Probe.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")});
    if (!Probe.waitForFinished(30000) || Probe.exitStatus() != QProcess::NormalExit || Probe.exitCode() != 0) {
        QSKIP(qPrintable(QStringLiteral("a small file system needs user and mount namespaces (unshare -Urm), "
                                        "which this machine does not allow: ") +
                         QString::fromLocal8Bit(Probe.readAllStandardError()).trimmed() + Probe.errorString()));
    }
    // The old copy was made when the file was 1 MB; it has grown to 6 MB, more than the 5 MB disk holds.
    const QByteArray OldBytes = QByteArray(1000000, 'o');
    // 6000000 / 8 = 750000 pieces of 8 hex digits give 6000000 bytes whose content varies; piece
    // 255, for example, is "000000ff".
    QByteArray NewBytes;
    for (int I = 0; I < 6000000 / 8; ++I)
        NewBytes += QByteArray::number(I % 10000000, 16).rightJustified(8, '0');
    // Staged holds the old copy that goes into the tmpfs before the run; Inspect receives what the
    // tmpfs held afterwards.
    const QString Staged = F.Dir.filePath(QStringLiteral("staged"));
    const QString Inspect = F.Dir.filePath(QStringLiteral("inspect"));
    QVERIFY(WriteBytes(Staged + QStringLiteral("/a-grown.bin"), OldBytes));
    // The old copy carries an older time than the source, so the run has to replace it.
    QVERIFY(SetMTime(Staged + QStringLiteral("/a-grown.bin"), QDateTime::fromSecsSinceEpoch(OldTime)));
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/a-grown.bin"), NewBytes));
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/b-small.txt"), "small"));
    QVERIFY(QDir().mkpath(F.Dest));
    QVERIFY(QDir().mkpath(Inspect));
    F.WriteTask(F.Source, F.Dest);

    // The file system lives as long as the namespace: the run and a look at what it left happen inside.
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), F.Config);
    P.setProcessEnvironment(Env);
    // Inside the namespace: mount a 5 MB tmpfs over Dest and put the old copy there (cp -p keeps
    // its time), run the program, then copy the tmpfs to Inspect before the mount vanishes. 97
    // means setup failed and 98 the final copy; otherwise the program's status is passed on.
    P.start(QStringLiteral("unshare"),
            {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs -o size=5M tmpfs \"$1\" && cp -p \"$2\"/a-grown.bin \"$1\"/ || exit 97\n"
                            "\"$3\" \"$4\" /force; status=$?\n"
                            "cp -a \"$1\"/. \"$5\"/ || exit 98\n"
                            "exit $status"),
             QStringLiteral("sh"), F.Dest, Staged, QStringLiteral(KESTROVA_EXE), F.Task, Inspect});
    QVERIFY(P.waitForFinished(60000));
    const QString Err = QString::fromLocal8Bit(P.readAllStandardError());
    // Setup failure is not the program's fault, so the test is skipped.
    if (P.exitCode() == 97)
        QSKIP(qPrintable(QStringLiteral("no small tmpfs could be mounted here: ") + Err));
    // 1 is the program's status for a run with errors, here the full disk.
    QCOMPARE(P.exitCode(), 1);

    // The old copy survives byte for byte with its time; the next file still fits; no temporary file is left.
    QCOMPARE(QDir(Inspect).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("a-grown.bin"), QStringLiteral("b-small.txt")}));
    QVERIFY(ReadBytes(Inspect + QStringLiteral("/a-grown.bin")) == OldBytes);
    // Multiplied by 1000 because MTime gives milliseconds and the staged copy was set to whole
    // seconds.
    QCOMPARE(MTime(Inspect + QStringLiteral("/a-grown.bin")), OldTime * 1000);
    QCOMPARE(ReadBytes(Inspect + QStringLiteral("/b-small.txt")), QByteArray("small"));
    const QString Error =
        QStringLiteral("  *** Error writing to \"%1/a-grown.bin\": No space left on device").arg(F.Dest);
    // The error for a-grown.bin comes before the copy of b-small.txt, since files are walked in
    // name order.
    const QString Difference = LogDifference(
        F.LogLines(), F.Header(F.Source, F.Dest) +
                          QStringList{Error, QStringLiteral("  Copied: ") + F.Dest + QStringLiteral("/b-small.txt"),
                                      Summary(1, 0, 0, 1)});
    QVERIFY2(Difference.isEmpty(), qPrintable(Difference));
    // Standard error carries the same error without the log's indent and marker.
    QVERIFY2(Err.contains(QStringLiteral("Kestrova: ") + Error.mid(6)), qPrintable(Err));
}

void TestKestrova::fileChangingWhileCopiedIsNeverHalfCopied()
{
    TFixture F;
    QVERIFY(F.IsValid());
    // A writer fills the file with one generation number after another, front to back, in small writes. At any
    // moment the file holds generation G+1 up to some page and G after it; a copy that read while a write went on
    // would show another pattern.
    constexpr int Size = 16 * 1024 * 1024;
    // 16 MiB / 64 KiB = 256 writes per generation.
    constexpr int Chunk = 64 * 1024;
    const QString Name = F.Source + QStringLiteral("/busy.bin");
    // The file starts as zeros; the writer overwrites it with generation 1 and later ones.
    QVERIFY(WriteBytes(Name, QByteArray(Size, '\0')));
    // The old copy, which must survive unchanged when the program refuses to copy.
    QVERIFY(WriteBytes(F.Dest + QStringLiteral("/busy.bin"), "the old copy"));
    F.WriteTask(F.Source, F.Dest);
    std::atomic<bool> Stop{false};
    // The last generation the writer completed; the test reads it only to know that a full pass is
    // done.
    std::atomic<quint64> Generations{0};
    const QByteArray Path = QFile::encodeName(Name);
    // Writes through its own descriptor with pwrite, front to back. Each pwrite fills one 64 KiB
    // chunk with the generation number, and a pass ends by publishing Gen.
    std::thread Writer([&] {
        const int Fd = ::open(Path.constData(), O_WRONLY | O_CLOEXEC);
        std::vector<quint64> Block(Chunk / sizeof(quint64));
        for (quint64 Gen = 1; Fd >= 0 && !Stop; ++Gen) {
            std::fill(Block.begin(), Block.end(), Gen);
            for (off_t At = 0; At < Size; At += Chunk)
                (void)!::pwrite(Fd, Block.data(), Chunk, At);
            Generations = Gen;
        }
        if (Fd >= 0)
            ::close(Fd);
    });
    // Waits until one full pass is done, so the copy starts from a file already filled with
    // generation 1 or later.
    QTRY_VERIFY(Generations > 0);
    const TRun R = F.Backup();
    // The writer keeps going during the whole backup and stops only once it has returned.
    Stop = true;
    Writer.join();

    const QByteArray Copy = ReadBytes(F.Dest + QStringLiteral("/busy.bin"));
    const QStringList Log = F.LogLines();
    // Only busy.bin may remain: whichever the outcome, no file of an attempt is left behind.
    QCOMPARE(QDir(F.Dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("busy.bin")});
    if (R.ExitCode == 0) {
        // Index 4 is the first report line; the header takes indices 0 to 3 (empty line, title,
        // source, destination).
        QCOMPARE(Log.value(4), QStringLiteral("  Copied: %1/busy.bin").arg(F.Dest));
        QCOMPARE(Copy.size(), Size);
        const auto* Words = reinterpret_cast<const quint64*>(Copy.constData());
        const quint64* End = Words + Size / 8;
        const quint64* Turn = std::find_if(Words, End, [&](quint64 W) { return W != Words[0]; });
        // A valid copy is one generation throughout, or G+1 that turns into G at a 4096-byte
        // boundary. With words 0 to 511 holding 5 and the rest 4, the turn is at byte 4096.
        QVERIFY2(Turn == End || ((Turn - Words) * 8 % 4096 == 0 &&
                                 std::all_of(Turn, End, [&](quint64 W) { return W + 1 == Words[0]; })),
                 "the copy is no state the file was ever in");
    } else {
        // The other accepted outcome: the change is noticed, reported, and the old copy stays.
        QCOMPARE(R.ExitCode, 1);
        QCOMPARE(
            Log.value(4),
            QStringLiteral("  *** \"%1/busy.bin\" changed while it was copied; not copied this time").arg(F.Source));
        QCOMPARE(Copy, QByteArray("the old copy"));
    }
}

void TestKestrova::terminationLeavesOnlyWholeCopies()
{
    TFixture F;
    QVERIFY(F.IsValid());
    // 2000 files of 32 KiB, about 62.5 MiB in all, so that copying takes long enough to be
    // interrupted.
    constexpr int Files = 2000;
    QByteArray Block(32 * 1024, 'b');
    for (int I = 0; I < Files; ++I) {
        // The first eight bytes hold the file's number, "00000042" for f0042.bin, so every file
        // differs and a copy under a wrong name would show.
        Block.replace(0, 8, QByteArray::number(I).rightJustified(8, '0'));
        QVERIFY(WriteBytes(F.Source + QStringLiteral("/f%1.bin").arg(I, 4, 10, QLatin1Char('0')), Block));
    }
    const QString OldCopy = QStringLiteral("an old copy, replaced or kept whole");
    // The one file with an old copy, which must end up either replaced whole or kept whole.
    QVERIFY(WriteBytes(F.Dest + QStringLiteral("/f0000.bin"), OldCopy.toUtf8()));
    F.WriteTask(F.Source, F.Dest);
    QProcess P;
    F.Start(P, F.BackupArgs());
    QVERIFY(P.waitForStarted());
    // Files are copied in name order: once the second is there the copy is under way (or, on a fast machine,
    // already done, which is as good an outcome).
    QElapsedTimer Clock;
    Clock.start();
    // Polls every 200 µs for up to 30 s; the loop also ends when the program has already finished.
    while (!QFileInfo::exists(F.Dest + QStringLiteral("/f0001.bin")) && P.state() == QProcess::Running &&
           Clock.elapsed() < 30000)
        QThread::usleep(200);
    // terminate sends SIGTERM, signal 15, which the expected log line names.
    P.terminate();
    QVERIFY(P.waitForFinished(60000));
    // A normal exit means the program handled the signal itself rather than being killed by it.
    QCOMPARE(P.exitStatus(), QProcess::NormalExit);

    // Every file in the destination is whole, and what the report calls copied is there.
    const QStringList Copies =
        QDir(F.Dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& Name : Copies) {
        const QByteArray Copy = ReadBytes(F.Dest + QLatin1Char('/') + Name);
        // Every file is either equal to its source or, for f0000.bin only, still the old copy; a
        // partly written file fails here.
        QVERIFY2(Copy == ReadBytes(F.Source + QLatin1Char('/') + Name) ||
                     (Name == QLatin1String("f0000.bin") && Copy == OldCopy.toUtf8()),
                 qPrintable(Name));
    }
    const QStringList Log = F.LogLines();
    // An empty string at index 0 and nowhere later means the log holds exactly one run.
    QCOMPARE(Log.lastIndexOf(QString()), 0); // only the run's own separating line is empty
    const QStringList CopiedLines = Log.filter(QRegularExpression(QStringLiteral("^  Copied: ")));
    for (const QString& Line : CopiedLines) {
        // mid(10) strips "  Copied: ", ten characters, and leaves the destination path, whose file
        // name is then looked up in both folders.
        const QString Name = QFileInfo(Line.mid(10)).fileName();
        QVERIFY2(ReadBytes(F.Dest + QLatin1Char('/') + Name) == ReadBytes(F.Source + QLatin1Char('/') + Name),
                 qPrintable(Line));
    }
    const int Copied = static_cast<int>(CopiedLines.size());
    // The program may have finished before the signal came; then it has the full summary.
    if (P.exitCode() == 0) {
        QCOMPARE(Log.last(), Summary(Files, 0, 0, 0));
    } else {
        QCOMPARE(P.exitCode(), 1);
        // The line before the summary is the stop message.
        QCOMPARE(Log.value(Log.size() - 2), QStringLiteral("  *** Stopped by signal 15 (Terminated); what was not "
                                                           "copied is left for the next run"));
        // The stop counts as the single error, and the copied count must match the copy lines the
        // log holds.
        QCOMPARE(Log.last(), Summary(Copied, 0, 0, 1));
        QVERIFY(Copied < Files);
    }
}

void TestKestrova::logFailureIsReported_data()
{
    // As nobody the log folder is made unwritable; as the current user a folder takes the log's
    // name.
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<QString>("reason");
    QTest::newRow("log name taken by a folder") << false << QStringLiteral("Is a directory");
    QTest::newRow("log folder not writable") << true << QStringLiteral("Permission denied");
}

void TestKestrova::logFailureIsReported()
{
    QFETCH(bool, asUser);
    QFETCH(QString, reason);
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    F.WriteTask(F.Source, F.Dest);
    // The folder that holds the default log.
    const QString LogDir = QFileInfo(F.DefaultLog()).absolutePath();
    if (asUser) {
        QVERIFY(QDir().mkpath(LogDir));
        QVERIFY(F.GiveToUser());
        // Owner read and execute only, so nobody, now its owner, can list the folder but not
        // create the log in it.
        QVERIFY(QFile::setPermissions(LogDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // mkpath on the log's own path leaves a folder where the log file belongs.
        QVERIFY(QDir().mkpath(F.DefaultLog()));
    }
    const TRun R = F.Backup(asUser);
    // The backup itself went well; only the log failed, and the output says so instead of naming the log.
    QCOMPARE(R.ExitCode, 3);
    QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/f.txt")), QByteArray("x"));
    // The summary without its two leading spaces opens standard output, followed by the line about
    // the log.
    QCOMPARE(R.Out, Summary(1, 0, 0, 0).mid(2) +
                        QStringLiteral("\nLog could not be written: %1: %2\n").arg(F.DefaultLog(), reason));
    QCOMPARE(R.Err, QStringLiteral("Kestrova: cannot write the log %1: %2\n").arg(F.DefaultLog(), reason));
}

void TestKestrova::copiesNewAndChangedFilesOnly()
{
    TFixture F;
    QVERIFY(F.IsValid());
    const QString A = F.Source + QStringLiteral("/a.txt");
    const QString B = F.Source + QStringLiteral("/Unter ordner/Grüße ö.txt");
    QVERIFY(WriteBytes(A, "alpha"));
    QVERIFY(WriteBytes(B, "beta"));
    // Set in the past, so that moving it forward later makes a difference.
    const QDateTime Old = QDateTime::currentDateTime().addDays(-3);
    QVERIFY(SetMTime(A, Old));
    F.WriteTask(F.Source, F.Dest);

    TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    const QString DA = F.Dest + QStringLiteral("/a.txt");
    const QString DB = F.Dest + QStringLiteral("/Unter ordner/Grüße ö.txt");
    QCOMPARE(ReadBytes(DA), QByteArray("alpha"));
    QCOMPARE(ReadBytes(DB), QByteArray("beta"));
    QCOMPARE(MTime(DA), MTime(A));
    QCOMPARE(MTime(DB), MTime(B));
    QVERIFY2(R.Out.contains(QStringLiteral("2 files copied")), qPrintable(R.Out));

    // Unchanged (same size and time): left alone, even when its content differs.
    QVERIFY(WriteBytes(DA, "ALPHA"));
    // The time is set back to the source's, so only the content differs; both files are 5 bytes,
    // and equal size and time make it count as unchanged.
    QVERIFY(SetMTime(DA, QDateTime::fromMSecsSinceEpoch(MTime(A))));
    R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QVERIFY2(R.Out.contains(QStringLiteral("0 files copied, 2 unchanged")), qPrintable(R.Out));
    QCOMPARE(ReadBytes(DA), QByteArray("ALPHA"));

    // A new time alone counts as a change; so does a new size.
    QVERIFY(SetMTime(A, Old.addSecs(60)));
    // A change of the size alone, the time moving too.
    QVERIFY(WriteBytes(B, "beta, longer"));
    const QString C = F.Source + QStringLiteral("/neu.txt");
    QVERIFY(WriteBytes(C, "gamma"));
    R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    // Three copied: a.txt for its time, the longer file and neu.txt; none unchanged.
    QVERIFY2(R.Out.contains(QStringLiteral("3 files copied, 0 unchanged")), qPrintable(R.Out));
    QCOMPARE(ReadBytes(DA), QByteArray("alpha"));
    QCOMPARE(MTime(DA), MTime(A));
    QCOMPARE(ReadBytes(DB), QByteArray("beta, longer"));
    QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/neu.txt")), QByteArray("gamma"));
    // Nothing is ever deleted.
    QVERIFY(QFile::remove(C));
    // A source file that is gone leaves its copy in place.
    QCOMPARE(F.Backup().ExitCode, 0);
    QVERIFY(QFileInfo::exists(F.Dest + QStringLiteral("/neu.txt")));
}

void TestKestrova::taskFileEncodings_data()
{
    QTest::addColumn<QString>("encoding");
    // The same task text written in each encoding the program reads.
    QTest::newRow("utf-16 with mark") << QStringLiteral("utf16");
    QTest::newRow("single-byte") << QStringLiteral("latin1");
    QTest::newRow("utf-8") << QStringLiteral("utf8");
}

void TestKestrova::taskFileEncodings()
{
    QFETCH(QString, encoding);
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    // %taskname% is expected to become the task file's name without its .buj extension, as the log
    // path checked below shows.
    const QString Text = QStringLiteral("[Global]\r\nSource=%1\r\nDestination=%2\r\nLogName=%3\r\n")
                             .arg(F.Source, F.Dest, QStringLiteral("Protokoll-%taskname%.log"));
    QByteArray Bytes;
    if (encoding == QLatin1String("utf16")) {
        QStringEncoder Enc(QStringEncoder::Utf16LE);
        // UTF-16 little endian, with the byte-order mark FF FE put in front by hand.
        Bytes = QByteArray("\xFF\xFE", 2) + QByteArray(Enc.encode(Text));
    } else if (encoding == QLatin1String("latin1")) {
        // Every non-ASCII letter in the fixture's paths lies within Latin-1, so each becomes one
        // byte.
        Bytes = Text.toLatin1();
    } else {
        Bytes = Text.toUtf8();
    }
    QVERIFY(WriteBytes(F.Task, Bytes));
    const TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/f.txt")), QByteArray("x"));
    // The log name goes to the default settings folder, with the task name put in.
    const QString Log = F.Config + QStringLiteral("/Kestrova6/Protokoll-Tägliche Sicherung.log");
    QVERIFY2(QFileInfo::exists(Log), qPrintable(R.Out));
    // The task file is only read.
    QCOMPARE(ReadBytes(F.Task), Bytes);
}

void TestKestrova::failuresAreLoggedWithMarkers_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("unreadable file") << QStringLiteral("unreadable");
    QTest::newRow("destination is a file") << QStringLiteral("destfile");
    QTest::newRow("source missing") << QStringLiteral("nosource");
    QTest::newRow("file over a folder") << QStringLiteral("fileoverfolder");
}

void TestKestrova::failuresAreLoggedWithMarkers()
{
    QFETCH(QString, failure);
    TFixture F;
    QVERIFY(F.IsValid());
    const QString Good = F.Source + QStringLiteral("/gut.txt");
    QVERIFY(WriteBytes(Good, "ok"));
    QString Source = F.Source;
    // Only the unreadable case runs as nobody; the other failures do not depend on permissions.
    const bool AsUser = failure == QLatin1String("unreadable");
    if (AsUser) {
        const QString Bad = F.Source + QStringLiteral("/geheim.txt");
        QVERIFY(WriteBytes(Bad, "secret"));
        // Write permission only, so its owner cannot read it.
        QVERIFY(QFile::setPermissions(Bad, QFileDevice::WriteOwner));
    } else if (failure == QLatin1String("fileoverfolder")) {
        QVERIFY(WriteBytes(F.Source + QStringLiteral("/geheim.txt"), "file"));
        // A folder stands where the file's copy should go.
        QVERIFY(QDir().mkpath(F.Dest + QStringLiteral("/geheim.txt")));
    } else if (failure == QLatin1String("destfile")) {
        // A file stands where the destination folder should be.
        QVERIFY(WriteBytes(F.Dest, "I am a file"));
    } else {
        // A source path inside the fixture that nothing creates.
        Source = F.Dir.filePath(QStringLiteral("fehlt"));
    }
    F.WriteTask(Source, F.Dest);
    // Handed over after the task file exists, so the task file belongs to nobody too.
    if (AsUser)
        QVERIFY(F.GiveToUser());
    const TRun R = F.Backup(AsUser);
    QCOMPARE(R.ExitCode, 1);
    QVERIFY(!R.Err.isEmpty());
    const QStringList Lines = QString::fromUtf8(ReadBytes(F.DefaultLog())).split(QLatin1Char('\n'));
    // Each failure still gives exactly one run header.
    QCOMPARE(Lines.filter(QStringLiteral("Kestrova -")).size(), 1);
    const QStringList Errors = Lines.filter(QRegularExpression(QStringLiteral("^  \\*\\*\\* ")));
    QCOMPARE(Errors.size(), 1);
    // The single error line comes after the header.
    QVERIFY(Lines.indexOf(Errors.first()) > Lines.indexOf(Lines.filter(QStringLiteral("Kestrova -")).first()));
    if (failure == QLatin1String("unreadable") || failure == QLatin1String("fileoverfolder")) {
        QVERIFY2(Errors.first().contains(QStringLiteral("geheim.txt")), qPrintable(Errors.first()));
        // The other files are still backed up.
        QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/gut.txt")), QByteArray("ok"));
    }
    // A destination that is a file is left as it was.
    if (failure == QLatin1String("destfile"))
        QCOMPARE(ReadBytes(F.Dest), QByteArray("I am a file"));
}

void TestKestrova::logFolderFromSettings()
{
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    const QString ProtDir = F.Dir.filePath(QStringLiteral("Protokolle ü"));
    // The settings folder below Config, where the program's settings file is read from.
    QVERIFY(QDir().mkpath(F.Config + QStringLiteral("/Kestrova6")));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(F.Config + QStringLiteral("/Kestrova6/Kestrova.ini"));
        Ini->WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), ProtDir);
        Ini->UpdateFile();
    }
    // %date% is expected as the run's date in yyyy-MM-dd form, as the log path below shows.
    F.WriteTask(F.Source, F.Dest, QStringLiteral("%taskname%-%date%.log"));
    QCOMPARE(F.Backup().ExitCode, 0);
    const QString Log = ProtDir + QStringLiteral("/Tägliche Sicherung-") +
                        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    QVERIFY(QFileInfo::exists(Log));
    // A log name with a settings folder writes nothing to the default log.
    QVERIFY(!QFileInfo::exists(F.DefaultLog()));
    // Without a log name the default log in the settings folder is written, whatever ProtDir says.
    F.WriteTask(F.Source, F.Dest);
    QCOMPARE(F.Backup().ExitCode, 0);
    QVERIFY(QString::fromUtf8(ReadBytes(F.DefaultLog())).contains(QStringLiteral("Kestrova -")));
}

void TestKestrova::symbolicLinksAreNotFollowed()
{
    TFixture F;
    QVERIFY(F.IsValid());
    // The same path as F.Outside, which the fixture already made.
    const QString Outside = F.Dir.filePath(QStringLiteral("draußen"));
    QVERIFY(WriteBytes(Outside + QStringLiteral("/geheim.txt"), "outside"));
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/innen.txt"), "inside"));
    QVERIFY(QFile::link(Outside + QStringLiteral("/geheim.txt"), F.Source + QStringLiteral("/file-link")));
    QVERIFY(QFile::link(Outside, F.Source + QStringLiteral("/dir-link")));
    // A link to a file inside the source is skipped as well, which makes three skipped.
    QVERIFY(QFile::link(F.Source + QStringLiteral("/innen.txt"), F.Source + QStringLiteral("/inner-link")));
    F.WriteTask(F.Source, F.Dest);
    const TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QVERIFY2(R.Out.contains(QStringLiteral("3 skipped")), qPrintable(R.Out));
    // Only the plain file is copied; no link is recreated or followed.
    QCOMPARE(QDir(F.Dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("innen.txt")});
}

void TestKestrova::relativeFoldersFollowTheTaskFile()
{
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    // Both folders are given relative and are expected to be resolved against the folder holding
    // the task file, which is F.Dir.
    F.WriteTask(QStringLiteral("Quelle äö"), QStringLiteral("relativ"));
    QCOMPARE(F.Backup().ExitCode, 0);
    QCOMPARE(ReadBytes(F.Dir.filePath(QStringLiteral("relativ/f.txt"))), QByteArray("x"));
}

void TestKestrova::noArgumentsPrintsUsage()
{
    TFixture F;
    QVERIFY(F.IsValid());
    // No arguments at all.
    const TRun R = F.Run({});
    QVERIFY(R.ExitCode > 0);
    QVERIFY2(R.Err.contains(QStringLiteral("Usage: Kestrova")), qPrintable(R.Err));
    // Printing the usage writes no log.
    QVERIFY(!QFileInfo::exists(F.DefaultLog()));
}

void TestKestrova::missingTaskFileFails()
{
    TFixture F;
    QVERIFY(F.IsValid());
    const QString Missing = F.Dir.filePath(QStringLiteral("gibt es nicht.buj"));
    // The missing task is reported on standard error and as an error line in the default log.
    const TRun R = F.Run({Missing, QStringLiteral("/force")});
    QVERIFY(R.ExitCode > 0);
    QVERIFY2(R.Err.contains(Missing), qPrintable(R.Err));
    const QString Log = QString::fromUtf8(ReadBytes(F.DefaultLog()));
    QVERIFY(Log.contains(QStringLiteral("Kestrova -")));
    QVERIFY2(Log.contains(QStringLiteral("\n  *** Task file not found")), qPrintable(Log));
}

void TestKestrova::quietPrintsNothing()
{
    TFixture F;
    QVERIFY(F.IsValid());
    F.WriteTask(F.Source, F.Dest);
    // /quiet must leave standard output empty while the log is still written.
    const TRun R = F.Run({F.Task, QStringLiteral("/force"), QStringLiteral("/quiet")});
    QCOMPARE(R.ExitCode, 0);
    QVERIFY(R.Out.isEmpty());
    QVERIFY(QString::fromUtf8(ReadBytes(F.DefaultLog())).contains(QStringLiteral("Kestrova -")));
}

void TestKestrova::editOpensTaskWithoutShell()
{
    TFixture F;
    QVERIFY(F.IsValid());
    // A stand-in for the desktop's opener that records the arguments it was given.
    const QString Bin = F.Dir.filePath(QStringLiteral("bin"));
    const QString Record = F.Dir.filePath(QStringLiteral("opened.txt"));
    // A shell script named xdg-open that writes each argument it gets on a line of its own to
    // Record; PATH is set to Bin alone, so it is the one found.
    QVERIFY(WriteBytes(Bin + QStringLiteral("/xdg-open"),
                       QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"") + Record.toUtf8() + "\"\n"));
    QVERIFY(QFile::setPermissions(Bin + QStringLiteral("/xdg-open"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Quotes, $( ) and a semicolon would change the arguments if a shell read a command line; the
    // record must hold the whole name as one argument.
    const QString Task = F.Dir.filePath(QStringLiteral("a \"b\" $(x); ä.buj"));
    QVERIFY(WriteBytes(Task, "[Global]\n"));
    const TRun R = F.Run({Task, QStringLiteral("/edit")}, Bin);
    QCOMPARE(R.ExitCode, 0);
    // Polls for up to 10 s, as the record may appear only after the program has exited.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(ReadBytes(Record)), Task + QLatin1Char('\n'), 10000);
    // Editing a task that does not exist fails.
    QVERIFY(F.Run({F.Dir.filePath(QStringLiteral("none.buj")), QStringLiteral("/edit")}, Bin).ExitCode > 0);
}

// Creates a QCoreApplication, without a GUI, and runs the slots in order.
QTEST_GUILESS_MAIN(TestKestrova)
#include "TestKestrova.moc"
