/*
 * Locates the two INI hives, reads single string values from them, and searches PATH for an
 * executable. ReadRegistryString goes through RegistryHiveFile, so a hive that cannot be located
 * or is not a regular file reads as empty before any INI file is opened.
 */
#include "storage/Registry.h"

#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"

#include <QDir>
#include <QFileInfo>

namespace ksmon
{

QString RegistryHiveFile(TRegistryRoot Root)
{
    const QString Name = QLatin1String(RegistryFileName);
    // The user hive's name is returned even when the file does not exist yet. Only an empty
    // application-data folder gives an empty name.
    if (Root == rrCurrentUser) {
        const QString Config = GetSpecialFolder(sfAppData);
        return Config.isEmpty() ? QString() : Config + QLatin1Char('/') + Name;
    }
    // The machine hive is the first folder, in the order SystemConfigFolders gives, that holds the
    // file as a regular file. Later folders are not looked at.
    for (const QString& Folder : SystemConfigFolders()) {
        QString File = Folder + QLatin1Char('/') + Name;
        if (QFileInfo(File).isFile()) {
            return File;
        }
    }
    return QString();
}

QString ReadRegistryString(TRegistryRoot Root, const QString& Key, const QString& Name)
{
    const QString File = RegistryHiveFile(Root);
    // The isFile check matters for rrCurrentUser, whose name comes back whether or not the file
    // exists.
    if (File.isEmpty() || !QFileInfo(File).isFile()) {
        return QString();
    }
    return TUnicodeIniFile::CreateForRead(File)->ReadString(Key, Name, QString());
}

QString FindProgramInPath(const QString& Name)
{
    // A name containing a slash is a path, not a program name to look up.
    if (Name.isEmpty() || Name.contains(QLatin1Char('/'))) {
        return QString();
    }
    // Empty and relative entries would name the current directory: a program found there depends on where the
    // monitor was started from, so only absolute folders count.
    const QStringList Folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& Folder : Folders) {
        if (!Folder.startsWith(QLatin1Char('/'))) {
            continue;
        }
        const QFileInfo Candidate(Folder + QLatin1Char('/') + Name);
        if (Candidate.isFile() && Candidate.isExecutable()) {
            return QDir::cleanPath(Candidate.absoluteFilePath());
        }
    }
    return QString();
}

} // namespace ksmon
