/*
 * Answers what identifies the running program and machine: a fixed name, the build-time version,
 * pointer width, user, host name, and the executable's path, folder and modification time. The
 * folder and the time both come from ExecutablePath, which prefers Qt's answer and falls back to
 * resolving /proc/self/exe when no application object exists yet.
 */
#include "platform/Identity.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ksmon
{

QString InternalName()
{
    return QStringLiteral("KsMon");
}

QString FileVersion()
{
    return QStringLiteral(KSMON_FILE_VERSION);
}

bool Is64BitProcess()
{
    return sizeof(void*) == 8;
}

QString UserName()
{
    // The environment is checked first; the password database is consulted only when both
    // variables are unset or empty.
    for (const char* Name : {"USER", "LOGNAME"}) {
        QString Value = qEnvironmentVariable(Name);
        if (!Value.isEmpty()) {
            return Value;
        }
    }
    long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no fixed limit; a 16384-byte buffer is used then.
    std::vector<char> Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384);
    passwd Entry{};
    passwd* Found = nullptr;
    if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr) {
        return QString::fromLocal8Bit(Found->pw_name);
    }
    return QString();
}

QString ComputerName()
{
    return QSysInfo::machineHostName();
}

QString ExecutablePath()
{
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationFilePath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ExecutableFolder()
{
    const QString Path = ExecutablePath();
    return Path.isEmpty() ? QString() : QFileInfo(Path).absolutePath();
}

QDateTime ExecutableModified()
{
    const QString Path = ExecutablePath();
    return Path.isEmpty() ? QDateTime() : QFileInfo(Path).lastModified();
}

} // namespace ksmon
