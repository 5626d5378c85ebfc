#include "app/Monitor.h"

#include "controls/NumberUtils.h"
#include "i18n/Format.h"
#include "i18n/LangUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ksmon
{

namespace
{

// The code the watcher reports when its queue overflowed and changes were dropped.
constexpr int OverflowCode = 1022;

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
    return Parent.isValid() ? 0 : static_cast<int>(FLines.size());
}

QVariant TChangeListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FLines.size() || Role != Qt::DisplayRole) {
        return QVariant();
    }
    return FLines.at(Index.row());
}

void TChangeListModel::Append(const QString& Line)
{
    FPending.append(Line);
    if (!FFlushTimer.isActive()) {
        FFlushTimer.start();
    }
}

void TChangeListModel::Flush()
{
    FFlushTimer.stop();
    if (FPending.isEmpty()) {
        return;
    }
    const int First = static_cast<int>(FLines.size());
    beginInsertRows(QModelIndex(), First, First + static_cast<int>(FPending.size()) - 1);
    FLines.append(FPending);
    FPending.clear();
    endInsertRows();
}

void TChangeListModel::Clear()
{
    FFlushTimer.stop();
    FPending.clear();
    if (FLines.isEmpty()) {
        return;
    }
    beginResetModel();
    FLines.clear();
    FLines.squeeze();
    endResetModel();
}

QStringList TChangeListModel::Lines() const
{
    return FLines + FPending;
}

TMonitor::TMonitor(QObject* Parent)
    : QObject(Parent)
    , FChangeList(this)
{}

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
    for (size_t i = 0; i < FTasks.size(); ++i) {
        TMonTask& Task = *FTasks[i];
        if (!Task.Enabled || !QFileInfo(Task.Dir).isDir()) {
            continue;
        }
        Task.KsHandle.Close();
        Task.FileList.Clear();
        Task.ChangesLost = false;
        Task.WatchError.clear();
        const int Id = static_cast<int>(i) + 1;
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
            FChangeList.Append(ProblemLine(Id, E.Message()));
            Errors.append(E.Message());
        }
        Task.DirWatch = std::move(Watch);
    }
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
        FChangeList.Append(ChangeLine(Id, Action, FileName));
    }
}

void TMonitor::WatchError(int Id, int ErrorCode, const QString& ErrorText)
{
    if (Id <= 0 || Id > static_cast<int>(FTasks.size())) {
        return;
    }
    TMonTask& Task = *FTasks[static_cast<size_t>(Id - 1)];
    if (ErrorCode == OverflowCode) {
        // Changes were dropped before anyone saw them: back the directory up at the next check.
        Task.ChangesLost = true;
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
    for (size_t i = 0; i < FTasks.size(); ++i) {
        TMonTask& Task = *FTasks[i];
        if (!Task.Enabled) {
            continue;
        }
        int Running = RunningIndex(Task.BuTask);
        if (ProcessEnded(Task.KsHandle)) {
            if (Running >= 0) {
                RunningTasks.removeAt(Running);
                Running = -1;
            }
            Task.KsHandle.Close();
        }
        if (!Task.HasChanges() || !ProcessEnded(Task.KsHandle)) {
            continue;
        }
        if (!Result.LampOn) {
            // Once per check: a later launch must not wipe what an earlier task of this check reported.
            ClearChangeList();
            Result.LampOn = true;
        }
        const int Id = static_cast<int>(i) + 1;
        if (Running >= 0) {
            // The backup ended between the two looks at it: its entry goes at the next check, and the changes
            // stay collected for the backup that check starts.
            continue;
        }
        if (!QFileInfo(Task.BuTask).isFile()) {
            // Nothing can back these changes up; say so instead of dropping them silently.
            FChangeList.Append(ProblemLine(Id, Tr("Task not found") + QLatin1String(": ") + Task.BuTask));
            Task.FileList.Clear();
            Task.ChangesLost = false;
            continue;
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
        AddRunning(Task.BuTask);
        Task.FileList.Clear();
        Task.ChangesLost = false;
    }
    return Result;
}

void TMonitor::ClearChangeList()
{
    FChangeList.Clear();
    // A watcher that has ended stays broken until monitoring restarts: keep saying so.
    for (size_t i = 0; i < FTasks.size(); ++i) {
        if (!FTasks[i]->WatchError.isEmpty()) {
            FChangeList.Append(ProblemLine(static_cast<int>(i) + 1, FTasks[i]->WatchError));
        }
    }
}

int TMonitor::RunningIndex(const QString& TaskFile) const
{
    for (int i = 0; i < RunningTasks.size(); ++i) {
        if (RunningTasks.at(i).compare(TaskFile, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TMonitor::AddRunning(const QString& TaskFile)
{
    const auto Pos =
        std::lower_bound(RunningTasks.begin(), RunningTasks.end(), TaskFile,
                         [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    RunningTasks.insert(Pos, TaskFile);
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
    for (qsizetype i = 2; i < Cmd.Argv.size(); ++i) {
        Cmd.Text += Blank + QuoteIfNeeded(Cmd.Argv.at(i), Blank);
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

QString TMonitor::ChangeLine(int Id, TWatchAction Action, const QString& FileName)
{
    const auto Ordinal = static_cast<unsigned>(Action);
    const QChar Letter = Ordinal < 5 ? QLatin1Char(ActionLetters[Ordinal]) : QLatin1Char('?');
    return ZeroPadInt(Id, 2) + QLatin1String(": ") + FileName + QLatin1String(" (") + Letter + QLatin1Char(')');
}

QString TMonitor::ProblemLine(int Id, const QString& Text)
{
    return ZeroPadInt(Id, 2) + QLatin1String(": *** ") + Text;
}

} // namespace ksmon
