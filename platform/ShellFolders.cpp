/*
 * Maps the program's special-folder numbers to Linux folders taken from QStandardPaths, $HOME and
 * the XDG variables, with paths cleaned. Per-user folders come back empty when neither HOME nor an
 * absolute XDG variable gives them a base. The shared configuration folder is the first entry of
 * SystemConfigFolders.
 */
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

// A per-user folder is known from its XDG variable (when absolute) or below the home folder. Without either it
// would end up below "/", which is nobody's folder.
QString PerUser(QStandardPaths::StandardLocation Location, const char* XdgVariable)
{
    // The XDG variable counts only when it is absolute; a relative value is treated as unset.
    if (Home().isEmpty() && !qEnvironmentVariable(XdgVariable).startsWith(QLatin1Char('/'))) {
        return QString();
    }
    return Writable(Location);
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
        // Keeps the list non-empty, which the constFirst call in GetSpecialFolder relies on.
        Folders << QStringLiteral("/etc/xdg");
    }
    return Folders;
}

QString GetSpecialFolder(int Csidl)
{
    switch (Csidl) {
    case sfPersonal:
        return Home().isEmpty() ? QString() : Writable(QStandardPaths::DocumentsLocation);
    case sfDesktopDir:
        return Home().isEmpty() ? QString() : Writable(QStandardPaths::DesktopLocation);
    case sfAppData:
        return PerUser(QStandardPaths::GenericConfigLocation, "XDG_CONFIG_HOME");
    case sfLocalAppData:
        return PerUser(QStandardPaths::GenericDataLocation, "XDG_DATA_HOME");
    case sfStartup: {
        const QString Config = PerUser(QStandardPaths::GenericConfigLocation, "XDG_CONFIG_HOME");
        // A config folder of "/home/u/.config" gives "/home/u/.config/autostart". An empty config
        // folder stays empty instead of becoming "/autostart".
        return Config.isEmpty() ? QString() : Config + QStringLiteral("/autostart");
    }
    case sfProfile:
        return Home();
    case sfCommonAppData:
        return SystemConfigFolders().constFirst();
    case sfProgramFiles:
        return QStringLiteral("/opt");
    case sfCommonFiles:
        return QStringLiteral("/usr/share");
    // Favorites has no counterpart and shares the empty answer given to unknown numbers.
    case sfFavorites:
    default:
        return QString();
    }
}

} // namespace ksmon
