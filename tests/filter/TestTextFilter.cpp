/*
 * Exercises TTextFilter, which holds either a list of masks or a regular expression plus a mode,
 * and answers MatchesFilter, along with the FilterDescription text built from such a filter.
 * Table-driven cases build a fresh filter with MaskFilter or ExpressionFilter and check each row
 * in several modes, so exclude must give the negation of include, and, for masks, off must pass
 * everything. Other cases pin down the filter's state rules: illegal text throws EFilterError and
 * falls back to the match-all pattern, while switching kind or separator keeps the stored text.
 * Reset keeps the separator and case modifier, and copies do not share state.
 */
#include "core/LangUtils.h"
#include "filter/TextFilter.h"

#include <QFile>
#include <QTest>

#include <cstdlib>

using ksmon::EFilterError;
using ksmon::FilterDescription;
using ksmon::TFilterMode;
using ksmon::TTextFilter;

namespace
{

// SetFilter runs before SetMode, with the default '|' separator and mask kind, so the text is
// always parsed as masks.
TTextFilter MaskFilter(const QString& Masks, TFilterMode Mode)
{
    TTextFilter Filter;
    Filter.SetFilter(Masks);
    Filter.SetMode(Mode);
    return Filter;
}

// SetRegular must come before SetFilter: the filter keeps a separate text for each kind (see
// regularSwitchConvertsNothing), so setting the text first would store it as a mask. The case flag
// goes to the constructor and reads back as ModifierI.
TTextFilter ExpressionFilter(const QString& Expression, TFilterMode Mode, bool IgnoreCase = false)
{
    TTextFilter Filter(IgnoreCase);
    Filter.SetRegular(true);
    Filter.SetFilter(Expression);
    Filter.SetMode(Mode);
    return Filter;
}

// A name as the file system hands it over when its bytes are not valid UTF-8 (Latin-1 "ä").
QString Latin1Name()
{
    // Rows using this name expect one character where that byte stood, so "?", "[!a-z]" and an
    // expression "." each match it.
    return QFile::decodeName(QByteArray("Pr\xe4sentation.docx"));
}

QString LoneSurrogateName()
{
    // A single unpaired UTF-16 unit sits between "Pr" and "sentation". The rows expect "?" and "."
    // to take it as one character, just as they take a whole emoji pair as one.
    return QStringLiteral("Pr") + QChar(0xD800) + QStringLiteral("sentation.docx");
}

} // namespace

// QtTest runs each private slot as a case; a slot ending in _data fills a table, and the slot of
// the same name runs once per row.
class TestTextFilter final : public QObject
{
    Q_OBJECT

  private slots:
    void newFilterPassesEverything();
    void maskRules_data();
    void maskRules();
    void emptyFilterStoresMatchAll();
    void illegalFilterResetsToMatchAll_data();
    void illegalFilterResetsToMatchAll();
    void expressionMatching_data();
    void expressionMatching();
    void excludeWithStarPassesNothing();
    void separatorChangeSplitsAgain();
    void regularSwitchConvertsNothing();
    void resetKeepsExpressionSeparatorAndModifier();
    void copyIsIndependent();
    void outOfRangeModeIsOff();
    void pathologicalMaskFinishes();
    void description_data();
    void description();
    void descriptionInGerman_data();
    void descriptionInGerman();
};

void TestTextFilter::newFilterPassesEverything()
{
    const TTextFilter Filter;
    // A default filter is off, uses masks, holds "*" and splits on '|', so even an empty text
    // passes.
    QCOMPARE(Filter.Mode(), ksmon::fmOff);
    QVERIFY(!Filter.Regular());
    QCOMPARE(Filter.Filter(), QStringLiteral("*"));
    QCOMPARE(Filter.MatchAll(), QStringLiteral("*"));
    QCOMPARE(Filter.Separator(), QLatin1Char('|'));
    QVERIFY(Filter.MatchesFilter(QString()));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("anything.txt")));
}

void TestTextFilter::maskRules_data()
{
    QTest::addColumn<QString>("masks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    // Each row states the include-mode result only; maskRules derives the exclude and off results
    // from it.
    auto Row = [](const char* Name, const QString& Masks, const QString& Text, bool Matches) {
        QTest::newRow(Name) << Masks << Text << Matches;
    };
    Row("star empty text", "*", "", true);
    Row("star any text", "*", "any thing.txt", true);
    Row("question one char", "a?c", "abc", true);
    Row("question not zero", "a?c", "ac", false);
    Row("question not two", "a?c", "abbc", false);
    Row("whole text only", "abc", "abcd", false);
    Row("no substring match", "*abc", "xabcy", false);
    // Case is ignored for ASCII letters only, in text, masks, sets and ranges, as these rows and
    // 107, 113 and 116 show. Rows 104 and 105 show "ä" and "Ä" stay distinct.
    Row("a-z without case", "*.docx", "REPORT.DOCX", true);
    Row("upper mask lower text", "ABC", "abc", true);
    Row("umlaut keeps case", QStringLiteral("ä*"), QStringLiteral("Äpfel"), false);
    Row("umlaut same case", QStringLiteral("ä*"), QStringLiteral("äpfel"), true);
    // A set stands for exactly one character, so an empty text never matches "[ab]*". A negated
    // set also rejects the upper-case forms of its listed letters.
    Row("set lower a", "[ab]*", "apfel", true);
    Row("set upper A", "[ab]*", "Apfel", true);
    Row("set upper B alone", "[ab]*", "B", true);
    Row("set other letter", "[ab]*", "cab", false);
    Row("set empty text", "[ab]*", "", false);
    Row("negated set other", "[!ab]*", "cx", true);
    Row("negated set listed", "[!ab]*", "ax", false);
    Row("negated set listed upper", "[!ab]*", "Ax", false);
    Row("range inside", "[a-c]x", "Bx", true);
    Row("range outside", "[a-c]x", "dx", false);
    Row("upper range lower text", "[A-C]x", "bx", true);
    Row("digit range", "v[0-9][0-9]", "v42", true);
    // A trailing '-' is literal, and a reversed range matches nothing. "[" may appear inside a
    // set, and a ']' outside a set is plain text.
    Row("hyphen at end literal", "[a-]x", "-x", true);
    Row("reversed range empty", "[c-a]x", "bx", false);
    Row("bracket inside set", "[[]x", "[x", true);
    Row("closing bracket alone", "a]", "a]", true);
    // The backslash is not an escape: mask "a\*" is a literal backslash followed by a star.
    Row("backslash literal", "a\\*", "a\\xyz", true);
    // "*.*" needs a real dot somewhere, so a name without one fails.
    Row("star dot star no dot", "*.*", "README", false);
    Row("star dot star dot", "*.*", "a.b", true);
    Row("star dot star leading dot", "*.*", ".hidden", true);
    Row("segments in order", "*a*b*c*", "xxaybzc", true);
    Row("segments out of order", "*c*b*a*", "xxaybzc", false);
    // The head and tail of a mask cannot share characters. "a*a" needs two a's, and in "*ab*ab"
    // the final "ab" must begin after the middle one ends, so "aba" fails.
    Row("head and tail overlap", "a*a", "a", false);
    Row("tail needs own chars", "*ab*ab", "aba", false);
    Row("tail after middle", "*ab*ab", "abab", true);
    // A text passes if any mask matches. Blanks are not trimmed. A trailing separator adds no
    // mask, but a leading or doubled one adds an empty mask, which matches only the empty text.
    Row("office lock", "*.docx|*.xlsx|~$*|*.tmp", "~$Budget.xlsx", true);
    Row("second mask", "*.txt|*.doc", "a.doc", true);
    Row("neither mask", "*.txt|*.doc", "a.pdf", false);
    Row("second begins with blank, no blank", "*.txt| b*", "b.doc", false);
    Row("second begins with blank, blank", "*.txt| b*", " b.doc", true);
    Row("trailing separator no empty mask", "*.txt|", "", false);
    Row("trailing separator same as without", "*.txt|", "a.txt", true);
    Row("leading separator empty mask", "|*.txt", "", true);
    Row("empty mask only empty text", "|*.txt", "x", false);
    Row("double separator empty mask", "a||b", "", true);
    // "?" counts code points: a surrogate-pair emoji is one character for "?", for sets and for
    // literals.
    Row("emoji is one character", QStringLiteral("?"), QStringLiteral("😀"), true);
    Row("emoji not two characters", QStringLiteral("??"), QStringLiteral("😀"), false);
    Row("emoji after star", QStringLiteral("*?x"), QStringLiteral("😀x"), true);
    Row("emoji in set", QStringLiteral("[😀]*"), QStringLiteral("😀a"), true);
    Row("emoji literal", QStringLiteral("😀*"), QStringLiteral("😀.txt"), true);
    Row("latin-1 name by suffix", "*.docx", Latin1Name(), true);
    Row("latin-1 name by question", "Pr?sentation*", Latin1Name(), true);
    Row("latin-1 name by set", "Pr[!a-z]sentation.docx", Latin1Name(), true);
    Row("lone surrogate by question", "Pr?sentation*", LoneSurrogateName(), true);
}

void TestTextFilter::maskRules()
{
    QFETCH(QString, masks);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // Off mode is checked here only for masks; expressionMatching tests include and exclude alone.
    QCOMPARE(MaskFilter(masks, ksmon::fmInclude).MatchesFilter(text), matches);
    QCOMPARE(MaskFilter(masks, ksmon::fmExclude).MatchesFilter(text), !matches);
    QVERIFY(MaskFilter(masks, ksmon::fmOff).MatchesFilter(text));
}

void TestTextFilter::emptyFilterStoresMatchAll()
{
    TTextFilter Filter = MaskFilter(QStringLiteral("*.txt"), ksmon::fmInclude);
    // An empty text stores the match-all pattern of the current kind: "*" for masks, "." once the
    // filter is regular.
    Filter.SetFilter(QString());
    QCOMPARE(Filter.Filter(), QStringLiteral("*"));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.doc")));

    Filter.SetRegular(true);
    QCOMPARE(Filter.MatchAll(), QStringLiteral("."));
    Filter.SetFilter(QString());
    QCOMPARE(Filter.Filter(), QStringLiteral("."));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.doc")));
}

void TestTextFilter::illegalFilterResetsToMatchAll_data()
{
    QTest::addColumn<bool>("regular");
    QTest::addColumn<QString>("filter");
    // Mask errors are all about sets: unclosed, empty, cut off at the end, or split by the
    // separator, since the text is split into masks before each is compiled. Expression errors
    // come from the regular-expression syntax, such as the leading "*" in row 192.
    auto Mask = [](const char* Name, const char* Filter) { QTest::newRow(Name) << false << QString::fromUtf8(Filter); };
    auto Expression = [](const char* Name, const char* Filter) {
        QTest::newRow(Name) << true << QString::fromUtf8(Filter);
    };
    Mask("unclosed set", "[ab");
    Mask("unclosed in second mask", "*.txt|[x*");
    Mask("empty set", "a[]");
    Mask("empty negated set", "[!]x");
    Mask("bracket at end", "x[");
    Mask("set cut by separator", "[a|b]");
    Expression("open group", "(ab");
    Expression("open class", "a[b");
    Expression("nothing to repeat", "*.txt");
    Expression("lone backslash", "\\");
}

void TestTextFilter::illegalFilterResetsToMatchAll()
{
    QFETCH(bool, regular);
    QFETCH(QString, filter);
    // The filter starts with a valid pattern of the same kind in include mode. That lets the test
    // see the failing SetFilter replace it, rather than leave it in place.
    TTextFilter Filter = regular ? ExpressionFilter(QStringLiteral("txt$"), ksmon::fmInclude)
                                 : MaskFilter(QStringLiteral("*.txt"), ksmon::fmInclude);
    try {
        Filter.SetFilter(filter);
        // This line is reached only if SetFilter did not throw.
        QFAIL("no EFilterError");
    } catch (const EFilterError& E) {
        QCOMPARE(E.Message(),
                 regular ? QStringLiteral("Illegal regular expression!") : QStringLiteral("Illegal mask!"));
    }
    // After the throw the filter holds match-all and keeps include mode, so "a.doc" passes
    // although the earlier "*.txt" or "txt$" would have rejected it.
    QCOMPARE(Filter.Filter(), regular ? QStringLiteral(".") : QStringLiteral("*"));
    QCOMPARE(Filter.Mode(), ksmon::fmInclude);
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.doc")));
    // The empty-text check applies only to masks; for expressions only a non-empty name is
    // checked.
    if (!regular) {
        QVERIFY(Filter.MatchesFilter(QString()));
    }
}

void TestTextFilter::expressionMatching_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    // Expressions search anywhere in the text unless they anchor themselves (row 230). "A+[bc]."
    // needs a character after the b or c, so "xAb" fails. A lower-case "a" matches only with
    // ignoreCase set.
    const QString Sample = QStringLiteral("A+[bc].");
    QTest::newRow("anywhere") << Sample << false << QStringLiteral("xxAAbz.txt") << true;
    QTest::newRow("needs one more char") << Sample << false << QStringLiteral("xAb") << false;
    QTest::newRow("lower a case-sensitive") << Sample << false << QStringLiteral("xabz") << false;
    QTest::newRow("lower a ignoring case") << Sample << true << QStringLiteral("xabz") << true;
    QTest::newRow("not digit") << QStringLiteral("\\D") << false << QStringLiteral("2024") << false;
    QTest::newRow("anchored by itself") << QStringLiteral("^a") << false << QStringLiteral("ba") << false;
    QTest::newRow("latin-1 name") << QStringLiteral("^Pr.sentation\\.docx$") << false << Latin1Name() << true;
    QTest::newRow("latin-1 name suffix") << QStringLiteral("\\.docx$") << false << Latin1Name() << true;
    QTest::newRow("lone surrogate") << QStringLiteral("^Pr.sentation\\.docx$") << false << LoneSurrogateName() << true;
    QTest::newRow("lone surrogate at end")
        << QStringLiteral("x.$") << false << QStringLiteral("x") + QChar(0xDC00) << true;
}

void TestTextFilter::expressionMatching()
{
    QFETCH(QString, expression);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(ExpressionFilter(expression, ksmon::fmInclude, ignoreCase).MatchesFilter(text), matches);
    QCOMPARE(ExpressionFilter(expression, ksmon::fmExclude, ignoreCase).MatchesFilter(text), !matches);
}

void TestTextFilter::excludeWithStarPassesNothing()
{
    // Exclude with "*" rejects every text, including the empty one.
    const TTextFilter Filter = MaskFilter(QStringLiteral("*"), ksmon::fmExclude);
    QVERIFY(!Filter.MatchesFilter(QString()));
    QVERIFY(!Filter.MatchesFilter(QStringLiteral("a.txt")));
}

void TestTextFilter::separatorChangeSplitsAgain()
{
    TTextFilter Filter;
    // The separator is set before the text, so "[a|b]" is split as one set that contains '|', and
    // "|x" matches it.
    Filter.SetSeparator(QLatin1Char(';'));
    Filter.SetFilter(QStringLiteral("[a|b]x;*.txt"));
    Filter.SetMode(ksmon::fmInclude);
    QVERIFY(Filter.MatchesFilter(QStringLiteral("|x")));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.txt")));

    // Now "[a" does not compile: it counts as not matching, and the other masks still do.
    Filter.SetSeparator(QLatin1Char('|'));
    // The stored text is unchanged; only its split into masks differs.
    QCOMPARE(Filter.Filter(), QStringLiteral("[a|b]x;*.txt"));
    // "ax" fails: "[a" counts as not matching, and "b]x;*.txt" needs a leading 'b'.
    QVERIFY(!Filter.MatchesFilter(QStringLiteral("ax")));
    // The second piece now matches as a whole, with ']' and ';' as plain characters.
    QVERIFY(Filter.MatchesFilter(QStringLiteral("b]x;a.txt")));
}

void TestTextFilter::regularSwitchConvertsNothing()
{
    TTextFilter Filter = MaskFilter(QStringLiteral("*.txt"), ksmon::fmInclude);
    // Each kind keeps its own text. Setting the expression does not touch the stored "*.txt", and
    // switching back restores it without converting anything.
    Filter.SetRegular(true);
    Filter.SetFilter(QStringLiteral("\\.doc$"));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.doc")));
    QVERIFY(!Filter.MatchesFilter(QStringLiteral("a.txt")));

    Filter.SetRegular(false);
    QCOMPARE(Filter.Filter(), QStringLiteral("*.txt"));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.txt")));
    Filter.SetRegular(true);
    QCOMPARE(Filter.Filter(), QStringLiteral("\\.doc$"));
}

void TestTextFilter::resetKeepsExpressionSeparatorAndModifier()
{
    // The constructor flag reads back as ModifierI and makes expressions ignore case.
    TTextFilter Filter(true);
    Filter.SetSeparator(QLatin1Char(';'));
    Filter.SetRegular(true);
    Filter.SetFilter(QStringLiteral("abc"));
    Filter.SetMode(ksmon::fmExclude);

    // Reset turns mode off and returns to masks with "*", but keeps the separator and the case
    // modifier.
    Filter.Reset();
    QVERIFY(!Filter.Regular());
    QCOMPARE(Filter.Mode(), ksmon::fmOff);
    QCOMPARE(Filter.Filter(), QStringLiteral("*"));
    QCOMPARE(Filter.Separator(), QLatin1Char(';'));
    QVERIFY(Filter.ModifierI());

    // The expression text survived Reset: switching back to regular gives "abc" again, and it
    // matches "xABCx" ignoring case and unanchored.
    Filter.SetRegular(true);
    Filter.SetMode(ksmon::fmInclude);
    QCOMPARE(Filter.Filter(), QStringLiteral("abc"));
    QVERIFY(Filter.MatchesFilter(QStringLiteral("xABCx")));
}

void TestTextFilter::copyIsIndependent()
{
    const TTextFilter Original = MaskFilter(QStringLiteral("*.txt"), ksmon::fmInclude);
    // The copy is changed afterwards; the original must still match with its own "*.txt".
    TTextFilter Copy = Original;
    Copy.SetFilter(QStringLiteral("*.doc"));
    QVERIFY(Original.MatchesFilter(QStringLiteral("a.txt")));
    QVERIFY(!Original.MatchesFilter(QStringLiteral("a.doc")));
    QVERIFY(Copy.MatchesFilter(QStringLiteral("a.doc")));
}

void TestTextFilter::outOfRangeModeIsOff()
{
    TTextFilter Filter = MaskFilter(QStringLiteral("*.txt"), ksmon::fmInclude);
    // A number outside the declared modes reads back as off, and the filter then passes
    // everything.
    Filter.SetMode(static_cast<TFilterMode>(7));
    QCOMPARE(Filter.Mode(), ksmon::fmOff);
    QVERIFY(Filter.MatchesFilter(QStringLiteral("a.doc")));
}

void TestTextFilter::pathologicalMaskFinishes()
{
    // A backtracking matcher would try every way to place the stars: never finishing on these.
    const QString As(10000, QLatin1Char('a'));
    // Each mask is run against 10000 a's. Failing needs a final 'b' after nine a's, so adding one
    // 'b' makes it match. With a trailing star, OpenEnd lets a final 'a' follow that 'b'.
    const TTextFilter Failing = MaskFilter(QStringLiteral("*a*a*a*a*a*a*a*a*a*b"), ksmon::fmInclude);
    QVERIFY(!Failing.MatchesFilter(As));
    QVERIFY(Failing.MatchesFilter(As + QLatin1Char('b')));
    const TTextFilter OpenEnd = MaskFilter(QStringLiteral("*a*a*a*a*a*a*a*a*a*b*"), ksmon::fmInclude);
    QVERIFY(!OpenEnd.MatchesFilter(As));
    QVERIFY(OpenEnd.MatchesFilter(As + QStringLiteral("ba")));
    const TTextFilter Questions = MaskFilter(QStringLiteral("*?a*?a*?a*?a*?a*?a*?a*?b"), ksmon::fmInclude);
    QVERIFY(!Questions.MatchesFilter(As));
}

void TestTextFilter::description_data()
{
    QTest::addColumn<bool>("regular");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("description");
    // Off reads "All files" whatever the kind or text. Include prefixes "only ", exclude prefixes
    // "all except ", and an expression gets "RE: " in front.
    QTest::newRow("off") << false << int(ksmon::fmOff) << "*.txt"
                         << "All files";
    QTest::newRow("off regular") << true << int(ksmon::fmOff) << "\\d"
                                 << "All files";
    QTest::newRow("include") << false << int(ksmon::fmInclude) << "*.txt|*.doc"
                             << "only *.txt|*.doc";
    QTest::newRow("exclude") << false << int(ksmon::fmExclude) << "~$*"
                             << "all except ~$*";
    QTest::newRow("exclude regular") << true << int(ksmon::fmExclude) << "\\d"
                                     << "RE: all except \\d";
    // A '%' in the filter is copied into the text unchanged and is not expanded as a format
    // placeholder.
    QTest::newRow("percent in filter") << false << int(ksmon::fmInclude) << "50%s*"
                                       << "only 50%s*";
}

void TestTextFilter::description()
{
    QFETCH(bool, regular);
    QFETCH(int, mode);
    QFETCH(QString, filter);
    QFETCH(QString, description);
    TTextFilter Filter;
    Filter.SetRegular(regular);
    Filter.SetFilter(filter);
    Filter.SetMode(static_cast<TFilterMode>(mode));
    QCOMPARE(FilterDescription(Filter), description);
}

void TestTextFilter::descriptionInGerman_data()
{
    QTest::addColumn<bool>("regular");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("description");
    // "RE: " marks an expression in any language; only the words around the filter are translated.
    QTest::newRow("exclude regular") << true << int(ksmon::fmExclude) << QStringLiteral("RE: alle außer \\d");
    QTest::newRow("include regular") << true << int(ksmon::fmInclude) << QStringLiteral("RE: nur \\d");
    // Masks get no "RE: " prefix, in German as in English.
    QTest::newRow("include masks") << false << int(ksmon::fmInclude) << QStringLiteral("nur \\d");
    QTest::newRow("off regular") << true << int(ksmon::fmOff) << QStringLiteral("Alle Dateien");
}

void TestTextFilter::descriptionInGerman()
{
    QFETCH(bool, regular);
    QFETCH(int, mode);
    QFETCH(QString, description);
    // The units domain is registered before German is chosen from KSMON_LOCALE_DIR, so the
    // description's words come from that catalogue.
    ksmon::RegisterResourceDomain(QLatin1String(ksmon::UnitsDomain));
    ksmon::UseLanguage(QStringLiteral("de"), QStringLiteral(KSMON_LOCALE_DIR));
    TTextFilter Filter;
    Filter.SetRegular(regular);
    Filter.SetFilter(QStringLiteral("\\d"));
    Filter.SetMode(static_cast<TFilterMode>(mode));
    // LANGUAGE is cleared and the default language restored before the comparison. A failing
    // QCOMPARE returns from the slot at once and would otherwise leave German active for the cases
    // after it.
    const QString Text = FilterDescription(Filter);
    ::unsetenv("LANGUAGE");
    ksmon::UseLanguage(QString(), QStringLiteral(KSMON_LOCALE_DIR));
    QCOMPARE(Text, description);
}

QTEST_GUILESS_MAIN(TestTextFilter)
#include "TestTextFilter.moc"
