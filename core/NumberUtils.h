#pragma once

#include "core/Errors.h"

#include <QString>

namespace ksmon
{

// Number base of a text; the order of the members is stored nowhere but is the order of the base tables.
enum TNumMode
{
    nmDecimal,
    nmHex,
    nmOctal,
    nmBin,
    nmZeroDec
};

// A text that cannot be read as a number of the asked base.
class EConvertError : public EKsError
{
  public:
    using EKsError::EKsError;
};

// Free functions that write integers as decimal, zero-padded decimal, hexadecimal, octal or binary text with
// optional digit grouping, and read such text back. Pure functions: any thread may call them.

QString RemoveBlanks(const QString& S);
QString PadLeft(const QString& S, QChar Ch, int Len);
QString IntToDecStr(qint64 Value, int Width);
QString ZeroPadInt(qint64 Value, int Digits);
// Inserts a blank between groups of Group characters, counted from the right; a leading minus sign stays
// with the digits that follow it.
QString GroupBlanks(const QString& S, int Group);
QString IntToDecGrouped(qint64 Value, int Digits, int Group, bool ZeroPad);
// The hexadecimal, octal and binary forms show the low 32 bits of Value as an unsigned number.
QString IntToHexGrouped(qint64 Value, int Digits, int Group);
QString IntToOctGrouped(qint64 Value, int Digits, int Group);
QString IntToBinGrouped(qint64 Value, int Digits, int Group);

bool TryHexToInt64(const QString& S, qint64& Value);
qint64 HexToInt64(const QString& S);
bool TryOctToInt64(const QString& S, qint64& Value);
qint64 OctToInt64(const QString& S);
bool TryBinToInt64(const QString& S, qint64& Value);
qint64 BinToInt64(const QString& S);
// A decimal 32-bit signed number with an optional sign; nothing else, no blanks.
bool TryDecToInt32(const QString& S, int& Value);

} // namespace ksmon
