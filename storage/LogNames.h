#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ksmon
{

// How the backup program names a task's log: a name stored in the task file, with placeholders for the date,
// the time, the user, the computer and the task, taken relative to the backup program's log folder. The monitor
// looks the log up the same way. Any thread may call these.

// What the placeholders of a log name stand for at one moment.
struct TPlaceholderValues
{
    QDateTime Now;        // local date and time
    QString UserName;     // the logged-on user
    QString ComputerName; // the computer's name
    QLocale Locale;       // names of weekdays and months

    // The values of this moment: the local time, the user's and the computer's names, the user's locale.
    static TPlaceholderValues Current();
};

// Expands the date, time, user, computer and cyclic-counter placeholders of a log name, in three passes:
//   1. %date% %yaw% %dow% %ldow% %dnw% %day% %week% %dom% %wom% %month% %lmonth% %year% %user% %computer%
//   2. the cyclic counters %d#n% %w#n% %m#n% (n a digit 1 to 9): day of the year, ISO week and month counted
//      round from 1 to n
//   3. %time% %hour% %minute%, the removed forms %d#?% %w#?% %m#?% and %volume%, %username% %computername%
// A placeholder is replaced only where it is written in lower case, as listed; in any other case it stays.
// A counter whose digit is 0, or which is not followed by a digit at all, is removed. A counter prefix found
// only in another letter case (%D#3%) is left as it stands. "%taskname%" is not touched: see ExpandTaskName.
QString ExpandDatePlaceholders(const QString& Name, const TPlaceholderValues& Values);
// The same with the values of this moment.
QString ExpandDatePlaceholders(const QString& Name);

// Replaces "%taskname%" by the task file's name without folder and extension.
QString ExpandTaskName(const QString& Name, const QString& TaskFile);

// The backup program's log folder: ProtDir when it is set, else SettingsDir, else the user's application-data
// folder.
QString LogFolder(const QString& ProtDir, const QString& SettingsDir);

// "LogName" of Section in a task file; empty when the file, the section or the key is missing. The task file may
// be UTF-16 or plain text.
QString ReadTaskLogName(const QString& TaskFile, const QString& Section);

// The full name of a task's log: DefaultLog when TaskFile is empty, missing or names no log; else the task's
// log name, expanded, inside LogDir. The name is always taken relative to LogDir, also when it begins with '/'.
QString LogFileName(const QString& Section,
                    const QString& TaskFile,
                    const QString& DefaultLog,
                    const QString& LogDir,
                    const TPlaceholderValues& Values);

} // namespace ksmon
