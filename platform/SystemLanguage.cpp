/*
 * Finds the user's message language in the environment and reduces it to one of the program's
 * two-letter codes. SystemLocaleName picks the locale name, LanguageCodeOfLocale maps it to a
 * code, and SystemLanguageCode chains the two.
 */
#include "platform/SystemLanguage.h"

#include <QtGlobal>

namespace ksmon
{

QString SystemLocaleName()
{
    // A variable that is set but empty, or only blanks, falls through to the next one in this
    // order.
    for (const char* Name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString Value = qEnvironmentVariable(Name);
        // LANGUAGE is a priority list ("de:en"); its first entry is the user's language.
        QString First = Value.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!First.isEmpty()) {
            return First;
        }
    }
    return QString();
}

QString LanguageCodeOfLocale(const QString& LocaleName)
{
    // "de_DE.UTF-8@euro" -> "de"
    qsizetype End = 0;
    // Stops at the first non-letter, so "C.UTF-8" gives "c", which matches no code and yields
    // empty.
    while (End < LocaleName.size() && LocaleName.at(End).isLetter()) {
        ++End;
    }
    QString Language = LocaleName.left(End).toLower();
    static const char* const Codes[] = {"bg", "cs", "da", "de", "el", "en", "es", "fi", "fr",
                                        "hu", "it", "nl", "no", "pl", "pt", "ro", "ru", "hr",
                                        "sk", "sq", "sv", "tr", "uk", "sl", "et", "lv", "lt"};
    for (const char* Code : Codes) {
        if (Language == QLatin1String(Code)) {
            return Language;
        }
    }
    // Norwegian Bokmål and Nynorsk both count as Norwegian.
    if (Language == QLatin1String("nb") || Language == QLatin1String("nn")) {
        return QStringLiteral("no");
    }
    return QString();
}

QString SystemLanguageCode()
{
    return LanguageCodeOfLocale(SystemLocaleName());
}

} // namespace ksmon
