/*
 * Splits a line of text into items with a single forward scan over quoted and unquoted items, and
 * joins items back into a line. When joining, only items containing a character that would end an
 * unquoted item are quoted, so splitting the result yields them again.
 */
#include "dialogs/DelimitedText.h"

#include <algorithm>

namespace ksmon
{

namespace
{
// Blanks and control characters: where an unquoted item ends.
bool IsSpace(QChar C)
{
    // Every code up to and including the blank (0x20) counts as space.
    return C.unicode() <= u' ';
}

// The quoted item that starts at Pos (on the opening quote); Pos ends behind the closing quote, or at the end of the
// text when the quote is not closed.
QString QuotedItem(const QString& Text, qsizetype& Pos, QChar QuoteChar)
{
    QString Item;
    ++Pos;
    while (Pos < Text.size()) {
        const QChar C = Text.at(Pos);
        if (C == QuoteChar) {
            // A doubled quote is one literal quote, so "a""b" yields a"b.
            if (Pos + 1 < Text.size() && Text.at(Pos + 1) == QuoteChar) {
                Item.append(QuoteChar);
                Pos += 2;
                continue;
            }
            ++Pos;
            return Item;
        }
        Item.append(C);
        ++Pos;
    }
    return Item;
}
} // namespace

QStringList SplitDelimitedText(const QString& Text, QChar Delimiter, QChar QuoteChar)
{
    QStringList Items;
    const qsizetype Size = Text.size();
    qsizetype Pos = 0;
    const auto SkipSpace = [&] {
        while (Pos < Size && IsSpace(Text.at(Pos))) {
            ++Pos;
        }
    };
    SkipSpace();
    while (Pos < Size) {
        if (Text.at(Pos) == QuoteChar) {
            // Text right after a closing quote that is neither space nor delimiter starts a new
            // item: "ab"cd gives ab and cd.
            Items.append(QuotedItem(Text, Pos, QuoteChar));
        } else {
            const qsizetype Start = Pos;
            while (Pos < Size && !IsSpace(Text.at(Pos)) && Text.at(Pos) != Delimiter) {
                ++Pos;
            }
            Items.append(Text.mid(Start, Pos - Start));
        }
        SkipSpace();
        if (Pos < Size && Text.at(Pos) == Delimiter) {
            // Only a delimiter that is the very last character adds the empty item: "a|" gives a
            // and an empty item, while "a| " gives only a.
            if (Pos + 1 == Size) {
                Items.append(QString());
            }
            ++Pos;
            SkipSpace();
        }
    }
    return Items;
}

QString JoinDelimitedText(const QStringList& Items, QChar Delimiter, QChar QuoteChar)
{
    // Joining a single empty item would give an empty line, which splits into no items at all, so
    // it is written as two quotes instead.
    if (Items.size() == 1 && Items.constFirst().isEmpty()) {
        return QString(2, QuoteChar);
    }
    QStringList Parts;
    Parts.reserve(Items.size());
    for (const QString& Item : Items) {
        const bool Quote = std::any_of(Item.cbegin(), Item.cend(),
                                       [&](QChar C) { return IsSpace(C) || C == Delimiter || C == QuoteChar; });
        if (!Quote) {
            Parts.append(Item);
            continue;
        }
        QString Doubled = Item;
        // Inner quotes are doubled, so a"b is written as "a""b".
        Doubled.replace(QuoteChar, QString(2, QuoteChar));
        Parts.append(QuoteChar + Doubled + QuoteChar);
    }
    return Parts.join(Delimiter);
}

} // namespace ksmon
