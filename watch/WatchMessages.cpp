/*
 * Builds the user-facing error texts for directory watching. DirWatchErrorFor turns an inotify
 * error record into the code and message that OnError passes on, and DirWatchOpenErrorMessage
 * explains a failed start. Both use LimitMessage to add advice on raising the limit that was hit.
 */
#include "watch/WatchMessages.h"

#include "core/Format.h"
#include "core/LangUtils.h"
#include "platform/SysError.h"
#include "watch/DirectoryWatch.h"

namespace ksmon
{

namespace
{

// Names the limit, its value and a larger one to raise it to; empty when no limit was hit.
QString LimitMessage(TInotifyLimit Limit, qint64 Value)
{
    switch (Limit) {
    case TInotifyLimit::ilNone:
        break;
    case TInotifyLimit::ilMaxUserWatches:
        // The suggested value is four times the current one, so 8192 suggests 32768. A value of
        // zero or less is treated as unknown and suggests 524288.
        return SafeFormat(Tr("The limit of inotify watches per user (fs.inotify.max_user_watches = %d) is reached. "
                             "Raise it, for example with: sudo sysctl fs.inotify.max_user_watches=%d"),
                          Value, Value > 0 ? Value * 4 : 524288);
    case TInotifyLimit::ilMaxUserInstances:
        // The same rule applies here: four times a known value, otherwise 512.
        return SafeFormat(
            Tr("No inotify instance could be created: either the limit per user "
               "(fs.inotify.max_user_instances = %d) is reached or the program has no free file "
               "descriptors. Raise the limit, for example with: sudo sysctl fs.inotify.max_user_instances=%d"),
            Value, Value > 0 ? Value * 4 : 512);
    }
    return QString();
}

QString ErrorMessage(const TInotifyRecord& R)
{
    // Each folder case includes the path from the record. A watch-limit record gives only the
    // limit advice, which is empty if the record names no limit.
    switch (R.Error) {
    case TInotifyError::ieQueueOverflow:
        return Tr("Too many changes at once: the system's queue of change events overflowed and some changes were "
                  "lost.");
    case TInotifyError::ieFolderDeleted:
        return SafeFormat(Tr("The watched folder \"%s\" was deleted; watching has ended."), R.Path);
    case TInotifyError::ieFolderMoved:
        return SafeFormat(Tr("The watched folder \"%s\" was moved away; watching has ended."), R.Path);
    case TInotifyError::ieFolderUnmounted:
        return SafeFormat(Tr("The file system of the watched folder \"%s\" was unmounted; watching has ended."),
                          R.Path);
    case TInotifyError::ieSubFolderUnwatchable:
        return SafeFormat(Tr("The folder \"%s\" cannot be watched: %s"), R.Path, SysErrorMessage(R.ErrorCode));
    case TInotifyError::ieWatchLimit:
        return LimitMessage(R.Limit, R.LimitValue);
    case TInotifyError::ieReadFailed:
        break;
    }
    // Reached by ieReadFailed and by any value outside the listed cases, which get the system's
    // text for the errno.
    return SysErrorMessage(R.ErrorCode);
}

} // namespace

TDirWatchError DirWatchErrorFor(const TInotifyRecord& Record)
{
    // An overflow reports WatchOverflowCode instead of the record's errno, so OnError handlers can
    // recognise lost changes. Every other error keeps its errno.
    return {Record.Error == TInotifyError::ieQueueOverflow ? WatchOverflowCode : Record.ErrorCode,
            ErrorMessage(Record)};
}

QString DirWatchOpenErrorMessage(const QString& Directory, const TInotifyOpenError& Error)
{
    // The number alone tells a user nothing: the system's text for it follows.
    QString Msg = SafeFormat(QStringLiteral("Error trying to create file handle for \"%s\". Error code: %d"), Directory,
                             Error.ErrorCode) +
                  QStringLiteral(" (") + SysErrorMessage(Error.ErrorCode) + QLatin1Char(')');
    const QString Limit = LimitMessage(Error.Limit, Error.LimitValue);
    // The advice goes on its own line, and only when the open hit a known inotify limit.
    if (!Limit.isEmpty()) {
        Msg += QLatin1Char('\n') + Limit;
    }
    return Msg;
}

} // namespace ksmon
