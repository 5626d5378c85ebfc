#include "filter/TextFilter.h"

#include "core/Format.h"
#include "core/LangUtils.h"

#include <QStringView>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>

namespace ksmon
{

namespace detail
{

// A set "[...]" with the case of a to z folded: Low holds the folded members below 256, Ranges the
// members from 256 up (folding never crosses that line).
struct TCharSet
{
    std::bitset<256> Low;
    std::vector<std::pair<char32_t, char32_t>> Ranges;
    bool Negated = false;
};

struct TMaskItem
{
    enum TKind : std::uint8_t
    {
        mkLiteral,
        mkAny,
        mkSet
    };
    TKind Kind;
    char32_t Ch;       // mkLiteral: the character, a to z folded to lower case
    std::uint32_t Set; // mkSet: index into TCompiledMask::Sets
};

// A run of items between two stars; it always covers exactly Len characters.
struct TSegment
{
    std::uint32_t Begin;
    std::uint32_t Len;
};

// One mask, split at its stars into segments. Without a star there is one segment that must cover the whole
// text; with stars the first segment is anchored at the start, the last at the end, and the ones between are
// found leftmost in order, which is exact because every segment has a fixed length.
struct TCompiledMask
{
    bool Valid = true;
    bool HasStar = false;
    // A '?', a set or a character beyond the BMP: a text with surrogate pairs must then be matched by code
    // point, so that one character is one position.
    bool NeedsCodePoints = false;
    std::vector<TMaskItem> Items;
    std::vector<TSegment> Segments;
    std::vector<TCharSet> Sets;
};

} // namespace detail

namespace
{

using detail::TCharSet;
using detail::TCompiledMask;
using detail::TMaskItem;
using detail::TSegment;

constexpr char32_t FoldCase(char32_t C)
{
    return C - U'A' < 26u ? C + (U'a' - U'A') : C;
}

bool SetContains(const TCharSet& Set, char32_t C)
{
    bool In = false;
    if (C < 256) {
        In = Set.Low[FoldCase(C)];
    } else {
        for (const auto& Range : Set.Ranges) {
            if (C >= Range.first && C <= Range.second) {
                In = true;
                break;
            }
        }
    }
    return In != Set.Negated;
}

void AddToSet(TCharSet& Set, char32_t First, char32_t Last)
{
    for (char32_t C = First; C <= Last && C < 256; ++C) {
        Set.Low.set(FoldCase(C));
    }
    if (Last >= 256) {
        Set.Ranges.emplace_back(std::max<char32_t>(First, 256), Last);
    }
}

// Code points of a text; a surrogate without its partner stands for itself.
std::u32string ToCodePoints(QStringView Text)
{
    std::u32string Result;
    Result.reserve(static_cast<std::size_t>(Text.size()));
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        const char16_t C = Text[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < N && QChar::isLowSurrogate(Text[I + 1].unicode())) {
            Result.push_back(QChar::surrogateToUcs4(C, Text[I + 1].unicode()));
            ++I;
        } else {
            Result.push_back(C);
        }
    }
    return Result;
}

bool HasSurrogates(const char16_t* Text, std::size_t N)
{
    for (std::size_t I = 0; I < N; ++I) {
        if (QChar::isSurrogate(Text[I])) {
            return true;
        }
    }
    return false;
}

TCompiledMask CompileMask(QStringView MaskText)
{
    TCompiledMask Mask;
    const std::u32string M = ToCodePoints(MaskText);
    std::uint32_t SegmentBegin = 0;
    auto CloseSegment = [&] {
        const auto End = static_cast<std::uint32_t>(Mask.Items.size());
        Mask.Segments.push_back({SegmentBegin, End - SegmentBegin});
        SegmentBegin = End;
    };
    for (std::size_t I = 0; I < M.size(); ++I) {
        const char32_t C = M[I];
        if (C == U'*') {
            if (I > 0 && M[I - 1] == U'*') {
                continue; // a run of stars is one star
            }
            CloseSegment();
            Mask.HasStar = true;
        } else if (C == U'?') {
            Mask.Items.push_back({TMaskItem::mkAny, 0, 0});
            Mask.NeedsCodePoints = true;
        } else if (C == U'[') {
            TCharSet Set;
            std::size_t J = I + 1;
            if (J < M.size() && M[J] == U'!') {
                Set.Negated = true;
                ++J;
            }
            const std::size_t First = J;
            while (J < M.size() && M[J] != U']') {
                ++J;
            }
            if (J >= M.size() || J == First) { // not closed, or empty
                Mask.Valid = false;
                return Mask;
            }
            for (std::size_t K = First; K < J; ++K) {
                if (K + 2 < J && M[K + 1] == U'-') {
                    AddToSet(Set, M[K], M[K + 2]); // a reversed range adds nothing
                    K += 2;
                } else {
                    AddToSet(Set, M[K], M[K]);
                }
            }
            Mask.Items.push_back({TMaskItem::mkSet, 0, static_cast<std::uint32_t>(Mask.Sets.size())});
            Mask.Sets.push_back(std::move(Set));
            Mask.NeedsCodePoints = true;
            I = J;
        } else {
            Mask.Items.push_back({TMaskItem::mkLiteral, FoldCase(C), 0});
            if (C > 0xFFFF) {
                Mask.NeedsCodePoints = true;
            }
        }
    }
    CloseSegment();
    return Mask;
}

template <typename TChar>
inline bool SegmentMatchesAt(const TCompiledMask& Mask, const TSegment& Segment, const TChar* Text)
{
    const TMaskItem* Item = Mask.Items.data() + Segment.Begin;
    for (std::uint32_t I = 0; I < Segment.Len; ++I, ++Item) {
        const char32_t C = Text[I];
        switch (Item->Kind) {
        case TMaskItem::mkLiteral:
            if (FoldCase(C) != Item->Ch) {
                return false;
            }
            break;
        case TMaskItem::mkAny:
            break;
        case TMaskItem::mkSet:
            if (!SetContains(Mask.Sets[Item->Set], C)) {
                return false;
            }
            break;
        }
    }
    return true;
}

template <typename TChar> bool MaskMatches(const TCompiledMask& Mask, const TChar* Text, std::size_t N)
{
    const TSegment& Head = Mask.Segments.front();
    if (!Mask.HasStar) {
        return N == Head.Len && SegmentMatchesAt(Mask, Head, Text);
    }
    const TSegment& Tail = Mask.Segments.back();
    if (N < std::size_t{Head.Len} + Tail.Len) {
        return false;
    }
    if (!SegmentMatchesAt(Mask, Tail, Text + (N - Tail.Len)) || !SegmentMatchesAt(Mask, Head, Text)) {
        return false;
    }
    std::size_t Pos = Head.Len;
    const std::size_t Limit = N - Tail.Len;
    const std::size_t Last = Mask.Segments.size() - 1;
    for (std::size_t S = 1; S < Last; ++S) {
        const TSegment& Segment = Mask.Segments[S];
        for (;;) {
            if (Limit - Pos < Segment.Len) {
                return false;
            }
            if (SegmentMatchesAt(Mask, Segment, Text + Pos)) {
                break;
            }
            ++Pos;
        }
        Pos += Segment.Len;
    }
    return true;
}

// The parts of a mask list, taken from the front up to each separator; a separator at the very end yields no
// further part, and an empty list has none.
std::vector<TCompiledMask> CompileMaskList(const QString& List, QChar Separator)
{
    std::vector<TCompiledMask> Masks;
    qsizetype Start = 0;
    const qsizetype N = List.size();
    while (Start < N) {
        qsizetype End = List.indexOf(Separator, Start);
        if (End < 0) {
            End = N;
        }
        Masks.push_back(CompileMask(QStringView(List).mid(Start, End - Start)));
        Start = End + 1;
    }
    return Masks;
}

const QString MaskMatchAll = QStringLiteral("*");
const QString ExpressionMatchAll = QStringLiteral(".");

} // namespace

TTextFilter::TTextFilter()
    : TTextFilter(false)
{}

TTextFilter::TTextFilter(bool AIgnoreCase)
    : FModifierI(AIgnoreCase)
{
    CompileExpression();
    Reset();
}

TTextFilter::TTextFilter(const TTextFilter& Other) = default;
TTextFilter::TTextFilter(TTextFilter&& Other) noexcept = default;
TTextFilter& TTextFilter::operator=(const TTextFilter& Other) = default;
TTextFilter& TTextFilter::operator=(TTextFilter&& Other) noexcept = default;
TTextFilter::~TTextFilter() = default;

void TTextFilter::Reset()
{
    FRegExp = false;
    FMode = fmOff;
    FMask = MaskMatchAll;
    FMasks = CompileMaskList(FMask, FSep);
}

void TTextFilter::SetMode(TFilterMode Value)
{
    FMode = Value == fmInclude || Value == fmExclude ? Value : fmOff;
}

void TTextFilter::SetSeparator(QChar Value)
{
    if (Value == FSep) {
        return;
    }
    FSep = Value;
    // A mask that no longer compiles counts as not matching.
    FMasks = CompileMaskList(FMask, FSep);
}

void TTextFilter::SetModifierI(bool Value)
{
    if (Value == FModifierI) {
        return;
    }
    FModifierI = Value;
    CompileExpression();
}

QString TTextFilter::Filter() const
{
    return FRegExp ? FExpression : FMask;
}

QString TTextFilter::MatchAll() const
{
    return FRegExp ? ExpressionMatchAll : MaskMatchAll;
}

void TTextFilter::SetFilter(const QString& Value)
{
    if (FRegExp) {
        FExpression = Value.isEmpty() ? ExpressionMatchAll : Value;
        CompileExpression();
        if (!FEngine.isValid()) {
            FExpression = ExpressionMatchAll;
            CompileExpression();
            throw EFilterError(Tr("Illegal regular expression!"));
        }
    } else {
        SetMaskList(Value);
    }
}

void TTextFilter::SetMaskList(const QString& Value)
{
    FMask = Value.isEmpty() ? MaskMatchAll : Value;
    FMasks = CompileMaskList(FMask, FSep);
    for (const auto& Mask : FMasks) {
        if (!Mask.Valid) {
            FMask = MaskMatchAll;
            FMasks = CompileMaskList(FMask, FSep);
            throw EFilterError(Tr("Illegal mask!"));
        }
    }
}

void TTextFilter::CompileExpression()
{
    FEngine.setPatternOptions(FModifierI ? QRegularExpression::CaseInsensitiveOption
                                         : QRegularExpression::NoPatternOption);
    FEngine.setPattern(FExpression);
    if (FEngine.isValid()) {
        FEngine.optimize();
    }
}

bool TTextFilter::MatchesFilter(const QString& AText) const
{
    if (FMode == fmOff) {
        return true;
    }
    const bool Matches = FRegExp ? MatchesExpression(AText) : MatchesMasks(AText);
    return FMode == fmExclude ? !Matches : Matches;
}

bool TTextFilter::MatchesMasks(const QString& AText) const
{
    const auto* Text = reinterpret_cast<const char16_t*>(AText.utf16());
    const auto N = static_cast<std::size_t>(AText.size());
    int Surrogates = -1; // not looked at yet
    std::u32string CodePoints;
    for (const auto& Mask : FMasks) {
        if (!Mask.Valid) {
            continue;
        }
        if (Mask.NeedsCodePoints) {
            if (Surrogates < 0) {
                Surrogates = HasSurrogates(Text, N) ? 1 : 0;
                if (Surrogates) {
                    CodePoints = ToCodePoints(AText);
                }
            }
            if (Surrogates) {
                if (MaskMatches(Mask, CodePoints.data(), CodePoints.size())) {
                    return true;
                }
                continue;
            }
        }
        if (MaskMatches(Mask, Text, N)) {
            return true;
        }
    }
    return false;
}

bool TTextFilter::MatchesExpression(const QString& AText) const
{
    if (!FEngine.isValid()) {
        return false;
    }
    // The engine refuses to match a text that is not valid UTF-16 (a lone surrogate) and reports no match
    // at all; such a character stands for an undecodable one and is matched as U+FFFD instead.
    if (Q_UNLIKELY(!QStringView(AText).isValidUtf16())) {
        QString Clean = AText;
        const qsizetype N = Clean.size();
        for (qsizetype I = 0; I < N; ++I) {
            const char16_t C = Clean[I].unicode();
            if (QChar::isHighSurrogate(C) && I + 1 < N && QChar::isLowSurrogate(Clean[I + 1].unicode())) {
                ++I;
            } else if (QChar::isSurrogate(C)) {
                Clean[I] = QChar(QChar::ReplacementCharacter);
            }
        }
        return FEngine.match(Clean).hasMatch();
    }
    return FEngine.match(AText).hasMatch();
}

QString FilterDescription(const TTextFilter& AFilter)
{
    switch (AFilter.Mode()) {
    case fmInclude:
    case fmExclude: {
        // The mark of an expression is a symbol, the same in every language.
        const QString Prefix = AFilter.Regular() ? QStringLiteral("RE: ") : QString();
        const QString Pattern = AFilter.Mode() == fmInclude ? Tr("only %s") : Tr("all except %s");
        return Prefix + SafeFormat(Pattern, AFilter.Filter());
    }
    case fmOff:
        break;
    }
    return Tr("All files");
}

} // namespace ksmon
