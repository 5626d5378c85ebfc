#pragma once

#include <QString>

namespace ksmon
{

// The locale name that sets the language of messages: the first of $LANGUAGE, $LC_ALL, $LC_MESSAGES and $LANG
// that is set and not empty (for LANGUAGE, a list "de:en", its first entry). Empty when none is.
QString SystemLocaleName();

// The two-letter code of the program's languages for a locale name ("de_DE.UTF-8" gives "de", "pt_BR" gives
// "pt"); empty for "C", "POSIX" and every language the program has no code for ("zh_CN").
QString LanguageCodeOfLocale(const QString& LocaleName);

// The user's language of the user interface as a two-letter code, or empty. Any thread may call it.
QString SystemLanguageCode();

} // namespace ksmon
