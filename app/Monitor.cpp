#include "app/Monitor.h"

#include "core/Format.h"
#include "core/LangUtils.h"
#include "core/NumberUtils.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ksmon
{

namespace
{

QString TaskNotFoundText(const TMonTask& Task)
{
    return Tr("Task not found") + QLatin1String(": ") + Task.BuTask;
}

} // namespace

TChangeListModel::TChangeListModel(QObject* Parent)
    : QAbstractListModel(Parent)
{
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(20);
    connect(&FFlushTimer, &QTimer::timeout, this, &TChangeListModel::Flush);
}

int TChangeListModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FShown);
}

QString TChangeListModel::LineText(std::size_t Row) const
{
    const TLine& L = FLines[Row];
    const QStringView Text(FText.data() + L.Offset, static_cast<qsizetype>(L.Length));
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

QStringList TChangeListModel::Lines() const
{
    QStringList All;
    All.reserve(static_cast<qsizetype>(FLines.size()));
    for (std::size_t Row = 0; Row < FLines.size(); ++Row) {
        All.append(LineText(Row));
    }
    return All;
}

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
    return Row < static_cast<int>(FNumbers.size()) ? FNumbers[static_cast<size_t>(Row)] : Row + 1;
}

QString TTaskListModel::Caption(int Row) const
{
    return ZeroPadInt(Number(Row), 2) + QLatin1String(": ") + FTasks[static_cast<size_t>(Row)]->Dir;
}

QVariant TTaskListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= rowCount()) {
        return QVariant();
    }
    const int Row = Index.row();
    const bool Missing = Row < static_cast<int>(FMissing.size()) && FMissing[static_cast<size_t>(Row)];
    switch (Role) {
    case Qt::DisplayRole:
        return Caption(Row);
    case Qt::CheckStateRole:
        return FTasks[static_cast<size_t>(Row)]->Enabled ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        return Missing ? Tr("Directory not found") : QVariant();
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
    if (!Index.isValid() || Role != Qt::CheckStateRole) {
        return false;
    }
    emit CheckRequested(Index.row(), Value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

void TTaskListModel::Append(std::unique_ptr<TMonTask> Task, int Number)
{
    const int Row = rowCount();
    beginInsertRows(QModelIndex(), Row, Row);
    FNumbers.resize(static_cast<size_t>(Row), 0);
    for (int I = 0; I < Row; ++I) {
        FNumbers[static_cast<size_t>(I)] = this->Number(I);
    }
    FNumbers.push_back(Number);
    FMissing.resize(static_cast<size_t>(Row) + 1, false);
    FMissing.back() = !QFileInfo(Task->Dir).isDir();
    FTasks.push_back(std::move(Task));
    endInsertRows();
}

std::unique_ptr<TMonTask> TTaskListModel::Remove(int Row)
{
    if (Row < 0 || Row >= rowCount()) {
        return nullptr;
    }
    beginRemoveRows(QModelIndex(), Row, Row);
    std::unique_ptr<TMonTask> Task = std::move(FTasks[static_cast<size_t>(Row)]);
    FTasks.erase(FTasks.begin() + Row);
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

TMonitor::TMonitor(QObject* Parent)
    : QObject(Parent)
    , FChangeList(this)
    , FTaskList(FTasks, this)
{}

TMonTask* TMonitor::TaskAt(int Index) const
{
    return Index >= 0 && Index < static_cast<int>(FTasks.size()) ? FTasks[static_cast<size_t>(Index)].get() : nullptr;
}

void TMonitor::AddTask(std::unique_ptr<TMonTask> Task)
{
    FTaskList.Append(std::move(Task), static_cast<int>(FTasks.size()) + 1);
}

void TMonitor::RemoveTask(int Index)
{
    std::unique_ptr<TMonTask> Task = FTaskList.Remove(Index);
    if (Task && !Task->KsHandle.IsNull()) {
        FOrphans.emplace_back(Task->LaunchedTask, std::move(Task->KsHandle));
    }
}

void TMonitor::SetTaskEnabled(int Index, bool Enabled)
{
    if (TMonTask* Task = TaskAt(Index)) {
        Task->Enabled = Enabled;
        FTaskList.Refresh(Index);
    }
}

TMonitor::~TMonitor()
{
    StopMonitoring();
}

bool TMonitor::StartMonitoring(quint32 Interval, QStringList& Errors)
{
    if (FTasks.empty()) {
        return false;
    }
    BuInterval = Interval;
    TimeCount = BuInterval;
    FMonitoring = true;
    const TWatchActions Actions{TWatchAction::waAdded, TWatchAction::waRemoved, TWatchAction::waModified,
                                TWatchAction::waRenamedNew};
    for (size_t I = 0; I < FTasks.size(); ++I) {
        TMonTask& Task = *FTasks[I];
        // A watcher's end belongs to the run it happened in, also for a task that gets no watcher now.
        Task.WatchError.clear();
        if (!Task.Enabled || !QFileInfo(Task.Dir).isDir()) {
            continue;
        }
        const int Id = static_cast<int>(I) + 1;
        auto Watch = std::make_unique<TDirectoryWatch>(Id);
        Watch->SetDirectory(Task.Dir);
        Watch->SetWatchSubTree(false);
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
        } catch (const EKsError& E) {
            Task.WatchError = E.Message();
            Errors.append(E.Message());
        }
        Task.DirWatch = std::move(Watch);
        for (const QString& Line : LastingProblems(static_cast<int>(I))) {
            FChangeList.Append(Line);
        }
    }
    FTaskList.RefreshAll();
    return true;
}

void TMonitor::StopMonitoring()
{
    for (auto& Task : FTasks) {
        Task->DirWatch.reset();
    }
    FMonitoring = false;
}

void TMonitor::WatchNotify(int Id, TWatchAction Action, const QString& FileName)
{
    if (Id <= 0 || Id > static_cast<int>(FTasks.size())) {
        return;
    }
    TMonTask& Task = *FTasks[static_cast<size_t>(Id - 1)];
    if (!Task.FileFilter.MatchesFilter(FileName)) {
        return;
    }
    if (Task.FileList.Record(FileName, Action)) {
        FChangeList.AppendChange(Id, Action, FileName);
    }
}

void TMonitor::WatchError(int Id, int ErrorCode, const QString& ErrorText)
{
    if (Id <= 0 || Id > static_cast<int>(FTasks.size())) {
        return;
    }
    TMonTask& Task = *FTasks[static_cast<size_t>(Id - 1)];
    if (ErrorCode == WatchOverflowCode) {
        // Changes were dropped before anyone saw them: back the directory up at the next check.
        Task.BackupDue = true;
    } else {
        Task.WatchError = ErrorText;
    }
    FChangeList.Append(ProblemLine(Id, ErrorText));
}

TMonitor::TTickResult TMonitor::TimerTick()
{
    TTickResult Result;
    --TimeCount;
    Result.CountText = CountdownText(TimeCount);
    if (TimeCount != 0) {
        return Result;
    }
    TimeCount = BuInterval;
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
        if (Task.KsHandle.Exit().Failed()) {
            // What the failed run should have saved is still unsaved: the task is due again at its next check.
            Task.BackupDue = true;
            Lines.append(ExitLine(static_cast<int>(I) + 1, Task.KsHandle.Exit()));
        }
        Task.KsHandle.Close();
        Task.LaunchedTask.clear();
    }
    FOrphans.erase(
        std::remove_if(FOrphans.begin(), FOrphans.end(), [](auto& Orphan) { return ProcessEnded(Orphan.second); }),
        FOrphans.end());
    return Lines;
}

QStringList TMonitor::LastingProblems(int Index) const
{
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
    FChangeList.Clear();
    for (size_t I = 0; I < FTasks.size(); ++I) {
        for (const QString& Line : LastingProblems(static_cast<int>(I))) {
            FChangeList.Append(Line);
        }
    }
}

bool TMonitor::TaskFileRunning(const QString& TaskFile) const
{
    const auto Same = [&TaskFile](const QString& Launched) {
        return Launched.compare(TaskFile, Qt::CaseInsensitive) == 0;
    };
    return std::any_of(FTasks.begin(), FTasks.end(),
                       [&Same](const auto& Task) { return !Task->KsHandle.IsNull() && Same(Task->LaunchedTask); }) ||
           std::any_of(FOrphans.begin(), FOrphans.end(), [&Same](const auto& Orphan) { return Same(Orphan.first); });
}

QStringList TMonitor::RunningTasks() const
{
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
    if (Task.Quiet && Task.ErrorPrompt) {
        Cmd.Argv.append(QStringLiteral("/prompt:silent"));
    } else if (Task.Quiet) {
        Cmd.Argv.append(QStringLiteral("/quiet"));
    } else if (Task.ErrorPrompt) {
        Cmd.Argv.append(QStringLiteral("/prompt:error"));
    }
    Cmd.Text = QuoteIfNeeded(KsPath, Blank) + Blank + QuoteIfNeeded(Task.BuTask, Blank);
    for (qsizetype I = 2; I < Cmd.Argv.size(); ++I) {
        Cmd.Text += Blank + QuoteIfNeeded(Cmd.Argv.at(I), Blank);
    }
    return Cmd;
}

QString TMonitor::CountdownText(quint32 Seconds)
{
    if (Seconds <= 299) {
        return QString::number(Seconds) + QLatin1Char('s');
    }
    return QString::number(Seconds / 60) + QLatin1Char('m');
}

QString TMonitor::ChangeLine(int Id, TWatchAction Action, QStringView FileName)
{
    const auto Ordinal = static_cast<unsigned>(Action);
    const QChar Letter = Ordinal < 5 ? QLatin1Char(ActionLetters[Ordinal]) : QLatin1Char('?');
    // Built in one piece: the change list builds a line each time a view asks for it.
    QString Line;
    Line.reserve(FileName.size() + 10);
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
    return ZeroPadInt(Id, 2) + QLatin1String(": *** ") + Text;
}

QString TMonitor::ExitLine(int Id, const TProcessExit& Exit)
{
    const QString Text = Exit.Signaled ? SafeFormat(Tr("Kestrova was ended by signal %d"), Exit.Code)
                                       : SafeFormat(Tr("Kestrova ended with exit code %d"), Exit.Code);
    return ProblemLine(Id, Text);
}

} // namespace ksmon
