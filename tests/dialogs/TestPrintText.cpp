/*
 * Tests how the text viewer prints its contents to an A4 PDF and checks the result with the
 * pdftotext command-line tool. TPrintFixture writes a log file, opens it in a TShowTextDialog and
 * points the shared printer at a PDF in a temporary directory. Each print copies the fixture's
 * settings into the dialog first, then reads the PDF back as page text or as word positions. Tests
 * cover line heights, line wrapping, the two-line header with its page count, page breaks in both
 * orientations, printing only the selection, and the Print button's dialogs.
 */
#include "dialogs/PrintText.h"
#include "dialogs/ShowMemo.h"
#include "storage/FileUtils.h"
#include "support/ModalDriver.h"
#include "support/TestFiles.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace ksmon;
using namespace ksmon::test;

namespace
{

const QString Title = QStringLiteral("KsMon Print");

// The printed text as pdftotext lays it out, one string per page.
QStringList PdfPages(const QString& Pdf)
{
    // Exit code and output are read only after the process finishes, and the 60 s wait also covers
    // a hung tool. A failure or timeout yields no pages, so callers see a list that is empty
    // rather than partly filled.
    QProcess P;
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    if (!P.waitForFinished(60000) || P.exitCode() != 0) {
        return {};
    }
    // Pages are split on form feeds, so "A\fB\f" becomes "A", "B" and a trailing empty string that
    // is dropped below.
    QStringList Pages = QString::fromUtf8(P.readAllStandardOutput()).split(u'\f');
    // pdftotext ends every page with a form feed.
    if (!Pages.isEmpty() && Pages.last().trimmed().isEmpty()) {
        Pages.removeLast();
    }
    return Pages;
}

// The lines of a page with text, without the blanks pdftotext indents them with.
QStringList PageLines(const QString& Page)
{
    QStringList Lines;
    for (const QString& L : Page.split(u'\n')) {
        if (!L.trimmed().isEmpty()) {
            Lines.append(L.trimmed());
        }
    }
    return Lines;
}

// The top of every word that pdftotext finds, in points from the top of the page, with its text.
QList<QPair<double, QString>> WordTops(const QString& Pdf)
{
    QProcess P;
    // With -bbox the output is XHTML with one word element per word, and the regular expression
    // below takes its yMin and text.
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    QList<QPair<double, QString>> Words;
    if (!P.waitForFinished(60000) || P.exitCode() != 0) {
        return Words;
    }
    static const QRegularExpression Word(
        QStringLiteral(R"re(<word xMin="[^"]*" yMin="([^"]*)"[^>]*>([^<]*)</word>)re"));
    auto It = Word.globalMatch(QString::fromUtf8(P.readAllStandardOutput()));
    while (It.hasNext()) {
        const auto M = It.next();
        Words.append({M.captured(1).toDouble(), M.captured(2)});
    }
    return Words;
}

// Returns the top of the first word equal to Text, or -1 when there is none. Callers require a
// result above zero, so a missing word fails the test.
double TopOf(const QList<QPair<double, QString>>& Words, const QString& Text)
{
    for (const auto& [Top, W] : Words) {
        if (W == Text) {
            return Top;
        }
    }
    return -1;
}

constexpr double PointsPerTenthMm = 72.0 / 254.0;

// A viewer showing Text, and the printer set to write an A4 PDF with no margins of its own.
class TPrintFixture final
{
  public:
    explicit TPrintFixture(const QByteArray& Text)
    {
        Written = WriteTestFile(File, Text);
        QPrinter& P = CurrentPrinter();
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(Pdf);
        P.setPageSize(QPageSize(QPageSize::A4));
        P.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        Dlg.Execute(Title, File, {}, {}, QStringLiteral("Kestrova -"), {}, {}, QStringLiteral("  *** "), {},
                    QPoint(10, 10), 1, stShow, ShowDlgButtons({sbPrint}), Settings, 0);
    }

    QStringList Print(bool SelectedOnly = false)
    {
        // Settings are copied on every call, so a test can change F.Settings (font size,
        // orientation) after construction and still have that change printed.
        Dlg.PrinterSettings = Settings;
        Dlg.PrintText(true, SelectedOnly);
        return PdfPages(Pdf);
    }

    // Dir must stay declared before File and Pdf, because their initialisers call Dir.filePath and
    // members are built in declaration order.
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("Tasks/Docs.log"));
    const QString Pdf = Dir.filePath(QStringLiteral("out.pdf"));
    bool Written = false;
    // The margins are left 200, top 150, right 100 and bottom 150, in the same
    // tenths-of-a-millimetre units as the page sizes used below (A4 is 2100 by 2970).
    TPrinterSettings Settings{QString(), QMargins(200, 150, 100, 150), 0, QStringLiteral("DejaVu Sans Mono"), 10};
    TShowTextDialog Dlg;
};

QByteArray NumberedLines(int Count)
{
    QByteArray Text;
    for (int I = 1; I <= Count; ++I) {
        Text += "line " + QByteArray::number(I) + '\n';
    }
    return Text;
}

} // namespace

class TestPrintText final : public QObject
{
    Q_OBJECT

  private slots:
    // cleanup fails any test whose printing left an override cursor set.
    void init() { ResetDialogTest(); }
    void cleanup() { QCOMPARE(QApplication::overrideCursor(), nullptr); }

    void lineHeight_data();
    void lineHeight();
    void wrapLine_data();
    void wrapLine();
    void headerOnEveryPage();
    void pageArithmetic_data();
    void pageArithmetic();
    void wordsWrapAfterTheLastBlankThatFits();
    void pathWrapsAfterADelimiter();
    void selectionInsideOneLine();
    void selectionOverLines();
    void emptyTextPrintsNothing();
    void landscape();
    void printButtonAsksThenOffersPdf_data();
    void printButtonAsksThenOffersPdf();
};

void TestPrintText::lineHeight_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("height");
    // Each row pairs a font size with the exact value PrintLineHeight must return.
    QTest::newRow("10") << 10 << 35;
    QTest::newRow("12") << 12 << 42;
    QTest::newRow("8") << 8 << 28;
    QTest::newRow("9") << 9 << 32;
    QTest::newRow("14") << 14 << 49;
    QTest::newRow("24") << 24 << 85;
}

void TestPrintText::lineHeight()
{
    QFETCH(int, size);
    QFETCH(int, height);
    QCOMPARE(PrintLineHeight(size), height);
}

void TestPrintText::wrapLine_data()
{
    QTest::addColumn<QString>("line");
    // Each width is a whole number of characters plus half a character, so exactly that many
    // characters fit. Continuation parts begin with "* ", which uses two of those characters.
    QTest::addColumn<double>("chars"); // page width in characters of the fixed-pitch font
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("fits") << "short line" << 20.5 << QStringList{"short line"};
    QTest::newRow("exactly 20") << QString(20, u'a') << 20.5 << QStringList{QString(20, u'a')};
    // 21 characters: 20 fit on the first part and the last one goes on with the prefix.
    QTest::newRow("21 characters do not fit") << QString(21, u'a') << 20.5 << QStringList{QString(20, u'a'), "* a"};
    QTest::newRow("after the last blank that fits")
        << "alpha beta gamma delta epsilon" << 20.5 << QStringList{"alpha beta gamma ", "* delta epsilon"};
    // "/home/user/Documents/" would need 21 characters, so the first part ends at "/home/user/".
    // "* Documents/Projects/" would also need 21, so that path is split again.
    QTest::newRow("path after a slash") << "/home/user/Documents/Projects/report.txt" << 20.5
                                        << QStringList{"/home/user/", "* Documents/", "* Projects/", "* report.txt"};
    QTest::newRow("after a closing brace")
        << "{a:1,b:2}{c:3,d:4}{e:5,f:6}" << 20.5 << QStringList{"{a:1,b:2}{c:3,d:4}", "* {e:5,f:6}"};
    QTest::newRow("earliest of blank, slash and brace")
        << "ab}cd/ef ghijklmnopqrstuvwxyz" << 10.5 << QStringList{"ab}cd/ef ", "* ghijklmn", "* opqrstuv", "* wxyz"};
    QTest::newRow("a word wider than the page")
        << QString(50, u'x') << 20.5
        << QStringList{QString(20, u'x'), "* " + QString(18, u'x'), "* " + QString(12, u'x')};
    // Every part holds at least one character even when none fits, so the split always makes
    // progress.
    QTest::newRow("not one character fits") << "abc" << 0.5 << QStringList{"a", "* b", "* c"};
    QTest::newRow("only the prefix fits") << "abcd" << 2.5 << QStringList{"ab", "* c", "* d"};
    QTest::newRow("empty") << "" << 20.5 << QStringList{""};
    QTest::newRow("blanks") << QString(30, u' ') << 20.5 << QStringList{QString(20, u' '), "* " + QString(10, u' ')};
}

void TestPrintText::wrapLine()
{
    QFETCH(QString, line);
    QFETCH(double, chars);
    QFETCH(QStringList, parts);
    QFont F(QStringLiteral("DejaVu Sans Mono"));
    F.setPixelSize(20);
    const QFontMetricsF Metrics(F);
    QVERIFY(QFontDatabase::isFixedPitch(QFontInfo(F).family()));
    const qreal Advance = Metrics.horizontalAdvance(u'x');
    // The available width is chars times the advance of one glyph, which is why the font must be
    // fixed-pitch.
    QCOMPARE(TTextPrinter::WrapLine(line, chars * Advance, Metrics), parts);
}

void TestPrintText::headerOnEveryPage()
{
    TPrintFixture F(NumberedLines(150));
    QVERIFY(F.Written);
    const QStringList Pages = F.Print();
    // 68 body lines on an A4 page with the default margins (see pageArithmetic).
    QCOMPARE(Pages.size(), 3);
    for (int P = 0; P < Pages.size(); ++P) {
        const QStringList Lines = PageLines(Pages.at(P));
        QVERIFY2(Lines.size() >= 3, qPrintable(Pages.at(P)));
        QVERIFY2(Lines.at(0).startsWith(Title), qPrintable(Lines.at(0)));
        QVERIFY2(Lines.at(0).endsWith(QStringLiteral("Page: %1").arg(P + 1)), qPrintable(Lines.at(0)));
        QCOMPARE(Lines.at(1), QStringLiteral("File: ") + ShortenPath(F.File, 74));
        QCOMPARE(Lines.at(2), QStringLiteral("line %1").arg(P * 68 + 1));
        QCOMPARE(Lines.last(), QStringLiteral("line %1").arg(std::min(150, (P + 1) * 68)));
        // The two header lines come first, then 68 body lines on full pages and 150 - 136 = 14 on
        // the last.
        QCOMPARE(Lines.size(), 2 + (P < 2 ? 68 : 150 - 136));
    }
}

void TestPrintText::pageArithmetic_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("pitch"); // tenths of a millimetre between printed lines
    QTest::newRow("10") << 10 << 38;
    QTest::newRow("12") << 12 << 45;
}

void TestPrintText::pageArithmetic()
{
    QFETCH(int, fontSize);
    QFETCH(int, pitch);
    TPrintFixture F("alpha\nbravo\ncharlie\n");
    QVERIFY(F.Written);
    F.Settings.FontSize = fontSize;
    QCOMPARE(F.Print().size(), 1);
    // A page height of 297 mm confirms that the printer adds no margins, so all spacing comes from
    // the dialog's own settings.
    QCOMPARE(CurrentPrinter().pageRect(QPrinter::Millimeter).height(), 297.0);
    const auto Words = WordTops(F.Pdf);
    const double TitleTop = TopOf(Words, QStringLiteral("KsMon"));
    const double FileTop = TopOf(Words, QStringLiteral("File:"));
    const double Alpha = TopOf(Words, QStringLiteral("alpha"));
    const double Bravo = TopOf(Words, QStringLiteral("bravo"));
    const double Charlie = TopOf(Words, QStringLiteral("charlie"));
    QVERIFY(TitleTop > 0 && FileTop > 0 && Alpha > 0 && Bravo > 0 && Charlie > 0);
    // This is half a point. Rounding the pitch to whole tenths of a millimetre stays well inside
    // it.
    const double Tolerance = 0.5;
    // Header: title, file line one pitch below, a rule one more pitch below, the body 20 units below the rule.
    QVERIFY2(qAbs(FileTop - TitleTop - pitch * PointsPerTenthMm) < Tolerance, qPrintable(QString::number(FileTop)));
    QVERIFY2(qAbs(Alpha - TitleTop - (2 * pitch + 20) * PointsPerTenthMm) < Tolerance,
             qPrintable(QString::number(Alpha - TitleTop)));
    QVERIFY(qAbs(Bravo - Alpha - pitch * PointsPerTenthMm) < Tolerance);
    QVERIFY(qAbs(Charlie - Bravo - pitch * PointsPerTenthMm) < Tolerance);
}

void TestPrintText::wordsWrapAfterTheLastBlankThatFits()
{
    QByteArray Line;
    for (int I = 1; I <= 30; ++I) {
        Line += "word" + QByteArray::number(I) + ' ';
    }
    TPrintFixture F(Line.trimmed() + '\n');
    QVERIFY(F.Written);
    // mid(2) drops the title and file lines from the header, leaving only the body.
    const QStringList Body = PageLines(F.Print().value(0)).mid(2);
    QVERIFY2(Body.size() >= 2, qPrintable(Body.join(u'\n')));
    QVERIFY(!Body.at(0).startsWith(QStringLiteral("* ")));
    for (int I = 1; I < Body.size(); ++I) {
        QVERIFY2(Body.at(I).startsWith(QStringLiteral("* ")), qPrintable(Body.at(I)));
    }
    // Nothing is lost or broken inside a word.
    QString Joined = Body.at(0);
    for (int I = 1; I < Body.size(); ++I) {
        // PageLines trims each part, so parts are rejoined with a blank and compared after
        // simplified().
        Joined += u' ' + Body.at(I).mid(2);
    }
    QCOMPARE(Joined.simplified(), QString::fromUtf8(Line).simplified());
    // The break is after the last blank that fits: the next word would not have.
    QFont Font(F.Settings.FontName);
    // The font is measured with the printer as paint device and pixel size PrintLineHeight(10) =
    // 35.
    Font.setPixelSize(PrintLineHeight(F.Settings.FontSize));
    const QFontMetricsF Metrics(Font, &CurrentPrinter());
    // Page width 2100 minus left margin 200 and right margin 100 leaves 1800 for text.
    const qreal W = 2100 - 200 - 100;
    const QString NextWord = Body.at(1).mid(2).section(u' ', 0, 0);
    // The break follows a blank, so the first part must fit with its trailing blank but not once
    // the next word and its blank are added.
    QVERIFY(Metrics.horizontalAdvance(Body.at(0) + u' ' + NextWord + u' ') >= W);
    QVERIFY(Metrics.horizontalAdvance(Body.at(0) + u' ') < W);
}

void TestPrintText::pathWrapsAfterADelimiter()
{
    QByteArray Path = "/srv/backup";
    for (int I = 0; I < 12; ++I) {
        Path += "/folder-" + QByteArray::number(I);
    }
    Path += "/report.odt";
    TPrintFixture F("Copied " + Path + '\n');
    QVERIFY(F.Written);
    const QStringList Body = PageLines(F.Print().value(0)).mid(2);
    QVERIFY2(Body.size() >= 2, qPrintable(Body.join(u'\n')));
    // The first part ends after a delimiter, the second one continues the path.
    QVERIFY2(Body.at(0).endsWith(u'/'), qPrintable(Body.at(0)));
    QVERIFY2(Body.at(1).startsWith(QStringLiteral("* folder-")), qPrintable(Body.at(1)));
    QString Joined = Body.at(0);
    for (int I = 1; I < Body.size(); ++I) {
        // Parts are rejoined without blanks, because a break after a slash adds none.
        Joined += Body.at(I).mid(2);
    }
    QCOMPARE(Joined, QStringLiteral("Copied ") + QString::fromUtf8(Path));
}

void TestPrintText::selectionInsideOneLine()
{
    TPrintFixture F(NumberedLines(10));
    QVERIFY(F.Written);
    const QTextBlock Block = F.Dlg.Memo->document()->findBlockByNumber(4);
    QTextCursor C(Block);
    C.setPosition(Block.position() + 2);
    C.setPosition(Block.position() + 4, QTextCursor::KeepAnchor);
    F.Dlg.Memo->setTextCursor(C);
    const QStringList Pages = F.Print(true);
    QCOMPARE(Pages.size(), 1);
    QCOMPARE(PageLines(Pages.at(0)).mid(2), QStringList{QStringLiteral("line 5")});
}

void TestPrintText::selectionOverLines()
{
    TPrintFixture F(NumberedLines(10));
    QVERIFY(F.Written);
    QTextCursor C(F.Dlg.Memo->document()->findBlockByNumber(2));
    C.setPosition(F.Dlg.Memo->document()->findBlockByNumber(4).position() + 1, QTextCursor::KeepAnchor);
    F.Dlg.Memo->setTextCursor(C);
    QCOMPARE(PageLines(F.Print(true).value(0)).mid(2),
             QStringList({QStringLiteral("line 3"), QStringLiteral("line 4"), QStringLiteral("line 5")}));
    // Not asked for the selection: all of it.
    QCOMPARE(PageLines(F.Print(false).value(0)).size(), 2 + 10);
}

void TestPrintText::emptyTextPrintsNothing()
{
    TPrintFixture F(QByteArray{});
    QVERIFY(F.Written);
    QVERIFY(F.Print().isEmpty());
    // Empty text creates no PDF at all, not even an empty file.
    QVERIFY(!QFileInfo::exists(F.Pdf));
}

void TestPrintText::landscape()
{
    TPrintFixture F(NumberedLines(60));
    QVERIFY(F.Written);
    F.Settings.Orientation = poLandscape;
    // 210 mm high: 2100 - 150 at the bottom leaves (1950 - 246) / 38 + 1 = 45 body lines a page.
    const QStringList Pages = F.Print();
    QCOMPARE(Pages.size(), 2);
    QCOMPARE(PageLines(Pages.at(1)).at(2), QStringLiteral("line 46"));
    // CurrentPrinter returns a reference that outlives the fixture, so the orientation is put back
    // to portrait for the tests that follow.
    CurrentPrinter().setPageOrientation(QPageLayout::Portrait);
}

void TestPrintText::printButtonAsksThenOffersPdf_data()
{
    QTest::addColumn<bool>("selection");
    QTest::newRow("no selection") << false;
    QTest::newRow("selection") << true;
}

void TestPrintText::printButtonAsksThenOffersPdf()
{
    QFETCH(bool, selection);
    TPrintFixture F(NumberedLines(3));
    QVERIFY(F.Written);
    QPrinter& P = CurrentPrinter();
    // The file name is cleared so that the print dialog proposes its own name.
    P.setOutputFileName(QString());
    if (selection) {
        F.Dlg.Memo->selectAll();
        // The mrNo answer replies to the "Print selected lines?" question, so the whole text is
        // printed.
        SetNextDialogAnswer(mrNo);
    }
    QString Offered;
    bool Pdf = false;
    TModalDriver Driver([&](QDialog* Shown) {
        QVERIFY(qobject_cast<QPrintDialog*>(Shown) != nullptr);
        Pdf = P.outputFormat() == QPrinter::PdfFormat;
        Offered = P.outputFileName();
        // Rejecting the dialog cancels printing, and the checks below rely on that.
        Shown->reject();
    });
    F.Dlg.PrintBtn->click();
    QVERIFY(Driver.Ran());
    // The question appears only when there is a selection, and it defaults to Yes.
    QCOMPARE(DialogCount(), selection ? 1 : 0);
    if (selection) {
        QCOMPARE(LastDialog().Msg, QStringLiteral("Print selected lines?"));
        QCOMPARE(LastDialog().DefaultButton, mbYes);
    }
    // No printer is installed here: the dialog offers a PDF file named after the text.
    QVERIFY(Pdf);
    // The offered name comes from Docs.log with its suffix replaced by .pdf.
    QCOMPARE(QFileInfo(Offered).fileName(), QStringLiteral("Docs.pdf"));
    // Cancelled: nothing printed.
    QVERIFY(!QFileInfo::exists(Offered));
}

QTEST_MAIN(TestPrintText)
#include "TestPrintText.moc"
