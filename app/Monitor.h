#pragma once

#include "app/MonTask.h"
#include "app/WinExecute.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ksmon
{

// The change list: one line per recorded change ("03: report.docx (M)") and per watcher or launch problem,
// in arrival order. Lines that arrive in a burst are added to the view in batches, so a view of it stays
// responsive with 100,000 lines. A recorded change is kept as its directory number, kind and name, and its line
// is built when it is asked for, so that 100,000 changes take little memory. GUI thread only.
class TChangeListModel final : public QAbstractListModel
{
    Q_OBJECT

  public:
    explicit TChangeListModel(QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

    void Append(const QString& Line);
    // The line of a recorded change, as TMonitor::ChangeLine has it.
    void AppendChange(int Id, TWatchAction Action, const QString& FileName);
    void Clear();
    // Every line, including those not yet handed to views.
    QStringList Lines() const;
    // Hands pending lines to the views now.
    void Flush();
    // How long lines gather before they are handed to the views.
    void SetBatchInterval(int Ms) { FFlushTimer.setInterval(Ms); }

  private:
    // A line: a change (the action's ordinal in Kind, the name in the text) or a text of its own (Kind TextLine).
    struct TLine
    {
        std::uint64_t Offset : 56;
        std::uint64_t Kind : 8;
        std::uint32_t Length;
        std::int32_t Id;
    };
    static constexpr std::uint8_t TextLine = 0xFF;
    void Add(TLine Line, QStringView Text);
    QString LineText(std::size_t Row) const;

    std::vector<char16_t> FText;
    std::vector<TLine> FLines;
    // The lines handed to views; the rest are pending.
    std::size_t FShown = 0;
    QTimer FFlushTimer;
};

// The task list as the window shows it: a row per task, "NN: Dir" with the number NN the row had when it was
// read or last renumbered, the task's Enabled as its check mark, and a folder that is missing greyed with a tool
// tip. A check mark the user sets or clears is not applied here: it is announced by CheckRequested, and the
// owner decides (a task without its task file cannot be switched on). GUI thread only.
class TTaskListModel final : public QAbstractListModel
{
    Q_OBJECT

  public:
    explicit TTaskListModel(TMonTaskList& Tasks, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

    void Append(std::unique_ptr<TMonTask> Task, int Number);
    std::unique_ptr<TMonTask> Remove(int Row);
    // Numbers every row by its position, from 01.
    void Renumber();
    // A task's mark or folder changed; looks at whether each folder is there.
    void Refresh(int Row);
    void RefreshAll();
    QString Caption(int Row) const;

  signals:
    void CheckRequested(int Row, bool Checked);

  private:
    int Number(int Row) const;

    TMonTaskList& FTasks;
    // Shown numbers and missing folders by row, as last set; tasks added straight to the list number by position.
    std::vector<int> FNumbers;
    std::vector<bool> FMissing;
};

// True when something below Dir (the whole tree with SubTree) changed after Since in a way Watches asks for: a name
// (the folder's own last-write time), a write, a status change or a creation. Stops early, with false, once Cancel
// is set. Any thread may call it.
bool FolderChangedSince(
    const QString& Dir, bool SubTree, TWatchOptions Watches, const QDateTime& Since, const std::atomic<bool>& Cancel);

// The monitoring engine without a window: the task list, change collection and the launch check. The main
// window shows it and drives TimerTick from its one-second timer. GUI thread only.
class TMonitor final : public QObject
{
    Q_OBJECT

  public:
    // Letters of the kinds of change in the change list, by action ordinal.
    static constexpr char ActionLetters[] = "ARMON";

    explicit TMonitor(QObject* Parent = nullptr);
    ~TMonitor() override;

    TMonTaskList& Tasks() { return FTasks; }
    const TMonTaskList& Tasks() const { return FTasks; }
    TChangeListModel* ChangeList() { return &FChangeList; }
    TTaskListModel* TaskList() { return &FTaskList; }
    TMonTask* TaskAt(int Index) const;
    // Switches a task on or off, and shows it.
    void SetTaskEnabled(int Index, bool Enabled);
    // Appends a task numbered by its position.
    void AddTask(std::unique_ptr<TMonTask> Task);
    // Frees a task and its watcher. A backup of it that still runs is still followed: its task file is not started
    // again until it has ended.
    void RemoveTask(int Index);

    bool Monitoring() const noexcept { return FMonitoring; }

    // Starts a watcher for every enabled task whose directory exists, with the 1-based list position as its
    // identifier, and sets the countdown to Interval seconds. False for an empty task list. A watcher that
    // cannot start does not stop the others: its message is shown in the change list and returned in Errors.
    // Changes collected before, and backups still running, are kept: a restart of monitoring loses nothing.
    bool StartMonitoring(quint32 Interval, QStringList& Errors);
    // Stops and frees every watcher. Collected changes, running backups and their handles stay.
    void StopMonitoring();

    // A change reported by the watcher with identifier Id.
    void WatchNotify(int Id, TWatchAction Action, const QString& FileName);
    // A watcher's error: shown in the change list; an overflow makes the task count as changed.
    void WatchError(int Id, int ErrorCode, const QString& ErrorText);

    struct TTickResult
    {
        bool LampOn = false;
        QString CountText;
        // Backup programs that failed to start at this check (each also stands in the change list).
        QStringList Errors;
    };
    // One second of the countdown; at zero, the launch check.
    TTickResult TimerTick();

    // The backup command for a task: KsPath, the task file and the fixed switches, with " /quiet",
    // " /prompt:error" or " /prompt:silent" by the task's options.
    static TCommandLine BackupCommand(const QString& KsPath, const TMonTask& Task);
    // "299s", or whole minutes "5m" from 300 seconds on.
    static QString CountdownText(quint32 Seconds);
    static QString ChangeLine(int Id, TWatchAction Action, QStringView FileName);
    static QString ProblemLine(int Id, const QString& Text);

    static QString ExitLine(int Id, const TProcessExit& Exit);
    // When a task's last backup started and how it ended, or since when it runs.
    static QString BackupState(const TMonTask& Task);

    // Task files whose backup has been started and not yet been seen to end, sorted without regard to case.
    QStringList RunningTasks() const;

    QString KsPath;
    quint32 BuInterval = DefaultInterval;
    quint32 TimeCount = 0;
    // The settings file the tasks' state is written to as it changes (pending changes, the last backup); none
    // when empty.
    QString SettingsFile;
    // The longest wait, in seconds, between two looks for a folder that went away.
    static constexpr int MaxRetryWait = 60;

  private:
    struct TFolderScan
    {
        int Index;
        QString Dir;
        bool SubTree;
        TWatchOptions Watches;
        QDateTime Since;
    };

    void StartWatcher(int Index, QStringList& Errors);
    void MarkLost(TMonTask& Task);
    // The one-second look for folders that went away, with its growing waits.
    void LookForLostFolders();
    void MarkPending(TMonTask& Task);
    // Looks, on a thread of its own, for what changed in the folders while the program was not watching.
    void ScanFolders(std::vector<TFolderScan> Scans);
    void StopScan();
    // True while a backup started with TaskFile (compared without regard to case) has not been seen to end.
    bool TaskFileRunning(const QString& TaskFile) const;
    // Lets go of every backup that has ended; a failed one makes its task due again. Returns the lines that
    // report failures.
    QStringList CollectEndedBackups();
    // The lines of a task's lasting problems, which stay in the change list while they last.
    QStringList LastingProblems(int Index) const;
    void ClearChangeList();

    TMonTaskList FTasks;
    TChangeListModel FChangeList;
    TTaskListModel FTaskList;
    // Backups of removed tasks that had not been seen to end, with their task files.
    std::vector<std::pair<QString, TProcessHandle>> FOrphans;
    std::unique_ptr<QThread> FScanner;
    std::shared_ptr<std::atomic<bool>> FScanCancel;
    bool FMonitoring = false;
};

} // namespace ksmon
