#pragma once

#include "platform/InotifyReader.h"

#include <QString>

namespace ksmon
{

// What a watcher gives OnError: a code (an errno, or the overflow code) and the message in the user's language.
struct TDirWatchError
{
    int Code = 0;
    QString Message;
};

// The words for what the inotify reader reports in codes and values. Any thread may call them.

// The OnError code and message of an error record.
TDirWatchError DirWatchErrorFor(const TInotifyRecord& Record);
// The message of the exception Start raises when the reader cannot be opened on Directory.
QString DirWatchOpenErrorMessage(const QString& Directory, const TInotifyOpenError& Error);

} // namespace ksmon
