#pragma once

#include "dialogs/ShowMemo.h"

#include <QString>
#include <QStringList>

namespace ksmon
{

// Folders, file names and identity texts of the monitor. Each path, name and text the program uses is decided
// here and nowhere else; the environment (home, XDG folders, PATH, current directory, hives) is read through
// platform/. GUI thread only.

// Fixed names of the backup program and of its folders.
inline constexpr const char* KsExeName = "Kestrova";        // its executable
inline constexpr const char* KsFilesBase = "Kestrova";      // base name of its settings and log file
inline constexpr const char* KsFolderName = "Kestrova6";    // current settings folder, also the hives' key
inline constexpr const char* KsOldFolderName = "Kestrova5"; // settings folder of the previous version
inline constexpr const char* KsJobFolderName = "Kestrova";  // folder of task files in the documents
inline constexpr const char* LangCfgFileName = "Kestrova.cfg";
// The desktop's name of the program: its menu entry (<id>.desktop), icon and metadata carry it.
inline constexpr const char* DesktopAppId = "org.kestrova.KsMon";
// Hive values.
inline constexpr const char* RegIniPath = "IniPath"; // current user: the settings folder
inline constexpr const char* RegProgram = "Program"; // machine: the backup program's executable
// Size of the blocks in which an older settings file is carried over.
inline constexpr int CarryOverBlockSize = 256 * 1024;

// Folder of the monitor's executable, with a trailing '/' (the current directory when it cannot be found).
QString ProgPath();
// Name of the monitor's executable without extension; names its settings file and its autostart entry.
QString ProgName();

// ---- Folders ------------------------------------------------------------------------------------------------------

// The default settings folder: the roaming application-data folder + "Kestrova6/"; ProgFolder when the system
// has no application-data folder.
QString DefaultAppPath(const QString& ProgFolder);
// The user's documents folder with a trailing '/'; empty when there is none.
QString DocumentsPath();
// Folder in which task files are looked for first: UserPath + "Kestrova/" ("Kestrova/" for an empty UserPath).
QString DefaultJobDir(const QString& UserPath);
// Folder handed to the translation set-up: the hive value "IniPath", or the relative "Kestrova6/" (taken
// relative to the application-data folder).
QString TranslationSettingsFolder();

// Result of the settings-folder resolution.
struct TSettingsLocation
{
    QString SettingsDir; // with a trailing '/'
    QString IniName;     // the monitor's settings file
};

// Decides the settings folder and the monitor's settings file, creating the folder and carrying an older
// settings file over into it: the hive value "IniPath" (relative to the application-data folder when it is not
// absolute), else AppPath; AppPath again when the folder cannot be created. A settings file missing there is
// copied from AppPath (only when that is another folder) or, failing that, from the previous version's folder.
// Copy failures are ignored: the program then starts with default settings.
TSettingsLocation ResolveSettingsLocation(const QString& AppPath);

// True when both names lead to the same file (or would, for files that do not exist yet).
bool SameFileName(const QString& A, const QString& B);

// The backup program's executable as a full file name; empty when it is not found. First hit wins: the
// executable "Kestrova" in the current directory, beside the monitor (ProgFolder), the machine hive's value
// "Program", and only when that value is empty, the folders of PATH. Only executable regular files count.
QString FindKsPath(const QString& ProgFolder);

// The backup program's settings file, default log and log folder for a settings folder.
QString KsIniNameFor(const QString& Dir);
QString KsLogNameFor(const QString& Dir);
// The desktop entry in the user's autostart folder that starts the monitor at logon; empty without a home.
QString StartupEntryName();
// "ProtDir" of section "Config" of the backup program's settings file; empty when the file or key is missing.
QString ReadProtDir(const QString& IniFile);

// ---- Identity -----------------------------------------------------------------------------------------------------

// Version with its last dot-separated part dropped once ("2.2.0.0" gives "2.2.0").
QString ShortVersion(const QString& FileVersion);
// Translated "Version" + " " + the short version.
QString VersionText();
// " - 64-bit" or " - 32-bit".
QString BitnessSuffix();
// Internal name + " (" + VersionText + ")", such as "KsMon (Version 1.0.0)".
QString ProgVersNameText();
// Date of the executable in the short date format of the user's locale; empty when it cannot be read.
QString ProgVersDateText();
// Caption of the main window: translated "File change monitor for Kestrova" + bitness + " (" + VersionText + ")".
QString MainCaptionText();
// Message of the version box: the internal name with bitness and the full version, the executable's date and
// two notice lines.
QString VersionInfoText(const QString& ProgVersDate);

// ---- Command line -------------------------------------------------------------------------------------------------

// The monitor's own options.
struct TStartOptions
{
    bool Hide = false;  // keep running in the background for this run
    bool Force = false; // start monitoring at once
};

// True when Arg is an option ("/" or "-" first) whose rest is a leading part of Keyword, ignoring case; a lone
// "/" or "-" is a leading part of every keyword.
bool OptionMatches(const QString& Arg, const QString& Keyword);
// Reads "hide" and "force" from the arguments (without the program's name), left to right; an option is tested
// against "force" only when it is not "hide"; a later option never undoes an earlier one.
TStartOptions ReadStartOptions(const QStringList& Args);

// ---- Start-up -----------------------------------------------------------------------------------------------------

// Everything the program finds out about itself and its surroundings before its window exists; fixed for the run.
struct TStartContext
{
    QString ProgPath;     // folder of the executable, with a trailing '/'
    QString AppPath;      // the default settings folder, with a trailing '/'
    QString UserPath;     // the documents folder, with a trailing '/'; empty when there is none
    QString JobDir;       // where task files are looked for first, before the settings file says otherwise
    QString KsPath;       // the backup program's executable; empty when it was not found
    QString SettingsDir;  // folder of the settings files, with a trailing '/'
    QString IniName;      // the monitor's settings file
    QString KsIniName;    // the backup program's settings file: SettingsDir + Kestrova.ini
    QString KsLogName;    // the backup program's default log: SettingsDir + Kestrova.log
    QString ProtDir;      // the backup program's log folder ("ProtDir" of section "Config" of KsIniName)
    QString ProgVersName; // "KsMon (Version 1.0.0)"
    QString ProgVersDate; // date of the executable, short format
    QString Caption;      // caption of the main window
    TStartOptions Options;
    // The log viewer's printing: section "Printer" of KsIniName, read once for the run.
    TPrinterSettings PrinterSettings;
};

// Resolves the start-up context for the arguments (without the program's name): creates the settings folder and
// carries an older settings file over into it (ResolveSettingsLocation), and makes KsIniName the file of the log
// viewer's settings (LoadPrinterSettings). Translations must be set up first: the identity texts are translated.
TStartContext ResolveStartContext(const QStringList& Args);

} // namespace ksmon
