#pragma once

#include <QString>

// Marks a text for extraction without translating it where it stands (for tables of texts that are
// translated when they are shown).
#define N_(Text) Text

namespace ksmon
{

// Text domains of the program's catalogues.
inline constexpr const char* DefaultDomain = "ksmon";
inline constexpr const char* DialogsDomain = "dialogs";
inline constexpr const char* UnitsDomain = "Units";

// Translates a text of the default domain. Any thread may call it.
QString Tr(const char* Text);
// Translates a text of a named domain.
QString TrD(const char* Domain, const char* Text);
// Translates a text that is only known at run time (a widget's caption); an empty text stays empty.
QString TrS(const QString& Text, const char* Domain = DefaultDomain);

} // namespace ksmon
