#pragma once

#include "filter/TextFilter.h"
#include "platform/ProcessSpawn.h"
#include "watch/DirectoryWatch.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ksmon
{

// The minimum backup interval, in seconds, of a new settings file and of the seconds unit.
inline constexpr quint32 DefaultInterval = 30;

// One collected change: the file name as reported and the kind of change.
struct TChangeRecord
{
    QString FileName;
    TWatchAction Action;
};

// The changes a task has collected since its last backup start, in arrival order. A report is recorded
// unless the first recorded occurrence of its name (compared without regard to case) carries the same
// action; the first occurrences are indexed, so a report costs the same with 10 or 100,000 records. The names
// are kept one after another in one block, so that a change costs little more than its name's characters.
class TChangeFileList final
{
  public:
    // True when the change was recorded.
    bool Record(const QString& FileName, TWatchAction Action);
    void Clear();
    bool IsEmpty() const noexcept { return FItems.empty(); }
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    TChangeRecord At(int Index) const;

  private:
    struct TItem
    {
        std::uint64_t Offset : 56;
        std::uint64_t Action : 8;
        std::uint32_t Length;
    };
    // A first occurrence: its item and the hash of its case-folded name (0: a free slot).
    struct TSlot
    {
        std::uint32_t Hash;
        std::uint32_t Item;
    };
    QStringView Name(const TItem& Item) const;
    void Grow();

    std::vector<char16_t> FNames;
    std::vector<TItem> FItems;
    // Open addressing, a power of two in size, at most half full.
    std::vector<TSlot> FFirst;
    std::size_t FFirstCount = 0;
};

// One monitored directory: its backup task file, the kinds of change watched, its file-name filter, its launch
// options, the changes collected, the handle of its last backup process and, while monitoring runs, its
// watcher. GUI thread only; owned by the task list.
class TMonTask final
{
  public:
    static constexpr std::uint8_t DefaultWatches = 17; // file names and last-write times

    explicit TMonTask(const QString& ADir);
    // Stops and frees the watcher; lets go of the backup process, which goes on running.
    ~TMonTask();
    TMonTask(const TMonTask&) = delete;
    TMonTask& operator=(const TMonTask&) = delete;

    // True when a backup is due at the next check: changes were collected, or a backup is owed without them.
    bool HasChanges() const noexcept { return !FileList.IsEmpty() || BackupDue; }

    bool Enabled = true;
    QString Dir;
    QString BuTask;
    TWatchOptions Watches = TWatchOptions::FromInt(DefaultWatches);
    TChangeFileList FileList;
    TProcessHandle KsHandle;
    TTextFilter FileFilter;
    bool ErrorPrompt = false;
    bool Quiet = false;
    std::unique_ptr<TDirectoryWatch> DirWatch;
    // A backup is owed although no change is collected: the watcher's queue overflowed and changes were dropped
    // unseen, or the last backup failed.
    bool BackupDue = false;
    // The task file the running backup (KsHandle) was started with; empty when none runs.
    QString LaunchedTask;
    // The text of the error that ended this task's watcher; empty while it watches.
    QString WatchError;
    // The task file was missing at a check that had changes to back up; said once, until it is found again.
    bool TaskMissing = false;
    // The filter read from the settings file did not compile. The task then watches every file, and the text and
    // mode as they were read are written back unchanged, so the user's filter is not lost.
    struct TStoredFilter
    {
        QString Text;
        TFilterMode Mode = fmOff;
    };
    std::optional<TStoredFilter> InvalidFilter;

    // The whole tree below Dir is watched, not only the folder itself ("Include subfolders").
    bool SubTree = false;
    // When the last backup of this task started, and how it ended (Known is false while it runs or when it is not
    // known); kept in the settings file, shown in the list and the information window.
    QDateTime LastStart;
    TProcessExit LastExit;
    // The settings file marks the task pending: changes were collected that no backup has started for yet.
    bool PendingMarked = false;
    // The watched folder went away (or was not there when monitoring started): it is looked for again in
    // RetryIn seconds, the wait doubling up to a minute.
    bool Lost = false;
    int RetryIn = 0;
    int RetryWait = 1;
    // The folder was a file system of its own (a disk) when it was watched: its empty mount point is not it.
    bool MountPoint = false;
};

using TMonTaskList = std::vector<std::unique_ptr<TMonTask>>;

} // namespace ksmon
