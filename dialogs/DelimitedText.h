#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace ksmon
{

// A list of strings together with the delimiter and quote character that write it as one line of text
// ("*.txt|\"my file\"|*.doc"). The dialogs pass lists in this form so that an edited list is written back in the
// caller's own notation.
struct TDelimitedList
{
    QStringList Items;
    QChar Delimiter{u','};
    QChar QuoteChar{u'"'};
};

// Splits a line into items. Blanks and control characters before an item and around each delimiter are skipped.
// An unquoted item ends at the delimiter or at the first blank or control character, so a blank separates items
// too. An item that starts with the quote character runs to the matching closing quote (the rest of the text when
// there is none), two quote characters inside it standing for one. A delimiter at the very end adds an empty item.
QStringList SplitDelimitedText(const QString& Text, QChar Delimiter, QChar QuoteChar);

// Joins items with the delimiter. An item that holds a blank, a control character, the delimiter or the quote
// character is quoted, with inner quote characters doubled; a list of one empty item is two quote characters.
// SplitDelimitedText of the result gives the items back.
QString JoinDelimitedText(const QStringList& Items, QChar Delimiter, QChar QuoteChar);

} // namespace ksmon
