#include "platform/ShellFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace ksmon
{

namespace
{
QString Writable(QStandardPaths::StandardLocation Location)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(Location));
}

QString Home()
{
    const QString H = qEnvironmentVariable("HOME");
    return H.isEmpty() ? QString() : QDir::cleanPath(H);
}
} // namespace

QStringList SystemConfigFolders()
{
    QStringList Folders;
    const QStringList Listed = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& F : Listed) {
        // Relative entries are invalid by the XDG rules and ignored.
        if (F.startsWith(QLatin1Char('/'))) {
            Folders << QDir::cleanPath(F);
        }
    }
    if (Folders.isEmpty()) {
        Folders << QStringLiteral("/etc/xdg");
    }
    return Folders;
}

QString GetSpecialFolder(int Csidl)
{
    // Without a home every per-user folder below would point somewhere arbitrary: none can be resolved.
    const bool HasHome = !Home().isEmpty();
    switch (Csidl) {
    case sfPersonal:
        return HasHome ? Writable(QStandardPaths::DocumentsLocation) : QString();
    case sfDesktopDir:
        return HasHome ? Writable(QStandardPaths::DesktopLocation) : QString();
    case sfAppData:
        return HasHome ? Writable(QStandardPaths::GenericConfigLocation) : QString();
    case sfLocalAppData:
        return HasHome ? Writable(QStandardPaths::GenericDataLocation) : QString();
    case sfStartup:
        return HasHome ? Writable(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart") : QString();
    case sfProfile:
        return Home();
    case sfCommonAppData:
        return SystemConfigFolders().constFirst();
    case sfProgramFiles:
        return QStringLiteral("/opt");
    case sfCommonFiles:
        return QStringLiteral("/usr/share");
    case sfFavorites:
    default:
        return QString();
    }
}

} // namespace ksmon
