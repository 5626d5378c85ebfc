/*
 * Picks the interface language at start and sets up translation. ChooseLanguage works out the
 * configuration file's full name from the folder, the file name and the "ini" or "portable"
 * option, and records it under a mutex for LangCfgName. It then takes the language from the "lang"
 * option, else from the file's Language/LangID, else from the system. InitTranslation registers
 * the resource domains before choosing and loading the language. ExpandPathPlaceholders replaces
 * lower-case placeholders with folders and identity values.
 */
#include "app/LangSetup.h"

#include "core/LangUtils.h"
#include "platform/Identity.h"
#include "platform/ShellFolders.h"
#include "platform/SystemLanguage.h"
#include "storage/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <utility>

namespace ksmon
{

namespace
{
// CfgName is written by ChooseLanguage and read by LangCfgName, both while holding CfgLock; it
// stays empty until ChooseLanguage has run.
QMutex CfgLock;
QString CfgName;

void SetLangCfgName(const QString& Name)
{
    QMutexLocker Locker(&CfgLock);
    CfgName = Name;
}

QString NoTrailingDelimiter(QString Path)
{
    // Every trailing '/' goes: "/a//" gives "/a", and "/" gives an empty text.
    while (Path.endsWith(QLatin1Char('/'))) {
        Path.chop(1);
    }
    return Path;
}

// The option text after "/" or "-" has the form "<prefix>:<value>" with prefix a leading part of Keyword.
bool MatchesValueOption(const QString& Option, const char* Keyword, QString& Value)
{
    const qsizetype Colon = Option.indexOf(QLatin1Char(':'));
    // The prefix is lowered before the comparison: "L:de" matches "lang" with Value "de". An empty
    // prefix such as ":x" matches any keyword.
    if (Colon < 0 || !QLatin1String(Keyword).startsWith(Option.left(Colon).toLower())) {
        return false;
    }
    Value = Option.mid(Colon + 1);
    return true;
}

// Where the "ini" or "portable" option points, as the folder of the configuration file; empty: ignored.
QString NormaliseCfgFolder(const QString& P)
{
    // "/home/u/cfg/Kestrova.cfg" is not a folder and its name has a dot after the first character,
    // so "/home/u/cfg" is returned; a name like ".cfg", with its dot first, is kept as a folder.
    if (P.startsWith(QLatin1Char('/'))) {
        const QFileInfo Info(P);
        // A file name is dropped; a folder stays, also one whose name has a dot in it.
        const QString Name = Info.fileName();
        if (!Info.isDir() && Name.lastIndexOf(QLatin1Char('.')) > 0) {
            return Info.path();
        }
        return P;
    }
    // For a relative path only the part before the last '/' counts, taken from the current
    // directory: "cfg/x" gives <cwd>/cfg. "cfg" has no slash, so the option is ignored.
    const qsizetype Slash = P.lastIndexOf(QLatin1Char('/'));
    if (Slash < 0) {
        return QString();
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(P.left(Slash)));
}
} // namespace

QString LangCfgName()
{
    QMutexLocker Locker(&CfgLock);
    return CfgName;
}

QString ChooseLanguage(const QString& Folder, const QString& CfgFileName, const QStringList& Args)
{
    QString Name = CfgFileName;
    if (Name.isEmpty()) {
        // Without a given name, the configuration file is named after the executable's base name.
        Name = QFileInfo(ExecutablePath()).completeBaseName() + QStringLiteral(".cfg");
    }
    QString F = Folder;
    if (!F.startsWith(QLatin1Char('/'))) {
        F = GetSpecialFolder(sfAppData) + QLatin1Char('/') + F;
    }
    QString CfgFile = AddPathDelimiter(F) + Name;

    QString Code;
    QString P;
    for (const QString& Arg : Args) {
        if (!Arg.startsWith(QLatin1Char('/')) && !Arg.startsWith(QLatin1Char('-'))) {
            continue;
        }
        const QString Option = Arg.mid(1);
        QString Value;
        if (MatchesValueOption(Option, "lang", Value)) {
            // Only two characters are kept ("lang:deu" gives "de"). A later "lang" option replaces
            // an earlier one, and the last "ini" or "portable" option likewise decides P.
            Code = Value.left(2);
        } else if (MatchesValueOption(Option, "ini", Value)) {
            P = ExpandPathPlaceholders(Value);
        } else if (QLatin1String("portable").startsWith(Option.toLower())) {
            P = ExecutableFolder();
        }
    }
    if (!P.isEmpty()) {
        P = NormaliseCfgFolder(P);
        if (!P.isEmpty()) {
            CfgFile = AddPathDelimiter(P) + Name;
        }
    }
    // The name is recorded even when no such file exists, so LangCfgName names where it would be.
    SetLangCfgName(CfgFile);

    // The file is read only when no "lang" option gave a code.
    if (Code.isEmpty() && QFileInfo(CfgFile).isFile()) {
        Code = TUnicodeIniFile::CreateForRead(CfgFile)
                   ->ReadString(QStringLiteral("Language"), QStringLiteral("LangID"), QString())
                   .left(2);
    }
    // Catalogue folders are named in lower case ("de"), whatever case the option or file used.
    Code = Code.trimmed().toLower();
    if (Code.isEmpty()) {
        // The system language is used only when neither the option nor the file gave a non-blank
        // code.
        Code = SystemLanguageCode();
    }
    return Code;
}

QString DefaultLocaleDir()
{
    // Beside the executable (the build tree), then the installed layout relative to it (bin/ next to
    // share/locale, so a moved installation still finds its catalogues), then the configured installation.
    const QString Exe = ExecutableFolder();
    if (!Exe.isEmpty()) {
        // Both candidates are checked only as folders; the first one that exists wins and is
        // returned cleaned, so "bin/../share/locale" becomes ".../share/locale".
        for (const QString& Candidate : {Exe + QStringLiteral("/locale"), Exe + QStringLiteral("/../share/locale")}) {
            if (QFileInfo(Candidate).isDir()) {
                return QDir::cleanPath(Candidate);
            }
        }
    }
    return QStringLiteral(KSMON_INSTALL_LOCALEDIR);
}

QString InitTranslation(const QString& Folder, const QString& CfgFileName, const QStringList& Domains)
{
    // The program's own name is removed from the arguments before the options are scanned.
    return InitTranslation(Folder, CfgFileName, Domains, QCoreApplication::arguments().mid(1), DefaultLocaleDir());
}

QString InitTranslation(const QString& Folder,
                        const QString& CfgFileName,
                        const QStringList& Domains,
                        const QStringList& Args,
                        const QString& LocaleDir)
{
    // The domains are registered before UseLanguage loads the catalogues for the chosen code.
    for (const QString& Domain : Domains) {
        RegisterResourceDomain(Domain);
    }
    QString Code = ChooseLanguage(Folder, CfgFileName, Args);
    UseLanguage(Code, LocaleDir);
    return Code;
}

QString ExpandPathPlaceholders(const QString& Path)
{
    if (Path.isEmpty()) {
        return Path;
    }
    const QString User = UserName();
    const QString Computer = ComputerName();
    const QString Profile = GetSpecialFolder(sfProfile);
    const QString AppData = GetSpecialFolder(sfAppData);
    const QString ProgramFiles = GetSpecialFolder(sfProgramFiles);
    const QString CommonFiles = GetSpecialFolder(sfCommonFiles);
    const QString AllUsers = GetSpecialFolder(sfCommonAppData);
    using Pair = std::pair<const char*, QString>;
    // The first pass is done completely before the second, so a lower-case placeholder from the
    // second pass inside a value the first pass put in is replaced as well. "%public%" is replaced
    // by nothing.
    const Pair FirstPass[] = {
        {"%perspath%", GetSpecialFolder(sfPersonal)},
        {"%apppath%", AppData},
        {"%profile%", Profile},
        {"%desktop%", GetSpecialFolder(sfDesktopDir)},
        {"%favorites%", GetSpecialFolder(sfFavorites)},
        {"%progfiles%", ProgramFiles},
        {"%progpath%", ExecutableFolder()},
        {"%username%", User},
        {"%computername%", Computer},
        {"%user%", User},
        {"%computer%", Computer},
    };
    const Pair SecondPass[] = {
        {"%appdata%", AppData},
        {"%localappdata%", GetSpecialFolder(sfLocalAppData)},
        {"%allusersprofile%", AllUsers},
        {"%public%", QString()},
        {"%programfiles%", ProgramFiles},
        {"%commonprogramfiles%", CommonFiles},
        {"%programfiles(x86)%", ProgramFiles},
        {"%commonprogramfiles(x86)%", CommonFiles},
        {"%programdata%", AllUsers},
        {"%userprofile%", Profile},
    };
    // Only the lower-case spelling is replaced: "%AppPath%" stays as written.
    QString Result = Path;
    auto Replace = [&Result](const auto& Pass) {
        for (const Pair& Placeholder : Pass) {
            // Trailing slashes are stripped from the value so that a written '/' after the
            // placeholder is not doubled: with AppData "/home/u/.config/", "%apppath%/x" gives
            // "/home/u/.config/x".
            Result.replace(QLatin1String(Placeholder.first), NoTrailingDelimiter(Placeholder.second));
        }
    };
    Replace(FirstPass);
    Replace(SecondPass);
    return Result;
}

} // namespace ksmon
