/*
 * Reads and writes the monitor's settings file: window geometry, job folder, interval, background
 * option and one Monitor section per task, plus each task's run state (pending changes, last
 * backup start and how it ended). ReadMonitorSettings fills a caller's config and builds tasks
 * from the sections Monitor00 up to Count, while WriteMonitorSettings erases every task slot and
 * rewrites one section per task in list order before updating the file. SaveTaskState rewrites
 * only the state keys of the sections that match one task, without a full save. IntervalToView and
 * IntervalFromView convert the stored seconds to the seconds-or-minutes field and back.
 */
#include "app/MonitorSettings.h"

#include "core/NumberUtils.h"
#include "storage/FileUtils.h"

#include <QFileInfo>

namespace ksmon
{

namespace
{

const QString ConfigSection = QStringLiteral("Config");
const QString KeyTop = QStringLiteral("Top");
const QString KeyLeft = QStringLiteral("Left");
const QString KeyHeight = QStringLiteral("Height");
const QString KeyWidth = QStringLiteral("Width");
const QString KeyJobDir = QStringLiteral("JobDir");
const QString KeyInterval = QStringLiteral("Interval");
const QString KeySysTray = QStringLiteral("SysTray");
const QString KeyCount = QStringLiteral("Count");

const QString KeyDirectory = QStringLiteral("Directory");
const QString KeyBackupTask = QStringLiteral("BackupTask");
const QString KeyEnabled = QStringLiteral("Enabled");
const QString KeyQuiet = QStringLiteral("Quiet");
const QString KeyErrorPrompt = QStringLiteral("ErrorPrompt");
const QString KeyWatches = QStringLiteral("Watches");
const QString KeyFilterMode = QStringLiteral("FilterMode");
const QString KeyFilter = QStringLiteral("Filter");
// Keys that older versions do not know (and ignore): the whole tree watched, changes not yet backed up, the last
// backup's start and how it ended.
const QString KeySubTree = QStringLiteral("SubTree");
const QString KeyPending = QStringLiteral("Pending");
const QString KeyLastBackup = QStringLiteral("LastBackup");
const QString KeyLastResult = QStringLiteral("LastResult");
const QString DefaultFilter = QStringLiteral("*.*");

// Any stored number other than the include or exclude value, out-of-range ones included, reads as
// fmOff.
TFilterMode FilterModeFromInt(int Value)
{
    switch (Value) {
    case fmInclude:
        return fmInclude;
    case fmExclude:
        return fmExclude;
    default:
        return fmOff;
    }
}

} // namespace

void ReadTaskState(const TUnicodeIniFile& Ini, const QString& Section, TMonTask& Task)
{
    Task.PendingMarked = Ini.ReadBool(Section, KeyPending, false);
    // Changes that no backup started for before the program ended: they are backed up at the first check.
    Task.BackupDue = Task.BackupDue || Task.PendingMarked;
    // An empty or unparsable stamp gives an invalid QDateTime, which WriteTaskState then leaves
    // unwritten.
    Task.LastStart = QDateTime::fromString(Ini.ReadString(Section, KeyLastBackup, QString()), Qt::ISODateWithMs);
    Task.LastExit = ParseBackupResult(Ini.ReadString(Section, KeyLastResult, QString()));
}

void WriteTaskState(TUnicodeIniFile& Ini, const QString& Section, const TMonTask& Task)
{
    // Pending is written when true, or as false to clear a key that is already there; a section
    // that never had pending changes gets no key at all.
    const bool Pending = Task.HasChanges();
    if (Pending || Ini.ValueExists(Section, KeyPending)) {
        Ini.WriteBool(Section, KeyPending, Pending);
    }
    // The result is stored only together with a start time; the start goes out in UTC with
    // milliseconds.
    if (Task.LastStart.isValid()) {
        Ini.WriteString(Section, KeyLastBackup, Task.LastStart.toUTC().toString(Qt::ISODateWithMs));
        Ini.WriteString(Section, KeyLastResult, BackupResultText(Task.LastExit));
    }
}

// Gives texts such as "exit 3" or "signal 9"; an unknown result gives empty text, which
// ParseBackupResult reads back as unknown.
QString BackupResultText(const TProcessExit& Exit)
{
    if (!Exit.Known) {
        return QString();
    }
    return (Exit.Signaled ? QStringLiteral("signal ") : QStringLiteral("exit ")) + QString::number(Exit.Code);
}

TProcessExit ParseBackupResult(const QString& Text)
{
    TProcessExit Exit;
    // Only two space-separated parts, a number second and "exit" or "signal" first, make a known
    // result: "signal 15" gives Signaled with Code 15, while "exit" alone or "done 0" stay
    // unknown.
    const QStringList Parts = Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool Number = false;
    const int Code = Parts.size() == 2 ? Parts[1].toInt(&Number) : 0;
    if (Number && (Parts[0] == QLatin1String("exit") || Parts[0] == QLatin1String("signal"))) {
        Exit.Known = true;
        Exit.Signaled = Parts[0] == QLatin1String("signal");
        Exit.Code = Code;
    }
    return Exit;
}

bool SaveTaskState(const QString& IniName, const TMonTask& Task)
{
    // Without a settings file name there is no file to update.
    if (IniName.isEmpty()) {
        return false;
    }
    try {
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        bool Found = false;
        // A section matches by its name prefix, ignoring case, and by the same Directory and
        // BackupTask; every matching section is updated, so duplicate sections of one task all get
        // the state.
        for (const QString& Section : Ini->ReadSections()) {
            if (!Section.startsWith(QLatin1String("Monitor"), Qt::CaseInsensitive) ||
                Ini->ReadString(Section, KeyDirectory, QString()) != Task.Dir ||
                Ini->ReadString(Section, KeyBackupTask, QString()) != Task.BuTask) {
                continue;
            }
            WriteTaskState(*Ini, Section, Task);
            Found = true;
        }
        // The file is written only when at least one section matched.
        if (Found) {
            Ini->UpdateFile();
        }
        return Found;
    } catch (const EKsError&) {
        // The state is written again at the next close; a file that cannot be written now loses nothing else.
        return false;
    }
}

QString MonitorSectionName(int Index)
{
    return QStringLiteral("Monitor") + ZeroPadInt(Index, 2);
}

TLoadedSettings ReadMonitorSettings(const TUnicodeIniFile& Ini, TMonitorConfig& Config)
{
    // A missing key keeps the value the caller put in Config, so these defaults come from the
    // caller.
    Config.Top = Ini.ReadInteger(ConfigSection, KeyTop, Config.Top);
    Config.Left = Ini.ReadInteger(ConfigSection, KeyLeft, Config.Left);
    Config.Height = Ini.ReadInteger(ConfigSection, KeyHeight, Config.Height);
    Config.Width = Ini.ReadInteger(ConfigSection, KeyWidth, Config.Width);
    Config.JobDir = Ini.ReadString(ConfigSection, KeyJobDir, Config.JobDir);
    // An unsigned field: a negative stored value wraps as it always has.
    Config.Interval =
        static_cast<quint32>(Ini.ReadInteger(ConfigSection, KeyInterval, static_cast<int>(DefaultInterval)));
    Config.SysTray = Ini.ReadBool(ConfigSection, KeySysTray, false);
    // A Count that is no number of 0 or more is damaged: the sections that follow each other from Monitor00 on
    // are the tasks then, so that one bad value does not cost every task at the next save.
    int Count = Ini.ReadInteger(ConfigSection, KeyCount, -1);
    // A missing Count means no tasks. A damaged one counts consecutive sections instead: with
    // Monitor00 to Monitor02 present and Monitor03 absent, Count becomes 3.
    if (Count < 0 && !Ini.ValueExists(ConfigSection, KeyCount)) {
        Count = 0;
    } else if (Count < 0) {
        Count = 0;
        while (Count < MaxStoredTasks && Ini.SectionExists(MonitorSectionName(Count))) {
            ++Count;
        }
    }
    // More stored tasks than MaxStoredTasks are cut off.
    Count = std::min(Count, MaxStoredTasks);

    TLoadedSettings Result;
    for (int I = 0; I < Count; ++I) {
        const QString Section = MonitorSectionName(I);
        const QString Dir = Ini.ReadString(Section, KeyDirectory, QString());
        // LastDir takes the directory of the last section read, even an empty one.
        Result.LastDir = Dir;
        // A folder that is missing now (a disk not plugged in, a share not mounted) keeps its task: it is
        // watched again once it is there at a start of monitoring.
        if (Dir.isEmpty()) {
            continue;
        }
        // A key that is missing keeps the default the task was constructed with.
        auto Task = std::make_unique<TMonTask>(Dir);
        Task->BuTask = Ini.ReadString(Section, KeyBackupTask, Task->BuTask);
        Task->Enabled = Ini.ReadBool(Section, KeyEnabled, Task->Enabled);
        Task->Quiet = Ini.ReadBool(Section, KeyQuiet, Task->Quiet);
        Task->ErrorPrompt = Ini.ReadBool(Section, KeyErrorPrompt, Task->ErrorPrompt);
        // The stored number is cut to 8 bits before it is decoded into watch options.
        Task->Watches = TWatchOptions::FromInt(
            static_cast<std::uint8_t>(Ini.ReadInteger(Section, KeyWatches, Task->Watches.ToInt())));
        const TFilterMode Mode = FilterModeFromInt(Ini.ReadInteger(Section, KeyFilterMode, 0));
        const QString Filter = Ini.ReadString(Section, KeyFilter, DefaultFilter);
        Task->FileFilter.SetMode(Mode);
        try {
            Task->FileFilter.SetFilter(Filter);
        } catch (const EFilterError&) {
            // The match-all list in exclude mode would exclude every change. The task watches every file
            // instead, and the stored filter is written back as it was.
            Task->FileFilter.SetMode(fmOff);
            Task->InvalidFilter = TMonTask::TStoredFilter{Filter, Mode};
        }
        Task->SubTree = Ini.ReadBool(Section, KeySubTree, false);
        ReadTaskState(Ini, Section, *Task);
        // The section's index plus one goes with the task, so a section skipped for an empty
        // directory leaves a gap in these numbers.
        Result.Tasks.push_back(TLoadedTask{std::move(Task), I + 1});
    }
    return Result;
}

void WriteMonitorSettings(TUnicodeIniFile& Ini, const TMonitorConfig& Config, const TMonTaskList& Tasks)
{
    Ini.WriteInteger(ConfigSection, KeyTop, Config.Top);
    Ini.WriteInteger(ConfigSection, KeyLeft, Config.Left);
    Ini.WriteInteger(ConfigSection, KeyHeight, Config.Height);
    Ini.WriteInteger(ConfigSection, KeyWidth, Config.Width);
    Ini.WriteString(ConfigSection, KeyJobDir, Config.JobDir);
    Ini.WriteInteger(ConfigSection, KeyInterval, static_cast<int>(Config.Interval));
    Ini.WriteBool(ConfigSection, KeySysTray, Config.SysTray);
    const int Count = static_cast<int>(Tasks.size());
    Ini.WriteInteger(ConfigSection, KeyCount, Count);
    // Every slot up to MaxStoredTasks is erased, so the sections of tasks removed since the last
    // save disappear instead of being read again at the next start.
    for (int I = 0; I < MaxStoredTasks; ++I) {
        const QString Section = MonitorSectionName(I);
        if (Ini.SectionExists(Section)) {
            Ini.EraseSection(Section);
        }
        if (I >= Count) {
            continue;
        }
        const TMonTask& Task = *Tasks[static_cast<size_t>(I)];
        Ini.WriteString(Section, KeyDirectory, Task.Dir);
        Ini.WriteString(Section, KeyBackupTask, Task.BuTask);
        Ini.WriteBool(Section, KeyEnabled, Task.Enabled);
        Ini.WriteBool(Section, KeyQuiet, Task.Quiet);
        Ini.WriteBool(Section, KeyErrorPrompt, Task.ErrorPrompt);
        Ini.WriteInteger(Section, KeyWatches, Task.Watches.ToInt());
        // A filter that failed to load goes back with its stored text and mode, not the fmOff the
        // task runs with meanwhile.
        if (Task.InvalidFilter) {
            Ini.WriteInteger(Section, KeyFilterMode, Task.InvalidFilter->Mode);
            Ini.WriteString(Section, KeyFilter, Task.InvalidFilter->Text);
        } else {
            Ini.WriteInteger(Section, KeyFilterMode, Task.FileFilter.Mode());
            Ini.WriteString(Section, KeyFilter, Task.FileFilter.Filter());
        }
        // Written only when true: the section was just erased, and a missing key reads back as
        // false.
        if (Task.SubTree) {
            Ini.WriteBool(Section, KeySubTree, true);
        }
        WriteTaskState(Ini, Section, Task);
    }
    // Nothing reaches the disk before this call.
    Ini.UpdateFile();
}

TIntervalView IntervalToView(quint32 Interval)
{
    // Above 299 seconds the value is rounded down to whole minutes: 330 becomes 300 and shows as 5
    // minutes, 90 stays 90 seconds (step 5, range 5 to 295), and 120 shows as 2 minutes.
    if (Interval > 299) {
        Interval = Interval / 60 * 60;
    }
    TIntervalView View;
    if (Interval % 60 != 0) {
        View.Minutes = false;
        View.Step = 5;
        View.Min = 5;
        View.Max = 295;
        View.Value = Interval;
    } else {
        View.Minutes = true;
        View.Step = 1;
        View.Min = 1;
        View.Max = 360;
        View.Value = Interval / 60;
    }
    return View;
}

quint32 IntervalFromView(qint64 Value, bool Minutes)
{
    // Minutes are multiplied by 60 in 64 bits, so the product cannot overflow before the cast.
    return static_cast<quint32>(Minutes ? Value * 60 : Value);
}

} // namespace ksmon
