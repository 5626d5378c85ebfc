#include "tools/kestrova/FsOps.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace ksmon::kestrova
{

namespace
{

volatile std::sig_atomic_t GStopSignal = 0;

// Replacements wait for their sync in batches of this many files or bytes: one sync per file would cost a journal
// commit each, while waiting for ever would hold the space of old and new copy at once (and a descriptor each).
constexpr std::size_t MaxWaitingFiles = 256;
constexpr qint64 MaxWaitingBytes = 64 * 1024 * 1024;
// The kernel copies at most this much per call, so that a termination request is honoured within a fraction of
// a second even on a slow disk.
constexpr off_t KernelCopyChunk = 16 * 1024 * 1024;
constexpr std::size_t BufferSize = 256 * 1024;
// A file that changes during every one of these attempts is reported, not copied.
constexpr int CopyAttempts = 3;

int Errno(int Fallback = EIO)
{
    return errno != 0 ? errno : Fallback;
}

bool SameTime(const struct timespec& A, const struct timespec& B)
{
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// A name no user file is likely to have; created exclusively, so it never takes one's place.
QByteArray RandomTempName()
{
    static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray Name(".kestrova-");
    for (int I = 0; I < 12; ++I)
        Name += Digits[QRandomGenerator::global()->bounded(36)];
    return Name + ".tmp";
}

} // namespace

void TFd::Reset(int Fd) noexcept
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = Fd;
}

int TFd::Close() noexcept
{
    const int Fd = Release();
    if (Fd < 0 || ::close(Fd) == 0 || errno == EINTR)
        return 0; // Linux releases the descriptor even when close is interrupted
    return Errno();
}

int OpenFolder(const QByteArray& Path, TFd& Fd)
{
    Fd.Reset(::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return Fd.Valid() ? 0 : Errno();
}

int OpenFolderAt(int ParentFd, const QByteArray& Name, TFd& Fd)
{
    Fd.Reset(::openat(ParentFd, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return Fd.Valid() ? 0 : Errno();
}

int MakePath(const QByteArray& Path)
{
    if (::mkdir(Path.constData(), 0777) == 0)
        return 0;
    int Error = Errno();
    if (Error == ENOENT) {
        const qsizetype Slash = Path.lastIndexOf('/');
        if (Slash <= 0)
            return ENOENT;
        if (const int ParentError = MakePath(Path.left(Slash)))
            return ParentError;
        if (::mkdir(Path.constData(), 0777) == 0)
            return 0;
        Error = Errno();
    }
    struct stat S = {};
    if (Error == EEXIST && ::stat(Path.constData(), &S) == 0)
        return S_ISDIR(S.st_mode) ? 0 : ENOTDIR;
    return Error;
}

int ReadFolder(int DirFd, std::vector<QByteArray>& Names)
{
    Names.clear();
    if (::lseek(DirFd, 0, SEEK_SET) < 0)
        return Errno();
    alignas(struct dirent64) char Buffer[32 * 1024];
    for (;;) {
        const ssize_t Got = ::getdents64(DirFd, Buffer, sizeof(Buffer));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            return Errno();
        if (Got == 0)
            break;
        for (ssize_t Pos = 0; Pos < Got;) {
            const auto* Entry = reinterpret_cast<const struct dirent64*>(Buffer + Pos);
            Pos += Entry->d_reclen;
            const char* Name = Entry->d_name;
            if (Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0')))
                continue;
            Names.emplace_back(Name);
        }
    }
    std::sort(Names.begin(), Names.end());
    return 0;
}

bool IsSameOrBelow(int Fd, const struct stat& Root)
{
    const auto Same = [](const struct stat& A, const struct stat& B) {
        return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
    };
    struct stat Here = {};
    if (::fstat(Fd, &Here) != 0)
        return false;
    TFd Current;
    int CurrentFd = Fd;
    for (;;) {
        if (Same(Here, Root))
            return true;
        // O_PATH needs no read permission on the parents, only the right to pass through them.
        TFd Parent(::openat(CurrentFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat Up = {};
        if (!Parent.Valid() || ::fstat(Parent.Get(), &Up) != 0 || Same(Up, Here))
            return false; // the top, whose parent is itself
        Here = Up;
        Current = std::move(Parent);
        CurrentFd = Current.Get();
    }
}

void RequestStop(int Signal) noexcept
{
    GStopSignal = Signal;
}

int StopSignal() noexcept
{
    return GStopSignal;
}

TWriteWatch::TWriteWatch()
    : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{}

int TWriteWatch::Add(int DirFd)
{
    if (!FFd.Valid())
        return -1;
    char Path[40];
    std::snprintf(Path, sizeof(Path), "/proc/self/fd/%d", DirFd);
    return ::inotify_add_watch(FFd.Get(), Path, IN_MODIFY | IN_ONLYDIR);
}

void TWriteWatch::Remove(int Watch)
{
    if (Watch >= 0)
        ::inotify_rm_watch(FFd.Get(), Watch);
}

bool TWriteWatch::Written(int Watch, const QByteArray& Name)
{
    if (!FFd.Valid())
        return false;
    bool Found = false;
    alignas(struct inotify_event) char Buffer[8192];
    for (;;) {
        const ssize_t Got = ::read(FFd.Get(), Buffer, sizeof(Buffer));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            return Found; // EAGAIN: nothing more
        for (ssize_t Pos = 0; Pos < Got;) {
            const auto* Event = reinterpret_cast<const struct inotify_event*>(Buffer + Pos);
            Pos += static_cast<ssize_t>(sizeof(struct inotify_event) + Event->len);
            if ((Event->mask & IN_Q_OVERFLOW) != 0 || (Event->wd == Watch && Event->len > 0 && Name == Event->name))
                Found = true;
        }
    }
}

// The temporary file of one copy: removed (named) or released (unnamed) whenever it goes without being placed.
struct TFileCopier::TTemp
{
    TTemp() = default;
    TTemp(TTemp&& Other) noexcept
        : Dir(std::move(Other.Dir))
        , Fd(std::move(Other.Fd))
        , Name(std::exchange(Other.Name, QByteArray()))
    {}
    TTemp& operator=(TTemp&& Other) noexcept
    {
        if (this != &Other) {
            Drop();
            Dir = std::move(Other.Dir);
            Fd = std::move(Other.Fd);
            Name = std::exchange(Other.Name, QByteArray());
        }
        return *this;
    }
    TTemp(const TTemp&) = delete;
    TTemp& operator=(const TTemp&) = delete;
    ~TTemp() { Drop(); }

    void Drop() noexcept
    {
        Fd.Reset();
        if (!Name.isEmpty())
            ::unlinkat(Dir->Get(), Name.constData(), 0);
        Name.clear();
    }

    std::shared_ptr<TFd> Dir;
    TFd Fd;
    QByteArray Name; // empty for an unnamed file, and once the file has its real name
};

struct TFileCopier::TWaiting
{
    TTemp Temp;
    dev_t Device = 0;
    QByteArray Target;
    int Tag = 0;
};

TFileCopier::TFileCopier(TDone OnDone, TTempKind Kind)
    : FOnDone(std::move(OnDone))
    // An unnamed file gets its name through /proc; without /proc only privileged callers could link it.
    , FUnnamed(Kind == TTempKind::Unnamed && ::access("/proc/self/fd", X_OK) == 0)
    , FBuffer(BufferSize)
{}

TFileCopier::~TFileCopier() = default;

void TFileCopier::Copy(
    int SrcDir, int Watch, const QByteArray& Name, const std::shared_ptr<TFd>& DestDir, bool Replaces, int Tag)
{
    const auto Done = [&](TCopyStep Step, int Error) { FOnDone(Tag, TCopyOutcome{Step, Error}); };
    // Non-blocking: a pipe put in the file's place fails at once instead of waiting for a writer.
    TFd In(::openat(SrcDir, Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!In.Valid())
        return Done(errno == ELOOP ? csNoFile : csOpen, Errno());
    struct stat Src = {};
    if (::fstat(In.Get(), &Src) != 0)
        return Done(csRead, Errno());
    if (!S_ISREG(Src.st_mode))
        return Done(csNoFile, 0);
    TTemp Temp;
    if (const int Error = CreateTemp(DestDir, Temp))
        return Done(csCreate, Error);
    const TCopyOutcome Written = WriteCopy(In.Get(), Watch, Name, Src, Temp);
    if (Written.Step != csDone)
        return FOnDone(Tag, Written);
    In.Reset();
    if (!Replaces) {
        const int Error = PlaceNew(Temp, Name);
        if (Error != EEXIST)
            return Done(Error == 0 ? csDone : csCreate, Error);
        // Something took the name in the meantime: it is an old copy now, to be replaced as such.
        if (!Temp.Fd.Valid())
            Temp.Fd.Reset(::openat(DestDir->Get(), Temp.Name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!Temp.Fd.Valid())
            return Done(csCreate, Errno());
    }
    // Start writing back now, so that the sync of the batch mostly waits for work already under way.
    ::sync_file_range(Temp.Fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!FSyncFd.Valid())
        SyncWith(DestDir->Get());
    struct stat Copy = {};
    ::fstat(Temp.Fd.Get(), &Copy);
    FWaiting.push_back(TWaiting{std::move(Temp), Copy.st_dev, Name, Tag});
    FWaitingBytes += Src.st_size;
    if (FWaiting.size() >= MaxWaitingFiles || FWaitingBytes >= MaxWaitingBytes)
        Flush();
}

void TFileCopier::SyncWith(int DestRoot)
{
    FSyncFd.Reset(::fcntl(DestRoot, F_DUPFD_CLOEXEC, 0));
    struct stat Dest = {};
    ::fstat(FSyncFd.Get(), &Dest);
    FSyncDevice = Dest.st_dev;
}

void TFileCopier::Flush()
{
    std::vector<TWaiting> Batch;
    Batch.swap(FWaiting);
    FWaitingBytes = 0;
    // One sync of the file system serves the whole batch; a file on another one (a mount below the destination), or
    // a failed sync, takes a sync of its own, which also tells which file the failure was in.
    int SyncError = -1;
    for (const TWaiting& W : Batch) {
        if (W.Device == FSyncDevice && SyncError < 0)
            SyncError = ::syncfs(FSyncFd.Get()) == 0 ? 0 : Errno();
    }
    bool Attributed = false;
    for (TWaiting& W : Batch) {
        if ((W.Device != FSyncDevice || SyncError > 0) && ::fsync(W.Temp.Fd.Get()) != 0) {
            const int Error = Errno();
            Attributed = Attributed || W.Device == FSyncDevice;
            W.Temp.Drop();
            FOnDone(W.Tag, TCopyOutcome{csWrite, Error});
            continue;
        }
        const int Error = PlaceOver(W.Temp, W.Target);
        FOnDone(W.Tag, TCopyOutcome{Error == 0 ? csDone : csReplace, Error});
    }
    if (SyncError > 0 && !Attributed)
        FOnDone(-1, TCopyOutcome{csWrite, SyncError}); // lost data of a copy placed before, which one is not known
}

void TFileCopier::Discard()
{
    std::vector<TWaiting> Batch;
    Batch.swap(FWaiting);
    FWaitingBytes = 0;
    for (TWaiting& W : Batch) {
        W.Temp.Drop();
        FOnDone(W.Tag, TCopyOutcome{csStopped, 0});
    }
}

TCopyOutcome TFileCopier::WriteCopy(int In, int Watch, const QByteArray& Name, struct stat& Src, TTemp& Temp)
{
    struct stat& Before = Src;
    for (int Attempt = 1;; ++Attempt) {
        TCopyOutcome Outcome = CopyData(In, Temp.Fd.Get(), Before);
        if (Outcome.Step != csDone && Outcome.Step != csChanged)
            return Outcome;
        // The copy is consistent when no write to the source began (the time and size stayed) or ended (the watch
        // saw none) while it was read.
        struct stat After = {};
        if (::fstat(In, &After) != 0)
            return TCopyOutcome{csRead, Errno()};
        const bool Written = Watch >= 0 && FWatch.Written(Watch, Name);
        if (Outcome.Step == csDone && !Written && After.st_size == Before.st_size &&
            SameTime(After.st_mtim, Before.st_mtim))
            break;
        if (Attempt == CopyAttempts)
            return TCopyOutcome{csChanged, 0};
        if (::fstat(In, &Before) != 0)
            return TCopyOutcome{csRead, Errno()};
        if (::ftruncate(Temp.Fd.Get(), 0) != 0)
            return TCopyOutcome{csWrite, Errno()};
    }
    const struct timespec Times[2] = {{0, UTIME_OMIT}, Before.st_mtim};
    if (::futimens(Temp.Fd.Get(), Times) != 0)
        return TCopyOutcome{csTimes, Errno()};
    mode_t Mode = Before.st_mode & 07777;
    if ((Mode & (S_ISUID | S_ISGID)) != 0) {
        // Set-user and set-group bits would hand the source owner's rights to whoever owns the copy.
        struct stat Copy = {};
        if (::fstat(Temp.Fd.Get(), &Copy) != 0)
            return TCopyOutcome{csMode, Errno()};
        if (Copy.st_uid != Before.st_uid)
            Mode &= ~S_ISUID;
        if (Copy.st_gid != Before.st_gid)
            Mode &= ~S_ISGID;
    }
    if (::fchmod(Temp.Fd.Get(), Mode) != 0)
        return TCopyOutcome{csMode, Errno()};
    return TCopyOutcome{};
}

TCopyOutcome TFileCopier::CopyData(int In, int Out, const struct stat& Src)
{
    const off_t Size = Src.st_size;
    // Fewer blocks than bytes: the file may have holes, which the copy keeps.
    if (Size > 0 && static_cast<off_t>(Src.st_blocks) * 512 < Size) {
        off_t Pos = 0;
        while (Pos < Size) {
            const off_t Data = ::lseek(In, Pos, SEEK_DATA);
            if (Data < 0 && errno == ENXIO)
                break; // a hole up to the end
            if (Data < 0 && errno == EINVAL)
                return CopyRange(In, Out, Pos, Size); // the file system cannot tell holes
            if (Data < 0)
                return TCopyOutcome{csRead, Errno()};
            if (Data >= Size)
                break;
            const off_t Hole = ::lseek(In, Data, SEEK_HOLE);
            if (Hole < 0)
                return TCopyOutcome{csRead, Errno()};
            const TCopyOutcome Outcome = CopyRange(In, Out, Data, std::min(Hole, Size));
            if (Outcome.Step != csDone)
                return Outcome;
            Pos = Hole;
        }
        if (::ftruncate(Out, Size) != 0)
            return TCopyOutcome{csWrite, Errno()};
        return TCopyOutcome{};
    }
    return CopyRange(In, Out, 0, Size);
}

TCopyOutcome TFileCopier::CopyRange(int In, int Out, off_t From, off_t To)
{
    off_t Pos = From;
    while (Pos < To) {
        if (StopSignal() != 0)
            return TCopyOutcome{csStopped, 0};
        if (FKernelCopy) {
            loff_t InPos = Pos;
            loff_t OutPos = Pos;
            const ssize_t Got = ::copy_file_range(In, &InPos, Out, &OutPos,
                                                  static_cast<std::size_t>(std::min(To - Pos, KernelCopyChunk)), 0);
            if (Got > 0) {
                Pos += Got;
                continue;
            }
            if (Got == 0)
                return TCopyOutcome{csChanged, 0}; // the end came early: the file shrank
            if (errno == EINTR)
                continue;
            // Another pair of file systems, or an old kernel: the plain copy serves for the rest of the run.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
                FKernelCopy = false;
            // Any other failure is repeated below, where it is clear which side failed.
        }
        const auto Want = static_cast<std::size_t>(std::min<off_t>(To - Pos, static_cast<off_t>(FBuffer.size())));
        const ssize_t Got = ::pread(In, FBuffer.data(), Want, Pos);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            return TCopyOutcome{csRead, Errno()};
        if (Got == 0)
            return TCopyOutcome{csChanged, 0};
        for (ssize_t Put = 0; Put < Got;) {
            errno = 0;
            const ssize_t N = ::pwrite(Out, FBuffer.data() + Put, static_cast<std::size_t>(Got - Put), Pos + Put);
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                return TCopyOutcome{csWrite, Errno(ENOSPC)};
            Put += N;
        }
        Pos += Got;
    }
    return TCopyOutcome{};
}

int TFileCopier::CreateTemp(const std::shared_ptr<TFd>& DestDir, TTemp& Temp)
{
    Temp.Dir = DestDir;
    if (FUnnamed) {
        Temp.Fd.Reset(::openat(DestDir->Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (Temp.Fd.Valid())
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Errno();
        FUnnamed = false; // this file system has no unnamed files
    }
    for (int Try = 0; Try < 100; ++Try) {
        const QByteArray Name = RandomTempName();
        Temp.Fd.Reset(
            ::openat(DestDir->Get(), Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (Temp.Fd.Valid()) {
            Temp.Name = Name;
            return 0;
        }
        if (errno != EEXIST)
            return Errno();
    }
    return EEXIST;
}

int TFileCopier::LinkUnnamed(int Fd, int DirFd, const QByteArray& Name)
{
    // Straight from the descriptor where the kernel allows it (newer kernels for the file's opener, older ones only
    // for privileged callers); else through /proc, which costs a path lookup.
    if (FLinkFromFd) {
        if (::linkat(Fd, "", DirFd, Name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return Errno();
        FLinkFromFd = false;
    }
    char Path[40];
    std::snprintf(Path, sizeof(Path), "/proc/self/fd/%d", Fd);
    return ::linkat(AT_FDCWD, Path, DirFd, Name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : Errno();
}

int TFileCopier::PlaceNew(TTemp& Temp, const QByteArray& Name)
{
    const int DirFd = Temp.Dir->Get();
    if (Temp.Name.isEmpty()) {
        const int Error = LinkUnnamed(Temp.Fd.Get(), DirFd, Name);
        if (Error == 0)
            Temp.Fd.Reset();
        return Error;
    }
    // Some file systems report write failures only when the file is closed.
    if (const int Error = Temp.Fd.Close())
        return Error;
    int Error = ::renameat2(DirFd, Temp.Name.constData(), DirFd, Name.constData(), RENAME_NOREPLACE) == 0 ? 0 : Errno();
    if (Error == EINVAL) {
        // No exclusive rename on this file system: look, then rename.
        struct stat S = {};
        if (::fstatat(DirFd, Name.constData(), &S, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        Error = ::renameat(DirFd, Temp.Name.constData(), DirFd, Name.constData()) == 0 ? 0 : Errno();
    }
    if (Error == 0)
        Temp.Name.clear();
    return Error;
}

int TFileCopier::PlaceOver(TTemp& Temp, const QByteArray& Name)
{
    const int DirFd = Temp.Dir->Get();
    if (Temp.Name.isEmpty()) {
        // An unnamed file cannot be linked over an existing name: it gets a temporary one first.
        for (int Try = 0; Try < 100 && Temp.Name.isEmpty(); ++Try) {
            const QByteArray TempName = RandomTempName();
            const int Error = LinkUnnamed(Temp.Fd.Get(), DirFd, TempName);
            if (Error == 0)
                Temp.Name = TempName;
            else if (Error != EEXIST)
                return Error;
        }
        if (Temp.Name.isEmpty())
            return EEXIST;
    }
    if (const int Error = Temp.Fd.Close())
        return Error;
    if (::renameat(DirFd, Temp.Name.constData(), DirFd, Name.constData()) != 0)
        return Errno();
    Temp.Name.clear();
    return 0;
}

} // namespace ksmon::kestrova
