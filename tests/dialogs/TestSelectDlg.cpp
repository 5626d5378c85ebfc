/*
 * Drives TSelectDialog through its modal Execute call and checks its layout, its result codes, its
 * initial focus, its icon and captions, where it is placed, and the ShowSelectDialog wrapper. Each
 * test builds a TModalDriver whose callback runs while the dialog is modal. The callback reads
 * geometry or state from the public members Buttons, lbCaption, cbOption and imgIcon, then ends
 * the dialog by a click, a key, close or reject. The result folds two things into one int: the
 * index of the chosen button, plus 256 when the option box is checked, or -1 when the dialog is
 * cancelled. init() resets the shared dialog record before every test, so LastDialog() only
 * reports the current test.
 */
#include "dialogs/SelectDlg.h"
#include "support/ModalDriver.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace ksmon;

namespace
{
// Computes A * B / C in double and rounds the result to the nearest int, with halves going away
// from zero (std::lround); for example, 13 * 24 / 10 = 31.2 gives 31.
int RoundedMulDiv(int A, int B, int C)
{
    return static_cast<int>(std::lround(static_cast<double>(A) * B / C));
}

// The ways the driver callback in results() ends the dialog; the data table stores them as plain
// ints.
enum TAction
{
    acClick,
    acCancel,
    acEscape,
    acClose,
    acReturn,
    acKeypadEnter
};
} // namespace

class TestSelectDlg final : public QObject
{
    Q_OBJECT

  private slots:
    // Clears the dialog hook state, such as LastDialog() and any answer queued with
    // SetNextDialogAnswer, so each test starts from nothing.
    void init() { ResetDialogTest(); }

    void layout_data();
    void layout();
    void results_data();
    void results();
    void preSelection_data();
    void preSelection();
    void enterOnCheckBoxChoosesNothing();
    void iconAndCancelCaption();
    void placementFitsDesignedSize();
    void buttonsAreFreedAndDialogReusable();
    void showSelectDialogTakesTheHook();
};

// rows is the number of button rows expected once Cancel is added: the buttons are laid out three
// to a row, so count + 1 buttons need (count + 1 + 2) / 3 rows. A buttonWidth of 0 means the
// dialog's own width of 105 is used.
void TestSelectDlg::layout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0 << 0 << QString() << 1;
    QTest::newRow("two, one row") << 2 << 0 << QString() << 1;
    QTest::newRow("three, cancel alone") << 3 << 0 << QString() << 2;
    QTest::newRow("four with option") << 4 << 80 << QStringLiteral("Also for the others") << 2;
    QTest::newRow("six, wide") << 6 << 140 << QStringLiteral("Für alle") << 3;
}

// Rebuilds the whole button grid from the caption's font size and compares it with what Execute
// laid out. This pins the client width, the label and option box positions, the grid cells and the
// client height.
void TestSelectDlg::layout()
{
    QFETCH(int, count);
    QFETCH(int, buttonWidth);
    QFETCH(QString, option);
    QFETCH(int, rows);

    QStringList Captions;
    for (int I = 0; I < count; ++I) {
        Captions.append(QStringLiteral("Wahl %1").arg(I));
    }
    const int BW = buttonWidth ? buttonWidth : 105;
    QList<QRect> Geometry;
    QStringList Texts;
    QSize Client;
    QRect Label;
    QRect Box;
    bool BoxVisible = false;
    int PixelSize = 0;
    TSelectDialog Dlg;
    // Reads every geometry while the dialog is shown, because Execute frees the buttons before it
    // returns.
    TModalDriver Driver([&](QDialog*) {
        for (QPushButton* B : Dlg.Buttons) {
            Geometry.append(B->geometry());
            Texts.append(B->text());
        }
        Client = Dlg.size();
        Label = Dlg.lbCaption->geometry();
        Box = Dlg.cbOption->geometry();
        BoxVisible = Dlg.cbOption->isVisible();
        PixelSize = QFontInfo(Dlg.lbCaption->font()).pixelSize();
        // The last button is always Cancel, so this ends the dialog with -1.
        Dlg.Buttons.last()->click();
    });
    const int Result =
        Dlg.Execute(QPoint(10, 10), QStringLiteral("Choose"), QStringLiteral("Which one of these would you like?"),
                    mtConfirmation, 1 << fsBold, Captions, option, buttonWidth, 0, QString());
    QVERIFY(Driver.Ran());
    QCOMPARE(Result, -1);

    const int N = count + 1;
    QCOMPARE(Geometry.size(), N);
    QCOMPARE(Texts.last(), QStringLiteral("Cancel"));
    QCOMPARE(Texts.mid(0, count), Captions);
    // With the default width: 3 * 105 + 70 = 385.
    QCOMPARE(Client.width(), 3 * BW + 70);
    QCOMPARE(Label.x(), 50);
    QCOMPARE(Label.width(), 3 * BW + 10);
    QCOMPARE(BoxVisible, !option.isEmpty());

    // Button height is 2.4 times the caption font's pixel size, and rows are spaced by 30/26 of
    // that height. For example, 13 px gives BH = 31 and Step = round(35.77) = 36.
    const int BH = RoundedMulDiv(PixelSize, 24, 10);
    const int Step = RoundedMulDiv(BH, 30, 26);
    // The grid starts 15 px below the label; an option box sits 5 px above that line and pushes
    // the grid down by its own height.
    int Y0 = Label.y() + Label.height() + 15;
    if (!option.isEmpty()) {
        QCOMPARE(Box.topLeft(), QPoint(50, Y0 - 5));
        QCOMPARE(Box.width(), Client.width() - 60);
        Y0 += Box.height();
    }
    // Works out to 50, since the client width is 3 * BW + 70; this is the same x as the label.
    const int X0 = Client.width() - 3 * BW - 20;
    // Full rows are filled left to right. The short last row, which holds the leftover choices
    // plus Cancel, is right-aligned. For count 4: FullRows = 1 and LastRow = 2, so buttons 0 to 2
    // take columns 0 to 2 of row 0, and buttons 3 and 4 take columns 1 and 2 of row 1.
    const int FullRows = count / 3;
    const int LastRow = count % 3 + 1;
    for (int I = 0; I < N; ++I) {
        const int Row = I < 3 * FullRows ? I / 3 : FullRows;
        const int Column = I < 3 * FullRows ? I % 3 : 3 - LastRow + (I - 3 * FullRows);
        QCOMPARE(Geometry.at(I), QRect(X0 + Column * (BW + 5), Y0 + Row * Step, BW, BH));
    }
    // Cancel always ends the last row in the right-most column, 10 pixels from the right edge.
    QCOMPARE(Geometry.last().x() + Geometry.last().width(), Client.width() - 10);
    QCOMPARE(Geometry.last().y(), Y0 + (rows - 1) * Step);
    // The client ends 5 px below the full step after the last row.
    QCOMPARE(Client.height(), Geometry.last().y() + Step + 5);
}

// expected is the button index plus 256 when the box is checked at the end. For example, button 1
// with the box checked gives 257. Bit 8 of preSelection pre-checks the box; toggleBox flips it
// before the action runs.
void TestSelectDlg::results_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("preSelection");
    QTest::addColumn<bool>("toggleBox");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    const QString O = QStringLiteral("Remember");
    QTest::newRow("second, box checked") << 2 << O << 0 << true << int(acClick) << 1 << 257;
    QTest::newRow("second, box unchecked") << 2 << O << 0 << false << int(acClick) << 1 << 1;
    QTest::newRow("first, box preset") << 2 << O << 256 << false << int(acClick) << 0 << 256;
    QTest::newRow("box preset, then unchecked") << 2 << O << 256 << true << int(acClick) << 0 << 0;
    // With no option text the box stays unchecked, so the preset bit 8 is dropped from the result.
    QTest::newRow("no option, bit 8 ignored") << 2 << QString() << 256 << false << int(acClick) << 0 << 0;
    QTest::newRow("cancel, box checked") << 2 << O << 0 << true << int(acCancel) << 0 << -1;
    QTest::newRow("escape, box checked") << 2 << O << 0 << true << int(acEscape) << 0 << -1;
    QTest::newRow("closed") << 3 << O << 0 << true << int(acClose) << 0 << -1;
    // With no choices, Buttons holds only Cancel.
    QTest::newRow("no choices") << 0 << O << 256 << false << int(acCancel) << 0 << -1;
    QTest::newRow("fifth of five") << 5 << QString() << 0 << false << int(acClick) << 4 << 4;
    // Enter activates the button that has the focus, as a click would.
    QTest::newRow("return on preselected") << 3 << O << 2 << false << int(acReturn) << 0 << 2;
    QTest::newRow("return, box preset") << 2 << O << 256 << false << int(acReturn) << 0 << 256;
    QTest::newRow("keypad enter on second") << 2 << O << 1 << true << int(acKeypadEnter) << 0 << 257;
    // preSelection -1 puts the focus on Cancel, so Return cancels.
    QTest::newRow("return on cancel") << 2 << O << -1 << true << int(acReturn) << 0 << -1;
}

void TestSelectDlg::results()
{
    QFETCH(int, count);
    QFETCH(QString, option);
    QFETCH(int, preSelection);
    QFETCH(bool, toggleBox);
    QFETCH(int, action);
    QFETCH(int, button);
    QFETCH(int, expected);

    QStringList Captions;
    for (int I = 0; I < count; ++I) {
        Captions.append(QStringLiteral("Choice %1").arg(I));
    }
    TSelectDialog Dlg;
    TModalDriver Driver([&](QDialog*) {
        if (toggleBox) {
            Dlg.cbOption->toggle();
        }
        switch (static_cast<TAction>(action)) {
        case acClick:
            Dlg.Buttons.at(button)->click();
            break;
        case acCancel:
            Dlg.Buttons.last()->click();
            break;
        case acEscape:
            QTest::keyClick(&Dlg, Qt::Key_Escape);
            break;
        case acClose:
            Dlg.close();
            break;
        case acReturn:
            // Keys go to the focused widget, which preSelection chose.
            QTest::keyClick(Dlg.focusWidget(), Qt::Key_Return);
            break;
        case acKeypadEnter:
            QTest::keyClick(Dlg.focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
        // A key that does nothing leaves the dialog open; the test ends it instead of waiting for its time-out.
        if (Dlg.isVisible()) {
            Dlg.done(QDialog::Rejected);
        }
    });
    const int Result = Dlg.Execute(CenterPos, QStringLiteral("T"), QStringLiteral("Q"), mtWarning, 0, Captions, option,
                                   0, preSelection, QString());
    QVERIFY(Driver.Ran());
    QCOMPARE(Result, expected);
    // Execute also stores its result in the shared dialog record.
    QCOMPARE(LastDialog().Result, expected);
}

// focused is an index into Buttons. The low 8 bits of preSelection pick the focused button: a
// negative value or one past the choices falls to Cancel. Bit 8 (256) checks the box.
void TestSelectDlg::preSelection_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("preSelection");
    QTest::addColumn<int>("focused"); // index in Buttons; count is Cancel
    QTest::addColumn<bool>("checked");
    QTest::newRow("256: first, checked") << 2 << 256 << 0 << true;
    QTest::newRow("0: first, unchecked") << 2 << 0 << 0 << false;
    QTest::newRow("negative: cancel") << 2 << -1 << 2 << false;
    QTest::newRow("last choice") << 3 << 2 << 2 << false;
    QTest::newRow("index of cancel") << 3 << 3 << 3 << false;
    QTest::newRow("beyond: cancel") << 3 << 5 << 3 << false;
    // 0x102 gives index 2 with bit 8 set, so the third choice has the focus and the box is
    // checked.
    QTest::newRow("bits 0-7 and 8") << 3 << 0x102 << 2 << true;
    // 0x601 gives low byte 1, and bit 8 is clear, so only bits 9 and 10 are set and the box stays
    // unchecked.
    QTest::newRow("bits above 8 ignored") << 3 << 0x601 << 1 << false;
}

void TestSelectDlg::preSelection()
{
    QFETCH(int, count);
    QFETCH(int, preSelection);
    QFETCH(int, focused);
    QFETCH(bool, checked);

    QStringList Captions;
    for (int I = 0; I < count; ++I) {
        Captions.append(QStringLiteral("Choice %1").arg(I));
    }
    TSelectDialog Dlg;
    QWidget* Focus = nullptr;
    QWidget* Expected = nullptr;
    bool Checked = false;
    TModalDriver Driver([&](QDialog*) {
        Focus = Dlg.focusWidget();
        Expected = Dlg.Buttons.at(focused);
        Checked = Dlg.cbOption->isChecked();
        Dlg.reject();
    });
    Dlg.Execute(CenterPos, QStringLiteral("T"), QStringLiteral("Q"), mtInformation, 0, Captions,
                QStringLiteral("Option"), 0, preSelection, QString());
    QVERIFY(Driver.Ran());
    QCOMPARE(Focus, Expected);
    QCOMPARE(Checked, checked);
}

// Return pressed on the check box must neither accept the dialog nor act through a default button.
// No button is default, so the choice only happens by the later click on button 1.
void TestSelectDlg::enterOnCheckBoxChoosesNothing()
{
    TSelectDialog Dlg;
    bool OpenAfterEnter = false;
    bool AnyDefault = true;
    TModalDriver Driver([&](QDialog*) {
        Dlg.cbOption->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Dlg.cbOption, Qt::Key_Return);
        OpenAfterEnter = Dlg.isVisible();
        AnyDefault =
            std::any_of(Dlg.Buttons.cbegin(), Dlg.Buttons.cend(), [](QPushButton* B) { return B->isDefault(); });
        Dlg.Buttons.at(1)->click();
    });
    const int Result =
        Dlg.Execute(CenterPos, QStringLiteral("T"), QStringLiteral("Q"), mtConfirmation, 0,
                    {QStringLiteral("One"), QStringLiteral("Two")}, QStringLiteral("Option"), 0, 0, QString());
    QVERIFY(Driver.Ran());
    QVERIFY(OpenAfterEnter);
    QVERIFY(!AnyDefault);
    QCOMPARE(Result, 1);
}

// The mtCustom message type shows no icon, and a non-empty last argument replaces the "Cancel"
// caption. The title is taken as given.
void TestSelectDlg::iconAndCancelCaption()
{
    TSelectDialog Dlg;
    bool IconVisible = true;
    QString Cancel;
    QString Title;
    bool Default = true;
    TModalDriver Driver([&](QDialog*) {
        IconVisible = Dlg.imgIcon->isVisible();
        Cancel = Dlg.Buttons.last()->text();
        Title = Dlg.windowTitle();
        Default = false;
        for (QPushButton* B : Dlg.Buttons) {
            Default = Default || B->isDefault();
        }
        Dlg.reject();
    });
    Dlg.Execute(CenterPos, QStringLiteral("Löschen"), QStringLiteral("Q"), mtCustom, 0,
                {QStringLiteral("Definitely"), QStringLiteral("To recycle bin")}, QString(), 0, -1,
                QStringLiteral("Abbrechen"));
    QVERIFY(Driver.Ran());
    QVERIFY(!IconVisible);
    QCOMPARE(Cancel, QStringLiteral("Abbrechen"));
    QCOMPARE(Title, QStringLiteral("Löschen"));
    QVERIFY(!Default);

    // Runs the same Dlg object again, with mtError, to check that an icon is shown with a real
    // pixmap.
    TModalDriver Driver2([&](QDialog*) {
        IconVisible = Dlg.imgIcon->isVisible() && !Dlg.imgIcon->pixmap().isNull();
        Dlg.reject();
    });
    Dlg.Execute(CenterPos, QString(), QStringLiteral("Q"), mtError, 0, {}, QString(), 0, -1, QString());
    QVERIFY(Driver2.Ran());
    QVERIFY(IconVisible);
}

// Asks for a spot 10 px inside the bottom-right corner of the available area. Execute pulls the
// dialog back so its designed size, plus the margins expected here, fits on the screen.
void TestSelectDlg::placementFitsDesignedSize()
{
    const QRect R = QGuiApplication::primaryScreen()->availableGeometry();
    TSelectDialog Dlg;
    QPoint Shown;
    TModalDriver Driver([&](QDialog*) {
        Shown = Dlg.pos();
        Dlg.reject();
    });
    Dlg.Execute(QPoint(R.x() + R.width() - 10, R.y() + R.height() - 10), QStringLiteral("T"), QStringLiteral("Q"),
                mtInformation, 0, {QStringLiteral("A")}, QString(), 0, 0, QString());
    QVERIFY(Driver.Ran());
    // Fitted against the designed 385 x 145, not the size the dialog grew to afterwards.
    QCOMPARE(Shown, QPoint(R.x() + R.width() - 385 - 20, R.y() + R.height() - 145 - 30));
    QCOMPARE(LastDialog().Placed, Shown);
}

// Runs Execute twice on one object. After each run no push button may be left as a child, Buttons
// must be empty and Selection must keep the chosen index, so a second Execute starts from a clean
// state.
void TestSelectDlg::buttonsAreFreedAndDialogReusable()
{
    TSelectDialog Dlg;
    for (int Round = 0; Round < 2; ++Round) {
        TModalDriver Driver([&](QDialog*) { Dlg.Buttons.at(1)->click(); });
        QCOMPARE(Dlg.Execute(CenterPos, QStringLiteral("T"), QStringLiteral("Q"), mtWarning, 0,
                             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QString(), 0, 0,
                             QString()),
                 1);
        QVERIFY(Driver.Ran());
        QVERIFY(Dlg.findChildren<QPushButton*>().isEmpty());
        QVERIFY(Dlg.Buttons.isEmpty());
        QCOMPARE(Dlg.Selection, 1);
    }
}

void TestSelectDlg::showSelectDialogTakesTheHook()
{
    SetNextDialogAnswer(257);
    const QStringList Captions{QStringLiteral("Definitely"), QStringLiteral("To recycle bin")};
    QCOMPARE(ShowSelectDialog(QStringLiteral("Delete directory"), QStringLiteral("Delete \"/tmp/x\""), mtConfirmation,
                              1 << fsBold, Captions, QStringLiteral("Opt"), 0, -1),
             257);
    const TDialogRecord& R = LastDialog();
    QCOMPARE(R.Kind, dkSelect);
    QCOMPARE(R.Title, QStringLiteral("Delete directory"));
    QCOMPARE(R.Msg, QStringLiteral("Delete \"/tmp/x\""));
    QCOMPARE(R.Choices, Captions);
    QCOMPARE(R.Option, QStringLiteral("Opt"));
    QCOMPARE(R.PreSelection, -1);
    // No position argument was passed, so the record holds CenterPos.
    QCOMPARE(R.Pos, CenterPos);
    QVERIFY(R.Answered);

    // Shown for real: every call works on a fresh dialog.
    TModalDriver Driver([](QDialog* Dlg) {
        // The callback only gets the QDialog, so it finds the widgets by their object names.
        auto* Box = Dlg->findChild<QCheckBox*>(QStringLiteral("cbOption"));
        QVERIFY(Box && !Box->isChecked());
        Box->setChecked(true);
        Dlg->findChild<QPushButton*>(QStringLiteral("btnChoice0"))->click();
    });
    QCOMPARE(
        ShowSelectDialog(QStringLiteral("T"), QStringLiteral("Q"), mtConfirmation, 0, Captions, QStringLiteral("Opt")),
        256);
    QVERIFY(Driver.Ran());
}

QTEST_MAIN(TestSelectDlg)
#include "TestSelectDlg.moc"
