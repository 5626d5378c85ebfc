/*
 * Decides the monitor's paths, file names and identity texts from the environment. Platform
 * lookups (special folders, hive values, executable data) feed small helpers. ResolveStartContext
 * calls them in an order where later values depend on earlier ones: AppPath from ProgPath, JobDir
 * from UserPath, the settings location from AppPath, and the backup program's settings file, log
 * and ProtDir from the resolved settings folder. ResolveSettingsLocation has side effects: it
 * creates folders and may copy an older settings file.
 */
#include "app/KsUtils.h"

#include "core/LangUtils.h"
#include "platform/Identity.h"
#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"
#include "storage/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace ksmon
{

namespace
{

QString IniPathValue()
{
    return ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QLatin1String(RegIniPath));
}

bool IsExecutableFile(const QString& Name)
{
    const QFileInfo Info(Name);
    return Info.isFile() && Info.isExecutable();
}

QString FullName(const QString& Name)
{
    // This only makes the name absolute and removes "." and ".." from it, without touching the
    // disk, so "a/../b" and "b" compare equal while symbolic links stay unresolved.
    return QDir::cleanPath(QFileInfo(Name).absoluteFilePath());
}

// Copies Source to Dest when Dest is missing and Source exists. True when Source existed (whether or not the
// copy worked), so that no older file is tried after it.
bool CarryOver(const QString& Source, const QString& Dest)
{
    // An existing Dest is never overwritten, and with Dest present every later call also returns
    // false, so no older file is copied over it.
    if (QFileInfo::exists(Dest) || !QFileInfo(Source).isFile()) {
        return false;
    }
    try {
        // Only ECopyError is absorbed; any other exception leaves this function and reaches the
        // caller.
        CopyFileWithTimestamp(Source, Dest, -1, CarryOverBlockSize);
    } catch (const ECopyError&) {
        // The program then starts with its default settings.
    }
    return true;
}

} // namespace

QString ProgPath()
{
    const QString Folder = ExecutableFolder();
    return AddPathDelimiter(Folder.isEmpty() ? QDir::currentPath() : Folder);
}

QString ProgName()
{
    return QStringLiteral("KsMon");
}

QString DefaultAppPath(const QString& ProgFolder)
{
    const QString AppData = GetSpecialFolder(sfAppData);
    if (AppData.isEmpty()) {
        return AddPathDelimiter(ProgFolder);
    }
    return AddPathDelimiter(AddPath(AppData, QLatin1String(KsFolderName)));
}

QString DocumentsPath()
{
    return AddPathDelimiter(GetSpecialFolder(sfPersonal));
}

QString DefaultJobDir(const QString& UserPath)
{
    return AddPathDelimiter(UserPath + QLatin1String(KsJobFolderName));
}

QString TranslationSettingsFolder()
{
    const QString Value = IniPathValue();
    // A relative "Kestrova6/" is resolved by ChooseLanguage, which prefixes the application-data
    // folder to any folder not starting with '/'.
    return Value.isEmpty() ? AddPathDelimiter(QLatin1String(KsFolderName)) : Value;
}

bool SameFileName(const QString& A, const QString& B)
{
    // The string comparison comes first because it needs no disk access; canonical paths, which
    // resolve symbolic links, exist only for files that are there.
    if (FullName(A) == FullName(B)) {
        return true;
    }
    const QFileInfo InfoA(A);
    const QFileInfo InfoB(B);
    if (InfoA.exists() && InfoB.exists()) {
        return InfoA.canonicalFilePath() == InfoB.canonicalFilePath();
    }
    // Files not there yet: the same name in the same folder, reached through different paths.
    const QFileInfo DirA(InfoA.absolutePath());
    const QFileInfo DirB(InfoB.absolutePath());
    return InfoA.fileName() == InfoB.fileName() && DirA.exists() && DirB.exists() &&
           DirA.canonicalFilePath() == DirB.canonicalFilePath();
}

TSettingsLocation ResolveSettingsLocation(const QString& AppPath)
{
    TSettingsLocation Result;
    QString Dir = IniPathValue();
    // Without an application-data folder the relative value becomes empty, and the next step falls
    // back to AppPath.
    if (!Dir.isEmpty() && QDir::isRelativePath(Dir)) {
        // A relative folder means the same as for the translation set-up, never the current directory.
        const QString AppData = GetSpecialFolder(sfAppData);
        Dir = AppData.isEmpty() ? QString() : AddPath(AppData, Dir);
    }
    Dir = Dir.isEmpty() ? AppPath : AddPathDelimiter(QDir::cleanPath(Dir));
    // Only the chosen folder is created here; AppPath, the fallback, is used as it is.
    if (!QDir().mkpath(Dir)) {
        Dir = AppPath;
    }
    Result.SettingsDir = Dir;
    Result.IniName = CompleteFileName(Dir, ProgName(), QStringLiteral("ini"));

    const QString FileName = QFileInfo(Result.IniName).fileName();
    const QString Default = AppPath + FileName;
    // Without a hive value Dir is AppPath, so Default and IniName name the same file and there is
    // nothing to carry over.
    if (SameFileName(Default, Result.IniName)) {
        return Result;
    }
    // A file at AppPath stops the search even if copying it failed; the previous version's folder
    // is tried only when AppPath has no such file.
    if (CarryOver(Default, Result.IniName)) {
        return Result;
    }
    const QString AppData = GetSpecialFolder(sfAppData);
    if (!AppData.isEmpty()) {
        CarryOver(AddPath(AddPath(AppData, QLatin1String(KsOldFolderName)), FileName), Result.IniName);
    }
    return Result;
}

QString FindKsPath(const QString& ProgFolder)
{
    const QString Name = QLatin1String(KsExeName);
    // The current directory is checked before the program folder, and the first executable regular
    // file wins.
    for (const QString& Candidate : {QDir::current().filePath(Name), AddPath(ProgFolder, Name)}) {
        if (IsExecutableFile(Candidate)) {
            return FullName(Candidate);
        }
    }
    QString Program = ReadRegistryString(rrLocalMachine, QLatin1String(KestrovaRegKey), QLatin1String(RegProgram));
    // A hive value that is set but does not lead to an executable gives an empty result; PATH is
    // searched only when the value is empty.
    if (Program.isEmpty()) {
        Program = FindProgramInPath(Name);
    }
    return !Program.isEmpty() && IsExecutableFile(Program) ? FullName(Program) : QString();
}

QString KsIniNameFor(const QString& Dir)
{
    // Plain concatenation: Dir must already end in '/'.
    return Dir + QLatin1String(KsFilesBase) + QStringLiteral(".ini");
}

QString KsLogNameFor(const QString& Dir)
{
    return Dir + QLatin1String(KsFilesBase) + QStringLiteral(".log");
}

QString StartupEntryName()
{
    const QString Folder = GetSpecialFolder(sfStartup);
    return Folder.isEmpty() ? QString() : AddPath(Folder, ProgName() + QStringLiteral(".desktop"));
}

QString ReadProtDir(const QString& IniFile)
{
    if (!QFileInfo(IniFile).isFile()) {
        return QString();
    }
    return TUnicodeIniFile::CreateForRead(IniFile)->ReadString(QStringLiteral("Config"), QStringLiteral("ProtDir"),
                                                               QString());
}

QString ShortVersion(const QString& FileVersion)
{
    const qsizetype Dot = FileVersion.lastIndexOf(QLatin1Char('.'));
    return Dot < 0 ? FileVersion : FileVersion.left(Dot);
}

QString VersionText()
{
    return Tr("Version") + QLatin1Char(' ') + ShortVersion(FileVersion());
}

QString BitnessSuffix()
{
    return Is64BitProcess() ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

namespace
{
QString ProgInternalName()
{
    const QString Name = InternalName();
    return Name.isEmpty() ? ProgName() : Name;
}
} // namespace

QString ProgVersNameText()
{
    return ProgInternalName() + QStringLiteral(" (") + VersionText() + QLatin1Char(')');
}

QString ProgVersDateText()
{
    const QDateTime Modified = ExecutableModified();
    // An invalid date gives an empty text, which VersionInfoText then shows as an empty date.
    return Modified.isValid() ? QLocale().toString(Modified.date(), QLocale::ShortFormat) : QString();
}

QString MainCaptionText()
{
    return Tr("File change monitor for Kestrova") + BitnessSuffix() + QStringLiteral(" (") + VersionText() +
           QLatin1Char(')');
}

QString VersionInfoText(const QString& ProgVersDate)
{
    return ProgInternalName() + BitnessSuffix() + QStringLiteral(" (") + Tr("Version") + QLatin1Char(' ') +
           FileVersion() + QStringLiteral(") - ") + ProgVersDate + QLatin1Char('\n') +
           Tr("Watches directories and starts Kestrova for automatic backups.") + QLatin1Char('\n') +
           Tr("This program comes with absolutely no warranty.");
}

bool OptionMatches(const QString& Arg, const QString& Keyword)
{
    // "/h" and "-F" are options, while "h" and an empty argument are not.
    if (Arg.isEmpty() || (Arg.front() != QLatin1Char('/') && Arg.front() != QLatin1Char('-'))) {
        return false;
    }
    // The rest of the argument must not run past the keyword: "/hid" matches "hide", "/hidden"
    // does not, and a lone "/" matches because every keyword starts with the empty text.
    return Keyword.startsWith(Arg.mid(1), Qt::CaseInsensitive);
}

TStartOptions ReadStartOptions(const QStringList& Args)
{
    TStartOptions Options;
    for (const QString& Arg : Args) {
        // Since "hide" is tested first, a lone "/" or "-" sets Hide and never Force.
        if (OptionMatches(Arg, QStringLiteral("hide"))) {
            Options.Hide = true;
        } else if (OptionMatches(Arg, QStringLiteral("force"))) {
            Options.Force = true;
        }
    }
    return Options;
}

TStartContext ResolveStartContext(const QStringList& Args)
{
    TStartContext C;
    C.ProgPath = ProgPath();
    C.AppPath = DefaultAppPath(C.ProgPath);
    C.UserPath = DocumentsPath();
    C.ProgVersName = ProgVersNameText();
    C.ProgVersDate = ProgVersDateText();
    C.Caption = MainCaptionText();
    C.JobDir = DefaultJobDir(C.UserPath);
    C.KsPath = FindKsPath(C.ProgPath);
    // This call creates the settings folder and may copy a file, and the next four values are
    // built from its SettingsDir, so it must come before them.
    const TSettingsLocation Location = ResolveSettingsLocation(C.AppPath);
    C.SettingsDir = Location.SettingsDir;
    C.IniName = Location.IniName;
    C.KsIniName = KsIniNameFor(C.SettingsDir);
    C.KsLogName = KsLogNameFor(C.SettingsDir);
    // The printer settings are read from KsIniName, so they depend on the settings folder resolved
    // above.
    C.PrinterSettings = LoadPrinterSettings(C.KsIniName, QStringLiteral("Printer"));
    C.ProtDir = ReadProtDir(C.KsIniName);
    C.Options = ReadStartOptions(Args);
    return C;
}

} // namespace ksmon
