/*
 * Exercises the text input dialog (TInputTextDialog, ShowInputTextDialog) and the character table
 * it can open (TCharTableDialog, ShowCharTableDialog). Two helpers wrap each modal run. They
 * register a TModalDriver for the dialog's object name, hand the running dialog to the test's
 * action, and reject it if the action left it open, so that Execute cannot block. They also fail
 * the test when the dialog never appeared. The cases cover placement, width, the keys that end the
 * input, typed non-ASCII characters, appending from the table, the table's grid, keys and clicks,
 * and the history kept in memory and in an ini file.
 */
#include "RealKeys.h"
#include "dialogs/CharTableDlg.h"
#include "dialogs/FormParts.h"
#include "dialogs/InpText.h"
#include "storage/FileUtils.h"
#include "support/ModalDriver.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ksmon;

namespace
{
// Runs Execute of a text input with Action driving it; Action ends it.
bool RunInput(TInputTextDialog& Dlg,
              const QPoint& Pos,
              const QString& Title,
              bool ShowTable,
              QString& Text,
              const std::function<void(TInputTextDialog&)>& Action)
{
    // Ran is set only inside the callback, so it shows whether Execute really brought the dialog
    // up.
    bool Ran = false;
    // The driver is bound to the object name, which lets an action register a second driver for
    // the CharTableDialog that opens inside this one.
    TModalDriver Driver(QStringLiteral("InputTextDialog"), [&](QDialog*) {
        Ran = true;
        Action(Dlg);
        // The dialog is rejected only when the action has not already ended it, so an accept made
        // by the action keeps its result.
        if (Dlg.isVisible()) {
            Dlg.reject();
        }
    });
    // Execute writes the accepted text back through Text, which is passed by reference.
    const bool Result = Dlg.Execute(Pos, Title, QStringLiteral("Name:"), ShowTable, QString(), Text);
    if (!Ran) {
        // qFail records the failure but does not leave the function, so the caller still receives
        // Execute's result.
        QTest::qFail("the text input was not shown", __FILE__, __LINE__);
    }
    return Result;
}

// Shows the character table at Pos and lets Action choose in it.
QChar RunTable(const QPoint& Pos, const std::function<void(TCharTableDialog&)>& Action)
{
    bool Ran = false;
    TModalDriver Driver(QStringLiteral("CharTableDialog"), [&](QDialog* W) {
        Ran = true;
        auto* Table = static_cast<TCharTableDialog*>(W);
        Action(*Table);
        if (Table->isVisible()) {
            Table->reject();
        }
    });
    // The table is shown with a fixed monospaced font family, and its result is the chosen
    // character.
    const QChar Result = ShowCharTableDialog(Pos, QStringLiteral("DejaVu Sans Mono"));
    if (!Ran) {
        QTest::qFail("the character table was not shown", __FILE__, __LINE__);
    }
    return Result;
}
} // namespace

class TestInpText final : public QObject
{
    Q_OBJECT

  private slots:
    void placement_data();
    void placement();
    void emptyTitleKeepsCaption();
    void widensForLongText_data();
    void widensForLongText();
    void keysEndTheDialog_data();
    void keysEndTheDialog();
    void typedCharactersReachTheText();
    void charTableAppendsAtTheEnd_data();
    void charTableAppendsAtTheEnd();
    void tableHeadingsAndCells();
    void tableKeysAndClicks_data();
    void tableKeysAndClicks();
    void tablePlacement();
    void historyOfShowInputTextDialog_data();
    void historyOfShowInputTextDialog();
    void historyInIniFile();
};

void TestInpText::placement_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("centred");
    // A negative value in either coordinate centres the dialog on the work area; only a point with
    // both coordinates non-negative is used as the top-left corner.
    QTest::newRow("negative X") << QPoint(-1, 300) << true;
    QTest::newRow("negative Y") << QPoint(300, -5) << true;
    QTest::newRow("explicit") << QPoint(120, 140) << false;
}

void TestInpText::placement()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, centred);
    TInputTextDialog Dlg;
    QString Text;
    QRect Frame;
    RunInput(Dlg, pos, QStringLiteral("Title"), false, Text, [&](TInputTextDialog& D) { Frame = D.frameGeometry(); });
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    if (centred) {
        QVERIFY(qAbs(Frame.center().x() - Area.center().x()) <= 1);
        QVERIFY(qAbs(Frame.center().y() - Area.center().y()) <= 1);
    } else {
        QCOMPARE(Frame.topLeft(), pos);
    }
}

void TestInpText::emptyTitleKeepsCaption()
{
    TInputTextDialog Dlg;
    QString Text;
    QString Caption;
    RunInput(Dlg, QPoint(10, 10), QString(), false, Text, [&](TInputTextDialog& D) { Caption = D.windowTitle(); });
    // With an empty title the dialog keeps its own caption instead of showing an empty one.
    QCOMPARE(Caption, QStringLiteral("Edit text"));
}

void TestInpText::widensForLongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wider");
    QTest::newRow("short") << "short" << false;
    QTest::newRow("long") << QString(120, QLatin1Char('W')) << true;
}

void TestInpText::widensForLongText()
{
    QFETCH(QString, text);
    QFETCH(bool, wider);
    TInputTextDialog Dlg;
    QString Text = text;
    int Width = 0;
    int Needed = 0;
    RunInput(Dlg, QPoint(10, 10), QString(), false, Text, [&](TInputTextDialog& D) {
        Width = D.width();
        // The width needed is measured with the field's own font while the dialog is shown: the
        // text's advance plus 20 pixels.
        Needed = D.TextFeld->fontMetrics().horizontalAdvance(text) + 20;
    });
    // A short text keeps the designed 311 pixels; a long one widens the dialog to exactly the
    // measured need.
    QCOMPARE(Width, wider ? Needed : 311);
}

void TestInpText::keysEndTheDialog_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Return") << int(Qt::Key_Return) << "\r" << int(Qt::NoModifier) << true;
    // Keypad Enter arrives with KeypadModifier set and must accept just like Return.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << int(Qt::KeypadModifier) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << int(Qt::NoModifier) << false;
}

void TestInpText::keysEndTheDialog()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(int, modifiers);
    QFETCH(bool, accepted);
    TInputTextDialog Dlg;
    QString Text = QStringLiteral("before");
    bool Closed = false;
    const bool Result = RunInput(Dlg, QPoint(10, 10), QString(), false, Text, [&](TInputTextDialog& D) {
        // The field is changed before the key is sent, so Text shows whether the edit is written
        // back: "after" on accept, the untouched "before" on Escape.
        D.TextFeld->setEditText(QStringLiteral("after"));
        SendKey(D.TextFeld->lineEdit(), key, keyText, Qt::KeyboardModifiers(modifiers));
        // The check is made inside the action because RunInput would otherwise reject a dialog
        // that the key left open.
        Closed = !D.isVisible();
    });
    QVERIFY(Closed);
    QCOMPARE(Result, accepted);
    QCOMPARE(Text, accepted ? QStringLiteral("after") : QStringLiteral("before"));
}

void TestInpText::typedCharactersReachTheText()
{
    TInputTextDialog Dlg;
    QString Text = QStringLiteral("Gr");
    const bool Result = RunInput(Dlg, QPoint(10, 10), QString(), false, Text, [&](TInputTextDialog& D) {
        QLineEdit* Edit = D.TextFeld->lineEdit();
        // Moving the caret to the end without selecting makes the typed characters append to "Gr".
        Edit->end(false);
        // As an X server sends them: each key with the character it types.
        SendKey(Edit, Qt::Key_Odiaeresis, QStringLiteral("\u00f6"));
        SendKey(Edit, Qt::Key_ssharp, QStringLiteral("\u00df"));
        SendKey(Edit, Qt::Key_E, QStringLiteral("e"));
        SendKey(Edit, Qt::Key_Return, QStringLiteral("\r"));
    });
    QVERIFY(Result);
    // The field holds "Gr" followed by the three typed characters, and Return accepts it, so Text
    // receives the whole word.
    QCOMPARE(Text, QStringLiteral("Gr\u00f6\u00dfe"));
}

void TestInpText::charTableAppendsAtTheEnd_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("e acute") << 0xE9 << "abc\u00e9";
    // Code 0 counts as no choice, and the text stays "abc".
    QTest::newRow("code 0 appends nothing") << 0 << "abc";
}

void TestInpText::charTableAppendsAtTheEnd()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    TInputTextDialog Dlg;
    QString Text = QStringLiteral("abc");
    QString After;
    int Caret = -1;
    bool Selected = true;
    bool Focused = false;
    bool TableRan = false;
    RunInput(Dlg, QPoint(10, 10), QString(), true, Text, [&](TInputTextDialog& D) {
        QLineEdit* Edit = D.TextFeld->lineEdit();
        // A one-character selection in the middle shows that the chosen character is added at the
        // end, not in place of the selection or at the caret.
        Edit->setSelection(1, 1);
        // This second driver is created inside the input's action, because the table opens modally
        // from within the running input dialog.
        TModalDriver Table(QStringLiteral("CharTableDialog"), [&](QDialog* W) {
            TableRan = true;
            auto* T = static_cast<TCharTableDialog*>(W);
            T->CharGrid->SetCurrentCode(code);
            T->OKBtn->click();
        });
        // The click returns only after the table's driver has pressed OK, so the field can be read
        // right after it.
        D.CharTabBtn->click();
        After = D.TextFeld->currentText();
        Caret = Edit->cursorPosition();
        Selected = Edit->hasSelectedText();
        // Focus may rest on the combo box or on its line edit, and either counts as back on the
        // field.
        Focused = D.focusWidget() == Edit || D.focusWidget() == D.TextFeld;
    });
    QVERIFY(TableRan);
    QCOMPARE(After, expected);
    // The caret sits after the last character: at 4 for "abcé" and at 3 for "abc".
    QCOMPARE(Caret, expected.size());
    QVERIFY(!Selected);
    QVERIFY(Focused);
}

void TestInpText::tableHeadingsAndCells()
{
    TCharTableDialog Dlg;
    QAbstractItemModel* Model = Dlg.CharGrid->model();
    // Sixteen by sixteen cells cover codes 0 to 255, and row r, column c holds code r*16+c; row 4,
    // column 1 gives 0x41, "A", and row 15, column 15 gives 0xFF.
    QCOMPARE(Model->rowCount(), 16);
    QCOMPARE(Model->columnCount(), 16);
    // The headings are two upper-case hex digits.
    QCOMPARE(Model->headerData(4, Qt::Vertical).toString(), QStringLiteral("04"));
    QCOMPARE(Model->headerData(15, Qt::Horizontal).toString(), QStringLiteral("0F"));
    QCOMPARE(Model->index(4, 1).data().toString(), QStringLiteral("A"));
    QCOMPARE(Model->index(15, 15).data().toString(), QString(QChar(0xFF)));
    QCOMPARE(Model->index(0, 0).data().toString(), QString(QChar(0)));
    // Rows and columns are both 20 pixels.
    QCOMPARE(Dlg.CharGrid->horizontalHeader()->sectionSize(0), 20);
    QCOMPARE(Dlg.CharGrid->verticalHeader()->sectionSize(0), 20);
    QCOMPARE(Dlg.windowTitle(), QStringLiteral("Character table"));
}

void TestInpText::tableKeysAndClicks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("expected");
    // Typing a character of the table makes its cell current; Enter takes it.
    QTest::newRow("typed a") << "a" << false << 0x61;
    QTest::newRow("typed A") << "A" << false << 0x41;
    QTest::newRow("typed e acute") << "\u00e9" << false << 0xE9;
    // Neither a character above the table's range nor no typing at all makes a cell current, and
    // Enter then yields code 0.
    QTest::newRow("typed beyond the table") << "\u20ac" << false << 0;
    QTest::newRow("nothing typed") << "" << false << 0;
    QTest::newRow("double-click on 7E") << "" << true << 0x7E;
}

void TestInpText::tableKeysAndClicks()
{
    QFETCH(QString, typed);
    QFETCH(bool, doubleClick);
    QFETCH(int, expected);
    const QChar Result = RunTable(QPoint(20, 20), [&](TCharTableDialog& T) {
        if (doubleClick) {
            // Row 7, column 14 is code 7*16+14 = 0x7E.
            const QModelIndex Cell = T.CharGrid->model()->index(7, 14);
            const QPoint At = T.CharGrid->visualRect(Cell).center();
            // As the window system delivers it: a click, then the second press as a double-click.
            QTest::mouseClick(T.CharGrid->viewport(), Qt::LeftButton, Qt::NoModifier, At);
            QMouseEvent Second(QEvent::MouseButtonDblClick, At, T.CharGrid->viewport()->mapToGlobal(At), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(T.CharGrid->viewport(), &Second);
            // The double-click alone ends the table with the clicked cell, so no Enter follows.
            return;
        }
        if (!typed.isEmpty()) {
            // Key code 0 with a text: the grid has to find the cell from the typed character, not
            // from the key.
            SendKey(T.CharGrid, 0, typed);
        }
        SendKey(T.CharGrid, Qt::Key_Return, QStringLiteral("\r"));
    });
    QCOMPARE(Result.unicode(), expected);
}

void TestInpText::tablePlacement()
{
    QPoint Placed;
    QPoint Centred;
    RunTable(QPoint(30, 40), [&](TCharTableDialog& T) { Placed = T.frameGeometry().topLeft(); });
    // Only X is negative, yet the table is centred; only the horizontal centre is compared.
    RunTable(QPoint(30, -1), [&](TCharTableDialog& T) { Centred = T.frameGeometry().center(); });
    QCOMPARE(Placed, QPoint(30, 40));
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(Centred.x() - Area.center().x()) <= 1);
}

void TestInpText::historyOfShowInputTextDialog_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("count");
    // Fifty entries and a limit of 50: the new entry goes to the top and pushes out "entry 49", so
    // "entry 48" becomes the last.
    QTest::newRow("new entry drops the last") << "new"
                                              << "new"
                                              << "entry 48" << 50;
    // The field takes the stored spelling of an entry typed in other letters.
    QTest::newRow("existing entry moves up") << "ENTRY 7"
                                             << "entry 7"
                                             << "entry 49" << 50;
}

void TestInpText::historyOfShowInputTextDialog()
{
    QFETCH(QString, entered);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, count);
    QStringList History;
    for (int I = 0; I < 50; ++I) {
        History << QStringLiteral("entry %1").arg(I);
    }
    bool DropDown = false;
    TModalDriver Driver(QStringLiteral("InputTextDialog"), [&](QDialog* W) {
        auto* D = static_cast<TInputTextDialog*>(W);
        // Passing a history list makes the field a drop-down.
        DropDown = HasDropDownStyle(D->TextFeld);
        D->activateWindow();
        D->TextFeld->setFocus();
        D->TextFeld->setEditText(entered);
        // A real click: the field loses the focus to the button first.
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    });
    QString Text;
    // The history is passed by pointer and updated in place, with at most 50 entries kept.
    QVERIFY(ShowInputTextDialog(CenterPos, QStringLiteral("T"), QStringLiteral("D"), false, QString(), &History, false,
                                50, Text));
    QVERIFY(Driver.Ran());
    QVERIFY(DropDown);
    QCOMPARE(Text, entered);
    QCOMPARE(History.size(), count);
    QCOMPARE(History.first(), first);
    QCOMPARE(History.last(), last);
}

void TestInpText::historyInIniFile()
{
    QTemporaryDir Dir;
    const QString IniName = Dir.filePath(QStringLiteral("input.ini"));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        // History1 is left out on purpose, so loading must skip the gap and keep the order.
        Ini->WriteString(QStringLiteral("Names"), QStringLiteral("History0"), QStringLiteral("one"));
        Ini->WriteString(QStringLiteral("Names"), QStringLiteral("History2"), QStringLiteral("three"));
        Ini->UpdateFile();
    }
    {
        TInputTextDialog Dlg;
        // Without items the field is not a drop-down; loading entries switches it to one.
        QVERIFY(!HasDropDownStyle(Dlg.TextFeld));
        Dlg.LoadFromIni(IniName, QStringLiteral("Names"));
        QCOMPARE(Dlg.Items(), QStringList({"one", "three"}));
        QVERIFY(HasDropDownStyle(Dlg.TextFeld));
        QString Text;
        QVERIFY(RunInput(Dlg, QPoint(10, 10), QString(), false, Text, [](TInputTextDialog& D) {
            D.TextFeld->setEditText(QStringLiteral("two"));
            // Accepting "two" writes the history back with "two" first and the old entries
            // renumbered without a gap.
            D.OKBtn->click();
        }));
    }
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    // ReadSection lists the keys, here three in a row with no gap.
    QCOMPARE(Ini->ReadSection(QStringLiteral("Names")), QStringList({"History0", "History1", "History2"}));
    QCOMPARE(Ini->ReadString(QStringLiteral("Names"), QStringLiteral("History0"), QString()), QStringLiteral("two"));
    QCOMPARE(Ini->ReadString(QStringLiteral("Names"), QStringLiteral("History2"), QString()), QStringLiteral("three"));
}

QTEST_MAIN(TestInpText)
#include "TestInpText.moc"
