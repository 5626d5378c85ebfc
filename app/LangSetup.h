#pragma once

#include <QString>
#include <QStringList>

// Start-up choice of the user-interface language. Library ksmon_i18n_setup (it reads the language configuration
// file through storage and the folders through platform; ksmon_i18n itself stays below both).

namespace ksmon
{

// The language configuration file shared with the backup program ("Kestrova.cfg"), an INI file whose key
// "LangID" of section "Language" holds a language code. Set by InitTranslation; empty before.
QString LangCfgName();

// Chooses the program's language once at start-up and makes gettext and Qt use it:
//   Folder   the settings folder (registry value "IniPath", or the relative "Kestrova6/"; a relative folder
//            lies in the application-data folder ~/.config),
//   CfgName  the configuration file's name ("Kestrova.cfg"; empty: the executable's name with ".cfg"),
//   Domains  further resource-string domains searched by every lookup (RuntimeDomain, UnitsDomain),
//   Args     the command line without the program name (default: QCoreApplication::arguments() minus the first),
//            read for the options "lang:<code>", "ini:<path>" and "portable" (prefixes, after "/" or "-"),
//   LocaleDir the catalogue folder (default: DefaultLocaleDir()).
// Call on the GUI thread after QApplication is constructed and before any window exists. Returns the code.
QString InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains);
QString InitTranslation(const QString& Folder,
                        const QString& CfgName,
                        const QStringList& Domains,
                        const QStringList& Args,
                        const QString& LocaleDir);

// The language InitTranslation chooses, without applying it: from the command line, else from LangCfgName's
// "LangID", else the system's language (SystemLanguageCode in platform/SystemLanguage.h). Sets LangCfgName.
QString ChooseLanguage(const QString& Folder, const QString& CfgName, const QStringList& Args);

// The catalogue folder: "locale" beside the executable when it exists, else "../share/locale" from the executable's
// folder, else the configured installation's share/locale.
QString DefaultLocaleDir();

// Replaces the folder placeholders of a path given on the command line ("%apppath%/Kestrova6"), written in
// lower case, by their values (never ending in '/'): %perspath% documents, %apppath% and %appdata% ~/.config,
// %localappdata% ~/.local/share, %profile% and %userprofile% home, %desktop%, %favorites% (empty), %progfiles%,
// %programfiles% and %programfiles(x86)% /opt, %commonprogramfiles% and %commonprogramfiles(x86)% /usr/share,
// %progpath% the executable's folder, %username% and %user% the user, %computername% and %computer% the host,
// %allusersprofile% and %programdata% the first system configuration folder (/etc/xdg), %public% empty.
QString ExpandPathPlaceholders(const QString& Path);

} // namespace ksmon
