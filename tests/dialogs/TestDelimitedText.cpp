/*
 * Table-driven checks of SplitDelimitedText and JoinDelimitedText, with a bar as the delimiter and
 * a double quote as the quote character. The split rows pin down the rules: blanks and tabs are
 * dropped around items and also separate them, quotes protect blanks and delimiters, and a doubled
 * quote inside quotes stands for one quote. An unclosed quote runs to the end of the text, and
 * empty fields between delimiters are kept. The join rows check the reverse quoting, and roundTrip
 * checks that splitting a joined list gives back the same items.
 */
#include "dialogs/DelimitedText.h"

#include <QTest>

using namespace ksmon;

class TestDelimitedText final : public QObject
{
    Q_OBJECT

  private slots:
    void split_data();
    void split();
    void join_data();
    void join();
    void roundTrip_data();
    void roundTrip();
};

namespace
{
const QChar Bar(u'|');
const QChar Quote(u'"');
} // namespace

void TestDelimitedText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("blanks only") << "  \t " << QStringList();
    QTest::newRow("one") << "*.txt" << QStringList{"*.txt"};
    QTest::newRow("two") << "*.txt|*.doc" << QStringList{"*.txt", "*.doc"};
    QTest::newRow("blanks around the bar") << "  *.txt  |  *.doc  " << QStringList{"*.txt", "*.doc"};
    // An unquoted blank ends an item just as a bar does, so my file|x yields three items.
    QTest::newRow("a blank separates") << "my file|x" << QStringList{"my", "file", "x"};
    QTest::newRow("a tab separates") << "a\tb" << QStringList{"a", "b"};
    QTest::newRow("quoted blank") << "\"my file\"|x" << QStringList{"my file", "x"};
    QTest::newRow("quoted bar") << "\"a|b\"|c" << QStringList{"a|b", "c"};
    // Inside quotes, a doubled quote stands for one quote character.
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
    QTest::newRow("unclosed quote runs to the end") << "\"abc|def" << QStringList{"abc|def"};
    // A closing quote ends the item, and text right behind it starts a new one.
    QTest::newRow("text behind a closing quote") << "\"ab\"cd|e" << QStringList{"ab", "cd", "e"};
    // A quote that does not open an item is an ordinary character.
    QTest::newRow("quote inside an unquoted item") << "a\"b|c" << QStringList{"a\"b", "c"};
    QTest::newRow("empty between bars") << "a||b" << QStringList{"a", "", "b"};
    QTest::newRow("leading bar") << "|a" << QStringList{"", "a"};
    QTest::newRow("trailing bar") << "a|" << QStringList{"a", ""};
    // With a blank after the trailing bar no empty final item is produced, unlike the row above.
    QTest::newRow("trailing bar then blank") << "a| " << QStringList{"a"};
    // Two quotes give one empty item, whereas an empty text gives none.
    QTest::newRow("two quotes") << "\"\"" << QStringList{""};
    QTest::newRow("non-ASCII") << QString::fromUtf8("*.d\xc3\xa4t|\xc3\x9c*")
                               << QStringList{QString::fromUtf8("*.d\xc3\xa4t"), QString::fromUtf8("\xc3\x9c*")};
}

void TestDelimitedText::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(SplitDelimitedText(text, Bar, Quote), items);
}

void TestDelimitedText::join_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("plain") << QStringList{"*.txt", "*.doc"} << "*.txt|*.doc";
    QTest::newRow("blank") << QStringList{"my file", "x"} << "\"my file\"|x";
    QTest::newRow("bar") << QStringList{"a|b"} << "\"a|b\"";
    QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
    QTest::newRow("control character") << QStringList{"a\tb"} << "\"a\tb\"";
    // A lone empty item must be quoted, because an empty text splits into no items; among other
    // items the bars alone keep it.
    QTest::newRow("one empty item") << QStringList{""} << "\"\"";
    QTest::newRow("empty among others") << QStringList{"a", "", "b"} << "a||b";
}

void TestDelimitedText::join()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(JoinDelimitedText(items, Bar, Quote), text);
}

void TestDelimitedText::roundTrip_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QChar>("delimiter");
    // The items with a leading or trailing blank come back intact only if joining quotes them,
    // since splitting drops unquoted blanks around items.
    QTest::newRow("patterns") << QStringList{"*.txt", "report ?.doc", "\"quoted\"", " lead", "trail "} << Bar;
    QTest::newRow("empty items") << QStringList{"", "a", ""} << Bar;
    QTest::newRow("one empty") << QStringList{""} << Bar;
    // The delimiter is a parameter: with a comma, a comma inside an item needs protecting and the
    // bar would be an ordinary character.
    QTest::newRow("comma list") << QStringList{"a,b", "c d", "e"} << QChar(u',');
    QTest::newRow("quote only") << QStringList{"\""} << Bar;
}

void TestDelimitedText::roundTrip()
{
    QFETCH(QStringList, items);
    QFETCH(QChar, delimiter);
    QCOMPARE(SplitDelimitedText(JoinDelimitedText(items, delimiter, Quote), delimiter, Quote), items);
}

QTEST_GUILESS_MAIN(TestDelimitedText)
#include "TestDelimitedText.moc"
