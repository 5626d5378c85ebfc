#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ksmon::kestrova
{

// The companion backup program: one run copies the new and changed files of a task's source folder into its
// destination folder and appends a report to the task's log. It never deletes anything, never starts a shell and
// never follows a symbolic link below either root (links in the source are skipped and counted, so nothing outside
// the source tree is copied; a link in the destination is an error for its entry, so nothing outside the
// destination is written). Names are copied as the file system's bytes, whatever their encoding.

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
    QStringList Lines; // report lines, errors beginning with ErrorMarker; names with control characters escaped
};

// Copies the regular files below Source whose copy in Destination is missing or differs in size or modification
// time (to the millisecond), keeping the modification time (to the nanosecond, also one in the future), the
// permission bits and the holes of sparse files. A copy is written to a temporary file and takes the place of an old
// one only when complete and synced, so a failure never costs the previous copy. Source and destination that are
// the same folder or lie one inside the other are refused before anything is copied. Failures are counted and
// reported line by line with the system's reason; the run goes on with the next file. A termination signal
// (SIGTERM, SIGINT, SIGHUP) ends the copy early, leaving no temporary file, and is reported.
TBackupResult CopyTree(const QString& Source, const QString& Destination);

// Runs the program with its arguments (without the program name); returns the exit status.
int Run(const QStringList& Args);

} // namespace ksmon::kestrova
