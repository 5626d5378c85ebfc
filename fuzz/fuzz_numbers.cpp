// Fuzz target for the number texts: every parser on arbitrary text, every formatter on arbitrary values, and the
// round trips that must hold between them.

#include "core/NumberUtils.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ksmon;

namespace
{

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

using TTryParse = bool (*)(const QString&, qint64&);
using TParse = qint64 (*)(const QString&);

// The raising form agrees with the Try form: same value, or an error exactly when the Try form fails.
void CheckParser(TTryParse Try, TParse Parse, const QString& S)
{
    qint64 value = 1;
    const bool ok = Try(S, value);
    if (!ok)
        Check(value == 0);
    try {
        Check(Parse(S) == value && ok);
    } catch (const EKsError& e) {
        Check(!ok && e.Message().contains(S));
    }
}

// Reference for the decimal reader: an optional sign, then only ASCII digits, within the 32-bit range.
bool ReferenceDec(const QString& S, int& Value)
{
    const int i = S.startsWith(QLatin1Char('+')) || S.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i >= S.size())
        return false;
    for (int k = i; k < S.size(); ++k) {
        if (S.at(k) < QLatin1Char('0') || S.at(k) > QLatin1Char('9'))
            return false;
    }
    // Leading zeros do not count; more than 10 significant digits never fit.
    QString digits = S.mid(i);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 10)
        return false;
    const long long magnitude = std::strtoll(digits.toLatin1().constData(), nullptr, 10);
    const long long v = S.startsWith(QLatin1Char('-')) ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    Value = static_cast<int>(v);
    return true;
}

void CheckFormats(qint64 V, int Digits, int Group)
{
    const qint64 low = static_cast<qint64>(static_cast<quint32>(V));
    qint64 back = -1;
    const QString hex = IntToHexGrouped(V, Digits, Group);
    Check(hex.size() >= Digits);
    Check(TryHexToInt64(hex, back) && back == low);
    Check(TryOctToInt64(IntToOctGrouped(V, Digits, Group), back) && back == low);
    Check(TryBinToInt64(IntToBinGrouped(V, Digits, Group), back) && back == low);
    // Prefixed forms read back the same.
    Check(TryHexToInt64(QLatin1Char('$') + hex, back) && back == low);
    Check(TryOctToInt64(QLatin1Char('%') + IntToOctGrouped(V, Digits, Group), back) && back == low);
    Check(TryBinToInt64(QLatin1Char('!') + IntToBinGrouped(V, Digits, Group), back) && back == low);

    for (const bool zeroPad : {false, true}) {
        const QString dec = IntToDecGrouped(V, Digits, Group, zeroPad);
        Check(RemoveBlanks(dec) == RemoveBlanks(zeroPad ? ZeroPadInt(V, Digits) : IntToDecStr(V, Digits)));
        int dec32 = 0;
        const bool fits = V >= INT32_MIN && V <= INT32_MAX;
        Check(TryDecToInt32(RemoveBlanks(dec), dec32) == fits);
        if (fits)
            Check(dec32 == V);
    }
    Check(ZeroPadInt(V, Digits).size() >= Digits);
    Check(IntToDecStr(V, Digits).size() >= Digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 10)
        return 0;
    qint64 value = 0;
    std::memcpy(&value, Data, sizeof value);
    const int digits = Data[8] % 70;
    const int group = static_cast<int>(Data[9] % 12) - 1;
    CheckFormats(value, digits, group);

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data + 10), static_cast<qsizetype>(Size - 10));
    CheckParser(TryHexToInt64, HexToInt64, text);
    CheckParser(TryOctToInt64, OctToInt64, text);
    CheckParser(TryBinToInt64, BinToInt64, text);

    int dec = 1;
    int reference = 0;
    const bool decOk = TryDecToInt32(text, dec);
    Check(decOk == ReferenceDec(text, reference));
    Check(decOk ? dec == reference : dec == 0);

    // Grouping only inserts blanks; padding only adds in front.
    const QString grouped = GroupBlanks(text, group);
    Check(RemoveBlanks(grouped) == RemoveBlanks(text));
    Check(grouped.size() >= text.size());
    Check(group > 0 || grouped == text);
    const QString padded = PadLeft(text, QLatin1Char('0'), digits);
    Check(padded.size() == qMax<qsizetype>(text.size(), digits) && padded.endsWith(text));
    Check(!RemoveBlanks(text).contains(QLatin1Char(' ')));

    // A text read successfully keeps its value when blanks are added between its characters.
    qint64 parsed = 0;
    if (TryHexToInt64(text, parsed)) {
        qint64 again = 0;
        Check(TryHexToInt64(GroupBlanks(text, 1), again) && again == parsed);
    }
    return 0;
}
