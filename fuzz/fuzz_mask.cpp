// Feeds arbitrary filter strings and names to TTextFilter.
//
// Input: one flag byte, then the filter string (UTF-8), a line feed, and the text. Flag bits: 0 the text is raw
// UTF-16 (little-endian code units, so lone surrogates occur), 1 the separator is ';' instead of '|', 2 the
// expression ignores case. The masks are checked against a slow, plainly written reference matcher.

#include "filter/TextFilter.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ksmon::EFilterError;
using ksmon::TTextFilter;

// Turns UTF-16 into code points: a high surrogate followed by a low one becomes one code point
// above U+FFFF, and any lone surrogate stays as its own value, so raw input never fails to
// convert.
std::u32string CodePoints(const QString& S)
{
    std::u32string Result;
    for (qsizetype I = 0; I < S.size(); ++I) {
        const char16_t C = S[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < S.size() && QChar::isLowSurrogate(S[I + 1].unicode())) {
            Result.push_back(QChar::surrogateToUcs4(C, S[I + 1].unicode()));
            ++I;
        } else {
            Result.push_back(C);
        }
    }
    return Result;
}

// Folds only A to Z, so letters outside ASCII must match exactly, as the header's mask rules
// require.
bool SameIgnoringAsciiCase(char32_t A, char32_t B)
{
    auto Lower = [](char32_t C) { return C >= U'A' && C <= U'Z' ? C + 32 : C; };
    return Lower(A) == Lower(B);
}

// A letter is in the range if either of its cases is. For example, 'b' against "A-C" fails as 'b'
// but passes as 'B'.
bool InRangeIgnoringAsciiCase(char32_t C, char32_t Lo, char32_t Hi)
{
    auto In = [&](char32_t X) { return X >= Lo && X <= Hi; };
    if (C >= U'a' && C <= U'z')
        return In(C) || In(C - 32);
    if (C >= U'A' && C <= U'Z')
        return In(C) || In(C + 32);
    return In(C);
}

// Recursive matcher with a memo: obviously right rather than fast.
class TReference
{
  public:
    // M and T are kept as references, so both strings must outlive this object. Each memo slot
    // starts at -1, meaning not yet computed.
    TReference(const std::u32string& Mask, const std::u32string& Text)
        : M(Mask)
        , T(Text)
        , Memo((Mask.size() + 1) * (Text.size() + 1), -1)
    {}

    // Each '[' needs a ']' after the optional '!' with at least one character between them. "[a",
    // "[]" and "[!]" are rejected.
    static bool Valid(const std::u32string& Mask)
    {
        for (std::size_t I = 0; I < Mask.size(); ++I) {
            if (Mask[I] != U'[')
                continue;
            std::size_t J = I + 1;
            if (J < Mask.size() && Mask[J] == U'!')
                ++J;
            const std::size_t Close = Mask.find(U']', J);
            if (Close == std::u32string::npos || Close == J)
                return false;
            I = Close;
        }
        return true;
    }

    // Memo index is Mi * (|T| + 1) + Ti. Each pair is computed once, which bounds the work by mask
    // length times text length.
    bool Match(std::size_t Mi, std::size_t Ti)
    {
        signed char& Known = Memo[Mi * (T.size() + 1) + Ti];
        if (Known < 0)
            Known = Compute(Mi, Ti) ? 1 : 0;
        return Known == 1;
    }

  private:
    // Precondition: Valid(M) holds, so every '[' has its ']' and M[J] is in range.
    bool Compute(std::size_t Mi, std::size_t Ti)
    {
        if (Mi == M.size())
            return Ti == T.size();
        const bool More = Ti < T.size();
        switch (M[Mi]) {
        // A star either matches nothing and moves on, or takes one character and stays.
        case U'*':
            return Match(Mi + 1, Ti) || (More && Match(Mi, Ti + 1));
        case U'?':
            return More && Match(Mi + 1, Ti + 1);
        case U'[': {
            std::size_t J = Mi + 1;
            const bool Negated = M[J] == U'!';
            if (Negated)
                ++J;
            const std::size_t Close = M.find(U']', J);
            bool In = false;
            for (std::size_t K = J; More && K < Close; ++K) {
                // A '-' forms a range only when a character follows it before ']'. In "[a-]", both
                // 'a' and '-' are literals because K + 2 equals Close.
                if (K + 2 < Close && M[K + 1] == U'-') {
                    In = In || InRangeIgnoringAsciiCase(T[Ti], M[K], M[K + 2]);
                    K += 2;
                } else {
                    In = In || SameIgnoringAsciiCase(T[Ti], M[K]);
                }
            }
            // The More test comes first, so even a negated set needs one character. For example,
            // "[!a-c]" against 'B': the range gives In true, which equals Negated, so there is no
            // match.
            return More && In != Negated && Match(Close + 1, Ti + 1);
        }
        default:
            return More && SameIgnoringAsciiCase(M[Mi], T[Ti]) && Match(Mi + 1, Ti + 1);
        }
    }

    const std::u32string& M;
    const std::u32string& T;
    std::vector<signed char> Memo;
};

// Inner empty parts are kept ("a||b" gives three parts). A trailing separator adds no part, and an
// empty list gives none.
std::vector<std::u32string> SplitList(const std::u32string& List, char32_t Separator)
{
    std::vector<std::u32string> Parts;
    std::size_t Start = 0;
    while (Start < List.size()) {
        std::size_t End = List.find(Separator, Start);
        if (End == std::u32string::npos)
            End = List.size();
        Parts.push_back(List.substr(Start, End - Start));
        Start = End + 1;
    }
    return Parts;
}

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

// Changes the filter's mode. Off must always pass, and exclude must be the exact opposite of
// include. The description is built only to exercise it.
void CheckModes(TTextFilter& Filter, const QString& Text, bool Expected)
{
    Filter.SetMode(ksmon::fmOff);
    Check(Filter.MatchesFilter(Text));
    Filter.SetMode(ksmon::fmInclude);
    Check(Filter.MatchesFilter(Text) == Expected);
    Filter.SetMode(ksmon::fmExclude);
    Check(Filter.MatchesFilter(Text) == !Expected);
    (void)ksmon::FilterDescription(Filter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    const std::uint8_t Flags = Data[0];
    const std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::size_t Cut = Rest.find('\n');
    // The list ends at the first line feed, capped at 256 bytes. With no line feed, everything is
    // list and the text is empty.
    const std::string ListBytes = Rest.substr(0, std::min<std::size_t>(Cut, 256));
    const std::string TextBytes = Cut == std::string::npos ? std::string() : Rest.substr(Cut + 1, 4096);

    const QString List = QString::fromStdString(ListBytes);
    QString Text;
    // In raw mode, an odd final byte is dropped.
    if (Flags & 1) {
        for (std::size_t I = 0; I + 1 < TextBytes.size(); I += 2)
            Text.append(QChar(static_cast<char16_t>(static_cast<std::uint8_t>(TextBytes[I]) |
                                                    static_cast<std::uint8_t>(TextBytes[I + 1]) << 8)));
    } else {
        Text = QString::fromStdString(TextBytes);
    }
    const QChar Separator = (Flags & 2) ? QLatin1Char(';') : QLatin1Char('|');

    // Masks, against the reference.
    TTextFilter Masks;
    Masks.SetSeparator(Separator);
    // Empty input is compared as "*", since setting an empty value stores the match-all form.
    const std::u32string ListPoints = CodePoints(List.isEmpty() ? QStringLiteral("*") : List);
    const std::vector<std::u32string> Parts = SplitList(ListPoints, Separator.unicode());
    bool ListValid = true;
    for (const auto& Part : Parts)
        ListValid = ListValid && TReference::Valid(Part);
    bool Rejected = false;
    try {
        Masks.SetFilter(List);
    } catch (const EFilterError&) {
        Rejected = true;
    }
    // The filter must reject exactly the lists the reference finds invalid.
    Check(Rejected == !ListValid);
    Check(Masks.Filter() == (Rejected || List.isEmpty() ? QStringLiteral("*") : List));
    bool Expected = true; // the match-all list after a rejection
    if (!Rejected) {
        // The reference and the filter both see the same first 512 code units. A surrogate pair
        // cut in half stays a lone surrogate in both.
        const std::u32string TextPoints = CodePoints(Text.left(512));
        Expected = false;
        for (const auto& Part : Parts)
            Expected = Expected || TReference(Part, TextPoints).Match(0, 0);
        Text.truncate(512);
    }
    CheckModes(Masks, Text, Expected);

    // The same string as an expression of bounded length.
    TTextFilter Expression((Flags & 4) != 0);
    Expression.SetRegular(true);
    try {
        Expression.SetFilter(List.left(64));
    } catch (const EFilterError&) {
        Check(Expression.Filter() == QStringLiteral("."));
    }
    // There is no reference for expressions, so only include and exclude are checked against each
    // other.
    Expression.SetMode(ksmon::fmInclude);
    const QString Short = Text.left(256);
    const bool Included = Expression.MatchesFilter(Short);
    Expression.SetMode(ksmon::fmExclude);
    Check(Expression.MatchesFilter(Short) == !Included);
    return 0;
}
