#pragma once

#include <QString>

namespace ksmon
{

struct TStartContext;

// The log that the backup program writes for a task file, looked up with the folders the program found at
// start-up: the task's "LogName" of Section with its placeholders expanded for this moment, inside the backup
// program's log folder ("ProtDir", else the settings folder, else the application-data folder); the default log
// KsLogName when the task file is empty, missing or names no log. GUI thread only.
QString LogFileName(const TStartContext& Context, const QString& Section, const QString& TaskFile);

} // namespace ksmon
