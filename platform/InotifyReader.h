#pragma once

#include "core/WatchKinds.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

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

// Reads the changes below one directory from an inotify instance, with an eventfd beside it that ends the
// wait at once. Outside subtree mode, with last-write times asked for, a name that comes or goes inside a direct
// subfolder changes that subfolder's last-write time: it is reported as the subfolder modified, once per burst
// (and once more at its end), and the subfolders' watches follow them as they come, go and are renamed.
// With last-write times, a status change that set the modification time to "now" (touch) counts as a write. Open() and
// the destructor run on the owner's thread; Next() on one worker thread only; Abort() on any thread. Every descriptor
// is close-on-exec. Owned by the worker that reads it.
class TInotifyReader final
{
  public:
    struct TSettings
    {
        QString Directory;
        TWatchOptions Options = AllWatchOptions;
        bool WatchSubTree = true;
        int ReadBufferBytes = 17024; // bytes per read; at least 64 KiB are read at a time
        // After a read that found events, let further events gather this long before the next read.
        int GatherMs = 5;
    };

    ~TInotifyReader();
    TInotifyReader(const TInotifyReader&) = delete;
    TInotifyReader& operator=(const TInotifyReader&) = delete;

    // Opens the instance and watches the directory (and its subfolders). On failure returns null and says why in
    // Error.
    static std::unique_ptr<TInotifyReader> Open(const TSettings& Settings, TInotifyOpenError& Error);

    // Blocks until records are ready or Abort() is called. Appends records in order; returns false when the
    // reader has ended (aborted, or a fatal error record was appended) and must not be called again.
    bool Next(std::vector<TInotifyRecord>& Out);
    // Makes a running or later Next() return false at once.
    void Abort();

  private:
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

    explicit TInotifyReader(const TSettings& Settings);
    bool AddTree(
        const QByteArray& RelPath, bool ReportContents, bool AtOpen, std::vector<TInotifyRecord>& Out, int& ErrorCode);
    void RemoveTree(const QByteArray& RelPath);
    // Gives the watches inside From their names under To; false when none was inside.
    bool RenameTree(const QByteArray& From, const QByteArray& To);
    bool Drain(std::vector<TInotifyRecord>& Out);
    bool HandleEvent(
        int Wd, std::uint32_t Mask, std::uint32_t Cookie, const QByteArray& Name, std::vector<TInotifyRecord>& Out);
    void WatchNewFolder(bool IsDir, const QByteArray& Path, std::vector<TInotifyRecord>& Out);
    void ReleaseHeldMove(std::vector<TInotifyRecord>& Out);
    void NoteFolderChange(const QByteArray& Folder, std::vector<TInotifyRecord>& Out);
    // Reports what waited for quiet: writes of files still open, folders changed again since their report.
    void FlushWrites(std::vector<TInotifyRecord>& Out);
    void Report(TWatchAction Action, const QByteArray& Path, std::vector<TInotifyRecord>& Out);
    bool WaitAbort(int Ms);
    QByteArray FullPath(const QByteArray& RelPath) const;

    TSettings FSettings;
    QByteArray FRoot;
    std::uint32_t FMask = 0;
    // Outside subtree mode, with last-write times asked for: the direct subfolders are watched for the names in
    // them, and a change there is reported as the subfolder modified.
    bool FWatchSubFolders = false;
    int FInotifyFd = -1;
    int FAbortFd = -1;
    int FRootWd = -1;
    bool FGathering = false;
    bool FLimitReported = false;
    std::vector<char> FBuffer;
    QHash<int, QByteArray> FPaths;
    QHash<QByteArray, TWriteState> FWrites;
    // Subfolders reported modified since the last quiet moment; true once changed again after that report.
    QHash<QByteArray, bool> FFolderChanges;
    // Per batch: the names whose last record is a modification, so that a repeated one is reported once.
    QHash<QByteArray, bool> FLastRecord;
    std::unique_ptr<THeldMove> FHeld;
    std::vector<TInotifyRecord> FStartRecords;
};

} // namespace ksmon
