#pragma once

#include <QString>

namespace ksmon
{

// What makes one monitor per user: a lock that only one process of the user holds at a time, and the private folder
// where it and the monitor's local socket live.

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is a folder of the user's that nobody else may enter,
// else /tmp/ksmon-<uid>, made with mode 0700 (and refused when it exists but is not the user's own private folder).
// Empty when there is none.
QString PrivateRuntimeFolder();

// Takes the lock named by LockFile (an flock on it, made if missing) for the rest of the process's life; the kernel
// lets go of it when the process ends, also after a crash, so a stale file never blocks the next start. True when
// this process holds it now; false when another process holds it or the file cannot be made.
bool AcquireInstanceLock(const QString& LockFile);

} // namespace ksmon
