// Feeds arbitrary log names and moments to ExpandDatePlaceholders and ExpandTaskName.
//
// Input: one flag byte, two bytes of a day (days after 1 January 1950, little-endian), one byte of the time of day
// (in steps of 339 seconds), then the name: UTF-8, or raw UTF-16 code units (little-endian, so lone surrogates
// occur) when flag bit 1 is set. Flag bit 0 names weekdays and months in German instead of English.
//
// Every replacement removes at least one '%' of the name and puts no '%' in, and no value is longer than
// MaxValue characters: the expansion can neither add a '%' nor grow the name by more than MaxValue per '%'.

#include "storage/LogNames.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

// The longest value a placeholder stands for here: a German weekday ("Donnerstag") or month name.
constexpr qsizetype MaxValue = 10;

void Check(bool Condition)
{
    if (!Condition) {
        std::abort();
    }
}

qsizetype Percents(const QString& S)
{
    return S.count(u'%');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 4) {
        return 0;
    }
    const uint8_t Flags = Data[0];
    const int Day = Data[1] | (Data[2] << 8);
    const int Seconds = Data[3] * 339 % 86400;
    const char* Text = reinterpret_cast<const char*>(Data + 4);
    const auto Length = static_cast<qsizetype>(Size - 4);
    QString Name;
    if ((Flags & 2) != 0) {
        Name.resize(Length / 2);
        for (qsizetype I = 0; I < Name.size(); ++I) {
            Name[I] = QChar(static_cast<char16_t>(Data[4 + 2 * I] | (Data[5 + 2 * I] << 8)));
        }
    } else {
        Name = QString::fromUtf8(Text, Length);
    }

    const ksmon::TPlaceholderValues Values{QDateTime(QDate(1950, 1, 1).addDays(Day), QTime(0, 0).addSecs(Seconds)),
                                           QStringLiteral("fuzzuser"), QStringLiteral("fuzzhost"),
                                           (Flags & 1) != 0 ? QLocale(QLocale::German) : QLocale::c()};
    const QString Expanded = ksmon::ExpandDatePlaceholders(Name, Values);
    Check(Percents(Expanded) <= Percents(Name));
    Check(Expanded.size() <= Name.size() + MaxValue * Percents(Name));
    // Nothing to replace: nothing changes.
    if (!Name.contains(u'%')) {
        Check(Expanded == Name);
    }

    const QString WithTask = ksmon::ExpandTaskName(Expanded, QStringLiteral("/tasks/Fuzz.buj"));
    Check(Percents(WithTask) <= Percents(Expanded));
    Check(WithTask.size() <= Expanded.size() + 4 * Percents(Expanded));
    return 0;
}
