#include "core/Format.h"

#include "core/LangUtils.h"

namespace ksmon
{

namespace
{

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
    for (qsizetype i = 0; i < N; ++i) {
        const QChar C = Pattern.at(i);
        if (C != QLatin1Char('%')) {
            Result += C;
            continue;
        }
        if (i + 1 < N && Pattern.at(i + 1) == QLatin1Char('%')) {
            Result += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool LeftAlign = false;
        if (j < N && Pattern.at(j) == QLatin1Char('-')) {
            LeftAlign = true;
            ++j;
        }
        int Width = 0;
        while (j < N && Pattern.at(j).isDigit() && Width < 10000) {
            Width = Width * 10 + Pattern.at(j).digitValue();
            ++j;
        }
        int Precision = -1;
        if (j < N && Pattern.at(j) == QLatin1Char('.')) {
            Precision = 0;
            ++j;
            while (j < N && Pattern.at(j).isDigit() && Precision < 10000) {
                Precision = Precision * 10 + Pattern.at(j).digitValue();
                ++j;
            }
        }
        QString Piece;
        if (j >= N || ArgIndex >= Args.size() || !FormatOne(Pattern.at(j), Args.at(ArgIndex), Precision, Piece)) {
            return Tr("Format error: ") + Pattern;
        }
        ++ArgIndex;
        if (Piece.size() < Width) {
            Piece = LeftAlign ? Piece.leftJustified(Width) : Piece.rightJustified(Width);
        }
        Result += Piece;
        i = j;
    }
    return Result;
}

} // namespace ksmon
