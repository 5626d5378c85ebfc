/*
 * Table-driven checks of the number helpers. They cover zero-, blank- and group-padded output in
 * decimal, hex, octal and binary, and grouping a digit string with blanks. They also cover parsing
 * hex, octal and binary with the $, % and ! prefixes, checked 32-bit decimal parsing, the messages
 * of the throwing parsers, and round trips from formatting back to parsing. The Try parsers are
 * expected to return a success flag and always write the out parameter, 0 on failure. The tests
 * preset that parameter to a value no row expects, to prove it was overwritten.
 */
#include "core/NumberUtils.h"

#include <QTest>

#include <limits>

using namespace ksmon;

class TestNumberUtils : public QObject
{
    Q_OBJECT

  private slots:
    void formatting_data();
    void formatting();
    void groupBlanks_data();
    void groupBlanks();
    void parsing_data();
    void parsing();
    void conversionErrors_data();
    void conversionErrors();
    void decimal32_data();
    void decimal32();
    void roundTrip_data();
    void roundTrip();
};

void TestNumberUtils::formatting_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero pad 7 to 2") << ZeroPadInt(7, 2) << QStringLiteral("07");
    QTest::newRow("zero pad longer number") << ZeroPadInt(123, 2) << QStringLiteral("123");
    // The sign goes before the padding and is not counted in the width: -5 padded to three digits
    // gives -005.
    QTest::newRow("zero pad negative") << ZeroPadInt(-5, 3) << QStringLiteral("-005");
    // The smallest qint64 has no positive counterpart in the type, so this row checks that its
    // full magnitude is still printed.
    QTest::newRow("zero pad int64 min") << ZeroPadInt(std::numeric_limits<qint64>::min(), 2)
                                        << QStringLiteral("-9223372036854775808");
    // IntToDecStr pads with blanks, and a width of 0, or one smaller than the number, adds
    // nothing.
    QTest::newRow("dec width 5") << IntToDecStr(42, 5) << QStringLiteral("   42");
    QTest::newRow("dec width 0") << IntToDecStr(-42, 0) << QStringLiteral("-42");
    QTest::newRow("dec width too small") << IntToDecStr(123456, 3) << QStringLiteral("123456");
    // After the value come the digit count and the group size: 255 as four hex digits is 00FF,
    // split into pairs as 00 FF.
    QTest::newRow("hex 255 4 2") << IntToHexGrouped(255, 4, 2) << QStringLiteral("00 FF");
    QTest::newRow("hex minus one") << IntToHexGrouped(-1, 0, 0) << QStringLiteral("FFFFFFFF");
    // Only the low 32 bits are printed: 0x1234567890 loses its top byte 0x12 and shows as
    // 34567890.
    QTest::newRow("hex low 32 bits") << IntToHexGrouped(0x1234567890LL, 0, 0) << QStringLiteral("34567890");
    QTest::newRow("bin 5 8 4") << IntToBinGrouped(5, 8, 4) << QStringLiteral("0000 0101");
    QTest::newRow("oct 8") << IntToOctGrouped(8, 0, 0) << QStringLiteral("10");
    QTest::newRow("oct 0") << IntToOctGrouped(0, 0, 0) << QStringLiteral("0");
    // -1 in 32 bits is 0xFFFFFFFF, which in octal is 3 followed by ten 7s.
    QTest::newRow("oct minus one") << IntToOctGrouped(-1, 0, 0) << QStringLiteral("37777777777");
    // The last argument chooses zeros over blanks as padding: 42 zero-padded to five digits is
    // 00042, grouped from the right as 00 042.
    QTest::newRow("dec grouped 60000") << IntToDecGrouped(60000, 0, 3, false) << QStringLiteral("60 000");
    QTest::newRow("zero dec grouped") << IntToDecGrouped(42, 5, 3, true) << QStringLiteral("00 042");
    QTest::newRow("pad left") << PadLeft(QStringLiteral("ab"), QLatin1Char('x'), 4) << QStringLiteral("xxab");
    QTest::newRow("pad left already long")
        << PadLeft(QStringLiteral("abc"), QLatin1Char('x'), 2) << QStringLiteral("abc");
    // Every blank is removed, inner ones too, not just those at the ends.
    QTest::newRow("remove blanks") << RemoveBlanks(QStringLiteral(" 1 2  3 ")) << QStringLiteral("123");
}

void TestNumberUtils::formatting()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestNumberUtils::groupBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("expected");
    // Groups are counted from the right, so the leftmost group may be short: 1234567 by 3 becomes
    // 1 234 567.
    QTest::newRow("60000 by 3") << "60000" << 3 << "60 000";
    QTest::newRow("1234567 by 3") << "1234567" << 3 << "1 234 567";
    QTest::newRow("123 by 3 stays") << "123" << 3 << "123";
    // A group size of 0 or below turns grouping off.
    QTest::newRow("no grouping") << "123456" << 0 << "123456";
    QTest::newRow("negative group size") << "123456" << -2 << "123456";
    QTest::newRow("empty") << "" << 3 << "";
    // The minus sign is not counted as a digit, so -123456 groups as -123 456 with no blank after
    // the sign.
    QTest::newRow("minus sign kept with digits") << "-123456" << 3 << "-123 456";
    QTest::newRow("minus with short number") << "-12" << 3 << "-12";
}

void TestNumberUtils::groupBlanks()
{
    QFETCH(QString, text);
    QFETCH(int, group);
    QFETCH(QString, expected);
    QCOMPARE(GroupBlanks(text, group), expected);
}

void TestNumberUtils::parsing_data()
{
    QTest::addColumn<char>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("hex lower") << 'x' << "ff" << true << qint64(255);
    // A prefix and blanks between digits are both accepted, so $FF and F F each read as 255; a
    // sign goes before the prefix, as in -$1F.
    QTest::newRow("hex prefix") << 'x' << "$FF" << true << qint64(255);
    QTest::newRow("hex blank inside") << 'x' << "F F" << true << qint64(255);
    QTest::newRow("hex negative") << 'x' << "-1F" << true << qint64(-31);
    QTest::newRow("hex negative prefixed") << 'x' << "-$1F" << true << qint64(-31);
    // Sixteen hex digits fill all 64 bits and wrap into the sign, so sixteen Fs read as -1;
    // leading zeros do not count toward the limit, but a seventeenth significant digit fails.
    QTest::newRow("hex 16 digits wrap") << 'x' << "FFFFFFFFFFFFFFFF" << true << qint64(-1);
    QTest::newRow("hex leading zeros") << 'x' << "0000000000000000001" << true << qint64(1);
    QTest::newRow("hex 17 digits") << 'x' << "10000000000000000" << false << qint64(0);
    QTest::newRow("hex G1") << 'x' << "G1" << false << qint64(0);
    // For hex, a prefix, a sign or blanks with no digit after them are all failures.
    QTest::newRow("hex lone prefix") << 'x' << "$" << false << qint64(0);
    QTest::newRow("hex lone minus") << 'x' << "-" << false << qint64(0);
    QTest::newRow("hex empty") << 'x' << "" << false << qint64(0);
    QTest::newRow("hex double prefix") << 'x' << "$$1" << false << qint64(0);
    QTest::newRow("hex only blanks") << 'x' << "  " << false << qint64(0);
    QTest::newRow("oct prefix") << 'o' << "%17" << true << qint64(15);
    // Unlike the hex parser, the octal parser accepts a lone minus and gives 0.
    QTest::newRow("oct lone minus") << 'o' << "-" << true << qint64(0);
    QTest::newRow("oct negative") << 'o' << "-%17" << true << qint64(-15);
    QTest::newRow("oct 8") << 'o' << "8" << false << qint64(0);
    QTest::newRow("oct empty") << 'o' << "" << false << qint64(0);
    QTest::newRow("bin prefix") << 'b' << "!1010" << true << qint64(10);
    QTest::newRow("bin blanks") << 'b' << "1 0 1" << true << qint64(5);
    QTest::newRow("bin 102") << 'b' << "102" << false << qint64(0);
    QTest::newRow("bin prefix only once") << 'b' << "!!1" << false << qint64(0);
    // A 1 followed by 64 zeros is 2 to the 64th, which wraps to 0 in 64 bits, and the parse still
    // reports success.
    QTest::newRow("bin 65 digits wraps") << 'b' << QString(QLatin1Char('1') + QString(64, QLatin1Char('0'))) << true
                                         << qint64(0);
}

void TestNumberUtils::parsing()
{
    QFETCH(char, base);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    // Preset to a value no row expects, so even a failing parse must write its 0.
    qint64 Result = 12345;
    // The base column picks the parser: x for hex, o for octal, anything else for binary.
    const bool Actual = base == 'x'   ? TryHexToInt64(text, Result)
                        : base == 'o' ? TryOctToInt64(text, Result)
                                      : TryBinToInt64(text, Result);
    QCOMPARE(Actual, ok);
    QCOMPARE(Result, value);
}

void TestNumberUtils::conversionErrors_data()
{
    QTest::addColumn<char>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The message starts with the rejected text; the %s%d row checks that this text is inserted
    // literally and not treated as a format pattern.
    QTest::newRow("hex") << 'x' << "xyz"
                         << "xyz is not a valid hex value";
    QTest::newRow("octal") << 'o' << "9"
                           << "9 is not a valid octal value";
    QTest::newRow("binary") << 'b' << "!2"
                            << "!2 is not a valid binary value";
    QTest::newRow("placeholder in text") << 'x' << "%s%d"
                                         << "%s%d is not a valid hex value";
}

void TestNumberUtils::conversionErrors()
{
    QFETCH(char, base);
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        if (base == 'x') {
            HexToInt64(text);
        } else if (base == 'o') {
            OctToInt64(text);
        } else {
            BinToInt64(text);
        }
        QFAIL("no conversion error");
    } catch (const EKsError& E) {
        QCOMPARE(E.Message(), message);
    }
    // Each throwing parser still returns plain results for valid input, the hex one with the $
    // prefix.
    QCOMPARE(HexToInt64(QStringLiteral("$10")), qint64(16));
    QCOMPARE(OctToInt64(QStringLiteral("10")), qint64(8));
    QCOMPARE(BinToInt64(QStringLiteral("10")), qint64(2));
}

void TestNumberUtils::decimal32_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "60000" << true << 60000;
    QTest::newRow("plus") << "+7" << true << 7;
    // Both ends of the int range are accepted, and anything beyond them must fail rather than
    // wrap, up to a 23-digit number.
    QTest::newRow("minimum") << "-2147483648" << true << std::numeric_limits<int>::min();
    QTest::newRow("maximum") << "2147483647" << true << std::numeric_limits<int>::max();
    QTest::newRow("above maximum") << "2147483648" << false << 0;
    QTest::newRow("three billion") << "3000000000" << false << 0;
    QTest::newRow("many digits") << "99999999999999999999999" << false << 0;
    QTest::newRow("lone sign") << "-" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    // Decimal parsing accepts neither a base prefix nor blanks between digits.
    QTest::newRow("hex prefix") << "$1F" << false << 0;
    QTest::newRow("blank") << "1 2" << false << 0;
}

void TestNumberUtils::decimal32()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int Result = 99;
    QCOMPARE(TryDecToInt32(text, Result), ok);
    QCOMPARE(Result, value);
}

void TestNumberUtils::roundTrip_data()
{
    QTest::addColumn<qint64>("value");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("one") << qint64(1);
    // Round-trip values stay within 32 bits because the grouped formatters print only the low 32
    // bits.
    QTest::newRow("max 32") << qint64(0xFFFFFFFFLL);
    QTest::newRow("odd") << qint64(0x9ABCDEF1LL);
}

void TestNumberUtils::roundTrip()
{
    QFETCH(qint64, value);
    qint64 Back = -1;
    // The parsers must accept the blanks the formatters insert: eight hex digits in pairs, eleven
    // octal digits in threes (enough for 32 bits) and 32 binary digits in fours.
    QVERIFY(TryHexToInt64(IntToHexGrouped(value, 8, 2), Back));
    QCOMPARE(Back, value);
    QVERIFY(TryOctToInt64(IntToOctGrouped(value, 11, 3), Back));
    QCOMPARE(Back, value);
    QVERIFY(TryBinToInt64(IntToBinGrouped(value, 32, 4), Back));
    QCOMPARE(Back, value);
}

QTEST_GUILESS_MAIN(TestNumberUtils)
#include "TestNumberUtils.moc"
