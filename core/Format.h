#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <type_traits>

namespace ksmon
{

// Formats a message pattern with printf-like placeholders (%s, %d, %u, %x, %%, with optional '-', width and
// precision). A pattern that does not fit its arguments (too few, or a number placeholder given text) never
// crashes: the result is the translated "Format error: " followed by the unformatted pattern.
// Any thread may call it.
QString SafeFormatList(const QString& Pattern, const QVariantList& Args);

namespace detail
{
inline QVariant FormatArg(const QString& S)
{
    return S;
}
inline QVariant FormatArg(const char* S)
{
    return QString::fromUtf8(S);
}
inline QVariant FormatArg(QChar C)
{
    return QString(C);
}
template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0> QVariant FormatArg(T V)
{
    return QVariant::fromValue(static_cast<qint64>(V));
}
template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0> QVariant FormatArg(T V)
{
    return QVariant::fromValue(static_cast<quint64>(V));
}
} // namespace detail

template <typename... A> QString SafeFormat(const QString& Pattern, const A&... Args)
{
    return SafeFormatList(Pattern, QVariantList{detail::FormatArg(Args)...});
}

} // namespace ksmon
