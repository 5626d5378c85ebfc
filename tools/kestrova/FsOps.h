#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace ksmon::kestrova
{

// The file-system steps of a backup run. They work on descriptors and on names as the file system holds them
// (bytes, whatever their encoding), relative to an open parent folder, and never follow a symbolic link unless a
// function says so. Functions that can fail return 0 or the errno value of the failure.

// An owned descriptor, closed when the holder goes.
class TFd final
{
  public:
    TFd() = default;
    explicit TFd(int Fd) noexcept
        : FFd(Fd)
    {}
    ~TFd() { Reset(); }
    TFd(TFd&& Other) noexcept
        : FFd(Other.Release())
    {}
    TFd& operator=(TFd&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }
    int Release() noexcept
    {
        const int Fd = FFd;
        FFd = -1;
        return Fd;
    }
    void Reset(int Fd = -1) noexcept;
    // Closes and returns 0 or the errno value of the close (which is where some file systems report late write
    // failures); the holder is empty afterwards.
    int Close() noexcept;

  private:
    int FFd = -1;
};

// Opens an existing folder by path, following links (the path is the user's own choice).
int OpenFolder(const QByteArray& Path, TFd& Fd);
// Opens the folder Name inside ParentFd without following a link: a link, like any other non-folder, gives ENOTDIR.
int OpenFolderAt(int ParentFd, const QByteArray& Name, TFd& Fd);
// Makes the folder Path and its missing parents; an existing folder is fine.
int MakePath(const QByteArray& Path);
// The names inside the open folder DirFd, sorted bytewise, without "." and "..".
int ReadFolder(int DirFd, std::vector<QByteArray>& Names);
// Whether the open folder Fd is the folder Root (its lstat) or lies below it. Walks up through "..", so it
// sees through links, bind mounts and other names of the same folder; a parent that cannot be opened ends the walk.
bool IsSameOrBelow(int Fd, const struct stat& Root);

// Termination requests (SIGTERM, SIGINT, SIGHUP) end a run early: the handler records the signal, copies stop at the
// next block and the run reports what it did. RequestStop is async-signal-safe.
void RequestStop(int Signal) noexcept;
// The signal that asked to stop, or 0.
int StopSignal() noexcept;

// Reports writes to the files of watched folders. A file's modification time changes when a write begins, and the
// kernel reports the write here when it ends: between them, a copy sees every write that began or ended while it
// read (a single write call that began before and ends after it shows neither). Without inotify, or beyond its
// limits, it reports nothing. One object belongs to one thread.
class TWriteWatch final
{
  public:
    TWriteWatch();
    TWriteWatch(const TWriteWatch&) = delete;
    TWriteWatch& operator=(const TWriteWatch&) = delete;

    // Starts watching the open folder DirFd; returns the watch to name in Written(), or -1.
    int Add(int DirFd);
    void Remove(int Watch);
    // Whether a write to Name in the folder of Watch ended since the last call (or reports were lost). Each call
    // forgets all reports so far, so one call after each copy serves: a report that arrives before the next copy
    // begins only costs that copy a second attempt.
    bool Written(int Watch, const QByteArray& Name);

  private:
    TFd FFd;
};

// What a copy failed at.
enum TCopyStep
{
    csDone,    // copied, nothing failed
    csOpen,    // opening the source
    csRead,    // reading the source
    csCreate,  // creating the copy
    csWrite,   // writing or syncing the copy
    csChanged, // the source kept changing while it was copied
    csTimes,   // setting the copy's modification time
    csMode,    // setting the copy's permission bits
    csReplace, // putting the copy in place
    csNoFile,  // the source is no longer a regular file
    csStopped  // a termination request came first
};

struct TCopyOutcome
{
    TCopyStep Step = csDone;
    int Error = 0;
};

// Copies regular files into destination folders so that a copy under its real name is always whole, and an old copy
// is only ever replaced by a complete new one that has reached the disk. The data first go into a temporary file
// in the destination folder: an unnamed one (O_TMPFILE) where the file system offers it, else one under a random
// name that is created exclusively and removed again on every failure. A new file is then linked in at once. A
// replacement waits until a batch is full: the batch is synced, then each file is renamed over its old copy.
// New copies are not synced one by one (an interrupted run leaves them whole or absent, never under their name
// half written, and the next run finds what a crash lost), but the sync of a batch reaches them too.
// The copy keeps the source's modification time to the nanosecond and its permission bits (set-user and
// set-group bits only where the copy's owner or group is the source's), and holes of a sparse source.
// One object belongs to one thread.
class TFileCopier final
{
  public:
    enum class TTempKind
    {
        Unnamed, // O_TMPFILE where possible, named elsewhere
        Named    // always a named temporary file
    };
    // Receives the outcome of the copy that Copy() was given Tag for. Tag -1: the destination's file system failed
    // to write back data of a copy placed before (new copies are not synced one by one), which one is not known.
    using TDone = std::function<void(int Tag, const TCopyOutcome& Outcome)>;

    explicit TFileCopier(TDone OnDone, TTempKind Kind = TTempKind::Unnamed);
    // Waiting replacements are dropped: their old copies stay.
    ~TFileCopier();
    TFileCopier(const TFileCopier&) = delete;
    TFileCopier& operator=(const TFileCopier&) = delete;

    // Starts and ends watching a source folder for writes; a copy from a watched folder also sees a write that was
    // under way when the copy began and ended during it.
    int WatchFolder(int SrcDir) { return FWatch.Add(SrcDir); }
    void UnwatchFolder(int Watch) { FWatch.Remove(Watch); }

    // Copies the regular file Name of folder SrcDir (watched as Watch, or -1) to Name in DestDir. Replaces says that
    // an old copy is there. OnDone reports the outcome: before Copy returns for a new file and for any failure, in a
    // later Copy or in Flush for a replacement.
    void
    Copy(int SrcDir, int Watch, const QByteArray& Name, const std::shared_ptr<TFd>& DestDir, bool Replaces, int Tag);
    // Names the destination folder whose file system the batches are synced through. A sync reports every failure
    // to write back that came after DestRoot was opened: opened before the first copy, it misses none. Without
    // this call the folder of the first replacement serves.
    void SyncWith(int DestRoot);
    // Syncs the waiting replacements and puts them in place.
    void Flush();
    // Drops the waiting replacements; their old copies stay.
    void Discard();

  private:
    struct TTemp;
    struct TWaiting;

    TCopyOutcome WriteCopy(int In, int Watch, const QByteArray& Name, struct stat& Src, TTemp& Temp);
    TCopyOutcome CopyData(int In, int Out, const struct stat& Src);
    TCopyOutcome CopyRange(int In, int Out, off_t From, off_t To);
    int CreateTemp(const std::shared_ptr<TFd>& DestDir, TTemp& Temp);
    int PlaceNew(TTemp& Temp, const QByteArray& Name);
    int PlaceOver(TTemp& Temp, const QByteArray& Name);
    // Gives the unnamed file Fd the name Name in folder DirFd.
    int LinkUnnamed(int Fd, int DirFd, const QByteArray& Name);

    TDone FOnDone;
    TWriteWatch FWatch;
    bool FUnnamed;
    bool FLinkFromFd = true;
    bool FKernelCopy = true;
    std::vector<char> FBuffer;
    std::vector<TWaiting> FWaiting;
    qint64 FWaitingBytes = 0;
    TFd FSyncFd; // the destination root, whose syncs report write-back failures since it was opened
    dev_t FSyncDevice = 0;
};

} // namespace ksmon::kestrova
