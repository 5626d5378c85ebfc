/*
 * Checks how log names are built: placeholder expansion, task-name substitution, the choice of log
 * folder and the reading of a log name from a task file. Most cases expand against the fixed
 * moment, user, computer and locale returned by Values, so the expected strings are exact, and
 * only currentValues uses the real clock. ExpandDatePlaceholders replaces the date, time, counter
 * and identity forms but leaves %taskname% for ExpandTaskName, and LogFileName combines reading
 * the task file, both expansions and the log folder.
 */
#include "storage/FileUtils.h"
#include "storage/LogNames.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace ksmon;
using namespace ksmon::test;

namespace
{

// Thursday, 7 March 2019, 14:05:09: day 66 of the year, ISO week 10, the second week of March (the 1st is a Friday).
TPlaceholderValues Values(const QDate& Date = QDate(2019, 3, 7), const QLocale& Locale = QLocale::c())
{
    // The C locale is the default so that day and month names are English whatever the machine's
    // settings.
    return TPlaceholderValues{QDateTime(Date, QTime(14, 5, 9)), QStringLiteral("alice"), QStringLiteral("box7"),
                              Locale};
}

// Produces UTF-16 little-endian bytes headed by a byte order mark, to check that task files in
// that encoding are read.
QByteArray Utf16(const QString& Text)
{
    QStringEncoder Encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return Encoder.encode(Text);
}

} // namespace

class TestLogNames final : public QObject
{
    Q_OBJECT

  private slots:
    void placeholders_data();
    void placeholders();
    void counters_data();
    void counters();
    void yearAndWeek_data();
    void yearAndWeek();
    void weekOfMonth_data();
    void weekOfMonth();
    void localeNames();
    void currentValues();
    void taskName_data();
    void taskName();
    void logFolder_data();
    void logFolder();
    void logFileName_data();
    void logFileName();
};

void TestLogNames::placeholders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Placeholders match only in lower case; unknown or unpaired ones stay as they are, while the
    // volume form and the question-mark counters are removed.
    QTest::newRow("date") << "log-%date%.txt"
                          << "log-2019-03-07.txt";
    QTest::newRow("date twice") << "%date%/%date%"
                                << "2019-03-07/2019-03-07";
    QTest::newRow("capitals stay") << "%DATE%-%Date%.log"
                                   << "%DATE%-%Date%.log";
    QTest::newRow("year and week") << "%yaw%"
                                   << "2019-10";
    QTest::newRow("weekday names") << "%dow% %ldow%"
                                   << "Thu Thursday";
    QTest::newRow("weekday number") << "%dnw%"
                                    << "4";
    QTest::newRow("day of the year, 3 digits") << "%day%"
                                               << "066";
    QTest::newRow("week, 2 digits") << "%week%"
                                    << "10";
    QTest::newRow("day of the month") << "%dom%"
                                      << "07";
    QTest::newRow("week of the month") << "%wom%"
                                       << "2";
    QTest::newRow("month") << "%month% %lmonth%"
                           << "03 March";
    QTest::newRow("year") << "%year%"
                          << "2019";
    QTest::newRow("user and computer") << "%user%@%computer%"
                                       << "alice@box7";
    QTest::newRow("long forms") << "%username%@%computername%"
                                << "alice@box7";
    QTest::newRow("time") << "%time%_%hour%h%minute%"
                          << "140509_14h05";
    QTest::newRow("volume removed") << "a%volume%b"
                                    << "ab";
    QTest::newRow("question forms removed") << "a%d#?%b%w#?%c%m#?%d"
                                            << "abcd";
    QTest::newRow("task name left for later") << "%taskname%"
                                              << "%taskname%";
    QTest::newRow("unknown kept") << "%foo%%"
                                  << "%foo%%";
    QTest::newRow("no placeholder") << "Kestrova.log"
                                    << "Kestrova.log";
    QTest::newRow("empty") << ""
                           << "";
    // A counter made by the first pass is expanded by the second.
    QTest::newRow("first pass feeds the second") << "%d#%dnw%%"
                                                 << "2";
}

void TestLogNames::placeholders()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // In the last row %dnw% gives 4, which turns the name into %d#4%, and the second pass then
    // yields (66 - 1) mod 4 + 1 = 2.
    QCOMPARE(ExpandDatePlaceholders(name, Values()), expected);
}

void TestLogNames::counters_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // A counter is five characters long: a percent sign, d, w or m, a hash, the cycle digit and
    // one more character, which is dropped whatever it is. For example, day 66 with a cycle of 7
    // gives (66 - 1) mod 7 + 1 = 3.
    const QDate March7(2019, 3, 7);
    // Day 66: (66 - 1) mod n + 1.
    QTest::newRow("day cycle 1") << March7 << "x%d#1%x"
                                 << "x1x";
    QTest::newRow("day cycle 2") << March7 << "x%d#2%x"
                                 << "x2x";
    QTest::newRow("day cycle 7") << March7 << "x%d#7%x"
                                 << "x3x";
    QTest::newRow("first day of the year") << QDate(2019, 1, 1) << "%d#9%"
                                           << "1";
    // ISO week 10: (10 - 1) mod n + 1.
    QTest::newRow("week cycle 3") << March7 << "%w#3%"
                                  << "1";
    QTest::newRow("week cycle 4") << March7 << "%w#4%"
                                  << "2";
    // The month counter uses the month number: March with a cycle of 3 gives (3 - 1) mod 3 + 1 =
    // 3, and April gives 1.
    QTest::newRow("month 3 in March") << March7 << "%m#3%"
                                      << "3";
    QTest::newRow("month 3 in April") << QDate(2019, 4, 2) << "%m#3%"
                                      << "1";
    QTest::newRow("all three") << March7 << "%d#2%-%w#3%-%m#5%"
                               << "2-1-3";
    // Only the first counter text found is replaced, at every place where it occurs; a different
    // counter later in the name keeps its text.
    QTest::newRow("every occurrence of the first text") << March7 << "%m#3%a%m#3%"
                                                        << "3a3";
    QTest::newRow("only the first text") << March7 << "%m#2%a%m#3%"
                                         << "1a%m#3%";
    // A cycle that is missing or zero removes the counter; a counter cut short by the end of the
    // name is still handled, so "log%d#5" gives (66 - 1) mod 5 + 1 = 1.
    QTest::newRow("no digit: removed") << March7 << "a%d#x%b"
                                       << "ab";
    QTest::newRow("digit 0: removed") << March7 << "a%w#0%b"
                                      << "ab";
    QTest::newRow("five characters whatever the last") << March7 << "a%m#3xb"
                                                       << "a3b";
    QTest::newRow("prefix at the end") << March7 << "log%d#"
                                       << "log";
    QTest::newRow("digit at the end") << March7 << "log%d#5"
                                      << "log1";
    // Counter prefixes match only in lower case, even right beside an exact one.
    QTest::newRow("other case stays") << March7 << "a%D#3%b%M#2%"
                                      << "a%D#3%b%M#2%";
    QTest::newRow("other case beside the exact one") << March7 << "%D#3%%d#3%"
                                                     << "%D#3%3";
}

void TestLogNames::counters()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ExpandDatePlaceholders(name, Values(date)), expected);
}

void TestLogNames::yearAndWeek_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // %yaw% takes the ISO week's year for early January days that belong to the last week of the
    // year before; %week% is zero-padded to two digits.
    QTest::newRow("1 Jan 2021 in week 53 of 2020") << QDate(2021, 1, 1) << "2020-53 53";
    QTest::newRow("1 Jan 2022 in week 52 of 2021") << QDate(2022, 1, 1) << "2021-52 52";
    QTest::newRow("1 Jan 2020 in week 1") << QDate(2020, 1, 1) << "2020-01 01";
    QTest::newRow("4 Jan 2021 in week 1") << QDate(2021, 1, 4) << "2021-01 01";
    // Only January is corrected: the last days of December in week 1 keep their year.
    QTest::newRow("30 Dec 2024 in week 1 of 2025") << QDate(2024, 12, 30) << "2024-01 01";
}

void TestLogNames::yearAndWeek()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(ExpandDatePlaceholders(QStringLiteral("%yaw% %week%"), Values(date)), expected);
}

void TestLogNames::weekOfMonth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // March 2019 begins on a Friday; weeks begin on Monday.
    QTest::newRow("Friday the 1st") << QDate(2019, 3, 1) << "1";
    QTest::newRow("Sunday the 3rd") << QDate(2019, 3, 3) << "1";
    QTest::newRow("Monday the 4th") << QDate(2019, 3, 4) << "2";
    QTest::newRow("Sunday the 31st") << QDate(2019, 3, 31) << "5";
    // September 2019 begins on a Sunday: its 30th lies in a sixth week.
    QTest::newRow("sixth week") << QDate(2019, 9, 30) << "6";
    // April 2019 begins on a Monday, so the 7th, a Sunday, still lies in week 1.
    QTest::newRow("month beginning on a Monday") << QDate(2019, 4, 7) << "1";
}

void TestLogNames::weekOfMonth()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(ExpandDatePlaceholders(QStringLiteral("%wom%"), Values(date)), expected);
}

void TestLogNames::localeNames()
{
    const QLocale German(QLocale::German, QLocale::Germany);
    const TPlaceholderValues V = Values(QDate(2019, 3, 7), German);
    // The long forms take the locale's full names, and %dow% gives the standalone short name of
    // weekday 4.
    QCOMPARE(ExpandDatePlaceholders(QStringLiteral("%ldow% %lmonth%"), V), QStringLiteral("Donnerstag März"));
    QCOMPARE(ExpandDatePlaceholders(QStringLiteral("%dow%"), V), German.standaloneDayName(4, QLocale::ShortFormat));
}

void TestLogNames::currentValues()
{
    // The moment of the lookup decides; the date placeholder of today is today's date.
    const QString Before = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString Expanded = ExpandDatePlaceholders(QStringLiteral("%date%"));
    const QString After = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY2(Expanded == Before || Expanded == After, qPrintable(Expanded));
    // Whatever the account name, %user% must be replaced and must leave no percent sign behind.
    QVERIFY(!ExpandDatePlaceholders(QStringLiteral("%user%")).contains(u'%'));
}

void TestLogNames::taskName_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("expected");
    // Only the last path component is used, without its last extension; every occurrence is
    // replaced, the capitalised %DATE% is left alone and an empty task gives empty text.
    QTest::newRow("folder and extension dropped") << "/home/u/Tasks/Docs.buj"
                                                  << "Docs-%DATE%-Docs.log";
    QTest::newRow("last extension only") << "/t/Week.2.buj"
                                         << "Week.2-%DATE%-Week.2.log";
    QTest::newRow("dot in a folder") << "/t.d/Docs"
                                     << "Docs-%DATE%-Docs.log";
    QTest::newRow("no task") << ""
                             << "-%DATE%-.log";
}

void TestLogNames::taskName()
{
    QFETCH(QString, task);
    QFETCH(QString, expected);
    QCOMPARE(ExpandTaskName(QStringLiteral("%taskname%-%DATE%-%taskname%.log"), task), expected);
}

void TestLogNames::logFolder_data()
{
    QTest::addColumn<QString>("protDir");
    QTest::addColumn<QString>("settingsDir");
    QTest::addColumn<QString>("expected");
    // The log folder wins when it is set, otherwise the settings folder is used as given, trailing
    // slash included; with neither, the result must equal XDG_CONFIG_HOME.
    QTest::newRow("log folder first") << "/logs"
                                      << "/cfg/"
                                      << "/logs";
    QTest::newRow("then the settings folder") << ""
                                              << "/cfg/"
                                              << "/cfg/";
    QTest::newRow("then the application data") << ""
                                               << "" << QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}

void TestLogNames::logFolder()
{
    QFETCH(QString, protDir);
    QFETCH(QString, settingsDir);
    QFETCH(QString, expected);
    // With XDG_CONFIG_HOME unset, the last row's expected value is empty and the test fails here,
    // not in a comparison against nothing.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(LogFolder(protDir, settingsDir), expected);
}

void TestLogNames::logFileName_data()
{
    QTest::addColumn<QString>("taskFile"); // relative to the temporary folder; empty: none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("expected"); // relative to the log folder; "default" for the default log
    // The task file is read as INI text with CRLF or LF lines, spaces around the equals sign,
    // section names in any case and an optional UTF-16 byte order mark. The value found is
    // expanded and placed under the log folder, a leading slash included; anything missing, empty
    // or unreadable falls back to the default name.
    const QByteArray Plain = "[Global]\r\nSource=/a\r\nLogName=%taskname%-%date%.log\r\n";
    QTest::newRow("task name and date") << "Tasks/Docs.buj" << Plain << "Global"
                                        << "Docs-2019-03-07.log";
    QTest::newRow("section ignores case") << "Tasks/Docs.buj" << Plain << "global"
                                          << "Docs-2019-03-07.log";
    QTest::newRow("plain text, LF lines")
        << "Docs.buj" << QByteArray("[Global]\nLogName = logs/%year%.log\n") << "Global"
        << "logs/2019.log";
    QTest::newRow("UTF-16 with mark") << "Docs.buj" << Utf16(QString::fromUtf8("[Global]\nLogName=ä.log\n")) << "Global"
                                      << QString::fromUtf8("ä.log");
    QTest::newRow("leading slash is relative") << "Docs.buj" << QByteArray("[Global]\nLogName=/var/x.log\n") << "Global"
                                               << "var/x.log";
    QTest::newRow("no task file") << "" << QByteArray() << "Global"
                                  << "default";
    QTest::newRow("missing task file") << "missing.buj" << QByteArray() << "Global"
                                       << "default";
    QTest::newRow("no section") << "Docs.buj" << QByteArray("[Other]\nLogName=x.log\n") << "Global"
                                << "default";
    QTest::newRow("no key") << "Docs.buj" << QByteArray("[Global]\nSource=/a\n") << "Global"
                            << "default";
    QTest::newRow("empty value") << "Docs.buj" << QByteArray("[Global]\nLogName=\n") << "Global"
                                 << "default";
    QTest::newRow("not a task file") << "Docs.buj" << QByteArray("\x01\x02garbage\xff") << "Global"
                                     << "default";
}

void TestLogNames::logFileName()
{
    QFETCH(QString, taskFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, expected);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    // An empty column gives an empty task name rather than the folder's own path.
    const QString Task = taskFile.isEmpty() ? QString() : Dir.filePath(taskFile);
    // Rows without content write no file, which covers both the case with no task file and the
    // case with a missing one.
    if (!content.isEmpty()) {
        QVERIFY(WriteTestFile(Task, content));
    }
    const QString LogDir = Dir.filePath(QStringLiteral("logs dir"));
    const QString Default = Dir.filePath(QStringLiteral("Kestrova.log"));
    const QString Result = LogFileName(section, Task, Default, LogDir, Values());
    // The default name comes back unchanged, while every other result lies under LogDir joined by
    // a single slash.
    QCOMPARE(Result, expected == QLatin1String("default") ? Default : LogDir + u'/' + expected);
}

QTEST_GUILESS_MAIN(TestLogNames)
#include "TestLogNames.moc"
