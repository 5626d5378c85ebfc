#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ksmon::kestrova
{

// The companion backup program: one run copies the new and changed files of a task's source folder into its
// destination folder and appends a report to the task's log. It never deletes anything, never starts a shell and
// never follows a symbolic link (links are skipped and counted, so nothing outside the source tree is copied).

// Log markers the monitor's log viewer navigates by: every run begins a line containing SectionMarker, every
// failure is one line beginning with ErrorMarker.
inline constexpr const char* SectionMarker = "Kestrova -";
inline constexpr const char* ErrorMarker = "  *** ";

// Folder of the program's settings, with a trailing '/': the user hive's "IniPath" (relative to the
// application-data folder when not absolute), else the application-data folder + "Kestrova6/".
QString SettingsFolder();
// The log folder: "ProtDir" of section "Config" of Kestrova.ini in the settings folder, else the settings folder.
QString LogFolder(const QString& SettingsDir);
// The log of a task file: its "LogName" (section "Global", placeholders %taskname%, %date%, %year%, %month% and %dom%
// replaced) in the log folder; without a name, Kestrova.log in the settings folder.
QString TaskLogName(const QString& TaskFile, const QString& SettingsDir);

// Counts of one run.
struct TBackupResult
{
    int Copied = 0;
    int Unchanged = 0;
    int Skipped = 0; // symbolic links and special files
    int Errors = 0;
    QStringList Lines; // report lines, errors beginning with ErrorMarker
};

// Copies the regular files below Source whose copy in Destination is missing or differs in size or modification
// time, keeping the modification time. Symbolic links are skipped; a destination inside the source is not copied
// into itself. Failures are counted and reported line by line; the run goes on with the next file.
TBackupResult CopyTree(const QString& Source, const QString& Destination);

// Runs the program with its arguments (without the program name); returns the exit status.
int Run(const QStringList& Args);

} // namespace ksmon::kestrova
