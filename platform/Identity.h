#pragma once

#include <QDateTime>
#include <QString>

namespace ksmon
{

// What identifies the running program and the machine it runs on. The version record of the executable is
// made of the project's version (set in CMake). Any thread may call these.

// Internal name of the program: "KsMon".
QString InternalName();
// Four-part file version, such as "1.0.0.0".
QString FileVersion();
// True when the process is a 64-bit process.
bool Is64BitProcess();
// The logged-on user's name: $USER, else $LOGNAME, else the password database's name of the user id.
QString UserName();
// The computer's host name.
QString ComputerName();
// Full file name of the running executable; empty when it cannot be found.
QString ExecutablePath();
// Folder of the running executable, without a trailing '/'; empty when it cannot be found.
QString ExecutableFolder();
// Last modification time of the running executable; invalid when it cannot be read.
QDateTime ExecutableModified();

} // namespace ksmon
