#pragma once

#include <QString>
#include <QStringList>

// Marks a text for extraction without translating it where it stands (for tables of texts that are
// translated when they are shown, and for the texts a window sets on its widgets before TranslateComponent).
#define N_(Text) Text

namespace ksmon
{

// Text domains of the program's catalogues (locale/<lang>/LC_MESSAGES/<domain>.mo).
//
// Which domain a text belongs to, and how the catalogue templates find it (see po/README.md):
//   DlgTr("text"), TrD(DialogsDomain, "text")  -> "dialogs"   (in any library)
//   Tr("text"), N_("text")  -> the domain of the file's library: "ksmon" for the application, "dialogs" for the
//                              dialogs, "Units" for every other library
// TrD with any other domain than DialogsDomain would land in the dialogs template: use Tr for those texts.
// At run time Tr looks in "ksmon" first and then in the registered resource domains ("Units"), so a text
// of a reusable unit is found wherever its catalogue entry lives. Only string literals are extracted:
// a text built at run time goes through TrS and must also appear somewhere as N_("...").
inline constexpr const char* DefaultDomain = "ksmon";
inline constexpr const char* DialogsDomain = "dialogs";
inline constexpr const char* UnitsDomain = "Units";
// The run-time library's domain: Qt's own catalogue (qtbase_<lang>.qm), for the standard button captions.
inline constexpr const char* RuntimeDomain = "qtbase";

// Translates a text of the default domain (then of the registered resource domains). Any thread may call it.
QString Tr(const char* Text);
// Translates a text of a named domain (then of the registered resource domains). Any thread may call it.
QString TrD(const char* Domain, const char* Text);
// Translates a text of the "dialogs" domain: the form every dialog uses for the texts in its code.
inline QString DlgTr(const char* Text)
{
    return TrD(DialogsDomain, Text);
}
// Translates a text that is only known at run time (a widget's caption); an empty text stays empty.
QString TrS(const QString& Text, const char* Domain = DefaultDomain);

// Adds a domain whose catalogue is also searched by every lookup above (the resource-string domains).
// Adding a domain twice adds it once; RuntimeDomain is not a gettext domain and is ignored here.
void RegisterResourceDomain(const QString& Domain);

// Makes gettext use language Code ("de") for the program's domains, whatever the process locale is, with the
// catalogues below LocaleDir (LocaleDir/<Code>/LC_MESSAGES/<domain>.mo), and loads Qt's own translation of
// that language. An empty Code leaves the environment's language in charge. A missing catalogue leaves
// the texts as written (English). Call on the GUI thread after the application object exists (constructing
// QCoreApplication resets the process locale) and before any window is created or other thread runs: it sets
// LANGUAGE in the process environment (which programs started later inherit).
void UseLanguage(const QString& Code, const QString& LocaleDir);

// The language code chosen by UseLanguage; empty when none was chosen.
QString LanguageCode();

} // namespace ksmon
