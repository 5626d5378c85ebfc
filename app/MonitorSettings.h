#pragma once

#include "app/MonTask.h"

#include <QString>

namespace ksmon
{

class TUnicodeIniFile;

// The window's designed client size.
inline constexpr int DesignedClientWidth = 576;
inline constexpr int DesignedClientHeight = 391;

// The values of the settings file's section "Config" (the window's place and size, the task folder, the
// interval, the background option).
struct TMonitorConfig
{
    int Top = 0;
    int Left = 0;
    int Height = DesignedClientHeight;
    int Width = DesignedClientWidth;
    QString JobDir;
    quint32 Interval = DefaultInterval;
    bool SysTray = false;
};

// A task read from the settings file, with the number its list caption shows (its section's index + 1, so
// that a skipped section leaves a gap until the list is renumbered).
struct TLoadedTask
{
    std::unique_ptr<TMonTask> Task;
    int Number = 0;
};

struct TLoadedSettings
{
    std::vector<TLoadedTask> Tasks;
    // The last "Directory" value read, whether or not its task was loaded.
    QString LastDir;
};

inline constexpr int MaxStoredTasks = 100;

// Reads "Config" into Config (its values on entry are the defaults) and the tasks of the sections
// "Monitor00" ... up to "Count" (at most 100; a damaged Count reads the sections that follow each other from
// "Monitor00"). Sections without a directory are skipped; a directory that does not exist now keeps its task.
// A stored filter that does not compile leaves the task watching every file (TMonTask::InvalidFilter).
TLoadedSettings ReadMonitorSettings(const TUnicodeIniFile& Ini, TMonitorConfig& Config);

// Writes "Config" and one "Monitor" section per task in list order, erasing the sections "Monitor00" to
// "Monitor99" that belong to no task. An invalid stored filter is written back as it was read. Other sections stay as
// they are. Raises the INI file's error when the file cannot be written.
void WriteMonitorSettings(TUnicodeIniFile& Ini, const TMonitorConfig& Config, const TMonTaskList& Tasks);

// How the interval controls show an interval: seconds (step 5, 5 to 295) or whole minutes (step 1, 1 to 360).
struct TIntervalView
{
    bool Minutes = false;
    int Step = 5;
    int Min = 5;
    int Max = 295;
    // The value to set; the edit clamps it into Min..Max.
    qint64 Value = DefaultInterval;
};

TIntervalView IntervalToView(quint32 Interval);
// The interval in seconds from the shown value and unit.
quint32 IntervalFromView(qint64 Value, bool Minutes);

QString MonitorSectionName(int Index);

// The state of a task the settings file keeps between runs: whether changes wait for a backup ("Pending"), and
// when its last backup started and how it ended ("LastBackup", "LastResult").
void ReadTaskState(const TUnicodeIniFile& Ini, const QString& Section, TMonTask& Task);
void WriteTaskState(TUnicodeIniFile& Ini, const QString& Section, const TMonTask& Task);
// Writes a task's state into its section (the one with its directory and task file) of the settings file at once,
// so that a crash or a power cut loses nothing; false when it is not there or cannot be written.
bool SaveTaskState(const QString& IniName, const TMonTask& Task);
// "exit 0", "exit 3", "signal 9"; empty while unknown.
QString BackupResultText(const TProcessExit& Exit);
TProcessExit ParseBackupResult(const QString& Text);

} // namespace ksmon
