/*
 * Runs the monitoring: TMonitor owns the tasks and two list models over them, TTaskListModel with
 * one numbered row per task and TChangeListModel with change and problem lines. StartMonitoring
 * gives each enabled task a TDirectoryWatch whose callbacks feed WatchNotify and WatchError, which
 * record accepted changes in the task's TChangeFileList and in the change list, and MarkPending
 * marks the task in the settings file. TimerTick looks for lost folders, counts the interval down
 * and, at zero, collects ended backups and starts the backup program for each task that has
 * something to back up. A background thread started by ScanFolders looks for changes made since
 * each task's last backup. Task ids are the task's index plus one.
 */
#include "app/Monitor.h"

#include "app/MonitorSettings.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "core/NumberUtils.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <mutex>

namespace ksmon
{

namespace
{

// True when Dir is where a file system of its own is mounted.
bool IsMountPoint(const QString& Dir)
{
    // canonicalPath is empty for a folder that does not exist, which gives false; with a disk
    // mounted at /media/disk, that folder is its own root path, while /media/disk/sub has the root
    // /media/disk and is no mount point.
    const QString Path = QDir(Dir).canonicalPath();
    return !Path.isEmpty() && QStorageInfo(Path).rootPath() == Path;
}

QString TaskNotFoundText(const TMonTask& Task)
{
    return Tr("Task not found") + QLatin1String(": ") + Task.BuTask;
}

} // namespace

TChangeListModel::TChangeListModel(QObject* Parent)
    : QAbstractListModel(Parent)
{
    // Lines added in a burst are announced together: Add starts this 20 ms single-shot timer only
    // when it is idle, and Flush then inserts all waiting rows at once.
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(20);
    connect(&FFlushTimer, &QTimer::timeout, this, &TChangeListModel::Flush);
}

int TChangeListModel::rowCount(const QModelIndex& Parent) const
{
    // Counts only the lines already announced to views (FShown); lines added since the last Flush
    // are stored but not yet rows.
    return Parent.isValid() ? 0 : static_cast<int>(FShown);
}

QString TChangeListModel::LineText(std::size_t Row) const
{
    const TLine& L = FLines[Row];
    const QStringView Text(FText.data() + L.Offset, static_cast<qsizetype>(L.Length));
    // A text line is stored whole; a change line stores only the file name, with its id and
    // action, and its full text is built by ChangeLine each time it is asked for.
    return L.Kind == TextLine ? Text.toString() : TMonitor::ChangeLine(L.Id, static_cast<TWatchAction>(L.Kind), Text);
}

QVariant TChangeListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= rowCount() || Role != Qt::DisplayRole) {
        return QVariant();
    }
    return LineText(static_cast<std::size_t>(Index.row()));
}

void TChangeListModel::Add(TLine Line, QStringView Text)
{
    // The line records where its characters start in the shared block and how many there are, and
    // the characters are appended to that block.
    Line.Offset = FText.size();
    Line.Length = static_cast<std::uint32_t>(Text.size());
    FText.insert(FText.end(), Text.utf16(), Text.utf16() + Text.size());
    FLines.push_back(Line);
    if (!FFlushTimer.isActive()) {
        FFlushTimer.start();
    }
}

void TChangeListModel::Append(const QString& Line)
{
    TLine L{};
    L.Kind = TextLine;
    Add(L, Line);
}

void TChangeListModel::AppendChange(int Id, TWatchAction Action, const QString& FileName)
{
    TLine L{};
    L.Kind = static_cast<std::uint8_t>(Action);
    L.Id = Id;
    Add(L, FileName);
}

// Announces the rows from FShown to the last stored line in one insertion: with 10 rows shown and
// 13 lines stored, rows 10 to 12 are inserted and FShown becomes 13.
void TChangeListModel::Flush()
{
    FFlushTimer.stop();
    if (FShown == FLines.size()) {
        return;
    }
    beginInsertRows(QModelIndex(), static_cast<int>(FShown), static_cast<int>(FLines.size()) - 1);
    FShown = FLines.size();
    endInsertRows();
}

void TChangeListModel::Clear()
{
    FFlushTimer.stop();
    // With no rows shown, the views already have none, so the storage is emptied without a model
    // reset.
    if (FShown == 0) {
        FLines.clear();
        FText.clear();
        return;
    }
    beginResetModel();
    // An interval's worth of lines goes back at once.
    std::vector<TLine>().swap(FLines);
    std::vector<char16_t>().swap(FText);
    FShown = 0;
    endResetModel();
}

// Walks all stored lines, including those not yet flushed to the views.
QStringList TChangeListModel::Lines() const
{
    QStringList All;
    All.reserve(static_cast<qsizetype>(FLines.size()));
    for (std::size_t Row = 0; Row < FLines.size(); ++Row) {
        All.append(LineText(Row));
    }
    return All;
}

// Holds a reference to the monitor's task vector; the number and missing flags are kept in side
// vectors that may be shorter than it.
TTaskListModel::TTaskListModel(TMonTaskList& Tasks, QObject* Parent)
    : QAbstractListModel(Parent)
    , FTasks(Tasks)
{}

int TTaskListModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FTasks.size());
}

int TTaskListModel::Number(int Row) const
{
    // A row beyond FNumbers shows its position plus one; a row inside keeps the number it was
    // given: after removing row 0 of three, FNumbers is {2, 3} and the rows show 02 and 03 until
    // Renumber.
    return Row < static_cast<int>(FNumbers.size()) ? FNumbers[static_cast<size_t>(Row)] : Row + 1;
}

QString TTaskListModel::Caption(int Row) const
{
    // The caption is the two-digit number, a colon and the folder, for example "02: /data".
    return ZeroPadInt(Number(Row), 2) + QLatin1String(": ") + FTasks[static_cast<size_t>(Row)]->Dir;
}

QVariant TTaskListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= rowCount()) {
        return QVariant();
    }
    const int Row = Index.row();
    // Whether the folder is missing comes from FMissing, checked at Append and Refresh, not at
    // each paint.
    const bool Missing = Row < static_cast<int>(FMissing.size()) && FMissing[static_cast<size_t>(Row)];
    switch (Role) {
    case Qt::DisplayRole:
        return Caption(Row);
    case Qt::CheckStateRole:
        return FTasks[static_cast<size_t>(Row)]->Enabled ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        return (Missing ? Tr("Directory not found") + QLatin1Char('\n') : QString()) +
               TMonitor::BackupState(*FTasks[static_cast<size_t>(Row)]);
    case Qt::ForegroundRole:
        return Missing ? QVariant(QColor(Qt::darkGray)) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags TTaskListModel::flags(const QModelIndex& Index) const
{
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

bool TTaskListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    // Only the check state is accepted, and the model does not change Enabled itself: it emits
    // CheckRequested with the row and the new state and leaves the change to the receiver.
    if (!Index.isValid() || Role != Qt::CheckStateRole) {
        return false;
    }
    emit CheckRequested(Index.row(), Value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

void TTaskListModel::Append(std::unique_ptr<TMonTask> Task, int Number)
{
    // Before the new row is added, FNumbers is filled for every existing row with the number it
    // shows now, so that rows beyond the old vector keep their numbers: an empty FNumbers with
    // three rows becomes {1, 2, 3}.
    const int Row = rowCount();
    beginInsertRows(QModelIndex(), Row, Row);
    FNumbers.resize(static_cast<size_t>(Row), 0);
    for (int I = 0; I < Row; ++I) {
        FNumbers[static_cast<size_t>(I)] = this->Number(I);
    }
    FNumbers.push_back(Number);
    FMissing.resize(static_cast<size_t>(Row) + 1, false);
    // The folder is checked once as the task is added; a later change shows only after Refresh.
    FMissing.back() = !QFileInfo(Task->Dir).isDir();
    FTasks.push_back(std::move(Task));
    endInsertRows();
}

std::unique_ptr<TMonTask> TTaskListModel::Remove(int Row)
{
    // Returns the task to the caller, who then owns it; an index outside the rows gives a null
    // pointer and changes nothing.
    if (Row < 0 || Row >= rowCount()) {
        return nullptr;
    }
    beginRemoveRows(QModelIndex(), Row, Row);
    std::unique_ptr<TMonTask> Task = std::move(FTasks[static_cast<size_t>(Row)]);
    FTasks.erase(FTasks.begin() + Row);
    // The side vectors lose the row only when they reach that far.
    if (Row < static_cast<int>(FNumbers.size())) {
        FNumbers.erase(FNumbers.begin() + Row);
    }
    if (Row < static_cast<int>(FMissing.size())) {
        FMissing.erase(FMissing.begin() + Row);
    }
    endRemoveRows();
    return Task;
}

void TTaskListModel::Renumber()
{
    // With FNumbers empty, every row shows its position plus one, and all captions are repainted.
    FNumbers.clear();
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
    }
}

void TTaskListModel::Refresh(int Row)
{
    if (Row < 0 || Row >= rowCount()) {
        return;
    }
    // FMissing is grown to the task count before the row's folder is checked again, since it may
    // be shorter.
    FMissing.resize(FTasks.size(), false);
    FMissing[static_cast<size_t>(Row)] = !QFileInfo(FTasks[static_cast<size_t>(Row)]->Dir).isDir();
    emit dataChanged(index(Row), index(Row));
}

void TTaskListModel::RefreshAll()
{
    for (int Row = 0; Row < rowCount(); ++Row) {
        Refresh(Row);
    }
}

// The change list and the task list model are children of the monitor, and the task model works on
// the monitor's own task vector.
TMonitor::TMonitor(QObject* Parent)
    : QObject(Parent)
    , FChangeList(this)
    , FTaskList(FTasks, this)
{}

TMonTask* TMonitor::TaskAt(int Index) const
{
    // Returns null for any index outside the task list.
    return Index >= 0 && Index < static_cast<int>(FTasks.size()) ? FTasks[static_cast<size_t>(Index)].get() : nullptr;
}

void TMonitor::AddTask(std::unique_ptr<TMonTask> Task)
{
    // The new task's number is the count before it is added plus one, the id it will have.
    FTaskList.Append(std::move(Task), static_cast<int>(FTasks.size()) + 1);
}

void TMonitor::RemoveTask(int Index)
{
    // The removed task dies at the end of this method, taking its watcher with it; a backup it
    // started is kept with its task file in FOrphans, so TaskFileRunning still sees it until it
    // has ended.
    std::unique_ptr<TMonTask> Task = FTaskList.Remove(Index);
    if (Task && !Task->KsHandle.IsNull()) {
        FOrphans.emplace_back(Task->LaunchedTask, std::move(Task->KsHandle));
    }
}

void TMonitor::SetTaskEnabled(int Index, bool Enabled)
{
    // Refreshing the row redraws its check box and checks its folder again; the watcher is not
    // started or stopped here.
    if (TMonTask* Task = TaskAt(Index)) {
        Task->Enabled = Enabled;
        FTaskList.Refresh(Index);
    }
}

TMonitor::~TMonitor()
{
    // Stopping waits for any folder scan to end before the monitor goes.
    StopMonitoring();
}

// Runs on the scanner thread and only reads file information; it returns at the first entry newer
// than Since, and an invalid time, such as a birth time the file system does not give, never
// counts. Cancel is checked before each entry.
bool FolderChangedSince(
    const QString& Dir, bool SubTree, TWatchOptions Watches, const QDateTime& Since, const std::atomic<bool>& Cancel)
{
    const bool Names = Watches.Contains(TWatchOption::woFileName) || Watches.Contains(TWatchOption::woDirName);
    const bool Writes = Watches.Contains(TWatchOption::woLastWrite) || Watches.Contains(TWatchOption::woSize);
    const bool Status = Watches.Contains(TWatchOption::woAttributes) || Watches.Contains(TWatchOption::woSecurity);
    const bool Birth = Watches.Contains(TWatchOption::woCreation);
    const auto Newer = [&Since](const QDateTime& Time) { return Time.isValid() && Time > Since; };
    // A name that came, went or changed changes its folder's last-write time.
    if (Names && Newer(QFileInfo(Dir).lastModified())) {
        return true;
    }
    QDirIterator It(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    SubTree ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (It.hasNext() && !Cancel) {
        It.next();
        const QFileInfo Entry = It.fileInfo();
        // In the loop, names count only for folders that are no symbolic links, since a name's
        // change shows in the last-write time of the folder that holds it; the top folder itself
        // is checked before the loop.
        if ((Names && Entry.isDir() && !Entry.isSymLink() && Newer(Entry.lastModified())) ||
            (Writes && Newer(Entry.lastModified())) || (Status && Newer(Entry.metadataChangeTime())) ||
            (Birth && Newer(Entry.birthTime()))) {
            return true;
        }
    }
    return false;
}

bool TMonitor::StartMonitoring(quint32 Interval, QStringList& Errors)
{
    // With no tasks nothing starts and false is returned; otherwise Errors collects the texts of
    // watchers that failed to start.
    if (FTasks.empty()) {
        return false;
    }
    BuInterval = Interval;
    // The countdown begins at the full interval.
    TimeCount = BuInterval;
    FMonitoring = true;
    std::vector<TFolderScan> Scans;
    for (size_t I = 0; I < FTasks.size(); ++I) {
        TMonTask& Task = *FTasks[I];
        // A watcher's end belongs to the run it happened in, also for a task that gets no watcher now.
        Task.WatchError.clear();
        Task.Lost = false;
        if (!Task.Enabled) {
            continue;
        }
        if (!QFileInfo(Task.Dir).isDir()) {
            // Looked for again in the background; watched once it is there (a disk plugged in, a share mounted).
            MarkLost(Task);
            continue;
        }
        StartWatcher(static_cast<int>(I), Errors);
        for (const QString& Line : LastingProblems(static_cast<int>(I))) {
            FChangeList.Append(Line);
        }
        // What changed while the program was not running counts too: anything newer than the last backup.
        if (Task.DirWatch && Task.DirWatch->Running() && Task.LastStart.isValid() && !Task.HasChanges()) {
            // Only a task whose watcher runs, whose last backup start is known and that owes
            // nothing yet is scanned; the scan runs later, off the GUI thread.
            Scans.push_back(TFolderScan{static_cast<int>(I), Task.Dir, Task.SubTree, Task.Watches, Task.LastStart});
        }
    }
    // Every row is refreshed, since each task's folder and state may have changed at this start.
    FTaskList.RefreshAll();
    ScanFolders(std::move(Scans));
    return true;
}

void TMonitor::StartWatcher(int Index, QStringList& Errors)
{
    TMonTask& Task = *FTasks[static_cast<size_t>(Index)];
    // Added, removed, modified and renamed-to are reported; the watcher's id, index plus one,
    // comes back in the callbacks, which find the task again as FTasks[Id - 1].
    const TWatchActions Actions{TWatchAction::waAdded, TWatchAction::waRemoved, TWatchAction::waModified,
                                TWatchAction::waRenamedNew};
    auto Watch = std::make_unique<TDirectoryWatch>(Index + 1);
    Watch->SetDirectory(Task.Dir);
    Watch->SetWatchSubTree(Task.SubTree);
    Watch->SetWatchActions(Actions);
    Watch->SetWatchOptions(Task.Watches);
    Watch->OnNotify = [this](TDirectoryWatch*, int ChgNotId, TWatchAction Action, const QString& FileName) {
        WatchNotify(ChgNotId, Action, FileName);
    };
    Watch->OnError = [this](TDirectoryWatch* Sender, int Code, const QString& Text) {
        WatchError(Sender->Id(), Code, Text);
    };
    try {
        Watch->Start();
        // MountPoint is set only after a successful start; a failed start records its text on the
        // task and in Errors.
        Task.MountPoint = IsMountPoint(Task.Dir);
    } catch (const EKsError& E) {
        Task.WatchError = E.Message();
        Errors.append(E.Message());
    }
    // The watcher is stored whether its start succeeded or not.
    Task.DirWatch = std::move(Watch);
}

void TMonitor::MarkLost(TMonTask& Task)
{
    // The first look at the folder comes at the next call of LookForLostFolders.
    Task.Lost = true;
    Task.RetryWait = 1;
    Task.RetryIn = 1;
}

void TMonitor::LookForLostFolders()
{
    for (size_t I = 0; I < FTasks.size(); ++I) {
        TMonTask& Task = *FTasks[I];
        // RetryIn counts down once per call, and only a task at zero is looked at: the waits after
        // each failed look run 2, 4, 8, 16, 32 and then MaxRetryWait at most.
        if (!Task.Lost || !Task.Enabled || --Task.RetryIn > 0) {
            continue;
        }
        // One look at the folder, then a longer wait before the next, up to a minute.
        if (!QFileInfo(Task.Dir).isDir() || (Task.MountPoint && !IsMountPoint(Task.Dir))) {
            Task.RetryWait = std::min(Task.RetryWait * 2, MaxRetryWait);
            Task.RetryIn = Task.RetryWait;
            continue;
        }
        const int Id = static_cast<int>(I) + 1;
        Task.Lost = false;
        Task.WatchError.clear();
        QStringList Errors;
        StartWatcher(static_cast<int>(I), Errors);
        if (!Errors.isEmpty()) {
            // A watcher that fails to start again sends the task back to lost with the longest
            // wait.
            FChangeList.Append(ProblemLine(Id, Errors.first()));
            MarkLost(Task);
            Task.RetryIn = Task.RetryWait = MaxRetryWait;
            continue;
        }
        FChangeList.Append(ZeroPadInt(Id, 2) + QLatin1String(": ") + Tr("watching resumed"));
        // What happened while it was away is not known: the next check backs it up.
        Task.BackupDue = true;
        // Because BackupDue is set first, MarkPending sees changes and marks the task in the
        // settings file.
        MarkPending(Task);
        FTaskList.Refresh(static_cast<int>(I));
    }
}

void TMonitor::MarkPending(TMonTask& Task)
{
    // Once per interval: the first change after a backup started (or after the program started) marks the task
    // in the settings file, so that a crash or a power cut before the check loses nothing.
    if (Task.PendingMarked || !Task.HasChanges()) {
        // PendingMarked is set again to false when a backup starts and when one fails, so the next
        // change marks the task anew.
        return;
    }
    Task.PendingMarked = true;
    SaveTaskState(SettingsFile, Task);
}

void TMonitor::ScanFolders(std::vector<TFolderScan> Scans)
{
    // Any scan still running is cancelled and waited for before a new one starts.
    StopScan();
    if (Scans.empty()) {
        return;
    }
    FScanCancel = std::make_shared<std::atomic<bool>>(false);
    // The cancel flag and the result are shared between the thread and the finish handler, so both
    // stay alive as long as either needs them.
    const auto Cancel = FScanCancel;
    // The result goes back under a lock of its own: the queued call that picks it up crosses threads through
    // Qt's locks, which a thread checker cannot see.
    struct TScanResult
    {
        std::mutex Lock;
        std::vector<int> Changed;
    };
    const auto Result = std::make_shared<TScanResult>();
    FScanner.reset(QThread::create([Scans = std::move(Scans), Cancel, Result] {
        std::vector<int> Changed;
        for (const TFolderScan& Scan : Scans) {
            if (*Cancel) {
                return;
            }
            if (FolderChangedSince(Scan.Dir, Scan.SubTree, Scan.Watches, Scan.Since, *Cancel)) {
                Changed.push_back(Scan.Index);
            }
        }
        const std::lock_guard<std::mutex> Hold(Result->Lock);
        Result->Changed = std::move(Changed);
    }));
    // Back on the GUI thread once the scan has ended; a monitor gone meanwhile takes the connection with it.
    connect(FScanner.get(), &QThread::finished, this, [this, Cancel, Result] {
        // A scan stopped by StopScan is discarded; a task index from it is used only if it is
        // still inside the task list.
        if (*Cancel) {
            return;
        }
        std::vector<int> Changed;
        {
            const std::lock_guard<std::mutex> Hold(Result->Lock);
            Changed.swap(Result->Changed);
        }
        for (int Index : Changed) {
            if (Index < static_cast<int>(FTasks.size())) {
                TMonTask& Task = *FTasks[static_cast<size_t>(Index)];
                Task.BackupDue = true;
                MarkPending(Task);
            }
        }
    });
    // The scan runs at low priority.
    FScanner->start(QThread::LowPriority);
}

void TMonitor::StopScan()
{
    if (FScanner) {
        *FScanCancel = true;
        // After the wait no scan runs, and the finish handler, if still queued, finds the flag set
        // and does nothing.
        FScanner->wait();
        FScanner.reset();
    }
}

void TMonitor::StopMonitoring()
{
    // Watchers are freed and the lost flags cleared, so LookForLostFolders starts no watcher
    // again; collected changes and running backups stay.
    StopScan();
    for (auto& Task : FTasks) {
        Task->DirWatch.reset();
        Task->Lost = false;
    }
    FMonitoring = false;
}

void TMonitor::WatchNotify(int Id, TWatchAction Action, const QString& FileName)
{
    if (Id <= 0 || Id > static_cast<int>(FTasks.size())) {
        return;
    }
    TMonTask& Task = *FTasks[static_cast<size_t>(Id - 1)];
    // A file outside the task's filter is dropped; Record then drops a name whose first recorded
    // occurrence has the same action, so "a.txt" modified twice, or "A.TXT" modified after it,
    // adds one line only.
    if (!Task.FileFilter.MatchesFilter(FileName)) {
        return;
    }
    if (Task.FileList.Record(FileName, Action)) {
        FChangeList.AppendChange(Id, Action, FileName);
        MarkPending(Task);
    }
}

void TMonitor::WatchError(int Id, int ErrorCode, const QString& ErrorText)
{
    if (Id <= 0 || Id > static_cast<int>(FTasks.size())) {
        return;
    }
    TMonTask& Task = *FTasks[static_cast<size_t>(Id - 1)];
    // An overflow owes a backup; any other error is kept in WatchError, so LastingProblems shows
    // it again after the change list is cleared.
    if (ErrorCode == WatchOverflowCode) {
        // Changes were dropped before anyone saw them: back the directory up at the next check.
        Task.BackupDue = true;
        MarkPending(Task);
    } else {
        Task.WatchError = ErrorText;
    }
    FChangeList.Append(ProblemLine(Id, ErrorText));
    // A watcher that has ended while monitoring runs marks its task lost, to be watched again once
    // its folder is back.
    if (Task.DirWatch && Task.DirWatch->Ended() && FMonitoring) {
        // The folder went away: looked for in the background, watched again once it is back.
        MarkLost(Task);
    }
}

TMonitor::TTickResult TMonitor::TimerTick()
{
    TTickResult Result;
    // Each call looks for lost folders, counts one step down and gives the countdown text; only
    // the call that reaches zero runs a check, so an interval of 30 checks at every 30th call.
    LookForLostFolders();
    --TimeCount;
    Result.CountText = CountdownText(TimeCount);
    if (TimeCount != 0) {
        return Result;
    }
    TimeCount = BuInterval;
    // Ended backups are collected before any launch, so a task whose backup has just ended has a
    // null handle and can start again in this same check.
    const QStringList Failures = CollectEndedBackups();
    for (size_t I = 0; I < FTasks.size(); ++I) {
        TMonTask& Task = *FTasks[I];
        // A task whose backup still runs waits with its changes for a check after it has ended.
        if (!Task.Enabled || !Task.HasChanges() || !Task.KsHandle.IsNull()) {
            continue;
        }
        const int Id = static_cast<int>(I) + 1;
        if (!QFileInfo(Task.BuTask).isFile()) {
            // The changes stay for the check that finds the task file again (a share that comes back); the
            // problem is said once and stays in the list while it lasts.
            if (!Task.TaskMissing) {
                Task.TaskMissing = true;
                FChangeList.Append(ProblemLine(Id, TaskNotFoundText(Task)));
            }
            continue;
        }
        Task.TaskMissing = false;
        if (TaskFileRunning(Task.BuTask)) {
            // Another task's backup of the same task file still runs: one backup of a task at a time.
            continue;
        }
        if (!Result.LampOn) {
            // Once per check: a later launch must not wipe what an earlier task of this check reported.
            ClearChangeList();
            Result.LampOn = true;
        }
        try {
            // The new handle is stored only when StartProcess succeeds, and the task state after
            // it is set only then.
            Task.KsHandle = StartProcess(BackupCommand(KsPath, Task), QString());
        } catch (const EProcessError& E) {
            // The changes stay collected, so the next check tries again; the other tasks are still examined.
            const QString Text = SafeFormat(Tr("Kestrova could not be started: %s"), E.Message());
            FChangeList.Append(ProblemLine(Id, Text));
            Result.Errors.append(Text);
            continue;
        }
        Task.LaunchedTask = Task.BuTask;
        Task.FileList.Clear();
        Task.BackupDue = false;
        Task.LastStart = QDateTime::currentDateTime();
        Task.LastExit = TProcessExit{};
        Task.PendingMarked = false;
        // The settings file gets the new start time and the cleared pending mark.
        SaveTaskState(SettingsFile, Task);
        FTaskList.Refresh(static_cast<int>(I));
    }
    // Added after a launch has emptied the list, so that a failure stays visible until the next launch.
    for (const QString& Line : Failures) {
        FChangeList.Append(Line);
    }
    return Result;
}

QStringList TMonitor::CollectEndedBackups()
{
    // Every task is looked at, also a disabled one: its backup holds its task file until it has ended.
    QStringList Lines;
    for (size_t I = 0; I < FTasks.size(); ++I) {
        TMonTask& Task = *FTasks[I];
        if (Task.KsHandle.IsNull() || !ProcessEnded(Task.KsHandle)) {
            continue;
        }
        // A failed run owes the task a backup again and leaves a line; every ended handle, failed
        // or not, is closed and its task file forgotten.
        Task.LastExit = Task.KsHandle.Exit();
        if (Task.LastExit.Failed()) {
            // What the failed run should have saved is still unsaved: the task is due again at its next check.
            Task.BackupDue = true;
            Task.PendingMarked = false;
            Lines.append(ExitLine(static_cast<int>(I) + 1, Task.LastExit));
        }
        Task.KsHandle.Close();
        Task.LaunchedTask.clear();
        SaveTaskState(SettingsFile, Task);
        FTaskList.Refresh(static_cast<int>(I));
    }
    // Orphaned backups whose process has ended are dropped, so their task files no longer block a
    // launch.
    FOrphans.erase(
        std::remove_if(FOrphans.begin(), FOrphans.end(), [](auto& Orphan) { return ProcessEnded(Orphan.second); }),
        FOrphans.end());
    return Lines;
}

QStringList TMonitor::LastingProblems(int Index) const
{
    // Problems that last as long as their cause: a watcher's error, a filter that did not compile
    // and a missing task file; they are added again whenever the change list is cleared.
    const TMonTask& Task = *FTasks[static_cast<size_t>(Index)];
    const int Id = Index + 1;
    QStringList Lines;
    if (!Task.WatchError.isEmpty()) {
        Lines.append(ProblemLine(Id, Task.WatchError));
    }
    if (Task.InvalidFilter) {
        Lines.append(
            ProblemLine(Id, SafeFormat(Tr("Invalid filter \"%s\": all files are watched"), Task.InvalidFilter->Text)));
    }
    if (Task.TaskMissing) {
        Lines.append(ProblemLine(Id, TaskNotFoundText(Task)));
    }
    return Lines;
}

void TMonitor::ClearChangeList()
{
    // The change list is emptied, and the lasting problems of every task go back into it.
    FChangeList.Clear();
    for (size_t I = 0; I < FTasks.size(); ++I) {
        for (const QString& Line : LastingProblems(static_cast<int>(I))) {
            FChangeList.Append(Line);
        }
    }
}

bool TMonitor::TaskFileRunning(const QString& TaskFile) const
{
    // Task files are compared without regard to case, both those of the tasks' own running backups
    // and those of the orphans.
    const auto Same = [&TaskFile](const QString& Launched) {
        return Launched.compare(TaskFile, Qt::CaseInsensitive) == 0;
    };
    return std::any_of(FTasks.begin(), FTasks.end(),
                       [&Same](const auto& Task) { return !Task->KsHandle.IsNull() && Same(Task->LaunchedTask); }) ||
           std::any_of(FOrphans.begin(), FOrphans.end(), [&Same](const auto& Orphan) { return Same(Orphan.first); });
}

QStringList TMonitor::RunningTasks() const
{
    // Lists the task files of every running backup, orphans included, sorted without regard to
    // case; a file started twice appears twice.
    QStringList Files;
    for (const auto& Task : FTasks) {
        if (!Task->KsHandle.IsNull()) {
            Files.append(Task->LaunchedTask);
        }
    }
    for (const auto& Orphan : FOrphans) {
        Files.append(Orphan.first);
    }
    std::sort(Files.begin(), Files.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return Files;
}

TCommandLine TMonitor::BackupCommand(const QString& KsPath, const TMonTask& Task)
{
    static const QString Blank = QStringLiteral(" ");
    TCommandLine Cmd;
    Cmd.Argv = QStringList{KsPath,
                           Task.BuTask,
                           QStringLiteral("/force"),
                           QStringLiteral("/hide"),
                           QStringLiteral("/status:behind"),
                           QStringLiteral("/nosound"),
                           QStringLiteral("/wait:2")};
    // Quiet with error prompt gives /prompt:silent, quiet alone /quiet, error prompt alone
    // /prompt:error, and neither adds nothing.
    if (Task.Quiet && Task.ErrorPrompt) {
        Cmd.Argv.append(QStringLiteral("/prompt:silent"));
    } else if (Task.Quiet) {
        Cmd.Argv.append(QStringLiteral("/quiet"));
    } else if (Task.ErrorPrompt) {
        Cmd.Argv.append(QStringLiteral("/prompt:error"));
    }
    // The text form quotes each argument through QuoteIfNeeded with a blank and joins them with
    // blanks; the loop starts at 2 because the program and the task file are already in it.
    Cmd.Text = QuoteIfNeeded(KsPath, Blank) + Blank + QuoteIfNeeded(Task.BuTask, Blank);
    for (qsizetype I = 2; I < Cmd.Argv.size(); ++I) {
        Cmd.Text += Blank + QuoteIfNeeded(Cmd.Argv.at(I), Blank);
    }
    return Cmd;
}

QString TMonitor::CountdownText(quint32 Seconds)
{
    // Up to 299 seconds the count is shown in seconds; from 300 in whole minutes rounded down: 299
    // gives "299s", 300 and 359 give "5m".
    if (Seconds <= 299) {
        return QString::number(Seconds) + QLatin1Char('s');
    }
    return QString::number(Seconds / 60) + QLatin1Char('m');
}

QString TMonitor::ChangeLine(int Id, TWatchAction Action, QStringView FileName)
{
    const auto Ordinal = static_cast<unsigned>(Action);
    // The action's ordinal picks its letter from ActionLetters; an ordinal from 5 upwards shows
    // '?'.
    const QChar Letter = Ordinal < 5 ? QLatin1Char(ActionLetters[Ordinal]) : QLatin1Char('?');
    // Built in one piece: the change list builds a line each time a view asks for it.
    QString Line;
    // Ten more than the name covers the eight extra characters of a two-digit id, ": ", " (", the
    // letter and ')'.
    Line.reserve(FileName.size() + 10);
    // An id from 0 to 99 is written as two digits without ZeroPadInt: 7 gives "07: a.txt ("
    // followed by the letter and ')'.
    if (Id >= 0 && Id <= 99) {
        Line += QLatin1Char(static_cast<char>('0' + Id / 10));
        Line += QLatin1Char(static_cast<char>('0' + Id % 10));
    } else {
        Line += ZeroPadInt(Id, 2);
    }
    Line += QLatin1String(": ");
    Line += FileName;
    Line += QLatin1String(" (");
    Line += Letter;
    Line += QLatin1Char(')');
    return Line;
}

QString TMonitor::ProblemLine(int Id, const QString& Text)
{
    // A problem line is the two-digit id, a colon and three stars before the text, for example
    // "03: *** " and the text.
    return ZeroPadInt(Id, 2) + QLatin1String(": *** ") + Text;
}

QString TMonitor::BackupState(const TMonTask& Task)
{
    // The state is chosen in order: a running backup first, then no start known, then a start
    // whose end is not known, then a signal, a non-zero exit code and success; the start time is
    // in the locale's short format.
    const QLocale Locale;
    const QString Started = Locale.toString(Task.LastStart, QLocale::ShortFormat);
    if (!Task.KsHandle.IsNull()) {
        return SafeFormat(Tr("Backup running since %s"), Started);
    }
    if (!Task.LastStart.isValid()) {
        return Tr("No backup started yet");
    }
    if (!Task.LastExit.Known) {
        return SafeFormat(Tr("Last backup started %s"), Started);
    }
    if (Task.LastExit.Signaled) {
        return SafeFormat(Tr("Last backup started %s, ended by signal %d"), Started, Task.LastExit.Code);
    }
    if (Task.LastExit.Code != 0) {
        return SafeFormat(Tr("Last backup started %s, ended with exit code %d"), Started, Task.LastExit.Code);
    }
    return SafeFormat(Tr("Last backup started %s, ended successfully"), Started);
}

QString TMonitor::ExitLine(int Id, const TProcessExit& Exit)
{
    // A signal and an exit code are reported with different texts, both as a problem line of the
    // task.
    const QString Text = Exit.Signaled ? SafeFormat(Tr("Kestrova was ended by signal %d"), Exit.Code)
                                       : SafeFormat(Tr("Kestrova ended with exit code %d"), Exit.Code);
    return ProblemLine(Id, Text);
}

} // namespace ksmon
