/*
 * Qt Test suite for the text viewer TShowTextDialog and the functions around it. It covers how
 * file bytes are decoded, where the tool buttons sit, jumps to section and error markers, F3 and
 * find-dialog searches, deleting the file or a selection, printer and view settings in an ini
 * file, and reloading. Helpers in the anonymous namespace write a temporary file and start the
 * viewer, either on a local dialog (TShownFile, ExecuteViewer) or through ShowTextFile (ShowFile),
 * whose shared viewer ShowTextDialog() returns and cleanup deletes. Message boxes are scripted
 * with SetNextDialogAnswer and inspected with DialogCount and LastDialog. Modal runs are driven
 * from inside by a TModalDriver callback.
 */
#include "dialogs/FindDlg.h"
#include "dialogs/FontDlg.h"
#include "dialogs/ShowMemo.h"
#include "storage/FileUtils.h"
#include "support/ModalDriver.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <memory>

using namespace ksmon;
using namespace ksmon::test;

namespace
{

// MainButtons lacks sbErase, so with it the delete button is hidden; AllButtons adds it, and the
// layout and delete tests tell the two sets apart.
const TShowDlgButtons MainButtons = ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont});
const TShowDlgButtons AllButtons = ShowDlgButtons({sbOpen, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont});
// The texts the section and error jumps search for; after a found jump the selection equals
// exactly one of them.
const QString SectionMarker = QStringLiteral("Kestrova -");
const QString ErrorMarker = QStringLiteral("  *** ");

// Lines 2 and 7 begin sections; lines 4, 8 and 9 are errors.
QByteArray SampleLog()
{
    return "\n"
           "Kestrova - /t/Docs.buj - 2024-01-01 10:00:00\n"
           "  Source: /a\n"
           "  *** Cannot copy \"x\": Permission denied\n"
           "  3 files copied\n"
           "\n"
           "Kestrova - /t/Docs.buj - 2024-01-02 10:00:00\n"
           "  *** Source folder not found\n"
           "  *** Destination is full\n"
           "  done\n";
}

QByteArray Lines(int Count)
{
    QByteArray Text;
    for (int I = 1; I <= Count; ++I) {
        Text += "line " + QByteArray::number(I) + '\n';
    }
    return Text;
}

// With Bom the encoder writes a byte order mark before the text, which lets the decoding rows
// compare marked and unmarked input of the same text.
QByteArray Encode(QStringEncoder::Encoding Encoding, const QString& Text, bool Bom)
{
    QStringEncoder Encoder(Encoding, Bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return Encoder.encode(Text);
}

// Fixes the captions, markers, file filter and a default TPrinterSettings, so that each test
// passes only what it varies: type, start line, buttons, code page, position or title.
void ExecuteViewer(TShowTextDialog& Dlg,
                   const QString& File,
                   TShowDlgType Type = stShow,
                   int Line = 0,
                   TShowDlgButtons Buttons = MainButtons,
                   int CodePage = 0,
                   const QPoint& Position = QPoint(60, 40),
                   const QString& Title = QStringLiteral("KsMon"))
{
    TPrinterSettings Printer;
    Dlg.Execute(Title, File, QStringLiteral("Previous section"), QStringLiteral("Next section"), SectionMarker,
                QStringLiteral("Previous error"), QStringLiteral("Next error"), ErrorMarker,
                QStringLiteral("Log files|*.log|all|*.*"), Position, Line, Type, Buttons, Printer, CodePage);
}

// A text file in a temporary folder, shown by a modeless viewer.
class TShownFile final
{
  public:
    // Written needs File, which is already set here because members are initialised in declaration
    // order: Dir, File, Written, then Dlg. The viewer is started only when the write succeeded,
    // and every test checks Written before using Dlg.
    explicit TShownFile(const QByteArray& Bytes, int Line = 0, TShowDlgButtons Buttons = MainButtons, int CodePage = 0)
        : Written(WriteTestFile(File, Bytes))
    {
        if (Written) {
            ExecuteViewer(Dlg, File, stShow, Line, Buttons, CodePage);
        }
    }

    // Declared first so it is destroyed last: Dlg goes before the folder and its file are removed.
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    const bool Written;
    TShowTextDialog Dlg;
};

// Goes through ShowTextFile, not a local dialog, so the viewer it opens is the shared one that
// ShowTextDialog() returns and cleanup deletes.
void ShowFile(const QString& File, TShowDlgType Type, TShowDlgButtons Buttons = MainButtons)
{
    ShowTextFile(QStringLiteral("KsMon"), File, QStringLiteral("Previous section"), QStringLiteral("Next section"),
                 SectionMarker, QStringLiteral("Previous error"), QStringLiteral("Next error"), ErrorMarker,
                 QStringLiteral("Log files|*.log|all|*.*"), QPoint(60, 40), 0, Type, Buttons, TPrinterSettings(), 0);
}

// The line of the caret, 1-based, and the selected text.
int CaretLine(const TShowTextDialog& Dlg)
{
    // blockNumber counts from 0, hence the + 1.
    return Dlg.Memo->textCursor().blockNumber() + 1;
}

QString Selected(const TShowTextDialog& Dlg)
{
    return Dlg.Memo->textCursor().selectedText();
}

// From and To are character offsets in the document; with From equal to To the caret is placed
// without a selection.
void Select(TShowTextDialog& Dlg, int From, int To)
{
    QTextCursor C(Dlg.Memo->document());
    C.setPosition(From);
    C.setPosition(To, QTextCursor::KeepAnchor);
    Dlg.Memo->setTextCursor(C);
}

// A key as the X server delivers it, with its text, pressed and released on Target.
void RealKey(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text)
{
    // Sending the events directly lets a test choose the event text. deleteKey and searchKeys
    // compare an empty text with the control character the X server delivers for the same key.
    QKeyEvent Press(QEvent::KeyPress, Key, Mods, Text);
    QKeyEvent Release(QEvent::KeyRelease, Key, Mods, Text);
    QApplication::sendEvent(Target, &Press);
    QApplication::sendEvent(Target, &Release);
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds.
class TestShowMemo final : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void buttonLayout_data();
    void buttonLayout();
    void decoding_data();
    void decoding();
    void fileEncodingInTheViewer_data();
    void fileEncodingInTheViewer();
    void opensAtLine_data();
    void opensAtLine();
    void textWithoutFinalLineBreak();
    void emptyFile();
    void jumps_data();
    void jumps();
    void nextSectionAfterTheLast();
    void f3RepeatsTheJump();
    void f3AfterLoadSearchesUpwards();
    void f3WithoutSearchTextAsksForIt();
    void search_data();
    void search();
    void searchTextAgreesWithQString_data();
    void searchTextAgreesWithQString();
    void searchNotFoundKeepsSelection();
    void searchKeys_data();
    void searchKeys();
    void escapeHidesModeless();
    void deleteWithoutSelectionAnsweredNo();
    void deleteFile();
    void deleteSelectionWithButton_data();
    void deleteSelectionWithButton();
    void deleteKey_data();
    void deleteKey();
    void printButtonAlwaysEnabled();
    void printerSettings_data();
    void printerSettings();
    void missingFile_data();
    void missingFile();
    void placedAtPositionWithoutSettingsFile();
    void viewSectionMissing();
    void viewSettingsRoundTrip();
    void modelessCallWhileVisible();
    void reloadText();
    void fileBeingWritten();
    void openAnotherFile();
    void fontDialog();
    void unreadableFile();
    void unreadableFileAsUser();
};

// An empty ini name leaves the viewer without a settings file; printerSettings checks that this
// call makes ViewIniName() empty.
void TestShowMemo::init()
{
    ResetDialogTest();
    LoadPrinterSettings(QString(), QString());
}

void TestShowMemo::cleanup()
{
    // Tests that use only local dialogs leave the shared viewer null, and deleting null does
    // nothing. The cursor check fails any test whose code path set a wait cursor and did not
    // restore it.
    delete ShowTextDialog();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestShowMemo::buttonLayout_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QList<int>>("lefts"); // open, update, font, print, delete, search, sections, errors; -1 hidden
    // With MainButtons the delete slot is -1 and the buttons after it close up: Search sits at
    // 272, where "all" puts Delete, and "all" pushes Search and the four jump buttons right by
    // 100. The jump buttons are 37 apart, e.g. 372, 409, 446, 483.
    QTest::newRow("main window") << int(MainButtons) << QList<int>{2, 102, 137, 172, -1, 272, 372, 409, 446, 483};
    QTest::newRow("all") << int(AllButtons) << QList<int>{2, 102, 137, 172, 272, 372, 472, 509, 546, 583};
    // Only the two error buttons show, and they move to the left edge: 2 and 39.
    QTest::newRow("errors only") << int(ShowDlgButtons({sbError})) << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, 2, 39};
    QTest::newRow("none") << 0 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

void TestShowMemo::buttonLayout()
{
    QFETCH(int, buttons);
    QFETCH(QList<int>, lefts);
    TShownFile Shown(SampleLog(), 0, static_cast<TShowDlgButtons>(buttons));
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    const QString& File = Shown.File;
    QVERIFY(Dlg.isVisible());
    const QList<QToolButton*> Order{Dlg.OpenBtn,   Dlg.UpdateBtn,   Dlg.FontBtn,     Dlg.PrintBtn,   Dlg.DeleteBtn,
                                    Dlg.SearchBtn, Dlg.PrevSectBtn, Dlg.NextSectBtn, Dlg.PrevErrBtn, Dlg.NextErrBtn};
    // A button's visibility must match the sign of its entry; position and the 41-pixel height are
    // checked only for visible ones.
    for (int I = 0; I < Order.size(); ++I) {
        QToolButton* Btn = Order.at(I);
        QCOMPARE(Btn->isVisible(), lefts.at(I) >= 0);
        if (lefts.at(I) >= 0) {
            QCOMPARE(Btn->x(), lefts.at(I));
            QCOMPARE(Btn->height(), 41);
        }
    }
    // The close button keeps the right end, whatever the window's width.
    QCOMPARE(Dlg.pnClose->x() + Dlg.pnClose->width(), Dlg.pnTop->width());
    QCOMPARE(Dlg.EndeBtn->width(), 129);
    // QTRY_COMPARE processes events and retries until the relayout after the 100-pixel widening
    // puts the close panel at the new right edge.
    Dlg.resize(Dlg.width() + 100, Dlg.height());
    QTRY_COMPARE(Dlg.pnClose->x() + Dlg.pnClose->width(), Dlg.pnTop->width());
    // The jump buttons' hints are the captions of the call.
    QCOMPARE(Dlg.PrevSectBtn->toolTip(), QStringLiteral("Previous section"));
    QCOMPARE(Dlg.NextErrBtn->toolTip(), QStringLiteral("Next error"));
    // The caption is the call's title followed by the file name in brackets.
    QCOMPARE(Dlg.windowTitle(), QStringLiteral("KsMon [") + File + u']');
}

void TestShowMemo::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("expected");
    // Needs more than ASCII (ü, ß, €) so that a wrong encoding shows in the result.
    const QString Text = QString::fromUtf8("Grüße €\nZeile 2");
    QTest::newRow("UTF-8 without mark") << Text.toUtf8() << 0 << Text;
    QTest::newRow("UTF-8 with mark") << Encode(QStringEncoder::Utf8, Text, true) << 0 << Text;
    QTest::newRow("UTF-16 LE with mark") << Encode(QStringEncoder::Utf16LE, Text, true) << 0 << Text;
    QTest::newRow("UTF-16 BE with mark") << Encode(QStringEncoder::Utf16BE, Text, true) << 0 << Text;
    // These bytes are not valid UTF-8, so they are read as Windows-1252: 0x80 is €, 0x84 is „ and
    // 0x93 is “.
    QTest::newRow("Windows-1252 without mark") << QByteArray("Gr\xFC\xDF"
                                                             "e \x80 \x84x\x93")
                                               << 0 << QString::fromUtf8("Grüße € „x“");
    // C3 A4 alone would be a UTF-8 ä, but the lone E4 is invalid, so the whole buffer falls back
    // to 1252 and C3 A4 becomes "Ã¤".
    QTest::newRow("one bad byte makes all of it 1252")
        << QByteArray("\xC3\xA4 und \xE4") << 0 << QString::fromUtf8("Ã¤ und ä");
    // Nine bytes, a 0 b 0 0 c LF 0 0; every zero byte is left out, giving "abc\n".
    QTest::newRow("zero bytes between and after") << QByteArray("a\0b\0\0c\n\0\0", 9) << 0 << QStringLiteral("abc\n");
    QTest::newRow("zero characters in UTF-16")
        << Encode(QStringEncoder::Utf16LE, QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true) << 0
        << QStringLiteral("ab");
    // Only the first mark is dropped; the second stays in the text as U+FEFF.
    QTest::newRow("second mark is a character")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << 0 << QString(QChar(0xFEFF)) + u'x';
    QTest::newRow("empty") << QByteArray() << 0 << QString();
    // FF FE is the UTF-16 LE mark; with nothing after it the result is empty.
    QTest::newRow("mark only") << QByteArray("\xFF\xFE") << 0 << QString();
    // A code page given by number is used as is, so the UTF-8 mark bytes come out as three 1252
    // characters.
    QTest::newRow("1252 shows a UTF-8 mark")
        << QByteArray("\xEF\xBB\xBF\xC3\xA4") << 1252 << QString::fromUtf8("ï»¿Ã¤");
    // 65001 is UTF-8, 1200 and 1201 are UTF-16 LE and BE; each skips its own mark.
    QTest::newRow("65001 skips its mark") << QByteArray("\xEF\xBB\xBF\xC3\xA4") << 65001 << QString::fromUtf8("ä");
    // Even with 65001 invalid UTF-8 falls back to 1252: E4 gives ä and 80 gives €.
    QTest::newRow("65001, bad bytes as 1252") << QByteArray("\xE4\x80") << 65001 << QString::fromUtf8("ä€");
    QTest::newRow("1200 without mark") << Encode(QStringEncoder::Utf16LE, Text, false) << 1200 << Text;
    QTest::newRow("1200 skips its mark") << Encode(QStringEncoder::Utf16LE, Text, true) << 1200 << Text;
    QTest::newRow("1201") << Encode(QStringEncoder::Utf16BE, Text, false) << 1201 << Text;
    // Latin-1 maps 0x80 to U+0080, where 1252 would give €.
    QTest::newRow("28591 Latin-1") << QByteArray("\xE4\x80") << 28591 << QString::fromUtf8("ä\u0080");
    QTest::newRow("850 DOS") << QByteArray("\x81\x84") << 850 << QString::fromUtf8("üä");
    QTest::newRow("1251 Cyrillic") << QByteArray("\xC0\xE1") << 1251 << QString::fromUtf8("Аб");
    // A code page number the decoder does not know leaves the choice to detection, which here
    // finds the UTF-16 LE mark.
    QTest::newRow("unknown code page: detected") << Encode(QStringEncoder::Utf16LE, Text, true) << 99999 << Text;
}

void TestShowMemo::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QString, expected);
    // bytes is moved in; the row's value is not used again.
    QCOMPARE(DecodeTextBytes(std::move(bytes), codePage), expected);
}

void TestShowMemo::fileEncodingInTheViewer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8 with mark, detected") << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                                             "e\n")
                                               << 0 << QString::fromUtf8("Grüße\n");
    QTest::newRow("UTF-8 with mark as 1252") << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                                           "e\n")
                                             << 1252 << QString::fromUtf8("ï»¿GrÃ¼ÃŸe\n");
    // Twenty bytes with zeros inside and at the end: the zeros go, CR LF becomes one break in the
    // editor, and no final break remains.
    QTest::newRow("zero bytes left out") << QByteArray("Zei\0le 1\r\nZeile 2\0\0", 20) << 0
                                         << QStringLiteral("Zeile 1\nZeile 2");
}

void TestShowMemo::fileEncodingInTheViewer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QString, expected);
    TShownFile Shown(bytes, 0, MainButtons, codePage);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    QCOMPARE(Dlg.Memo->toPlainText(), expected);
}

void TestShowMemo::opensAtLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("0: the end") << 0 << 101 << true;
    QTest::newRow("20") << 20 << 20 << false;
    QTest::newRow("1") << 1 << 1 << false;
    QTest::newRow("99") << 99 << 99 << false;
    QTest::newRow("100 is not below the count") << 100 << 101 << true;
    QTest::newRow("beyond") << 500 << 101 << true;
    QTest::newRow("negative") << -3 << 101 << true;
}

void TestShowMemo::opensAtLine()
{
    QFETCH(int, line);
    QFETCH(int, caretLine);
    QFETCH(bool, atEnd);
    TShownFile Shown(Lines(100), line);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    QCOMPARE(CaretLine(Dlg), caretLine);
    // Whatever the start line, the caret lands at the start of its line with nothing selected.
    QCOMPARE(Dlg.Memo->textCursor().positionInBlock(), 0);
    QVERIFY(!Dlg.Memo->textCursor().hasSelection());
    // StatusText(0) is the panel with the caret line and the count; StatusText(1) holds the jump
    // and search notes.
    QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: %1 of 101").arg(caretLine));
    if (atEnd) {
        // A hundred lines overflow the window, so the bar has a range and must stand at its
        // maximum when the caret is at the end.
        QScrollBar* Bar = Dlg.Memo->verticalScrollBar();
        QVERIFY(Bar->maximum() > 0);
        QCOMPARE(Bar->value(), Bar->maximum());
    }
}

void TestShowMemo::textWithoutFinalLineBreak()
{
    TShownFile Shown("one\ntwo");
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    // Two lines: the caret goes as far as it can, the end of the last one.
    QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: 2 of 3"));
    // "one\ntwo" has seven characters, so position 7 is the end, after the final o.
    QCOMPARE(Dlg.Memo->textCursor().position(), 7);
}

void TestShowMemo::emptyFile()
{
    TShownFile Shown{QByteArray()};
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: 1 of 1"));
    // In an empty text a next-error jump finds nothing and sets the note.
    Dlg.NextErrBtn->click();
    QCOMPARE(Dlg.StatusText(1), QStringLiteral("No further errors!"));
}

void TestShowMemo::jumps_data()
{
    QTest::addColumn<int>("startLine");   // 1-based caret line before the jumps
    QTest::addColumn<QString>("buttons"); // s: next section, S: previous section, e, E: errors
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("status");
    QTest::newRow("next sections from the top") << 1 << "ss" << QList<int>{2, 7} << "";
    QTest::newRow("next errors from the top") << 1 << "eee" << QList<int>{4, 8, 9} << "";
    QTest::newRow("previous errors from the end") << 11 << "EEE" << QList<int>{9, 8, 4} << "";
    QTest::newRow("previous section from the end") << 11 << "S" << QList<int>{7} << "";
    QTest::newRow("mixed") << 3 << "esE" << QList<int>{4, 7, 4} << "";
    QTest::newRow("no previous section: to the start") << 2 << "S" << QList<int>{1} << "No further sections!";
    QTest::newRow("no previous error: to the start") << 3 << "E" << QList<int>{1} << "No further errors!";
    QTest::newRow("no next error: to the end") << 10 << "e" << QList<int>{11} << "No further errors!";
    QTest::newRow("a found jump clears the note") << 10 << "eE" << QList<int>{11, 9} << "";
}

void TestShowMemo::jumps()
{
    QFETCH(int, startLine);
    QFETCH(QString, buttons);
    QFETCH(QList<int>, lines);
    QFETCH(QString, status);
    TShownFile Shown(SampleLog(), startLine);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    for (int I = 0; I < buttons.size(); ++I) {
        const QChar B = buttons.at(I);
        (B == u's'   ? Dlg.NextSectBtn
         : B == u'S' ? Dlg.PrevSectBtn
         : B == u'e' ? Dlg.NextErrBtn
                     : Dlg.PrevErrBtn)
            ->click();
        QCOMPARE(CaretLine(Dlg), lines.at(I));
        // An empty note means the jump found its marker.
        const bool Found = Dlg.StatusText(1).isEmpty();
        if (Found) {
            QCOMPARE(Selected(Dlg), B.toLower() == u's' ? SectionMarker : ErrorMarker);
        } else {
            QVERIFY(!Dlg.Memo->textCursor().hasSelection());
            QCOMPARE(Dlg.Memo->textCursor().positionInBlock(), 0);
        }
        // The line panel follows every jump, found or not.
        QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: %1 of 11").arg(lines.at(I)));
    }
    QCOMPARE(Dlg.StatusText(1), status);
}

void TestShowMemo::nextSectionAfterTheLast()
{
    TShownFile Shown(SampleLog(), 8);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    // Repeated to show that a second failed jump from the end behaves like the first.
    for (int I = 0; I < 2; ++I) {
        Dlg.NextSectBtn->click();
        QCOMPARE(Dlg.StatusText(1), QStringLiteral("No further sections!"));
        QCOMPARE(CaretLine(Dlg), 11);
        // characterCount includes the document's final paragraph separator, so minus one is the
        // last caret position.
        QCOMPARE(Dlg.Memo->textCursor().position(), Dlg.Memo->document()->characterCount() - 1);
    }
}

void TestShowMemo::f3RepeatsTheJump()
{
    TShownFile Shown(SampleLog(), 1);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    Dlg.NextErrBtn->click();
    QCOMPARE(CaretLine(Dlg), 4);
    // F3 repeats the last jump, with its marker and direction, from the current caret.
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(CaretLine(Dlg), 8);
    QCOMPARE(Selected(Dlg), ErrorMarker);
    QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: 8 of 11"));
    // One press searches once.
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(CaretLine(Dlg), 9);
    // From a button too: the window sees the key first.
    Dlg.PrevSectBtn->click();
    QCOMPARE(CaretLine(Dlg), 7);
    QTest::keyClick(Dlg.UpdateBtn, Qt::Key_F3);
    QCOMPARE(CaretLine(Dlg), 2);
    // A jump leaves its marker as the find dialog's text, which is what F3 reuses.
    QCOMPARE(Dlg.FindDialog->FindText(), SectionMarker);
}

void TestShowMemo::f3AfterLoadSearchesUpwards()
{
    TShownFile Shown(SampleLog());
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    // At the end a next-error jump finds nothing, but leaves its marker and direction for F3.
    Dlg.NextErrBtn->click();
    // The failed downward jump still sets the down option.
    QVERIFY(HasFindOption(Dlg.FindDialog->Options(), frDown));
    Dlg.UpdateBtn->click();
    QCOMPARE(CaretLine(Dlg), 11);
    QVERIFY(!HasFindOption(Dlg.FindDialog->Options(), frDown));
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(CaretLine(Dlg), 9);
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(CaretLine(Dlg), 8);
}

void TestShowMemo::f3WithoutSearchTextAsksForIt()
{
    TShownFile Shown(SampleLog());
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    // Without any search text F3 opens the find dialog, and no message box appears.
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(DialogCount(), 0);
    QVERIFY(Dlg.FindDialog->isVisible());
}

void TestShowMemo::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("startPos");
    QTest::addColumn<QList<int>>("found"); // positions of the matches, in order; the last search fails
    const QString Text = QStringLiteral("Copy copy COPY copyright copy_x (copy)");
    // Options are bit masks, one bit per find flag, as SetOptions takes them.
    const int Down = 1 << frDown;
    const int Case = 1 << frMatchCase;
    const int Word = 1 << frWholeWord;
    QTest::newRow("down, any case") << Text << Down << 0 << QList<int>{0, 5, 10, 15, 25, 33};
    QTest::newRow("down, match case") << Text << (Down | Case) << 0 << QList<int>{5, 15, 25, 33};
    QTest::newRow("down, whole word") << Text << (Down | Word) << 0 << QList<int>{0, 5, 10, 33};
    QTest::newRow("down, both") << Text << (Down | Case | Word) << 0 << QList<int>{5, 33};
    // 38 is the length of Text, so the upward search starts at the very end.
    QTest::newRow("up from the end") << Text << 0 << 38 << QList<int>{33, 25, 15, 10, 5, 0};
    QTest::newRow("up, whole word, match case") << Text << (Case | Word) << 38 << QList<int>{33, 5};
    // ÄRGER, ärger and Ärger at 0, 6 and 12: ignoring case must work beyond ASCII.
    QTest::newRow("non-ASCII, any case") << QString::fromUtf8("ÄRGER ärger Ärger") << Down << 0 << QList<int>{0, 6, 12};
    // The editor turns CR LF into one break, so the text becomes "a copy\ncopy\ncopy" and the
    // matches sit at 2, 7 and 12.
    QTest::newRow("over line breaks") << QStringLiteral("a copy\r\ncopy\ncopy") << Down << 0 << QList<int>{2, 7, 12};
}

void TestShowMemo::search()
{
    QFETCH(QString, text);
    QFETCH(int, options);
    QFETCH(int, startPos);
    QFETCH(QList<int>, found);
    TShownFile Shown(text.toUtf8());
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    // A caret without a selection at startPos is where the first search begins.
    Select(Dlg, startPos, startPos);
    const QString Needle = text.startsWith(u'Ä') ? QString::fromUtf8("ärger") : QStringLiteral("copy");
    Dlg.FindDialog->SetFindText(Needle);
    Dlg.FindDialog->SetOptions(static_cast<TFindOptions>(options));
    for (int At : found) {
        // An answer is kept ready in case a message appears; while matches are found DialogCount
        // stays 0.
        SetNextDialogAnswer(mrOk);
        Dlg.FindDialog->btnFindNext->click();
        QCOMPARE(DialogCount(), 0);
        QCOMPARE(Dlg.Memo->textCursor().selectionStart(), At);
        // The match may differ from the needle in case, hence the case-insensitive comparison.
        QCOMPARE(Selected(Dlg).compare(Needle, Qt::CaseInsensitive), 0);
    }
    // After the last match the next search fails with a message that quotes the needle.
    Dlg.FindDialog->btnFindNext->click();
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().Msg, QStringLiteral("\"%1\" not found!").arg(Needle));
}

void TestShowMemo::searchTextAgreesWithQString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    // Every character of Mixed is at most U+00FF, so the first text fits Latin-1; adding € and Ÿ
    // makes the second one need UTF-16, as the row names say.
    const QString Mixed = QString::fromUtf8("Straße STRASSE strasse straßE\n  *** Fehler: ÄRGER ärger_x µ K k ÿ");
    for (const QString& Text : {Mixed, Mixed + QString::fromUtf8(" € Ÿ")}) {
        const char* Form = Text == Mixed ? "Latin-1" : "UTF-16";
        // Needles where case folding is not one to one: ß against SS, Greek capital Mu against µ,
        // the Kelvin sign against K and k, Ÿ against ÿ, plus one with a break and € missing from
        // the Latin-1 text. Find must agree with QString's comparison whatever that gives.
        const QStringList Needles{QString::fromUtf8("straße"), QStringLiteral("  *** "),    QStringLiteral("ärger"),
                                  QString::fromUtf8("\u039C"), QString::fromUtf8("\u212A"), QString::fromUtf8("Ÿ"),
                                  QStringLiteral("e\n "),      QStringLiteral("x"),         QString::fromUtf8("€")};
        for (const QString& Needle : Needles) {
            QTest::addRow("%s: %s", Form, qPrintable(Needle)) << Text << Needle;
        }
    }
}

void TestShowMemo::searchTextAgreesWithQString()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    TSearchText Search;
    Search.Assign(text);
    // The search text keeps exactly the characters assigned, with no change in length or content.
    QCOMPARE(Search.Size(), text.size());
    QCOMPARE(Search.ToString(), text);
    const auto IsWord = [&](qsizetype At) {
        // Letters, digits and underscore are word characters; a whole-word match must not touch
        // one on either side, and the text's ends count as boundaries.
        const auto Word = [](QChar C) { return C.isLetterOrNumber() || C == u'_'; };
        return (At == 0 || !Word(text.at(At - 1))) &&
               (At + needle.size() >= text.size() || !Word(text.at(At + needle.size())));
    };
    // Plainly: every position, compared as QString compares.
    const auto Reference = [&](qsizetype From, bool Down, Qt::CaseSensitivity Cs, bool WholeWord) {
        // Downwards the scan starts at From, raised to 0; upwards at From, lowered to the last
        // start where the needle still fits. It steps one character at a time and returns -1 when
        // nothing matches.
        for (qsizetype At = Down ? std::max<qsizetype>(From, 0) : std::min(From, text.size() - needle.size());
             Down ? At <= text.size() - needle.size() : At >= 0; At += Down ? 1 : -1) {
            if (QStringView(text).mid(At, needle.size()).compare(needle, Cs) == 0 && (!WholeWord || IsWord(At))) {
                return At;
            }
        }
        return qsizetype(-1);
    };
    // From runs from -1 to two past the end so that out-of-range starts are checked too; each From
    // is tried in all eight combinations of direction, case and whole word.
    for (qsizetype From = -1; From <= text.size() + 1; ++From) {
        for (const bool Down : {true, false}) {
            for (const bool MatchCase : {true, false}) {
                for (const bool WholeWord : {false, true}) {
                    const qsizetype Expected =
                        Reference(From, Down, MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive, WholeWord);
                    QVERIFY2(Search.Find(needle, From, Down, MatchCase, WholeWord) == Expected,
                             qPrintable(QStringLiteral("from %1 %2 %3 %4 expected %5")
                                            .arg(From)
                                            .arg(Down ? "down" : "up", MatchCase ? "case" : "any case",
                                                 WholeWord ? "word" : "part")
                                            .arg(Expected)));
                }
            }
        }
    }
}

void TestShowMemo::searchNotFoundKeepsSelection()
{
    TShownFile Shown(SampleLog());
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    // The selection 3 to 9 must survive a search that fails.
    Select(Dlg, 3, 9);
    Dlg.FindDialog->SetFindText(QStringLiteral("nowhere"));
    Dlg.FindDialog->SetDown(true);
    SetNextDialogAnswer(mrOk);
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().Msg, QStringLiteral("\"nowhere\" not found!"));
    QCOMPARE(Dlg.Memo->textCursor().selectionStart(), 3);
    QCOMPARE(Dlg.Memo->textCursor().selectionEnd(), 9);
}

void TestShowMemo::searchKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // what the X server sends with the key
    QTest::addColumn<bool>("opens");
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << QString() << true;
    // \x06 is the control character that comes with Ctrl+F; with or without it the find dialog
    // must open.
    QTest::newRow("Ctrl+F from X") << int(Qt::Key_F) << int(Qt::ControlModifier) << QStringLiteral("\x06") << true;
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::ShiftModifier) << QString()
                                  << true;
    // A plain f opens nothing, and the read-only text must not take it as typed input.
    QTest::newRow("F alone") << int(Qt::Key_F) << 0 << QStringLiteral("f") << false;
}

void TestShowMemo::searchKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, opens);
    TShownFile Shown(SampleLog());
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    RealKey(Dlg.Memo, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(Dlg.FindDialog->isVisible(), opens);
    // The read-only text stays as it was.
    QCOMPARE(Dlg.Memo->toPlainText(), QString::fromUtf8(SampleLog()));
}

void TestShowMemo::escapeHidesModeless()
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    ShowFile(File, stShow);
    TShowTextDialog* Dlg = ShowTextDialog();
    QVERIFY(Dlg != nullptr);
    QVERIFY(Dlg->isVisible());
    // Escape hides the modeless viewer, but the object stays the shared one.
    QTest::keyClick(Dlg->Memo, Qt::Key_Escape);
    QVERIFY(!Dlg->isVisible());
    QCOMPARE(ShowTextDialog(), Dlg);
    // Shown again by the next call, set up anew.
    ShowFile(File, stShow, ShowDlgButtons({sbError}));
    QCOMPARE(ShowTextDialog(), Dlg);
    QVERIFY(Dlg->isVisible());
    QVERIFY(!Dlg->OpenBtn->isVisible());
    Dlg->EndeBtn->click();
    QVERIFY(!Dlg->isVisible());
}

void TestShowMemo::deleteWithoutSelectionAnsweredNo()
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    // Runs while the modal viewer is open: with nothing selected, delete asks about the whole
    // file, and the answer is No.
    TModalDriver Driver([](QDialog* Shown) {
        auto* Dlg = qobject_cast<TShowTextDialog*>(Shown);
        QVERIFY(Dlg != nullptr);
        SetNextDialogAnswer(mrNo);
        Dlg->DeleteBtn->click();
    });
    ShowFile(File, stModal, AllButtons);
    QVERIFY(Driver.Ran());
    QCOMPARE(DialogCount(), 1);
    // The question names the file and offers Yes as the default button.
    QCOMPARE(LastDialog().Msg, QStringLiteral("Delete file \"%1\"?").arg(File));
    QCOMPARE(LastDialog().DefaultButton, mbYes);
    QCOMPARE(test::ReadBytes(File), SampleLog());
    // After a modal call no shared viewer is left.
    QCOMPARE(ShowTextDialog(), nullptr);
}

void TestShowMemo::deleteFile()
{
    TShownFile Shown(SampleLog(), 0, AllButtons);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    const QString& File = Shown.File;
    SetNextDialogAnswer(mrYes);
    Dlg.DeleteBtn->click();
    // With Yes the file is removed and the editor emptied, while the modeless viewer stays open.
    QVERIFY(!QFileInfo::exists(File));
    QVERIFY(Dlg.Memo->toPlainText().isEmpty());
    // The confirmation opens beside the window's corner, titled with its caption.
    QCOMPARE(LastDialog().Pos, Dlg.frameGeometry().topLeft() + QPoint(200, 100));
    QCOMPARE(LastDialog().Title, Dlg.windowTitle());
    // A modeless viewer stays.
    QVERIFY(Dlg.isVisible());
}

void TestShowMemo::deleteSelectionWithButton_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("yes") << int(mrYes) << QByteArray("\xEF\xBB\xBF") + "Gr\xC3\xBC\xC3\x9F" + "e\nline 3\n";
    QTest::newRow("no") << int(mrNo)
                        << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                      "e\r\nline 2\r\nline 3\n");
}

void TestShowMemo::deleteSelectionWithButton()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, expected);
    TShownFile Shown("Gr\xC3\xBC\xC3\x9F"
                     "e\r\nline 2\r\nline 3\n",
                     0, AllButtons);
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    const QString& File = Shown.File;
    Select(Dlg, 6, 13);
    QCOMPARE(Selected(Dlg), QStringLiteral("line 2") + QChar(0x2029));
    SetNextDialogAnswer(answer);
    Dlg.DeleteBtn->click();
    QCOMPARE(LastDialog().Msg, QStringLiteral("Delete selected text?"));
    QCOMPARE(test::ReadBytes(File), expected);
    // The editor must show what decoding the file's bytes gives, with CR LF as one break.
    QCOMPARE(Dlg.Memo->toPlainText(), DecodeTextBytes(QByteArray(expected), 0).replace(QStringLiteral("\r\n"), "\n"));
    // Searches go on over what is shown.
    Dlg.FindDialog->SetFindText(QStringLiteral("line 3"));
    Dlg.FindDialog->SetDown(true);
    // After the deletion F3 still finds text in what the editor shows.
    QTest::keyClick(Dlg.Memo, Qt::Key_F3);
    QCOMPARE(Selected(Dlg), QStringLiteral("line 3"));
}

void TestShowMemo::deleteKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("as QTest sends it") << QString();
    QTest::newRow("as X sends it") << QStringLiteral("\x7f");
}

void TestShowMemo::deleteKey()
{
    QFETCH(QString, text);
    TShownFile Shown("\xEF\xBB\xBFone\nzwei \xC3\xA4\nthree\n");
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    const QString& File = Shown.File;
    // MainButtons hides the delete button, yet the Delete key still works on a selection.
    QVERIFY(!Dlg.DeleteBtn->isVisible());
    // Without a selection the key does nothing.
    RealKey(Dlg.Memo, Qt::Key_Delete, Qt::NoModifier, text);
    QCOMPARE(DialogCount(), 0);
    // The mark is not in the editor, so the text is "one\nzwei ä\nthree\n"; 4 to 11 covers "zwei
    // ä" and its break.
    Select(Dlg, 4, 11);
    SetNextDialogAnswer(mrYes);
    RealKey(Dlg.Memo, Qt::Key_Delete, Qt::NoModifier, text);
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().Msg, QStringLiteral("Delete selected text?"));
    // Saved in the system's encoding: UTF-8, without a mark.
    QCOMPARE(test::ReadBytes(File), QByteArray("one\nthree\n"));
    QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: 2 of 3"));
}

void TestShowMemo::printButtonAlwaysEnabled()
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    TShowTextDialog Dlg;
    TPrinterSettings NoPrinter;
    // The default settings name no printer; the print button must still be visible and enabled.
    QVERIFY(NoPrinter.PrtName.isEmpty());
    Dlg.Execute(QStringLiteral("T"), File, {}, {}, SectionMarker, {}, {}, ErrorMarker, {}, QPoint(0, 0), 0, stShow,
                MainButtons, NoPrinter, 0);
    QVERIFY(Dlg.PrintBtn->isVisible());
    QVERIFY(Dlg.PrintBtn->isEnabled());
}

void TestShowMemo::printerSettings_data()
{
    QTest::addColumn<QByteArray>("ini"); // empty: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("orientation");
    // QMargins takes left, top, right, bottom: 200 left, 150 top, 100 right, 150 bottom.
    const QMargins Defaults(200, 150, 100, 150);
    // The four margin keys map into QMargins(left 120, top 100, right 130, bottom 110).
    QTest::newRow("every key") << QByteArray("[Printer]\nPrinter=Laser 5\nTopMargin=100\nBottomMargin=110\n"
                                             "LeftMargin=120\nRightMargin=130\nFontName=DejaVu Sans Mono\n"
                                             "FontSize=12\nFontStyle=3\nOrientation=1\n")
                               << "Printer"
                               << "Laser 5" << QMargins(120, 100, 130, 110) << "DejaVu Sans Mono" << 12 << 3 << 1;
    // An orientation value out of range falls back to 0, portrait.
    QTest::newRow("orientation 5 is portrait") << QByteArray("[Printer]\nOrientation=5\n") << "Printer"
                                               << "" << Defaults << "Courier New" << 10 << 0 << 0;
    QTest::newRow("no keys") << QByteArray("[Printer]\n") << "Printer"
                             << "" << Defaults << "Courier New" << 10 << 0 << 0;
    // A section other than the one asked for, no file and an empty section name all give the
    // defaults: no printer, Courier New, size 10, style 0.
    QTest::newRow("other section") << QByteArray("[Printer]\nFontSize=12\n") << "Other"
                                   << "" << Defaults << "Courier New" << 10 << 0 << 0;
    QTest::newRow("no file") << QByteArray() << "Printer"
                             << "" << Defaults << "Courier New" << 10 << 0 << 0;
    QTest::newRow("no section name") << QByteArray("[Printer]\nFontSize=12\n") << ""
                                     << "" << Defaults << "Courier New" << 10 << 0 << 0;
}

void TestShowMemo::printerSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QMargins, margins);
    QFETCH(QString, font);
    QFETCH(int, size);
    QFETCH(int, style);
    QFETCH(int, orientation);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("Kestrova.ini"));
    // An empty row means no file is written, so the name points to nothing.
    if (!ini.isEmpty()) {
        QVERIFY(WriteTestFile(File, ini));
    }
    const TPrinterSettings S = LoadPrinterSettings(File, section);
    // The name is kept even when the file does not exist.
    QCOMPARE(ViewIniName(), File);
    QCOMPARE(S.PrtName, name);
    QCOMPARE(S.Margins, margins);
    QCOMPARE(S.FontName, font);
    QCOMPARE(S.FontSize, size);
    QCOMPARE(int(S.FontStyle), style);
    QCOMPARE(int(S.Orientation), orientation);
    QCOMPARE(S.Feed, 0);
    // Cleared again so later tests do not use the file the temporary folder removes.
    LoadPrinterSettings(QString(), QStringLiteral("Printer"));
    QCOMPARE(ViewIniName(), QString());
}

void TestShowMemo::missingFile_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("modal") << int(stModal);
    QTest::newRow("modeless") << int(stShow);
}

void TestShowMemo::missingFile()
{
    QFETCH(int, type);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("nothing.log"));
    // The error message expects an answer; it has an empty title and quotes the file.
    SetNextDialogAnswer(mrOk);
    ShowFile(File, static_cast<TShowDlgType>(type));
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().DlgType, mtError);
    QCOMPARE(LastDialog().Title, QString());
    QCOMPARE(LastDialog().Msg, QStringLiteral("File: \"%1\" not found!").arg(File));
    // A modal call leaves no shared viewer, while a modeless one keeps it, hidden.
    if (type == stModal) {
        QCOMPARE(ShowTextDialog(), nullptr);
    } else {
        QVERIFY(ShowTextDialog() != nullptr);
        QVERIFY(!ShowTextDialog()->isVisible());
    }
}

void TestShowMemo::placedAtPositionWithoutSettingsFile()
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    // With the ini missing, the viewer takes no position from it and keeps no ini name.
    LoadPrinterSettings(Dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("Printer"));
    ShowFile(File, stShow);
    TShowTextDialog* Dlg = ShowTextDialog();
    QVERIFY(Dlg != nullptr);
    QVERIFY(!Dlg->PosFromIni());
    QVERIFY(Dlg->IniName().isEmpty());
    // The caller's corner, pulled into the work area for the window's size.
    int X = 60;
    int Y = 40;
    // The expected place is the caller's (60, 40) pulled into the work area for the viewer's size;
    // the test also expects y to stay at 40.
    FitToWorkArea(X, Y, Dlg->width(), Dlg->height());
    QCOMPARE(Dlg->pos(), QPoint(X, Y));
    QCOMPARE(Dlg->pos().y(), 40);
}

void TestShowMemo::viewSectionMissing()
{
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath(QStringLiteral("Kestrova.ini"));
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    // The ini exists but has no View section, so the position is the designed place (209, 221),
    // not the caller's.
    QVERIFY(WriteTestFile(Ini, "[Config]\nProtDir=\n"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    LoadPrinterSettings(Ini, QStringLiteral("Printer"));
    QPoint Placed;
    QPoint Expected(209, 221);
    TModalDriver Driver([&](QDialog* Shown) {
        Placed = Shown->pos();
        const QRect Frame = Shown->frameGeometry();
        // The frame size is known only while the dialog is shown, so the expected place is fitted
        // to the work area here.
        FitToWorkArea(Expected.rx(), Expected.ry(), Frame.width(), Frame.height());
        Shown->reject();
    });
    ShowFile(File, stModal);
    QVERIFY(Driver.Ran());
    // The designed place pulled into the work area, not the place the caller asked for (60, 40).
    QCOMPARE(Placed, Expected);
    QCOMPARE(Placed.y(), 221);
    // On closing, the viewer writes a View section with these seven keys in this order, its place,
    // a width of 786, and keeps the other sections.
    const auto Read = TUnicodeIniFile::CreateForRead(Ini);
    QVERIFY(Read->SectionExists(QStringLiteral("View")));
    QCOMPARE(
        Read->ReadSection(QStringLiteral("View")),
        QStringList({QStringLiteral("Top"), QStringLiteral("Left"), QStringLiteral("Height"), QStringLiteral("Width"),
                     QStringLiteral("FontName"), QStringLiteral("FontSize"), QStringLiteral("FontStyle")}));
    QCOMPARE(Read->ReadInteger(QStringLiteral("View"), QStringLiteral("Left"), 0), Placed.x());
    QCOMPARE(Read->ReadInteger(QStringLiteral("View"), QStringLiteral("Top"), 0), Placed.y());
    QCOMPARE(Read->ReadInteger(QStringLiteral("View"), QStringLiteral("Width"), 0), 786);
    // The other sections stay.
    QVERIFY(Read->SectionExists(QStringLiteral("Config")));
}

void TestShowMemo::viewSettingsRoundTrip()
{
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath(QStringLiteral("Kestrova.ini"));
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    QVERIFY(WriteTestFile(Ini, "[View]\nTop=30\nLeft=40\nHeight=400\nWidth=700\nFontName=DejaVu Sans Mono\n"
                               "FontSize=12\nFontStyle=1\n"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    LoadPrinterSettings(Ini, QStringLiteral("Printer"));
    QRect Geometry;
    QFont Font;
    TModalDriver Driver([&](QDialog* Shown) {
        auto* Dlg = qobject_cast<TShowTextDialog*>(Shown);
        // Geometry and font are read first, as the View section set them, and then changed before
        // the dialog is closed.
        Geometry = QRect(Dlg->pos(), Dlg->size());
        Font = Dlg->Memo->font();
        Dlg->resize(720, 410);
        Dlg->move(50, 60);
        QFont F = Dlg->Memo->font();
        F.setPointSize(9);
        F.setBold(false);
        F.setItalic(true);
        Dlg->Memo->setFont(F);
        Dlg->EndeBtn->click();
    });
    ShowFile(File, stModal);
    QVERIFY(Driver.Ran());
    // Left 40 and Top 30 become x and y; FontStyle 1 makes the font bold.
    QCOMPARE(Geometry, QRect(40, 30, 700, 400));
    QCOMPARE(Font.family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(Font.pointSize(), 12);
    QVERIFY(Font.bold());
    const auto Read = TUnicodeIniFile::CreateForRead(Ini);
    const QString View = QStringLiteral("View");
    QCOMPARE(Read->ReadInteger(View, QStringLiteral("Left"), 0), 50);
    QCOMPARE(Read->ReadInteger(View, QStringLiteral("Top"), 0), 60);
    QCOMPARE(Read->ReadInteger(View, QStringLiteral("Width"), 0), 720);
    QCOMPARE(Read->ReadInteger(View, QStringLiteral("Height"), 0), 410);
    QCOMPARE(Read->ReadInteger(View, QStringLiteral("FontSize"), 0), 9);
    // The closed viewer writes the new geometry and font; italic without bold is stored as
    // FontStyle 2.
    QCOMPARE(Read->ReadInteger(View, QStringLiteral("FontStyle"), 0), 2);
}

void TestShowMemo::modelessCallWhileVisible()
{
    QTemporaryDir Dir;
    const QString First = Dir.filePath(QStringLiteral("first.log"));
    const QString Second = Dir.filePath(QStringLiteral("second.log"));
    QVERIFY(WriteTestFile(First, SampleLog()));
    QVERIFY(WriteTestFile(Second, "second\n"));
    ShowFile(First, stShow);
    TShowTextDialog* Dlg = ShowTextDialog();
    QVERIFY(Dlg->isVisible());
    const QString Caption = Dlg->windowTitle();
    // A call while the viewer is visible only loads the new file: text and name change, while
    // caption and buttons stay.
    ShowFile(Second, stShow, ShowDlgButtons({sbError}));
    QCOMPARE(ShowTextDialog(), Dlg);
    QCOMPARE(Dlg->Memo->toPlainText(), QStringLiteral("second\n"));
    QCOMPARE(Dlg->TextName(), Second);
    // Caption and buttons stay as the first call set them.
    QCOMPARE(Dlg->windowTitle(), Caption);
    QVERIFY(Dlg->OpenBtn->isVisible());
    // A missing file leaves the text.
    ShowFile(Dir.filePath(QStringLiteral("none.log")), stShow);
    QCOMPARE(DialogCount(), 0);
    QCOMPARE(Dlg->Memo->toPlainText(), QStringLiteral("second\n"));
    // A modal call only shows its file in the viewer on the screen, and leaves the viewer there.
    ShowFile(First, stModal);
    QCOMPARE(ShowTextDialog(), Dlg);
    QVERIFY(Dlg->isVisible());
    QCOMPARE(Dlg->TextName(), First);
}

void TestShowMemo::reloadText()
{
    TShownFile Shown("one\n");
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    const QString& File = Shown.File;
    // The true argument appends, as the reload result shows, and the editor changes only when
    // ReloadText runs.
    QVERIFY(WriteTestFile(File, "two\n", true));
    QCOMPARE(Dlg.Memo->toPlainText(), QStringLiteral("one\n"));
    Dlg.ReloadText();
    QCOMPARE(Dlg.Memo->toPlainText(), QStringLiteral("one\ntwo\n"));
    // After the reload the caret is on the last line, the empty one after "two".
    QCOMPARE(Dlg.StatusText(0), QStringLiteral(" Line: 3 of 3"));
    // Hidden, the viewer ignores ReloadText, so "three" does not appear.
    Dlg.hide();
    QVERIFY(WriteTestFile(File, "three\n", true));
    Dlg.ReloadText();
    QCOMPARE(Dlg.Memo->toPlainText(), QStringLiteral("one\ntwo\n"));
}

void TestShowMemo::fileBeingWritten()
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    QFile Writer(File);
    // The writer keeps the file open for appending while the viewer reads it, as a running log
    // would.
    QVERIFY(Writer.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY(Writer.write("Kestrova - run 1\n") > 0 && Writer.flush());
    TShowTextDialog Dlg;
    ExecuteViewer(Dlg, File);
    QCOMPARE(Dlg.Memo->toPlainText(), QStringLiteral("Kestrova - run 1\n"));
    QVERIFY(Writer.write("  *** failed\n") > 0 && Writer.flush());
    Dlg.UpdateBtn->click();
    QCOMPARE(Dlg.Memo->toPlainText(), QStringLiteral("Kestrova - run 1\n  *** failed\n"));
    Dlg.PrevErrBtn->click();
    QCOMPARE(CaretLine(Dlg), 2);
}

void TestShowMemo::openAnotherFile()
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.log"));
    const QString Other = Dir.filePath(QStringLiteral("b.log"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    QVERIFY(WriteTestFile(Other, "b1\nb2\n"));
    TShowTextDialog Dlg;
    ExecuteViewer(Dlg, File);
    // The file dialog is answered with the other file; it gets the viewer's title, the current
    // file's folder and the filter as its choices.
    SetNextDialogAnswer(mrOk, {Other});
    Dlg.OpenBtn->click();
    QCOMPARE(LastDialog().Kind, dkOpenFile);
    QCOMPARE(LastDialog().Title, QStringLiteral("KsMon"));
    QCOMPARE(LastDialog().Msg, Dir.path());
    QCOMPARE(LastDialog().Choices, QStringList{QStringLiteral("Log files|*.log|all|*.*")});
    QCOMPARE(Dlg.Memo->toPlainText(), QStringLiteral("b1\nb2\n"));
    QCOMPARE(Dlg.windowTitle(), QStringLiteral("KsMon [") + Other + u']');
    QCOMPARE(Dlg.TextName(), Other);
    // Cancelled: nothing changes.
    SetNextDialogAnswer(mrCancel);
    Dlg.OpenBtn->click();
    QCOMPARE(Dlg.TextName(), Other);
}

void TestShowMemo::fontDialog()
{
    TShownFile Shown(SampleLog());
    QVERIFY(Shown.Written);
    TShowTextDialog& Dlg = Shown.Dlg;
    QStringList Families;
    QStringList Sizes;
    // Runs inside the modal font dialog: it records the listed families and sizes, picks 14 with
    // underline and confirms.
    TModalDriver Driver([&](QDialog* Modal) {
        auto* Font = qobject_cast<TFontDialog*>(Modal);
        QVERIFY(Font != nullptr);
        for (int I = 0; I < Font->lbFamilies->count(); ++I) {
            Families.append(Font->lbFamilies->item(I)->text());
        }
        for (int I = 0; I < Font->lbSizes->count(); ++I) {
            Sizes.append(Font->lbSizes->item(I)->text());
        }
        Font->lbSizes->setCurrentItem(Font->lbSizes->findItems(QStringLiteral("14"), Qt::MatchExactly).first());
        Font->cbUnderline->setChecked(true);
        Font->btnOk->click();
    });
    Dlg.FontBtn->click();
    QVERIFY(Driver.Ran());
    QVERIFY(!Families.isEmpty());
    // Only fixed-pitch families are listed, so a proportional family such as DejaVu Sans must be
    // absent; sizes run from 6 to 24.
    for (const QString& Family : Families) {
        QVERIFY2(QFontDatabase::isFixedPitch(Family), qPrintable(Family));
    }
    QVERIFY(!Families.contains(QStringLiteral("DejaVu Sans")));
    for (const QString& Size : Sizes) {
        QVERIFY2(Size.toInt() >= 6 && Size.toInt() <= 24, qPrintable(Size));
    }
    QCOMPARE(Sizes.first(), QStringLiteral("6"));
    QCOMPARE(Sizes.last(), QStringLiteral("24"));
    QCOMPARE(Dlg.Memo->font().pointSize(), 14);
    QVERIFY(Dlg.Memo->font().underline());
    QVERIFY(QFontDatabase::isFixedPitch(Dlg.Memo->font().family()));
}

void TestShowMemo::unreadableFile()
{
    // Root can read a file whatever its permissions, so this test runs only as an ordinary user.
    if (RunningAsRoot()) {
        QSKIP("root reads every file: unreadableFileAsUser runs this as an unprivileged user");
    }
    // When the test is rerun as the unprivileged user, UnprivilegedDir names a folder that user
    // can write to; otherwise the system temp folder is used.
    const QString File =
        QDir(UnprivilegedDir().isEmpty() ? QDir::tempPath() : UnprivilegedDir()).filePath(QStringLiteral("locked.log"));
    QVERIFY(WriteTestFile(File, SampleLog()));
    // Write-only for the owner, so opening the file for reading fails.
    QVERIFY(QFile::setPermissions(File, QFile::WriteOwner));
    TShowTextDialog Dlg;
    SetNextDialogAnswer(mrOk);
    ExecuteViewer(Dlg, File);
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().DlgType, mtError);
    // The message starts with the quoted file and goes on with the reason for the failure.
    QVERIFY2(LastDialog().Msg.startsWith(QStringLiteral("Cannot read \"%1\": ").arg(File)),
             qPrintable(LastDialog().Msg));
    QVERIFY(Dlg.Memo->toPlainText().isEmpty());
}

void TestShowMemo::unreadableFileAsUser()
{
    if (!RunningAsRoot()) {
        QSKIP("unreadableFile runs as this user already");
    }
    QTemporaryDir Tmp;
    // The folder gets read and search rights for others, so the unprivileged user can reach the
    // path inside it.
    QVERIFY(QFile::setPermissions(Tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    // Runs unreadableFile alone as the unprivileged user and passes only if that run exits with 0
    // and reports the test as passed.
    const auto Result = RerunAsNobody(QStringLiteral("unreadableFile"), Tmp.filePath(QStringLiteral("u")));
    QVERIFY2(Result.ExitCode == 0, qPrintable(Result.Output));
    QVERIFY2(Result.Output.contains(QStringLiteral("PASS   : TestShowMemo::unreadableFile(")),
             qPrintable(Result.Output));
}

// Creates the application object the widgets need and runs every slot of the class.
QTEST_MAIN(TestShowMemo)
#include "TestShowMemo.moc"
