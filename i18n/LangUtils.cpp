/*
 * Looks texts up in gettext catalogues with dgettext and decodes the results as UTF-8; an empty
 * text skips the lookup.
 */
#include "i18n/LangUtils.h"

#include <libintl.h>

namespace ksmon
{

QString TrD(const char* Domain, const char* Text)
{
    if (Text == nullptr || *Text == '\0') {
        return QString();
    }
    return QString::fromUtf8(dgettext(Domain, Text));
}

QString Tr(const char* Text)
{
    return TrD(DefaultDomain, Text);
}

QString TrS(const QString& Text, const char* Domain)
{
    if (Text.isEmpty()) {
        return Text;
    }
    // Kept in a named array because dgettext returns this very pointer when it finds no
    // translation.
    const QByteArray Utf8 = Text.toUtf8();
    return QString::fromUtf8(dgettext(Domain, Utf8.constData()));
}

} // namespace ksmon
