/*
 * Table-driven checks of SafeFormat, a printf-style formatter taking QString and integer
 * arguments. Each _data function calls SafeFormat while building its rows, and the matching test
 * only compares the stored result. The covered conversions are %s, %d, %u and %x with width, left
 * alignment and precision, plus %%. mismatchGivesFormatError expects a missing argument, a wrong
 * argument type, an unknown conversion or a trailing percent to give "Format error: " followed by
 * the unchanged pattern instead of a partial result.
 */
#include "core/Format.h"

#include <QTest>

using ksmon::SafeFormat;

class TestFormat final : public QObject
{
    Q_OBJECT

  private slots:
    void formatsArguments_data();
    void formatsArguments();
    void mismatchGivesFormatError_data();
    void mismatchGivesFormatError();
};

void TestFormat::formatsArguments_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string") << SafeFormat(QStringLiteral("File not found: \"%s\""), QStringLiteral("a b.txt"))
                            << QStringLiteral("File not found: \"a b.txt\"");
    QTest::newRow("non-ascii") << SafeFormat(QStringLiteral("%s!"), QStringLiteral("Grüße ✓"))
                               << QStringLiteral("Grüße ✓!");
    QTest::newRow("two numbers") << SafeFormat(QStringLiteral("%u directories with %u files deleted!"), 3u, 12u)
                                 << QStringLiteral("3 directories with 12 files deleted!");
    QTest::newRow("negative") << SafeFormat(QStringLiteral("%d"), -42) << QStringLiteral("-42");
    // %5d right-aligns 42 in five places (three blanks, then 42), and %-4s left-aligns ab in four
    // places, with two blanks after it.
    QTest::newRow("width") << SafeFormat(QStringLiteral("[%5d|%-4s]"), 42, QStringLiteral("ab"))
                           << QStringLiteral("[   42|ab  ]");
    // Precision means a minimum number of digits for numbers (7 becomes 007) but a maximum number
    // of characters for strings (abc is cut to ab).
    QTest::newRow("precision") << SafeFormat(QStringLiteral("%.3d %.2s"), 7, QStringLiteral("abc"))
                               << QStringLiteral("007 ab");
    // Hex digits come out in upper case: 255 gives FF, and %.4x pads 31 (hex 1F) to 001F.
    QTest::newRow("hex") << SafeFormat(QStringLiteral("%x %.4x"), 255, 31) << QStringLiteral("FF 001F");
    QTest::newRow("percent") << SafeFormat(QStringLiteral("100%% %s"), QStringLiteral("done"))
                             << QStringLiteral("100% done");
    // A percent sign inside an argument is copied literally and never read as another placeholder.
    QTest::newRow("placeholder in argument")
        << SafeFormat(QStringLiteral("%s and %s"), QStringLiteral("%d"), QStringLiteral("x"))
        << QStringLiteral("%d and x");
}

void TestFormat::formatsArguments()
{
    QFETCH(QString, result);
    QFETCH(QString, expected);
    QCOMPARE(result, expected);
}

void TestFormat::mismatchGivesFormatError_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("missing argument") << SafeFormat(QStringLiteral("%s %s"), QStringLiteral("a"))
                                      << QStringLiteral("%s %s");
    QTest::newRow("text for number") << SafeFormat(QStringLiteral("%d"), QStringLiteral("x")) << QStringLiteral("%d");
    QTest::newRow("number for text") << SafeFormat(QStringLiteral("Error code: %s"), 5)
                                     << QStringLiteral("Error code: %s");
    QTest::newRow("unknown type") << SafeFormat(QStringLiteral("%q"), 1) << QStringLiteral("%q");
    // A percent at the very end has no conversion letter after it, and counts as an error even
    // though an argument is supplied.
    QTest::newRow("dangling percent") << SafeFormat(QStringLiteral("50%"), 1) << QStringLiteral("50%");
}

void TestFormat::mismatchGivesFormatError()
{
    QFETCH(QString, result);
    QFETCH(QString, pattern);
    QCOMPARE(result, QStringLiteral("Format error: ") + pattern);
}

QTEST_GUILESS_MAIN(TestFormat)
#include "TestFormat.moc"
