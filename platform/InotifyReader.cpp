#include "platform/InotifyReader.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksmon
{

namespace
{

constexpr std::uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t WriteEvents = IN_MODIFY | IN_CLOSE_WRITE;
// A direct subfolder outside subtree mode is watched only for what changes its last-write time: names coming and
// going inside it. Never through a link, never the writes of its files.
constexpr std::uint32_t SubFolderMask = NameEvents | IN_ONLYDIR | IN_EXCL_UNLINK | IN_DONT_FOLLOW;
// One read round takes at most this much before the records are handed on, so that a steady stream still reports.
constexpr std::size_t MaxDrainBytes = 4u << 20;
constexpr std::size_t MinReadBuffer = std::size_t{64} * 1024;

// The limit's value as the kernel has it now; -1 when it cannot be read.
qint64 LimitValue(TInotifyLimit Limit)
{
    const char* Name = Limit == TInotifyLimit::ilMaxUserWatches     ? "max_user_watches"
                       : Limit == TInotifyLimit::ilMaxUserInstances ? "max_user_instances"
                                                                    : nullptr;
    if (Name == nullptr) {
        return -1;
    }
    QFile F(QStringLiteral("/proc/sys/fs/inotify/") + QLatin1String(Name));
    if (!F.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool Ok = false;
    const qint64 V = F.readAll().trimmed().toLongLong(&Ok);
    return Ok ? V : -1;
}

QString Decode(const QByteArray& Path)
{
    return QFile::decodeName(Path);
}

QByteArray Join(const QByteArray& Dir, const QByteArray& Name)
{
    return Dir.isEmpty() ? Name : Dir + '/' + Name;
}

bool IsInside(const QByteArray& Path, const QByteArray& Dir)
{
    return Path == Dir || (Path.size() > Dir.size() && Path.startsWith(Dir) && Path.at(Dir.size()) == '/');
}

// Whether a change of a file's status set its modification time to the moment of the change, as "touch",
// utime(NULL) and UTIME_NOW do: both times then come from one reading of the clock. Any other status change
// (chmod, chown, a new link) moves the change time alone; an explicitly given time cannot be told from those.
bool ModificationTimeSetNow(const QByteArray& Path)
{
    struct stat St
    {};
    if (::fstatat(AT_FDCWD, Path.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    return St.st_mtim.tv_sec == St.st_ctim.tv_sec && St.st_mtim.tv_nsec == St.st_ctim.tv_nsec;
}

} // namespace

TInotifyRecord TInotifyRecord::Change(TWatchAction Action, const QString& Path)
{
    TInotifyRecord R;
    R.Action = Action;
    R.Path = Path;
    return R;
}

TInotifyRecord TInotifyRecord::Failure(TInotifyError Error, int ErrorCode, const QString& Path)
{
    TInotifyRecord R;
    R.IsError = true;
    R.Error = Error;
    R.ErrorCode = ErrorCode;
    R.Path = Path;
    return R;
}

std::uint32_t InotifyMaskForOptions(TWatchOptions Options, bool WatchSubTree)
{
    using O = TWatchOption;
    std::uint32_t Mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;
    // Folders come and go with names: followed in subtree mode, and for last-write times, which the watched
    // folder's direct subfolders change with the names inside them.
    if (Options.Intersects({O::woFileName, O::woDirName, O::woLastWrite}) || WatchSubTree) {
        Mask |= NameEvents;
    }
    if (Options.Intersects({O::woSize, O::woLastWrite})) {
        Mask |= WriteEvents;
    }
    // "touch" sets a modification time without a write: a status change.
    if (Options.Intersects({O::woAttributes, O::woSecurity, O::woCreation, O::woLastWrite})) {
        Mask |= IN_ATTRIB;
    }
    if (Options.Contains(O::woLastAccess)) {
        Mask |= IN_ACCESS;
    }
    return Mask;
}

std::optional<TWatchAction> InotifyActionForMask(std::uint32_t Mask, TWatchOptions Options)
{
    using O = TWatchOption;
    using A = TWatchAction;
    const bool IsDir = (Mask & IN_ISDIR) != 0;
    if ((Mask & NameEvents) != 0) {
        if (!Options.Contains(IsDir ? O::woDirName : O::woFileName)) {
            return std::nullopt;
        }
        if ((Mask & IN_CREATE) != 0) {
            return A::waAdded;
        }
        if ((Mask & IN_DELETE) != 0) {
            return A::waRemoved;
        }
        return (Mask & IN_MOVED_FROM) != 0 ? A::waRenamedOld : A::waRenamedNew;
    }
    if ((Mask & WriteEvents) != 0) {
        return Options.Intersects({O::woSize, O::woLastWrite}) ? std::optional(A::waModified) : std::nullopt;
    }
    if ((Mask & IN_ATTRIB) != 0) {
        return Options.Intersects({O::woAttributes, O::woSecurity, O::woCreation}) ? std::optional(A::waModified)
                                                                                   : std::nullopt;
    }
    // Listing a folder counts as reading it; that is no change of the folder.
    if ((Mask & IN_ACCESS) != 0 && !IsDir && Options.Contains(O::woLastAccess)) {
        return A::waModified;
    }
    return std::nullopt;
}

// ---- TInotifyInstance ----------------------------------------------------------------------------------------

TInotifyInstance::~TInotifyInstance()
{
    if (FFd >= 0) {
        ::close(FFd);
    }
    if (FAbortFd >= 0) {
        ::close(FAbortFd);
    }
}

std::unique_ptr<TInotifyInstance> TInotifyInstance::Open(TInotifyOpenError& Error)
{
    Error = TInotifyOpenError();
    std::unique_ptr<TInotifyInstance> I(new TInotifyInstance());
    I->FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (I->FFd < 0) {
        Error.ErrorCode = errno;
        if (Error.ErrorCode == EMFILE || Error.ErrorCode == ENFILE) {
            Error.Limit = TInotifyLimit::ilMaxUserInstances;
            Error.LimitValue = LimitValue(Error.Limit);
        }
        return nullptr;
    }
    I->FAbortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (I->FAbortFd < 0) {
        Error.ErrorCode = errno;
        return nullptr;
    }
    I->ReserveReadBuffer(0);
    return I;
}

void TInotifyInstance::ReserveReadBuffer(std::size_t Bytes)
{
    // The kernel's queue is what holds changes until they are read; a large read only saves system calls. The
    // buffer is not cleared: only what a read writes into it is ever touched.
    const std::size_t Wanted = std::max(MinReadBuffer, Bytes);
    if (Wanted > FBufferSize) {
        FBuffer.reset(new char[Wanted]);
        FBufferSize = Wanted;
    }
}

int TInotifyInstance::AddWatch(TInotifyReader* By, const QByteArray& Path, std::uint32_t Mask, int& ErrorCode)
{
    // A folder has one watch per instance: adding to its mask keeps what other readers asked for.
    const int Wd = inotify_add_watch(FFd, Path.constData(), Mask | IN_MASK_ADD);
    if (Wd < 0) {
        ErrorCode = errno;
        return -1;
    }
    auto& Subscribers = FWatches[Wd];
    const auto Mine =
        std::find_if(Subscribers.begin(), Subscribers.end(), [By](const TSubscriber& S) { return S.Reader == By; });
    if (Mine != Subscribers.end()) {
        Mine->Mask |= Mask;
    } else {
        Subscribers.append(TSubscriber{By, Mask});
    }
    return Wd;
}

void TInotifyInstance::RemoveWatch(TInotifyReader* By, int Wd)
{
    const auto It = FWatches.find(Wd);
    if (It == FWatches.end()) {
        return; // the kernel has dropped it already
    }
    auto& Subscribers = It.value();
    Subscribers.removeIf([By](const TSubscriber& S) { return S.Reader == By; });
    if (Subscribers.isEmpty()) {
        inotify_rm_watch(FFd, Wd);
        FWatches.erase(It);
    }
}

void TInotifyInstance::Dispatch(int Wd, std::uint32_t Mask, std::uint32_t Cookie, const QByteArray& Name)
{
    const auto Deliver = [&](TInotifyReader* R) {
        R->FTouched = true;
        if (!R->HandleEvent(Wd, Mask, Cookie, Name, R->FOut)) {
            R->End();
        }
    };
    if ((Mask & IN_Q_OVERFLOW) != 0) {
        // Lost events may have concerned anyone.
        const std::vector<TInotifyReader*> All = FReaders;
        for (TInotifyReader* R : All) {
            if (!R->FEnded) {
                Deliver(R);
            }
        }
        return;
    }
    const auto It = FWatches.constFind(Wd);
    if (It == FWatches.cend()) {
        return; // a watch already dropped
    }
    // A reader may drop watches (its own, or the folder's last) while it handles the event: a copy, not a reference
    // into the table.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QVarLengthArray<TSubscriber, 1> Subscribers = It.value();
    // The kernel watch reports what any of its readers asked for; each gets what it asked for. Its removal
    // (IN_IGNORED) and the unmount of its file system reach every one.
    const std::uint32_t Events = Mask & IN_ALL_EVENTS;
    for (const TSubscriber& S : Subscribers) {
        if (!S.Reader->FEnded && (Events == 0 || (Events & S.Mask) != 0)) {
            Deliver(S.Reader);
        }
    }
    if ((Mask & IN_IGNORED) != 0) {
        FWatches.remove(Wd);
    }
}

bool TInotifyInstance::Read(int& ErrorCode)
{
    std::size_t Total = 0;
    while (Total < MaxDrainBytes) {
        const ssize_t N = ::read(FFd, FBuffer.get(), FBufferSize);
        if (N < 0) {
            const int Err = errno;
            if (Err == EINTR) {
                continue;
            }
            if (Err == EAGAIN) {
                break;
            }
            ErrorCode = Err;
            return false;
        }
        if (N == 0) {
            break;
        }
        Total += static_cast<std::size_t>(N);
        for (ssize_t Pos = 0; Pos + static_cast<ssize_t>(sizeof(inotify_event)) <= N;) {
            inotify_event Ev{};
            std::memcpy(&Ev, FBuffer.get() + Pos, sizeof(inotify_event));
            const char* NamePtr = FBuffer.get() + Pos + sizeof(inotify_event);
            const QByteArray Name(NamePtr, static_cast<int>(::strnlen(NamePtr, Ev.len)));
            Pos += static_cast<ssize_t>(sizeof(inotify_event) + Ev.len);
            Dispatch(Ev.wd, Ev.mask, Ev.cookie, Name);
        }
    }
    return true;
}

bool TInotifyInstance::EndRound()
{
    bool Waiting = false;
    for (TInotifyReader* R : FReaders) {
        if (R->FEnded) {
            continue;
        }
        if (R->FTouched) {
            R->FTouched = false;
            R->FBusy = true;
        } else if (R->FBusy) {
            // Quiet again: what waited for a partner event or a close is due now.
            R->FBusy = false;
            R->ReleaseHeldMove(R->FOut);
            R->FlushWrites(R->FOut);
        }
        Waiting = Waiting || R->FBusy;
    }
    return Waiting;
}

TInotifyInstance::TWait TInotifyInstance::Wait(bool Gathering, int GatherMs, int& ErrorCode)
{
    if (Gathering && GatherMs > 0) {
        pollfd P{FAbortFd, POLLIN, 0};
        int R = 0;
        do {
            R = ::poll(&P, 1, GatherMs);
        } while (R < 0 && errno == EINTR);
        if (R > 0) {
            return TWait::wtAborted;
        }
    }
    for (;;) {
        pollfd P[2] = {{FAbortFd, POLLIN, 0}, {FFd, POLLIN, 0}};
        const int R = ::poll(P, 2, Gathering ? 0 : -1);
        if (R < 0) {
            if (errno == EINTR) {
                continue;
            }
            ErrorCode = errno;
            return TWait::wtFailed;
        }
        if ((P[0].revents & POLLIN) != 0) {
            return TWait::wtAborted;
        }
        return (P[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? TWait::wtReady : TWait::wtQuiet;
    }
}

void TInotifyInstance::Abort()
{
    const std::uint64_t One = 1;
    [[maybe_unused]] const ssize_t N = ::write(FAbortFd, &One, sizeof One);
}

// ---- TInotifyReader ------------------------------------------------------------------------------------------

TInotifyReader::TInotifyReader(TInotifyInstance& Instance, const TSettings& Settings)
    : FInstance(Instance)
    , FSettings(Settings)
    , FRoot(QFile::encodeName(Settings.Directory))
    , FMask(InotifyMaskForOptions(Settings.Options, Settings.WatchSubTree))
    , FWatchSubFolders(!Settings.WatchSubTree && Settings.Options.Contains(TWatchOption::woLastWrite))
{
    FInstance.FReaders.push_back(this);
}

TInotifyReader::~TInotifyReader()
{
    End();
    auto& Readers = FInstance.FReaders;
    Readers.erase(std::remove(Readers.begin(), Readers.end(), this), Readers.end());
}

std::unique_ptr<TInotifyReader>
TInotifyReader::Open(TInotifyInstance& Instance, const TSettings& Settings, TInotifyOpenError& Error)
{
    Error = TInotifyOpenError();
    std::unique_ptr<TInotifyReader> R(new TInotifyReader(Instance, Settings));
    if (!R->AddTree(QByteArray(), false, true, R->FOut, Error.ErrorCode)) {
        if (Error.ErrorCode == ENOSPC) {
            Error.Limit = TInotifyLimit::ilMaxUserWatches;
            Error.LimitValue = LimitValue(Error.Limit);
        }
        return nullptr;
    }
    return R;
}

void TInotifyReader::TakeRecords(std::vector<TInotifyRecord>& Out)
{
    if (Out.empty()) {
        Out.swap(FOut);
    } else {
        Out.insert(Out.end(), std::make_move_iterator(FOut.begin()), std::make_move_iterator(FOut.end()));
        FOut.clear();
    }
    FLastRecord.clear();
}

void TInotifyReader::End()
{
    for (auto It = FPaths.cbegin(); It != FPaths.cend(); ++It) {
        FInstance.RemoveWatch(this, It.key());
    }
    FPaths.clear();
    FWrites.clear();
    FFolderChanges.clear();
    FHeld.reset();
    FEnded = true;
}

void TInotifyReader::Fail(int ErrorCode)
{
    if (!FEnded) {
        FOut.push_back(TInotifyRecord::Failure(TInotifyError::ieReadFailed, ErrorCode, Decode(FRoot)));
        End();
    }
}

QByteArray TInotifyReader::FullPath(const QByteArray& RelPath) const
{
    return RelPath.isEmpty() ? FRoot : FRoot + '/' + RelPath;
}

// Watches a folder, then lists it: what appears between the two is seen by the watch, and what was there
// before is reported from the listing when asked for, so a folder that arrives with files loses none of them.
bool TInotifyReader::AddTree(
    const QByteArray& RelPath, bool ReportContents, bool AtOpen, std::vector<TInotifyRecord>& Out, int& ErrorCode)
{
    const bool IsRoot = RelPath.isEmpty();
    const std::uint32_t Mask = IsRoot ? FMask : FSettings.WatchSubTree ? (FMask | IN_DONT_FOLLOW) : SubFolderMask;
    const QByteArray Path = FullPath(RelPath);
    int Err = 0;
    const int Wd = FInstance.AddWatch(this, Path, Mask, Err);
    if (Wd < 0) {
        if (IsRoot || (AtOpen && Err == ENOSPC)) {
            ErrorCode = Err;
            return false;
        }
        if (Err == ENOENT || Err == ENOTDIR) {
            return true; // gone again before we got to it
        }
        if (Err == ENOSPC) {
            if (!FLimitReported) {
                FLimitReported = true;
                TInotifyRecord R = TInotifyRecord::Failure(TInotifyError::ieWatchLimit, Err, Decode(Path));
                R.Limit = TInotifyLimit::ilMaxUserWatches;
                R.LimitValue = LimitValue(R.Limit);
                Out.push_back(std::move(R));
            }
            return true;
        }
        Out.push_back(TInotifyRecord::Failure(TInotifyError::ieSubFolderUnwatchable, Err, Decode(Path)));
        return true;
    }
    if (IsRoot) {
        FRootWd = Wd;
    }
    FPaths.insert(Wd, RelPath);
    const bool WatchSubDirs = FSettings.WatchSubTree || (IsRoot && FWatchSubFolders);
    if (!WatchSubDirs && !ReportContents) {
        return true;
    }
    DIR* D = ::opendir(Path.constData());
    if (D == nullptr) {
        return true; // a folder we may watch but not list: its own changes still arrive
    }
    std::vector<QByteArray> SubDirs;
    while (const dirent* E = ::readdir(D)) {
        const QByteArray Name(E->d_name);
        if (Name == "." || Name == "..") {
            continue;
        }
        bool IsDir = E->d_type == DT_DIR;
        if (E->d_type == DT_UNKNOWN) {
            struct stat St
            {};
            IsDir = ::fstatat(dirfd(D), E->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(St.st_mode);
        }
        const QByteArray Child = Join(RelPath, Name);
        if (ReportContents) {
            if (FSettings.Options.Contains(IsDir ? TWatchOption::woDirName : TWatchOption::woFileName)) {
                Report(TWatchAction::waAdded, Child, Out);
            }
        }
        if (IsDir && WatchSubDirs) {
            SubDirs.push_back(Child);
        }
    }
    ::closedir(D);
    for (const QByteArray& Sub : SubDirs) {
        if (!AddTree(Sub, ReportContents, AtOpen, Out, ErrorCode)) {
            return false;
        }
    }
    return true;
}

void TInotifyReader::RemoveTree(const QByteArray& RelPath)
{
    for (auto It = FPaths.begin(); It != FPaths.end();) {
        if (IsInside(It.value(), RelPath)) {
            FInstance.RemoveWatch(this, It.key());
            It = FPaths.erase(It);
        } else {
            ++It;
        }
    }
}

bool TInotifyReader::RenameTree(const QByteArray& From, const QByteArray& To)
{
    bool Found = false;
    for (auto It = FPaths.begin(); It != FPaths.end(); ++It) {
        if (IsInside(It.value(), From)) {
            It.value() = To + It.value().mid(From.size());
            Found = true;
        }
    }
    return Found;
}

void TInotifyReader::Report(TWatchAction Action, const QByteArray& Path, std::vector<TInotifyRecord>& Out)
{
    if (Action == TWatchAction::waModified) {
        const auto Last = FLastRecord.constFind(Path);
        if (Last != FLastRecord.cend()) {
            return; // already reported in this batch, with nothing else of this name since
        }
        FLastRecord.insert(Path, true);
    } else if (!FLastRecord.isEmpty()) {
        FLastRecord.remove(Path);
    }
    Out.push_back(TInotifyRecord::Change(Action, Decode(Path)));
}

void TInotifyReader::ReleaseHeldMove(std::vector<TInotifyRecord>& Out)
{
    if (!FHeld) {
        return;
    }
    // Moved out of the tree: for the watcher it is gone.
    const std::unique_ptr<THeldMove> Held = std::move(FHeld);
    if (Held->IsDir) {
        RemoveTree(Held->Path);
    }
    FWrites.remove(Held->Path);
    FFolderChanges.remove(Held->Path);
    if (InotifyActionForMask(IN_MOVED_FROM | (Held->IsDir ? IN_ISDIR : 0), FSettings.Options)) {
        Report(TWatchAction::waRemoved, Held->Path, Out);
    }
}

void TInotifyReader::FlushWrites(std::vector<TInotifyRecord>& Out)
{
    for (auto It = FWrites.begin(); It != FWrites.end(); ++It) {
        if (!It.value().Reported) {
            It.value().Reported = true;
            Report(TWatchAction::waModified, It.key(), Out);
        }
    }
    // A folder that changed again after its report is reported once more, so a change at the end of a burst is
    // not lost; the next burst starts afresh.
    for (auto It = FFolderChanges.cbegin(); It != FFolderChanges.cend(); ++It) {
        if (It.value()) {
            Report(TWatchAction::waModified, It.key(), Out);
        }
    }
    FFolderChanges.clear();
}

void TInotifyReader::NoteFolderChange(const QByteArray& Folder, std::vector<TInotifyRecord>& Out)
{
    // The first change of a burst is reported at once, together with whatever else this read brings for the
    // folder; what later reads bring, once the burst is over.
    const auto It = FFolderChanges.find(Folder);
    if (It == FFolderChanges.end()) {
        FFolderChanges.insert(Folder, false);
        Report(TWatchAction::waModified, Folder, Out);
    } else if (!FLastRecord.contains(Folder)) {
        It.value() = true;
    }
}

// A folder that arrived is watched like the others: in subtree mode with all it holds, else for the names in it.
void TInotifyReader::WatchNewFolder(bool IsDir, const QByteArray& Path, std::vector<TInotifyRecord>& Out)
{
    if (IsDir && (FSettings.WatchSubTree || FWatchSubFolders)) {
        int Ignored = 0;
        AddTree(Path, FSettings.WatchSubTree, false, Out, Ignored);
    }
}

// Returns false for the events that end the reader (the watched folder itself went away).
bool TInotifyReader::HandleEvent(
    int Wd, std::uint32_t Mask, std::uint32_t Cookie, const QByteArray& Name, std::vector<TInotifyRecord>& Out)
{
    if ((Mask & IN_Q_OVERFLOW) != 0) {
        ReleaseHeldMove(Out);
        Out.push_back(TInotifyRecord::Failure(TInotifyError::ieQueueOverflow, 0, Decode(FRoot)));
        if (FSettings.WatchSubTree || FWatchSubFolders) {
            // Folders made while events were lost have no watch yet; no listing is reported for them.
            int Ignored = 0;
            AddTree(QByteArray(), false, false, Out, Ignored);
        }
        return true;
    }
    const auto PathIt = FPaths.constFind(Wd);
    if (PathIt == FPaths.cend()) {
        return true; // a watch already dropped
    }
    // Handling the event adds and drops watches, which may move the table's entries: a copy (a shared one).
    const QByteArray Dir = PathIt.value(); // NOLINT(performance-unnecessary-copy-initialization)
    if (Wd == FRootWd && (Mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) {
        ReleaseHeldMove(Out);
        FlushWrites(Out);
        const TInotifyError Error = (Mask & IN_UNMOUNT) != 0     ? TInotifyError::ieFolderUnmounted
                                    : (Mask & IN_MOVE_SELF) != 0 ? TInotifyError::ieFolderMoved
                                                                 : TInotifyError::ieFolderDeleted;
        Out.push_back(
            TInotifyRecord::Failure(Error, Error == TInotifyError::ieFolderUnmounted ? ENODEV : ENOENT, Decode(FRoot)));
        return false;
    }
    if ((Mask & IN_IGNORED) != 0) {
        FPaths.remove(Wd);
        return true;
    }
    if (Name.isEmpty()) {
        return true; // events of a folder about itself arrive again, with its name, from its parent
    }
    if (FWatchSubFolders && Wd != FRootWd) {
        // A name inside a direct subfolder came or went: for the watched folder, that subfolder was written. What
        // moved between it and the watched folder is, seen from there, a file that came or went.
        ReleaseHeldMove(Out);
        NoteFolderChange(Dir, Out);
        return true;
    }
    const QByteArray Path = Join(Dir, Name);
    const bool IsDir = (Mask & IN_ISDIR) != 0;

    if (FHeld && !((Mask & IN_MOVED_TO) != 0 && Cookie == FHeld->Cookie)) {
        ReleaseHeldMove(Out);
    }
    std::optional<TWatchAction> Action = InotifyActionForMask(Mask, FSettings.Options);
    if (!Action && (Mask & IN_ATTRIB) != 0 && FSettings.Options.Contains(TWatchOption::woLastWrite) &&
        ModificationTimeSetNow(FullPath(Path))) {
        Action = TWatchAction::waModified;
    }
    if ((Mask & IN_MOVED_FROM) != 0) {
        FHeld.reset(new THeldMove{Cookie, IsDir, Path});
        return true;
    }
    if ((Mask & IN_MOVED_TO) != 0) {
        if (FHeld) {
            const std::unique_ptr<THeldMove> From = std::move(FHeld);
            if (IsDir && !RenameTree(From->Path, Path)) {
                // Renamed before its watch could be added under the name it was made with: it is watched, and
                // what it holds reported, under the name it has now.
                WatchNewFolder(IsDir, Path, Out);
            }
            if (FWrites.contains(From->Path)) {
                FWrites.insert(Path, FWrites.take(From->Path));
            }
            if (FFolderChanges.contains(From->Path)) {
                FFolderChanges.insert(Path, FFolderChanges.take(From->Path));
            }
            if (Action) {
                Report(TWatchAction::waRenamedOld, From->Path, Out);
                Report(TWatchAction::waRenamedNew, Path, Out);
            }
            return true;
        }
        if (Action) {
            Report(TWatchAction::waAdded, Path, Out);
        }
        WatchNewFolder(IsDir, Path, Out);
        return true;
    }
    if ((Mask & IN_CREATE) != 0) {
        if (Action) {
            Report(*Action, Path, Out);
        }
        WatchNewFolder(IsDir, Path, Out);
        return true;
    }
    if ((Mask & IN_DELETE) != 0) {
        FWrites.remove(Path);
        FFolderChanges.remove(Path);
        if (Action) {
            Report(*Action, Path, Out);
        }
        return true;
    }
    if (!Action) {
        return true;
    }
    // One save is many writes and one close: report at the close, or once the writer goes quiet without one.
    if ((Mask & IN_MODIFY) != 0) {
        FWrites[Path].Reported = false;
        return true;
    }
    if ((Mask & IN_CLOSE_WRITE) != 0) {
        const auto W = FWrites.find(Path);
        if (W != FWrites.end()) {
            const bool Reported = W.value().Reported;
            FWrites.erase(W);
            if (!Reported) {
                Report(TWatchAction::waModified, Path, Out);
            }
        }
        return true;
    }
    Report(*Action, Path, Out);
    return true;
}

} // namespace ksmon
