/*
 * Fills printf-like placeholders from a list of variants without reading past the list or
 * misreading an argument's type. SafeFormatList copies literal characters, turns %% into one %,
 * and parses each placeholder's '-' flag, width and precision before FormatOne converts the next
 * argument. Arguments are consumed strictly in order, and any left over are ignored.
 */
#include "core/Format.h"

#include "core/LangUtils.h"

namespace ksmon
{

namespace
{

// The letter is lower-cased, so %S and %X work too. Numbers must be stored as qint64 or quint64
// and text as QString; any other pairing fails. Precision cuts text ("%.3s" of "abcdef" gives
// "abc") and sets a minimum digit count for numbers with the sign kept in front ("%.5d" of -42
// gives "-00042").
bool FormatOne(QChar Type, const QVariant& Arg, int Precision, QString& Out)
{
    const auto MetaType = Arg.metaType().id();
    const bool IsNumber = MetaType == QMetaType::LongLong || MetaType == QMetaType::ULongLong;
    switch (Type.toLower().unicode()) {
    case 's':
        if (MetaType != QMetaType::QString) {
            return false;
        }
        Out = Arg.toString();
        if (Precision >= 0) {
            Out.truncate(Precision);
        }
        return true;
    case 'd':
    case 'u':
        if (!IsNumber) {
            return false;
        }
        Out = MetaType == QMetaType::LongLong ? QString::number(Arg.toLongLong()) : QString::number(Arg.toULongLong());
        if (Precision > 0) {
            const bool Negative = Out.startsWith(QLatin1Char('-'));
            QString Digits = Negative ? Out.mid(1) : Out;
            Digits = Digits.rightJustified(Precision, QLatin1Char('0'));
            Out = Negative ? QLatin1Char('-') + Digits : Digits;
        }
        return true;
    case 'x':
        if (!IsNumber) {
            return false;
        }
        Out = QString::number(Arg.toULongLong(), 16).toUpper();
        if (Precision > 0) {
            Out = Out.rightJustified(Precision, QLatin1Char('0'));
        }
        return true;
    default:
        return false;
    }
}

} // namespace

QString SafeFormatList(const QString& Pattern, const QVariantList& Args)
{
    QString Result;
    Result.reserve(Pattern.size() + 32);
    qsizetype ArgIndex = 0;
    const qsizetype N = Pattern.size();
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Pattern.at(I);
        if (C != QLatin1Char('%')) {
            Result += C;
            continue;
        }
        if (I + 1 < N && Pattern.at(I + 1) == QLatin1Char('%')) {
            Result += QLatin1Char('%');
            ++I;
            continue;
        }
        qsizetype J = I + 1;
        bool LeftAlign = false;
        if (J < N && Pattern.at(J) == QLatin1Char('-')) {
            LeftAlign = true;
            ++J;
        }
        int Width = 0;
        // The cap keeps int from overflowing: the width stays at most 99999, and a leftover digit
        // is then taken as the conversion letter, which FormatOne rejects.
        while (J < N && Pattern.at(J).isDigit() && Width < 10000) {
            Width = Width * 10 + Pattern.at(J).digitValue();
            ++J;
        }
        int Precision = -1;
        if (J < N && Pattern.at(J) == QLatin1Char('.')) {
            // A dot without digits means precision 0, so "%.s" prints no text at all.
            Precision = 0;
            ++J;
            while (J < N && Pattern.at(J).isDigit() && Precision < 10000) {
                Precision = Precision * 10 + Pattern.at(J).digitValue();
                ++J;
            }
        }
        QString Piece;
        // A lone % at the end, a missing argument, or a wrong letter or type all replace the whole
        // result with the error text.
        if (J >= N || ArgIndex >= Args.size() || !FormatOne(Pattern.at(J), Args.at(ArgIndex), Precision, Piece)) {
            return Tr("Format error: ") + Pattern;
        }
        ++ArgIndex;
        // Width only pads with blanks and never cuts: "%-5s" of "ab" gives "ab" plus three blanks,
        // while "%2d" of 1234 stays "1234".
        if (Piece.size() < Width) {
            Piece = LeftAlign ? Piece.leftJustified(Width) : Piece.rightJustified(Width);
        }
        Result += Piece;
        I = J;
    }
    return Result;
}

} // namespace ksmon
