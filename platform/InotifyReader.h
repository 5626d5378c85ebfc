#pragma once

#include "core/WatchKinds.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ksmon
{

// What an error record of the reader reports. Whether the reader goes on after it is said for each.
enum class TInotifyError : std::uint8_t
{
    ieQueueOverflow,        // the kernel's event queue overflowed and changes were lost; reading goes on
    ieFolderDeleted,        // the watched folder was deleted; the reader has ended
    ieFolderMoved,          // the watched folder was moved away; the reader has ended
    ieFolderUnmounted,      // the file system of the watched folder was unmounted; the reader has ended
    ieSubFolderUnwatchable, // a folder below could not be watched (ErrorCode says why); reading goes on
    ieWatchLimit,           // a folder below found no watch left (once per reader); reading goes on
    ieReadFailed            // waiting for or reading the events failed; the reader has ended
};

// True for the errors after which the reader has ended.
constexpr bool ErrorEndsWatching(TInotifyError Error)
{
    return Error == TInotifyError::ieFolderDeleted || Error == TInotifyError::ieFolderMoved ||
           Error == TInotifyError::ieFolderUnmounted || Error == TInotifyError::ieReadFailed;
}

// A per-user kernel limit of inotify (/proc/sys/fs/inotify/<name>).
enum class TInotifyLimit : std::uint8_t
{
    ilNone,
    ilMaxUserWatches,  // max_user_watches: watches of all the user's programs together
    ilMaxUserInstances // max_user_instances: inotify instances of all the user's programs together
};

// One result of the reader: a change, or an error (IsError), in codes and values; the watcher above puts
// them into words.
struct TInotifyRecord
{
    bool IsError = false;
    // A change: what happened to Path.
    TWatchAction Action = TWatchAction::waAdded;
    // An error: what happened, ErrorCode the errno (ENOENT for a watched folder that went away, ENODEV for one
    // unmounted, 0 for an overflow), and for a limit that was hit which one and its value (-1 when unreadable).
    TInotifyError Error = TInotifyError::ieReadFailed;
    TInotifyLimit Limit = TInotifyLimit::ilNone;
    int ErrorCode = 0;
    qint64 LimitValue = -1;
    // A change: the name relative to the watched directory, with '/' between folders. An error: the full path
    // of the folder concerned (the watched one, or the one below it that could not be watched).
    QString Path;

    static TInotifyRecord Change(TWatchAction Action, const QString& Path);
    static TInotifyRecord Failure(TInotifyError Error, int ErrorCode, const QString& Path);
};

// Why TInotifyReader::Open failed: the errno, and for a kernel limit that was hit which one and its value (-1 when
// it could not be read).
struct TInotifyOpenError
{
    int ErrorCode = 0;
    TInotifyLimit Limit = TInotifyLimit::ilNone;
    qint64 LimitValue = -1;
};

// The kernel event mask to watch the folder (in subtree mode each folder) with, for an option set.
std::uint32_t InotifyMaskForOptions(TWatchOptions Options, bool WatchSubTree);
// The action one kernel event stands for under an option set, before rename pairing and write coalescing:
// IN_MOVED_FROM gives RenamedOld and IN_MOVED_TO RenamedNew; IN_MODIFY and IN_CLOSE_WRITE give Modified.
// Nothing when the options do not ask for the event.
std::optional<TWatchAction> InotifyActionForMask(std::uint32_t Mask, TWatchOptions Options);

class TInotifyReader;

// One inotify instance that the readers of any number of directories share, so that watching many folders takes
// one of the user's inotify instances (a per-user limit shared with every other program) and one descriptor. It
// reads the queued events and hands each to the readers whose watches it concerns; an overflow of its queue
// reaches every reader. A folder that several readers watch has one kernel watch, asked for everything any of
// them wants; each reader still sees only the events it asked for.
// Not thread-safe: the owner serialises every call but Wait() and Abort(), which need only the descriptors.
// Every descriptor is close-on-exec. The readers must be destroyed before the instance.
class TInotifyInstance final
{
  public:
    enum class TWait : std::uint8_t
    {
        wtReady,   // events are queued: Read() them
        wtQuiet,   // a gathering wait found no further events
        wtAborted, // Abort() was called
        wtFailed   // waiting failed; ErrorCode says why
    };

    ~TInotifyInstance();
    TInotifyInstance(const TInotifyInstance&) = delete;
    TInotifyInstance& operator=(const TInotifyInstance&) = delete;

    // On failure returns null and says why in Error (the instance limit when it was reached).
    static std::unique_ptr<TInotifyInstance> Open(TInotifyOpenError& Error);

    // Blocks until events are queued or Abort() is called. Gathering, it first lets further events gather for
    // GatherMs and then only looks (wtQuiet when none came).
    TWait Wait(bool Gathering, int GatherMs, int& ErrorCode);
    // Makes a running or later Wait() return wtAborted at once. Any thread.
    void Abort();
    // Reads the queued events (a few MiB at most, so that a steady stream still gets handed on) and hands each to
    // the readers it concerns, which gather their records. False when reading failed (errno in ErrorCode).
    bool Read(int& ErrorCode);
    // Ends a round of Wait() and Read(): a reader that had events in an earlier round and none in this one has
    // fallen quiet, and records what waited for quiet (writes of files still open, a rename without its
    // partner). True while some reader still waits for quiet, so that the next Wait() gathers.
    bool EndRound();
    // Reads at least this many bytes at a time; at least 64 KiB are read at a time.
    void ReserveReadBuffer(std::size_t Bytes);
    // The readers on this instance, in the order they were opened.
    const std::vector<TInotifyReader*>& Readers() const { return FReaders; }
    // The kernel watches of this instance (one per watched folder, however many readers share it).
    int WatchCount() const { return static_cast<int>(FWatches.size()); }

  private:
    friend class TInotifyReader;
    struct TSubscriber
    {
        TInotifyReader* Reader;
        std::uint32_t Mask;
    };

    TInotifyInstance() = default;
    // Watches Path for By, adding Mask to what the folder's kernel watch already reports. The watch descriptor,
    // or -1 with the errno in ErrorCode.
    int AddWatch(TInotifyReader* By, const QByteArray& Path, std::uint32_t Mask, int& ErrorCode);
    // By no longer watches Wd; the kernel watch goes with its last reader.
    void RemoveWatch(TInotifyReader* By, int Wd);
    void Dispatch(int Wd, std::uint32_t Mask, std::uint32_t Cookie, const QByteArray& Name);

    int FFd = -1;
    int FAbortFd = -1;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FBufferSize = 0;
    QHash<int, QVarLengthArray<TSubscriber, 1>> FWatches;
    std::vector<TInotifyReader*> FReaders;
};

// Reads the changes below one directory from a shared inotify instance. Outside subtree mode, with last-write
// times asked for, a name that comes or goes inside a direct subfolder changes that subfolder's last-write time:
// it is reported as the subfolder modified, once per burst (and once more at its end), and the subfolders'
// watches follow them as they come, go and are renamed. With last-write times, a status change that set the
// modification time to "now" (touch) counts as a write. One save of a file is one modification. Serialised with
// its instance by the instance's owner, which destroys the reader before the instance.
class TInotifyReader final
{
  public:
    struct TSettings
    {
        QString Directory;
        TWatchOptions Options = AllWatchOptions;
        bool WatchSubTree = true;
    };

    ~TInotifyReader();
    TInotifyReader(const TInotifyReader&) = delete;
    TInotifyReader& operator=(const TInotifyReader&) = delete;

    // Watches the directory (and its subfolders) on Instance. On failure returns null and says why in Error.
    // Problems met below the directory on the way (a subfolder that cannot be watched) are its first records.
    static std::unique_ptr<TInotifyReader>
    Open(TInotifyInstance& Instance, const TSettings& Settings, TInotifyOpenError& Error);

    // Appends the records gathered since the last call, in order, and starts the next batch.
    void TakeRecords(std::vector<TInotifyRecord>& Out);
    bool HasRecords() const { return !FOut.empty(); }
    // True once the reader has ended with a fatal error record (the watched folder went away, or the instance
    // failed): its watches are gone and no further record comes.
    bool Ended() const { return FEnded; }
    // The instance can read no more (ErrorCode the errno): the reader ends with a record that says so.
    void Fail(int ErrorCode);

  private:
    friend class TInotifyInstance;
    struct THeldMove
    {
        std::uint32_t Cookie = 0;
        bool IsDir = false;
        QByteArray Path;
    };
    struct TWriteState
    {
        bool Reported = false;
    };

    TInotifyReader(TInotifyInstance& Instance, const TSettings& Settings);
    bool AddTree(
        const QByteArray& RelPath, bool ReportContents, bool AtOpen, std::vector<TInotifyRecord>& Out, int& ErrorCode);
    void RemoveTree(const QByteArray& RelPath);
    // Gives the watches inside From their names under To; false when none was inside.
    bool RenameTree(const QByteArray& From, const QByteArray& To);
    bool HandleEvent(
        int Wd, std::uint32_t Mask, std::uint32_t Cookie, const QByteArray& Name, std::vector<TInotifyRecord>& Out);
    void WatchNewFolder(bool IsDir, const QByteArray& Path, std::vector<TInotifyRecord>& Out);
    void ReleaseHeldMove(std::vector<TInotifyRecord>& Out);
    void NoteFolderChange(const QByteArray& Folder, std::vector<TInotifyRecord>& Out);
    // Reports what waited for quiet: writes of files still open, folders changed again since their report.
    void FlushWrites(std::vector<TInotifyRecord>& Out);
    void Report(TWatchAction Action, const QByteArray& Path, std::vector<TInotifyRecord>& Out);
    // Ends the reader: its watches go, its pending state with them.
    void End();
    QByteArray FullPath(const QByteArray& RelPath) const;

    TInotifyInstance& FInstance;
    TSettings FSettings;
    QByteArray FRoot;
    std::uint32_t FMask = 0;
    // Outside subtree mode, with last-write times asked for: the direct subfolders are watched for the names in
    // them, and a change there is reported as the subfolder modified.
    bool FWatchSubFolders = false;
    int FRootWd = -1;
    bool FLimitReported = false;
    bool FEnded = false;
    // Events reached the reader in the current round of its instance / in an earlier one not yet followed by quiet.
    bool FTouched = false;
    bool FBusy = false;
    QHash<int, QByteArray> FPaths;
    QHash<QByteArray, TWriteState> FWrites;
    // Subfolders reported modified since the last quiet moment; true once changed again after that report.
    QHash<QByteArray, bool> FFolderChanges;
    // Per batch: the names whose last record is a modification, so that a repeated one is reported once.
    QHash<QByteArray, bool> FLastRecord;
    std::unique_ptr<THeldMove> FHeld;
    std::vector<TInotifyRecord> FOut;
};

} // namespace ksmon
