/*
 * Finds a task's backup log from the start-up context: its default log name, its log folder and
 * the placeholder values of the current moment.
 */
#include "app/LogLookup.h"

#include "app/KsUtils.h"
#include "storage/LogNames.h"

namespace ksmon
{

QString LogFileName(const TStartContext& Context, const QString& Section, const QString& TaskFile)
{
    return LogFileName(Section, TaskFile, Context.KsLogName, LogFolder(Context.ProtDir, Context.SettingsDir),
                       TPlaceholderValues::Current());
}

} // namespace ksmon
