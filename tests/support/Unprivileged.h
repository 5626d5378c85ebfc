#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

// The suite runs as root, which no file mode stops. A permission case therefore runs one test function of its
// own program again as the unprivileged user "nobody" (through setpriv), in a folder that user owns.
namespace ksmon::test
{

inline bool RunningAsRoot()
{
    return geteuid() == 0;
}

// The folder a function run by RerunAsNobody works in (empty when it was not started that way).
inline QString UnprivilegedDir()
{
    return QString::fromLocal8Bit(qgetenv("KSMON_UNPRIVILEGED_DIR"));
}

struct TRerunResult
{
    int ExitCode = -1;
    QString Output;
};

// Runs Function of this test program as "nobody" with Dir (made and given to that user here) as its home and
// working folder, and returns how it went. Dir's parents must let every user pass.
inline TRerunResult RerunAsNobody(const QString& Function, const QString& Dir)
{
    TRerunResult Result;
    const passwd* Nobody = getpwnam("nobody");
    if (Nobody == nullptr || !QDir().mkpath(Dir) ||
        chown(QFile::encodeName(Dir).constData(), Nobody->pw_uid, Nobody->pw_gid) != 0) {
        Result.Output = QStringLiteral("cannot prepare %1 for the user nobody").arg(Dir);
        return Result;
    }
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "KSMON_UNPRIVILEGED_DIR"}) {
        Env.insert(QString::fromLatin1(Name), Dir);
    }
    QProcess Child;
    Child.setProcessEnvironment(Env);
    Child.setWorkingDirectory(Dir);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                 QCoreApplication::applicationFilePath(), Function});
    if (!Child.waitForFinished(60000)) {
        Child.kill();
        Child.waitForFinished();
    }
    Result.Output = QString::fromLocal8Bit(Child.readAll());
    Result.ExitCode = Child.exitStatus() == QProcess::NormalExit ? Child.exitCode() : -1;
    return Result;
}

} // namespace ksmon::test
