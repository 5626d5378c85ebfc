#include "core/NumberUtils.h"

#include "core/Format.h"
#include "core/LangUtils.h"

#include <utility>

namespace ksmon
{

namespace
{

QString UnsignedText(qint64 Value, int Base)
{
    return QString::number(static_cast<quint32>(static_cast<quint64>(Value) & 0xFFFFFFFFu), Base).toUpper();
}

qint64 Negated(quint64 Magnitude, bool Negative)
{
    // Two's complement on the unsigned value, so that wrapping never is signed overflow.
    return static_cast<qint64>(Negative ? (~Magnitude + 1u) : Magnitude);
}

// Splits off a leading "-": returns the rest and tells whether the sign was there.
QString StripMinus(const QString& S, bool& Negative)
{
    Negative = S.startsWith(QLatin1Char('-'));
    return Negative ? S.mid(1) : S;
}

bool TryBaseToInt64(const QString& S, QChar Prefix, int Base, qint64& Value)
{
    Value = 0;
    if (S.isEmpty())
        return false;
    bool negative = false;
    QString rest = StripMinus(S, negative);
    if (rest.startsWith(Prefix))
        rest.remove(0, 1);
    rest = RemoveBlanks(rest);
    quint64 result = 0;
    for (const QChar ch : std::as_const(rest)) {
        const int digit = ch.unicode() - '0';
        if (digit < 0 || digit >= Base)
            return false;
        result = result * static_cast<quint64>(Base) + static_cast<quint64>(digit);
    }
    Value = Negated(result, negative);
    return true;
}

// The raising form of a Try parser; Pattern is the untranslated message with %s for the text.
qint64 ParseOrRaise(bool (*Try)(const QString&, qint64&), const QString& S, const char* Pattern)
{
    qint64 value = 0;
    if (!Try(S, value))
        throw EConvertError(SafeFormat(Tr(Pattern), S));
    return value;
}

} // namespace

QString RemoveBlanks(const QString& S)
{
    QString result = S;
    result.remove(QLatin1Char(' '));
    return result;
}

QString PadLeft(const QString& S, QChar Ch, int Len)
{
    if (S.size() >= Len)
        return S;
    return QString(Len - S.size(), Ch) + S;
}

QString IntToDecStr(qint64 Value, int Width)
{
    const QString text = QString::number(Value);
    return Width > 0 ? PadLeft(text, QLatin1Char(' '), Width) : text;
}

QString ZeroPadInt(qint64 Value, int Digits)
{
    if (Value < 0) {
        const quint64 magnitude = ~static_cast<quint64>(Value) + 1u;
        return QLatin1Char('-') + PadLeft(QString::number(magnitude), QLatin1Char('0'), Digits);
    }
    return PadLeft(QString::number(Value), QLatin1Char('0'), Digits);
}

QString GroupBlanks(const QString& S, int Group)
{
    if (Group <= 0)
        return S;
    // A minus sign in front of the digits is not a digit of its own group: "-123 456", never "- 123 456".
    const int start = S.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString result = S;
    int a = S.size() - start;
    while (a > Group) {
        a -= Group;
        result.insert(start + a, QLatin1Char(' '));
    }
    return result;
}

QString IntToDecGrouped(qint64 Value, int Digits, int Group, bool ZeroPad)
{
    return GroupBlanks(ZeroPad ? ZeroPadInt(Value, Digits) : IntToDecStr(Value, Digits), Group);
}

QString IntToHexGrouped(qint64 Value, int Digits, int Group)
{
    return GroupBlanks(PadLeft(UnsignedText(Value, 16), QLatin1Char('0'), Digits), Group);
}

QString IntToOctGrouped(qint64 Value, int Digits, int Group)
{
    return GroupBlanks(PadLeft(UnsignedText(Value, 8), QLatin1Char('0'), Digits), Group);
}

QString IntToBinGrouped(qint64 Value, int Digits, int Group)
{
    return GroupBlanks(PadLeft(UnsignedText(Value, 2), QLatin1Char('0'), Digits), Group);
}

bool TryHexToInt64(const QString& S, qint64& Value)
{
    Value = 0;
    if (S.isEmpty())
        return false;
    bool negative = false;
    QString rest = StripMinus(S, negative);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('$')))
        rest.prepend(QLatin1Char('$'));
    rest = RemoveBlanks(rest);
    if (rest.size() < 2 || rest.at(0) != QLatin1Char('$'))
        return false;
    // Up to 16 significant digits fit the 64 bits; leading zeros do not count.
    quint64 result = 0;
    int significant = 0;
    for (int i = 1; i < rest.size(); ++i) {
        const char16_t ch = rest.at(i).unicode();
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else
            return false;
        if (significant > 0 || digit != 0)
            ++significant;
        if (significant > 16)
            return false;
        result = (result << 4) | static_cast<quint64>(digit);
    }
    Value = Negated(result, negative);
    return true;
}

qint64 HexToInt64(const QString& S)
{
    return ParseOrRaise(TryHexToInt64, S, N_("%s is not a valid hex value"));
}

bool TryOctToInt64(const QString& S, qint64& Value)
{
    return TryBaseToInt64(S, QLatin1Char('%'), 8, Value);
}

qint64 OctToInt64(const QString& S)
{
    return ParseOrRaise(TryOctToInt64, S, N_("%s is not a valid octal value"));
}

bool TryBinToInt64(const QString& S, qint64& Value)
{
    return TryBaseToInt64(S, QLatin1Char('!'), 2, Value);
}

qint64 BinToInt64(const QString& S)
{
    return ParseOrRaise(TryBinToInt64, S, N_("%s is not a valid binary value"));
}

bool TryDecToInt32(const QString& S, int& Value)
{
    Value = 0;
    int i = 0;
    bool negative = false;
    if (i < S.size() && (S.at(i) == QLatin1Char('+') || S.at(i) == QLatin1Char('-'))) {
        negative = S.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= S.size())
        return false;
    qint64 result = 0;
    for (; i < S.size(); ++i) {
        const int digit = S.at(i).unicode() - '0';
        if (digit < 0 || digit > 9)
            return false;
        result = result * 10 + digit;
        if (result > qint64(2147483648))
            return false;
    }
    if (negative)
        result = -result;
    if (result > qint64(2147483647))
        return false;
    Value = static_cast<int>(result);
    return true;
}

} // namespace ksmon
