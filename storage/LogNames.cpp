#include "storage/LogNames.h"

#include "platform/Identity.h"
#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"

#include <QFileInfo>

#include <initializer_list>
#include <utility>

namespace ksmon
{

namespace
{

QString Padded(int Value, int Digits)
{
    return QStringLiteral("%1").arg(Value, Digits, 10, QLatin1Char('0'));
}

// A placeholder is looked for without regard to case but replaced only as written, so one in another case stays.
void ReplacePlaceholder(QString& Name, const QString& Placeholder, const QString& Value)
{
    if (Name.contains(Placeholder, Qt::CaseInsensitive)) {
        Name.replace(Placeholder, Value, Qt::CaseSensitive);
    }
}

// Weeks begin on Monday; week 1 is the one that holds the first of the month, so the result lies in 1 to 6.
int WeekOfMonth(const QDate& Date)
{
    const int FirstWeekday = QDate(Date.year(), Date.month(), 1).dayOfWeek();
    return (Date.day() - 1 + FirstWeekday - 1) / 7 + 1;
}

// The cyclic counter with this prefix: the text that its first exact-case occurrence spans (prefix, digit and one
// more character) is replaced everywhere by Value counted round from 1 to the digit. A digit 0 gives no cycle and
// no digit gives no counter: the text is removed. A prefix present only in another case stays as it is.
void ReplaceCounter(QString& Name, const QString& Prefix, int Value)
{
    if (!Name.contains(Prefix, Qt::CaseInsensitive)) {
        return;
    }
    const qsizetype At = Name.indexOf(Prefix, 0, Qt::CaseSensitive);
    if (At < 0) {
        return;
    }
    const QString Text = Name.mid(At, Prefix.size() + 2);
    const qsizetype DigitAt = Prefix.size();
    const QChar Digit = DigitAt < Text.size() ? Text.at(DigitAt) : QChar();
    if (Digit >= u'1' && Digit <= u'9') {
        const int Cycle = Digit.unicode() - u'0';
        Name.replace(Text, QString::number((Value - 1) % Cycle + 1), Qt::CaseSensitive);
    } else {
        Name.replace(Text, QString(), Qt::CaseSensitive);
    }
}

} // namespace

TPlaceholderValues TPlaceholderValues::Current()
{
    return TPlaceholderValues{QDateTime::currentDateTime(), ksmon::UserName(), ksmon::ComputerName(),
                              QLocale::system()};
}

QString ExpandDatePlaceholders(const QString& Name, const TPlaceholderValues& Values)
{
    QString Result = Name;
    const QDate Date = Values.Now.date();
    const QTime Time = Values.Now.time();
    int WeekYear = Date.year();
    const int Week = Date.weekNumber(&WeekYear);
    const int Year = Date.year();
    const QLocale& L = Values.Locale;

    // Year and week: January days that belong to the last week of the year before are counted in that year.
    const int YawYear = Date.month() == 1 && Week > 25 ? Year - 1 : Year;
    const std::pair<const char*, QString> FirstPass[] = {
        {"%date%", Padded(Year, 4) + u'-' + Padded(Date.month(), 2) + u'-' + Padded(Date.day(), 2)},
        {"%yaw%", Padded(YawYear, 4) + u'-' + Padded(Week, 2)},
        {"%dow%", L.standaloneDayName(Date.dayOfWeek(), QLocale::ShortFormat)},
        {"%ldow%", L.standaloneDayName(Date.dayOfWeek(), QLocale::LongFormat)},
        {"%dnw%", QString::number(Date.dayOfWeek())},
        {"%day%", Padded(Date.dayOfYear(), 3)},
        {"%week%", Padded(Week, 2)},
        {"%dom%", Padded(Date.day(), 2)},
        {"%wom%", QString::number(WeekOfMonth(Date))},
        {"%month%", Padded(Date.month(), 2)},
        {"%lmonth%", L.standaloneMonthName(Date.month(), QLocale::LongFormat)},
        {"%year%", Padded(Year, 4)},
        {"%user%", Values.UserName},
        {"%computer%", Values.ComputerName},
    };
    for (const auto& [Placeholder, Value] : FirstPass) {
        ReplacePlaceholder(Result, QLatin1String(Placeholder), Value);
    }

    ReplaceCounter(Result, QStringLiteral("%d#"), Date.dayOfYear());
    ReplaceCounter(Result, QStringLiteral("%w#"), Week);
    ReplaceCounter(Result, QStringLiteral("%m#"), Date.month());

    const std::pair<const char*, QString> ThirdPass[] = {
        {"%time%", Padded(Time.hour(), 2) + Padded(Time.minute(), 2) + Padded(Time.second(), 2)},
        {"%hour%", Padded(Time.hour(), 2)},
        {"%minute%", Padded(Time.minute(), 2)},
        {"%d#?%", QString()},
        {"%w#?%", QString()},
        {"%m#?%", QString()},
        {"%username%", Values.UserName},
        {"%computername%", Values.ComputerName},
        {"%volume%", QString()},
    };
    for (const auto& [Placeholder, Value] : ThirdPass) {
        ReplacePlaceholder(Result, QLatin1String(Placeholder), Value);
    }
    return Result;
}

QString ExpandDatePlaceholders(const QString& Name)
{
    return ExpandDatePlaceholders(Name, TPlaceholderValues::Current());
}

QString ExpandTaskName(const QString& Name, const QString& TaskFile)
{
    QString Result = Name;
    ReplacePlaceholder(Result, QStringLiteral("%taskname%"), DeleteExtension(QFileInfo(TaskFile).fileName()));
    return Result;
}

QString LogFolder(const QString& ProtDir, const QString& SettingsDir)
{
    if (!ProtDir.isEmpty()) {
        return ProtDir;
    }
    if (!SettingsDir.isEmpty()) {
        return SettingsDir;
    }
    return GetSpecialFolder(sfAppData);
}

QString ReadTaskLogName(const QString& TaskFile, const QString& Section)
{
    if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) {
        return QString();
    }
    return TUnicodeIniFile::CreateForRead(TaskFile)->ReadString(Section, QStringLiteral("LogName"), QString());
}

QString LogFileName(const QString& Section,
                    const QString& TaskFile,
                    const QString& DefaultLog,
                    const QString& LogDir,
                    const TPlaceholderValues& Values)
{
    QString Name = ReadTaskLogName(TaskFile, Section);
    if (Name.isEmpty()) {
        return DefaultLog;
    }
    Name = ExpandTaskName(ExpandDatePlaceholders(Name, Values), TaskFile);
    // Relative to the log folder whatever it begins with: a leading '/' only joins the two.
    qsizetype Skip = 0;
    while (Skip < Name.size() && Name.at(Skip) == u'/') {
        ++Skip;
    }
    return AddPath(LogDir, Name.mid(Skip));
}

} // namespace ksmon
