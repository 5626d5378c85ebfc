/*
 * Turns 64-bit integers into decimal, hex, octal or binary text with zero or blank padding and
 * blank-separated digit groups, and reads such text back. The Try parsers set Value to 0 and
 * return false on bad input. The raising forms pass them to ParseOrRaise, which throws
 * EConvertError with a translated message. Parsers accept a leading '-' and an optional base
 * prefix ('$' hex, '%' octal, '!' binary), and they remove blanks, so grouped output can be read
 * back.
 */
#include "core/NumberUtils.h"

#include "core/Format.h"
#include "core/LangUtils.h"

#include <utility>

namespace ksmon
{

namespace
{

// Only the low 32 bits are shown, as an unsigned number: -1 gives "FFFFFFFF" in base 16, and
// 0x100000001 gives "1".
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

// The minus must come before the prefix ("-%17" gives -15, while "%-17" fails). Each remaining
// character must be a digit below Base, so an '8' fails in octal; "!101" gives 5.
bool TryBaseToInt64(const QString& S, QChar Prefix, int Base, qint64& Value)
{
    Value = 0;
    if (S.isEmpty()) {
        return false;
    }
    bool Negative = false;
    QString Rest = StripMinus(S, Negative);
    if (Rest.startsWith(Prefix)) {
        Rest.remove(0, 1);
    }
    Rest = RemoveBlanks(Rest);
    quint64 Result = 0;
    for (const QChar Ch : std::as_const(Rest)) {
        const int Digit = Ch.unicode() - '0';
        if (Digit < 0 || Digit >= Base) {
            return false;
        }
        Result = Result * static_cast<quint64>(Base) + static_cast<quint64>(Digit);
    }
    Value = Negated(Result, Negative);
    return true;
}

// The raising form of a Try parser; Pattern is the untranslated message with %s for the text.
qint64 ParseOrRaise(bool (*Try)(const QString&, qint64&), const QString& S, const char* Pattern)
{
    // The pattern is translated before the text is filled in, so the catalogue entry keeps its %s.
    qint64 Value = 0;
    if (!Try(S, Value)) {
        throw EConvertError(SafeFormat(Tr(Pattern), S));
    }
    return Value;
}

} // namespace

QString RemoveBlanks(const QString& S)
{
    QString Result = S;
    Result.remove(QLatin1Char(' '));
    return Result;
}

// Never shortens: PadLeft("7", '0', 3) gives "007", while a text of Len characters or more comes
// back unchanged.
QString PadLeft(const QString& S, QChar Ch, int Len)
{
    if (S.size() >= Len) {
        return S;
    }
    return QString(Len - S.size(), Ch) + S;
}

QString IntToDecStr(qint64 Value, int Width)
{
    const QString Text = QString::number(Value);
    // A Width of 0 or less means no padding; 42 with Width 5 gives three blanks followed by "42".
    return Width > 0 ? PadLeft(Text, QLatin1Char(' '), Width) : Text;
}

QString ZeroPadInt(qint64 Value, int Digits)
{
    if (Value < 0) {
        // The magnitude is computed unsigned so the smallest qint64 works without overflow. Digits
        // counts digits only, not the sign: -42 with 5 gives "-00042".
        const quint64 Magnitude = ~static_cast<quint64>(Value) + 1u;
        return QLatin1Char('-') + PadLeft(QString::number(Magnitude), QLatin1Char('0'), Digits);
    }
    return PadLeft(QString::number(Value), QLatin1Char('0'), Digits);
}

QString GroupBlanks(const QString& S, int Group)
{
    if (Group <= 0) {
        return S;
    }
    // A minus sign in front of the digits is not a digit of its own group: "-123 456", never "- 123 456".
    const int Start = S.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString Result = S;
    auto A = S.size() - Start;
    // Blanks are inserted from the right end leftwards, so earlier insert positions stay valid:
    // "1234567" with Group 3 becomes "1234 567", then "1 234 567".
    while (A > Group) {
        A -= Group;
        Result.insert(Start + A, QLatin1Char(' '));
    }
    return Result;
}

QString IntToDecGrouped(qint64 Value, int Digits, int Group, bool ZeroPad)
{
    // ZeroPad picks zero padding to Digits digits; otherwise Digits is a width padded with blanks.
    return GroupBlanks(ZeroPad ? ZeroPadInt(Value, Digits) : IntToDecStr(Value, Digits), Group);
}

QString IntToHexGrouped(qint64 Value, int Digits, int Group)
{
    // For example, 255 with Digits 4 and Group 2 gives "00FF", then "00 FF".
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
    if (S.isEmpty()) {
        return false;
    }
    bool Negative = false;
    QString Rest = StripMinus(S, Negative);
    // Adding the '$' when it is absent lets both forms share one check; a text of just "-" or "$"
    // fails the size test below.
    if (!Rest.isEmpty() && !Rest.startsWith(QLatin1Char('$'))) {
        Rest.prepend(QLatin1Char('$'));
    }
    Rest = RemoveBlanks(Rest);
    if (Rest.size() < 2 || Rest.at(0) != QLatin1Char('$')) {
        return false;
    }
    // Up to 16 significant digits fit the 64 bits; leading zeros do not count.
    quint64 Result = 0;
    int Significant = 0;
    for (int I = 1; I < Rest.size(); ++I) {
        const char16_t Ch = Rest.at(I).unicode();
        int Digit;
        if (Ch >= '0' && Ch <= '9') {
            Digit = Ch - '0';
        } else if (Ch >= 'A' && Ch <= 'F') {
            Digit = Ch - 'A' + 10;
        } else if (Ch >= 'a' && Ch <= 'f') {
            Digit = Ch - 'a' + 10;
        } else {
            return false;
        }
        if (Significant > 0 || Digit != 0) {
            ++Significant;
        }
        // "$0000000000000000001" passes, while a number of 17 significant digits fails instead of
        // shifting bits out; "$FFFFFFFFFFFFFFFF" gives -1.
        if (Significant > 16) {
            return false;
        }
        Result = (Result << 4) | static_cast<quint64>(Digit);
    }
    Value = Negated(Result, Negative);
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
    // Accepts one optional sign followed by plain decimal digits only, with no blanks or prefix;
    // an empty text or a lone sign fails.
    Value = 0;
    int I = 0;
    bool Negative = false;
    if (I < S.size() && (S.at(I) == QLatin1Char('+') || S.at(I) == QLatin1Char('-'))) {
        Negative = S.at(I) == QLatin1Char('-');
        ++I;
    }
    if (I >= S.size()) {
        return false;
    }
    qint64 Result = 0;
    for (; I < S.size(); ++I) {
        const int Digit = S.at(I).unicode() - '0';
        if (Digit < 0 || Digit > 9) {
            return false;
        }
        Result = Result * 10 + Digit;
        // Stopping above 2147483648 keeps the qint64 far from overflow. That one value passes here
        // because it is valid only when negative: "-2147483648" gives the smallest int, while
        // "2147483648" fails the check after the sign.
        if (Result > qint64(2147483648)) {
            return false;
        }
    }
    if (Negative) {
        Result = -Result;
    }
    if (Result > qint64(2147483647)) {
        return false;
    }
    Value = static_cast<int>(Result);
    return true;
}

} // namespace ksmon
