/*
 * Tests TSelectFromListDialog, the list editor shown by Execute. RunList wraps each run. It builds
 * a '|'-separated, '"'-quoted TDelimitedList, runs Execute with a driver callback that receives
 * the dialog, rejects the dialog if the callback left it open, and returns Execute's bool along
 * with the list and text after the run. AnswerInput queues an answer for the nested
 * TInputTextDialog that the Add, Edit and Prompt actions open. It stays in effect only while the
 * returned driver lives, so callers hold it in a local. Confirmations and error messages are
 * answered through SetNextDialogAnswer and read back through LastDialog(). The tests cover the
 * layout chosen by the options, placement, and removing, adding, editing, restoring defaults and
 * reordering items. They also check multi-selection, the entry check, free text typed through
 * Prompt, double-click and the initial selection.
 */
#include "RealKeys.h"
#include "dialogs/InpText.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectFromListDlg.h"
#include "support/ModalDriver.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace ksmon;

namespace
{
// Result is Execute's return value. List and Text hold what Execute left in the list and text
// passed to it, so tests can tell whether edits reached the caller.
struct TRun
{
    bool Result = false;
    TDelimitedList List;
    QString Text;
};

// Runs Execute with Action driving the list editor; Action ends it or leaves it to be cancelled.
TRun RunList(const QStringList& Items,
             TSelectOptions Options,
             const QString& Default,
             const std::function<void(TSelectFromListDialog&)>& Action,
             TTextChange Convert = tcNone,
             const QString& Text = QString(),
             TCheckEntry Check = nullptr,
             const QPoint& Pos = QPoint(20, 20))
{
    // Run.Text is handed to Execute as the starting text; a list item matching it is selected when
    // the dialog opens, as startSelection checks.
    TRun Run;
    Run.List = TDelimitedList{Items, QLatin1Char('|'), QLatin1Char('"')};
    Run.Text = Text;
    TSelectFromListDialog Dlg;
    bool Ran = false;
    // The driver is created for the dialog named SelectFromListDialog. Ran shows whether Execute
    // actually displayed the dialog.
    TModalDriver Driver(QStringLiteral("SelectFromListDialog"), [&](QDialog*) {
        Ran = true;
        Action(Dlg);
        // An Action that leaves the dialog open is ended here, so Execute returns false.
        if (Dlg.isVisible()) {
            Dlg.reject();
        }
    });
    Run.Result = Dlg.Execute(Pos, QStringLiteral("Patterns"), QStringLiteral("Text patterns:"), QStringLiteral("hint"),
                             Options, 0, Convert, Default, Run.List, Run.Text, true, std::move(Check));
    // qFail records the failure for the running test function; RunList still returns Run.
    if (!Ran) {
        QTest::qFail("the list editor was not shown", __FILE__, __LINE__);
    }
    return Run;
}

// Answers the next text input with Entry (OK) or cancels it (Entry null), while the returned driver lives.
std::unique_ptr<TModalDriver> AnswerInput(const QString& Entry, QString* Title = nullptr, QString* Start = nullptr)
{
    // Captures Entry, Title and Start by value, so the pointers must stay valid until the input
    // dialog has been answered.
    return std::make_unique<TModalDriver>(QStringLiteral("InputTextDialog"), [=](QDialog* W) {
        // The static_cast relies on the driver calling back only for the dialog named
        // InputTextDialog.
        auto* In = static_cast<TInputTextDialog*>(W);
        if (Title != nullptr) {
            *Title = In->windowTitle();
        }
        if (Start != nullptr) {
            *Start = In->TextFeld->currentText();
        }
        // Only a null QString cancels. An empty non-null string would be typed in and accepted
        // with OK.
        if (Entry.isNull()) {
            In->CancelBtn->click();
        } else {
            In->TextFeld->setEditText(Entry);
            In->OKBtn->click();
        }
    });
}

// Returns the item texts in the order the list widget shows them.
QStringList Shown(const TSelectFromListDialog& D)
{
    QStringList Items;
    for (int I = 0; I < D.lbxStringList->count(); ++I) {
        Items << D.lbxStringList->item(I)->text();
    }
    return Items;
}

// The three patterns that most tests start with.
const QStringList Abc = {"*.a", "*.b", "*.c"};
} // namespace

class TestSelectFromListDlg final : public QObject
{
    Q_OBJECT

  private slots:
    void init() { ResetDialogTest(); }
    void filterDialogsCall();
    void layoutOfTheOptions_data();
    void layoutOfTheOptions();
    void placement_data();
    void placement();
    void removeSelectsTheNext_data();
    void removeSelectsTheNext();
    void removeAsksFirst();
    void removeSeveral();
    void addThenCancelKeepsTheList();
    void addAppendsAndSelects();
    void changeAndConvert_data();
    void changeAndConvert();
    void defaultRestores();
    void moveButtons_data();
    void moveButtons();
    void multiSelection();
    void checkRefusesEntries_data();
    void checkRefusesEntries();
    void prompt();
    void doubleClickWithoutEditingChooses();
    void startSelection();
};

// With soEdit and a non-empty default, the visible buttons are OK, Cancel and the four edit
// buttons. The move group stays hidden, and the hint moves up 27 px, from 245 to 218.
void TestSelectFromListDlg::filterDialogsCall()
{
    QStringList Visible;
    QRect Hint;
    const TRun Run =
        RunList(Abc, SelectOptions({soEdit}), QStringLiteral("*.a|*.b|*.c"), [&](TSelectFromListDialog& D) {
            for (QWidget* W : D.findChildren<QPushButton*>()) {
                if (W->isVisible()) {
                    Visible << W->objectName();
                }
            }
            QVERIFY(!D.gbxMove->isVisible());
            Hint = D.lbHint->geometry();
        });
    Visible.sort();
    QCOMPARE(Visible, QStringList({"CancelBtn", "OKBtn", "btnDefault", "btnDelete", "btnEdit", "btnInsert"}));
    QCOMPARE(Hint.top(), 245 - 27);
    QCOMPARE(Hint.height(), 54);
    // Action did not close the dialog, so RunList rejected it.
    QVERIFY(!Run.Result);
}

// The edit group is 131 px high without the Default button and 166 px with it. The Default button
// appears only with soEdit and a non-empty default string. The hint sits at 245 when the move
// group is shown and 27 px higher when it is not.
void TestSelectFromListDlg::layoutOfTheOptions_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("def");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("defaultButton");
    QTest::addColumn<int>("editHeight");
    QTest::newRow("nothing") << int(SelectOptions({})) << "" << false << false << false << false << 131;
    QTest::newRow("edit without default")
        << int(SelectOptions({soEdit})) << "" << false << true << false << false << 131;
    QTest::newRow("all") << int(SelectOptions({soPrompt, soEdit, soOrder, soMulti})) << "x" << true << true << true
                         << true << 166;
}

void TestSelectFromListDlg::layoutOfTheOptions()
{
    QFETCH(int, options);
    QFETCH(QString, def);
    QFETCH(bool, prompt);
    QFETCH(bool, edit);
    QFETCH(bool, move);
    QFETCH(bool, defaultButton);
    QFETCH(int, editHeight);
    RunList(Abc, TSelectOptions(options), def, [&](TSelectFromListDialog& D) {
        QCOMPARE(D.btnPrompt->isVisible(), prompt);
        QCOMPARE(D.gbxEdit->isVisible(), edit);
        QCOMPARE(D.gbxMove->isVisible(), move);
        // isVisibleTo checks the button against its group, so the result holds even in the
        // "nothing" row, where the group itself is hidden.
        QCOMPARE(D.btnDefault->isVisibleTo(D.gbxEdit), defaultButton);
        QCOMPARE(D.gbxEdit->height(), editHeight);
        QCOMPARE(D.lbHint->geometry().top(), move ? 245 : 245 - 27);
    });
}

void TestSelectFromListDlg::placement_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("centred");
    // A negative X centres the frame on the available area whatever Y is; a 1 px slack allows for
    // odd sizes when halving.
    QTest::newRow("negative X, positive Y") << QPoint(-1, 300) << true;
    QTest::newRow("both negative") << QPoint(-1, -1) << true;
    QTest::newRow("explicit") << QPoint(40, 30) << false;
}

void TestSelectFromListDlg::placement()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, centred);
    QRect Frame;
    RunList(
        Abc, SelectOptions({}), QString(), [&](TSelectFromListDialog& D) { Frame = D.frameGeometry(); }, tcNone,
        QString(), nullptr, pos);
    if (centred) {
        const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(Frame.center().x() - Area.center().x()) <= 1);
        QVERIFY(qAbs(Frame.center().y() - Area.center().y()) <= 1);
    } else {
        // An explicit position sets the frame's top-left corner, not the client area's.
        QCOMPARE(Frame.topLeft(), pos);
    }
}

// After a delete the selection stays at the same row, or moves to the new last row when the last
// one went. For example, deleting row 2 of 3 selects row 1.
void TestSelectFromListDlg::removeSelectsTheNext_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected");
    QTest::newRow("last of three: the new last") << 2 << QStringList({"*.a", "*.b"}) << 1;
    QTest::newRow("first: the former second") << 0 << QStringList({"*.b", "*.c"}) << 0;
    QTest::newRow("middle: the one that took its place") << 1 << QStringList({"*.a", "*.c"}) << 1;
}

void TestSelectFromListDlg::removeSelectsTheNext()
{
    QFETCH(int, row);
    QFETCH(QStringList, left);
    QFETCH(int, selected);
    QStringList Items;
    int Selected = -2;
    const TRun Run = RunList(Abc, SelectOptions({soEdit}), QString(), [&](TSelectFromListDialog& D) {
        D.lbxStringList->setCurrentRow(row);
        // Answers Yes to the removal confirmation that Delete shows.
        SetNextDialogAnswer(mrYes);
        D.btnDelete->click();
        Items = Shown(D);
        Selected = D.lbxStringList->currentRow();
        D.OKBtn->click();
    });
    QCOMPARE(Items, left);
    QCOMPARE(Selected, selected);
    QVERIFY(Run.Result);
    QCOMPARE(Run.List.Items, left);
    // After OK, Text is the item selected at that moment.
    QCOMPARE(Run.Text, left.at(selected));
}

// Answering No leaves the list as it was. The confirmation uses the dialog's title, quotes the
// item and has Yes as its default button.
void TestSelectFromListDlg::removeAsksFirst()
{
    TDialogRecord Asked;
    QStringList Items;
    RunList(Abc, SelectOptions({soEdit}), QString(), [&](TSelectFromListDialog& D) {
        D.lbxStringList->setCurrentRow(1);
        SetNextDialogAnswer(mrNo);
        D.btnDelete->click();
        Asked = LastDialog();
        Items = Shown(D);
    });
    QCOMPARE(Asked.DlgType, mtConfirmation);
    QCOMPARE(Asked.Title, QStringLiteral("Patterns"));
    QCOMPARE(Asked.Msg, QStringLiteral("Remove item: \"*.b\"?"));
    QCOMPARE(Asked.DefaultButton, mbYes);
    QCOMPARE(Items, Abc);
}

// With soMulti, Delete removes every selected item and asks one general question; removing rows 0
// and 2 leaves only "*.b".
void TestSelectFromListDlg::removeSeveral()
{
    QString Question;
    const TRun Run = RunList(Abc, SelectOptions({soEdit, soMulti}), QString(), [&](TSelectFromListDialog& D) {
        D.lbxStringList->item(0)->setSelected(true);
        D.lbxStringList->item(2)->setSelected(true);
        SetNextDialogAnswer(mrYes);
        D.btnDelete->click();
        Question = LastDialog().Msg;
        D.OKBtn->click();
    });
    QCOMPARE(Question, QStringLiteral("Remove all selected items?"));
    QCOMPARE(Run.List.Items, QStringList{"*.b"});
}

// The new item shows up in the dialog, but Cancel leaves the caller's list at the three patterns
// it started with.
void TestSelectFromListDlg::addThenCancelKeepsTheList()
{
    QStringList During;
    const TRun Run = RunList(Abc, SelectOptions({soEdit}), QString(), [&](TSelectFromListDialog& D) {
        const auto Input = AnswerInput(QStringLiteral("*.new"));
        D.btnInsert->click();
        During = Shown(D);
        D.CancelBtn->click();
    });
    QCOMPARE(During.size(), 4);
    QVERIFY(!Run.Result);
    QCOMPARE(Run.List.Items, Abc);
}

// Add opens an empty input titled "Add item" even while row 0 is selected. The new item goes to
// the end (row 3), is selected, and becomes the returned Text on OK.
void TestSelectFromListDlg::addAppendsAndSelects()
{
    QString Title;
    QString Start;
    int Selected = -1;
    const TRun Run = RunList(Abc, SelectOptions({soEdit}), QString(), [&](TSelectFromListDialog& D) {
        D.lbxStringList->setCurrentRow(0);
        const auto Input = AnswerInput(QStringLiteral("*.d"), &Title, &Start);
        D.btnInsert->click();
        Selected = D.lbxStringList->currentRow();
        // A cancelled input adds nothing.
        const auto Cancel = AnswerInput(QString());
        D.btnInsert->click();
        QVERIFY(Cancel->Ran());
        D.OKBtn->click();
    });
    QCOMPARE(Title, QStringLiteral("Add item"));
    QCOMPARE(Start, QString());
    QCOMPARE(Selected, 3);
    QCOMPARE(Run.List.Items, QStringList({"*.a", "*.b", "*.c", "*.d"}));
    QCOMPARE(Run.Text, QStringLiteral("*.d"));
}

// The conversion reaches the whole list, not only the edited entry: with tcUpper, "*.a" and "*.c"
// come back as "*.A" and "*.C". With tcNone, the typed case is kept.
void TestSelectFromListDlg::changeAndConvert_data()
{
    QTest::addColumn<int>("convert");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("lower") << int(tcLower) << QStringList({"*.a", "report *.doc", "*.c"});
    QTest::newRow("upper") << int(tcUpper) << QStringList({"*.A", "REPORT *.DOC", "*.C"});
    QTest::newRow("none") << int(tcNone) << QStringList({"*.a", "REPORT *.DOC", "*.c"});
}

void TestSelectFromListDlg::changeAndConvert()
{
    QFETCH(int, convert);
    QFETCH(QStringList, expected);
    QString Title;
    QString Start;
    const TRun Run = RunList(
        Abc, SelectOptions({soEdit}), QString(),
        [&](TSelectFromListDialog& D) {
            D.lbxStringList->setCurrentRow(1);
            const auto Input = AnswerInput(QStringLiteral("REPORT *.DOC"), &Title, &Start);
            D.btnEdit->click();
            D.OKBtn->click();
        },
        TTextChange(convert));
    // Edit starts the input from the selected item, "*.b", and replaces that item in place.
    QCOMPARE(Title, QStringLiteral("Edit item"));
    QCOMPARE(Start, QStringLiteral("*.b"));
    QCOMPARE(Run.List.Items, expected);
}

// After the list is cleared, No to the reset question leaves it empty. Yes parses the default
// string with the same '|' separator and '"' quote, so "my file.doc" loses its quotes.
void TestSelectFromListDlg::defaultRestores()
{
    QString Question;
    QStringList AfterNo;
    const TRun Run = RunList(Abc, SelectOptions({soEdit}), QStringLiteral("*.txt|\"my file.doc\"|*.pdf"),
                             [&](TSelectFromListDialog& D) {
                                 D.lbxStringList->clear();
                                 SetNextDialogAnswer(mrNo);
                                 D.btnDefault->click();
                                 AfterNo = Shown(D);
                                 SetNextDialogAnswer(mrYes);
                                 D.btnDefault->click();
                                 Question = LastDialog().Msg;
                                 D.OKBtn->click();
                             });
    QCOMPARE(AfterNo, QStringList());
    QCOMPARE(Question, QStringLiteral("Reset to default values?"));
    QCOMPARE(Run.List.Items, QStringList({"*.txt", "my file.doc", "*.pdf"}));
}

void TestSelectFromListDlg::moveButtons_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");
    // The selection follows the moved item. Moving past either end, or with nothing selected,
    // changes nothing.
    QTest::newRow("second up") << 1 << true << QStringList({"*.b", "*.a", "*.c"}) << 0;
    QTest::newRow("first up: nothing") << 0 << true << Abc << 0;
    QTest::newRow("second down") << 1 << false << QStringList({"*.a", "*.c", "*.b"}) << 2;
    QTest::newRow("last down: nothing") << 2 << false << Abc << 2;
    QTest::newRow("none selected: nothing") << -1 << false << Abc << -1;
}

void TestSelectFromListDlg::moveButtons()
{
    QFETCH(int, row);
    QFETCH(bool, up);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    int Selected = -2;
    const TRun Run = RunList(Abc, SelectOptions({soEdit, soOrder}), QString(), [&](TSelectFromListDialog& D) {
        if (row >= 0) {
            D.lbxStringList->setCurrentRow(row);
        }
        (up ? D.UpBtn : D.DownBtn)->click();
        // currentRow can stay set with no item selected, so an empty selection is reported as -1.
        Selected = D.lbxStringList->selectedItems().isEmpty() ? -1 : D.lbxStringList->currentRow();
        D.OKBtn->click();
    });
    QCOMPARE(Run.List.Items, expected);
    QCOMPARE(Selected, selected);
}

// Rows 2 and then 1 are selected; Text joins the selected items with '|' in list order, giving
// "b|c" and not "c|b".
void TestSelectFromListDlg::multiSelection()
{
    const QStringList Four = {"a", "b", "c", "d"};
    const TRun Run = RunList(Four, SelectOptions({soMulti}), QString(), [&](TSelectFromListDialog& D) {
        D.lbxStringList->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
        D.lbxStringList->setCurrentRow(1, QItemSelectionModel::Select);
        D.OKBtn->click();
    });
    QVERIFY(Run.Result);
    QCOMPARE(Run.Text, QStringLiteral("b|c"));
    // Without soEdit the caller's list stays as it was.
    QCOMPARE(Run.List.Items, Four);
}

// The same refused entry is tried through Add, through Edit, and through a double-click, which
// with soEdit opens the item for editing.
void TestSelectFromListDlg::checkRefusesEntries_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("add") << "add";
    QTest::newRow("change") << "change";
    QTest::newRow("double-click") << "double-click";
}

void TestSelectFromListDlg::checkRefusesEntries()
{
    QFETCH(QString, how);
    TDialogRecord Error;
    // Refuses any entry that contains a space.
    const TCheckEntry NoBlanks = [](const QString& S) { return !S.contains(QLatin1Char(' ')); };
    const TRun Run = RunList(
        Abc, SelectOptions({soEdit}), QString(),
        [&](TSelectFromListDialog& D) {
            D.lbxStringList->setCurrentRow(0);
            const auto Input = AnswerInput(QStringLiteral("bad entry"));
            // Acknowledges the error message that the refused entry brings up.
            SetNextDialogAnswer(mrOk);
            if (how == QLatin1String("add")) {
                D.btnInsert->click();
            } else if (how == QLatin1String("change")) {
                D.btnEdit->click();
            } else {
                QWidget* View = D.lbxStringList->viewport();
                const QPoint At = D.lbxStringList->visualItemRect(D.lbxStringList->item(0)).center();
                // A click followed by a double-click event, the sequence a real double-click
                // produces on the viewport.
                QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, At);
                QMouseEvent Second(QEvent::MouseButtonDblClick, At, View->mapToGlobal(At), Qt::LeftButton,
                                   Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(View, &Second);
            }
            Error = LastDialog();
            D.OKBtn->click();
        },
        tcNone, QString(), NoBlanks);
    QCOMPARE(Error.DlgType, mtError);
    QCOMPARE(Error.Msg, QStringLiteral("Invalid entry: \"bad entry\""));
    QCOMPARE(Run.List.Items, Abc);
}

// Prompt returns the typed text as the result even with an empty list, and tcLower is not applied
// to it: "Typed Freely" keeps its capitals.
void TestSelectFromListDlg::prompt()
{
    const TRun Run = RunList(
        Abc, SelectOptions({soPrompt, soEdit}), QString(),
        [&](TSelectFromListDialog& D) {
            D.lbxStringList->clear();
            const auto Input = AnswerInput(QStringLiteral("Typed Freely"));
            D.btnPrompt->click();
        },
        tcLower, QStringLiteral("*.a"));
    QVERIFY(Run.Result);
    QCOMPARE(Run.Text, QStringLiteral("Typed Freely"));
    // The list is not written back through "Prompt".
    QCOMPARE(Run.List.Items, Abc);
}

// Without soEdit, a double-click on an item accepts the dialog with that item as Text.
void TestSelectFromListDlg::doubleClickWithoutEditingChooses()
{
    const TRun Run = RunList(Abc, SelectOptions({}), QString(), [&](TSelectFromListDialog& D) {
        QWidget* View = D.lbxStringList->viewport();
        const QPoint At = D.lbxStringList->visualItemRect(D.lbxStringList->item(2)).center();
        QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, At);
        QMouseEvent Second(QEvent::MouseButtonDblClick, At, View->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(View, &Second);
    });
    QVERIFY(Run.Result);
    QCOMPARE(Run.Text, QStringLiteral("*.c"));
}

// The starting text selects a matching item without regard to case ("*.B" selects row 1). With no
// match nothing is selected, and OK then returns an empty Text.
void TestSelectFromListDlg::startSelection()
{
    int WithMatch = -2;
    int WithoutMatch = -2;
    RunList(
        Abc, SelectOptions({}), QString(),
        [&](TSelectFromListDialog& D) {
            WithMatch = D.lbxStringList->selectedItems().isEmpty() ? -1 : D.lbxStringList->currentRow();
        },
        tcNone, QStringLiteral("*.B"));
    const TRun Run = RunList(
        Abc, SelectOptions({}), QString(),
        [&](TSelectFromListDialog& D) {
            WithoutMatch = D.lbxStringList->selectedItems().isEmpty() ? -1 : D.lbxStringList->currentRow();
            D.OKBtn->click();
        },
        tcNone, QStringLiteral("*.x"));
    QCOMPARE(WithMatch, 1);
    QCOMPARE(WithoutMatch, -1);
    QCOMPARE(Run.Text, QString());
}

QTEST_MAIN(TestSelectFromListDlg)
#include "TestSelectFromListDlg.moc"
