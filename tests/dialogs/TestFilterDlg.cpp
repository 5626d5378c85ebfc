/*
 * Drives the filename filter dialog through ShowFilterDialog and checks what it writes back to a
 * TTextFilter. RunFilter arms a TModalDriver keyed on the dialog's object name, and the driver
 * runs the test's Action once the modal dialog is up. If the Action leaves the dialog open,
 * RunFilter rejects it, and a dialog that never appeared fails the test. A failed QCOMPARE or
 * QVERIFY inside an Action returns only from the Action, and the outer test then goes on with what
 * it captured. The tests cover the captions and optional controls, the settings accepted on OK,
 * the error that keeps the dialog open, the three ways to cancel, the mode and expression toggles,
 * the pattern list editor and the history.
 */
#include "RealKeys.h"
#include "controls/HListBox.h"
#include "dialogs/FilterDlg.h"
#include "dialogs/FormParts.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectFromListDlg.h"
#include "filter/TextFilter.h"
#include "support/ModalDriver.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace ksmon;

namespace
{
const QString Title = QStringLiteral("Filter for filenames");
const QString Desc = QStringLiteral("Backup files");

TTextFilter MakeFilter(TFilterMode Mode, bool Regular, const QString& Text)
{
    TTextFilter F;
    F.SetRegular(Regular);
    F.SetFilter(Text);
    F.SetMode(Mode);
    return F;
}

// Runs the filter dialog on Filter with Action driving it; Action ends it or leaves it to be cancelled.
bool RunFilter(TTextFilter& Filter,
               bool ShowRegular,
               bool ShowListBtn,
               const std::function<void(TFilterDialog&)>& Action)
{
    bool Ran = false;
    // The driver finds the dialog by its object name; Ran records that the callback actually
    // fired.
    TModalDriver Driver(QStringLiteral("FilterDialog"), [&](QDialog* W) {
        Ran = true;
        auto* D = static_cast<TFilterDialog*>(W);
        Action(*D);
        // Rejecting a dialog the Action left open lets the modal ShowFilterDialog call return.
        if (D->isVisible()) {
            D->reject();
        }
    });
    const bool Result = ShowFilterDialog(Title, Desc, ShowRegular, ShowListBtn, Filter);
    // qFail is called directly because the QVERIFY macros return without a value, which a function
    // returning bool cannot do.
    if (!Ran) {
        QTest::qFail("the filter dialog was not shown", __FILE__, __LINE__);
    }
    return Result;
}

QRadioButton* ModeButton(TFilterDialog& D, int Mode)
{
    // Any mode other than include or exclude maps to NoMaskBtn, the All choice.
    return Mode == fmInclude ? D.IncMaskBtn : Mode == fmExclude ? D.ExcMaskBtn : D.NoMaskBtn;
}
} // namespace

class TestFilterDlg final : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls init before every test function, so ResetDialogTest runs once per test.
    void init() { ResetDialogTest(); }
    void captionsAndVisibility_data();
    void captionsAndVisibility();
    void acceptedSettings_data();
    void acceptedSettings();
    void closeCheckKeepsTheDialogOpen_data();
    void closeCheckKeepsTheDialogOpen();
    void cancelLeavesTheFilter_data();
    void cancelLeavesTheFilter();
    void allCoversTheText();
    void regularExpressionBox();
    void editPatternsInTheListEditor();
    void expressionKeepsItsCase();
    void acceptedTextJoinsTheHistory();
};

void TestFilterDlg::captionsAndVisibility_data()
{
    QTest::addColumn<bool>("showRegular");
    QTest::addColumn<bool>("showListBtn");
    QTest::newRow("main window's call") << false << true;
    QTest::newRow("everything") << true << true;
    QTest::newRow("nothing extra") << false << false;
}

void TestFilterDlg::captionsAndVisibility()
{
    QFETCH(bool, showRegular);
    QFETCH(bool, showListBtn);
    TTextFilter Filter = MakeFilter(fmExclude, false, QStringLiteral("*.tmp"));
    RunFilter(Filter, showRegular, showListBtn, [&](TFilterDialog& D) {
        QCOMPARE(D.windowTitle(), Title);
        QCOMPARE(D.gbFilter->title(), Desc);
        QCOMPARE(D.RegExpCB->isVisible(), showRegular);
        QCOMPARE(D.btnEditMask->isVisible(), showListBtn);
        QVERIFY(D.ExcMaskBtn->isChecked());
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*.tmp"));
        QVERIFY(D.cbxFilter->isEnabled());
    });
}

void TestFilterDlg::acceptedSettings_data()
{
    QTest::addColumn<int>("startMode");
    QTest::addColumn<bool>("startRegular");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<bool>("showRegular");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("regular");  // -1: leave the box as it is
    QTest::addColumn<QString>("text"); // null: leave the text as it is
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<bool>("expectedRegular");
    QTest::addColumn<QString>("expectedText");
    // A null QString, unlike the empty "" used in other rows, means the row leaves the typed text
    // untouched.
    const QString Keep;
    // Choosing All returns mode off but keeps the previous pattern rather than replacing it with
    // *.
    QTest::newRow("All keeps the string")
        << int(fmInclude) << false << "*.txt" << false << int(fmOff) << -1 << Keep << int(fmOff) << false << "*.txt";
    // Accepting an empty text stores * as the filter.
    QTest::newRow("empty text is everything")
        << int(fmOff) << false << "*" << false << int(fmInclude) << -1 << "" << int(fmInclude) << false << "*";
    QTest::newRow("mask list") << int(fmOff) << false << "*" << false << int(fmInclude) << -1 << "*.doc|*.txt"
                               << int(fmInclude) << false << "*.doc|*.txt";
    QTest::newRow("expression, excluding")
        << int(fmOff) << false << "*" << true << int(fmExclude) << 1 << "^~.*" << int(fmExclude) << true << "^~.*";
    // With the expression box hidden the result is never an expression, even for a filter that
    // started as one: A+ comes back as a mask.
    QTest::newRow("hidden box: always masks")
        << int(fmInclude) << true << "A+" << false << int(fmInclude) << -1 << Keep << int(fmInclude) << false << "A+";
}

void TestFilterDlg::acceptedSettings()
{
    QFETCH(int, startMode);
    QFETCH(bool, startRegular);
    QFETCH(QString, startText);
    QFETCH(bool, showRegular);
    QFETCH(int, mode);
    QFETCH(int, regular);
    QFETCH(QString, text);
    QFETCH(int, expectedMode);
    QFETCH(bool, expectedRegular);
    QFETCH(QString, expectedText);
    TTextFilter Filter = MakeFilter(TFilterMode(startMode), startRegular, startText);
    const bool Result = RunFilter(Filter, showRegular, true, [&](TFilterDialog& D) {
        ModeButton(D, mode)->click();
        // Clicking rather than calling setChecked sends the box through the same signals a user's
        // click would.
        if (regular >= 0 && D.RegExpCB->isChecked() != (regular == 1)) {
            D.RegExpCB->click();
        }
        if (!text.isNull()) {
            D.cbxFilter->setEditText(text);
        }
        D.OKBtn->click();
    });
    QVERIFY(Result);
    QCOMPARE(int(Filter.Mode()), expectedMode);
    QCOMPARE(Filter.Regular(), expectedRegular);
    QCOMPARE(Filter.Filter(), expectedText);
}

void TestFilterDlg::closeCheckKeepsTheDialogOpen_data()
{
    QTest::addColumn<bool>("regular");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The first mask is valid and only the second has an unclosed set, so one bad mask among
    // several is enough to refuse OK.
    QTest::newRow("mask with an unclosed set") << false << "*.txt|[ab"
                                               << "Invalid filter mask!\nShould resemble * or [ab]*";
    QTest::newRow("broken expression") << true << "(ab"
                                       << "Invalid filter mask!\nShould resemble \\D or A+[bc].";
}

void TestFilterDlg::closeCheckKeepsTheDialogOpen()
{
    QFETCH(bool, regular);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TTextFilter Filter = MakeFilter(fmExclude, false, QStringLiteral("*.bak|*.tmp"));
    bool StillOpen = false;
    TDialogRecord Error;
    const bool Result = RunFilter(Filter, true, true, [&](TFilterDialog& D) {
        D.IncMaskBtn->click();
        if (regular) {
            D.RegExpCB->click();
        }
        D.cbxFilter->setEditText(text);
        // Queues OK as the answer for the error message box, so it returns at once and LastDialog
        // can report its type, title and text.
        SetNextDialogAnswer(mrOk);
        D.OKBtn->click();
        // Read right after the click: the dialog must still be open so the user can correct the
        // text.
        StillOpen = D.isVisible();
        Error = LastDialog();
        D.CancelBtn->click();
    });
    QVERIFY(StillOpen);
    QCOMPARE(Error.DlgType, mtError);
    QCOMPARE(Error.Title, Title);
    QCOMPARE(Error.Msg, message);
    QVERIFY(!Result);
    // Nothing changed before the refused OK may reach the filter once the dialog is cancelled.
    QCOMPARE(Filter.Mode(), fmExclude);
    QVERIFY(!Filter.Regular());
    QCOMPARE(Filter.Filter(), QStringLiteral("*.bak|*.tmp"));
}

void TestFilterDlg::cancelLeavesTheFilter_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closing the window") << "close";
}

void TestFilterDlg::cancelLeavesTheFilter()
{
    QFETCH(QString, how);
    TTextFilter Filter = MakeFilter(fmInclude, true, QStringLiteral("^Report"));
    bool Closed = false;
    const bool Result = RunFilter(Filter, true, true, [&](TFilterDialog& D) {
        D.ExcMaskBtn->click();
        D.RegExpCB->click();
        D.cbxFilter->setEditText(QStringLiteral("*.changed"));
        if (how == QLatin1String("cancel")) {
            D.CancelBtn->click();
        } else if (how == QLatin1String("escape")) {
            // A real key event with the Escape text goes to the combo box first, so the dialog is
            // expected to close even when Escape starts in the editor.
            SendKey(D.cbxFilter, Qt::Key_Escape, QStringLiteral("\x1b"));
        } else {
            D.close();
        }
        // Each way must close the dialog by itself; RunFilter's own reject would otherwise hide a
        // failure.
        Closed = !D.isVisible();
    });
    QVERIFY(Closed);
    QVERIFY(!Result);
    QCOMPARE(Filter.Mode(), fmInclude);
    QVERIFY(Filter.Regular());
    QCOMPARE(Filter.Filter(), QStringLiteral("^Report"));
}

void TestFilterDlg::allCoversTheText()
{
    TTextFilter Filter = MakeFilter(fmInclude, false, QStringLiteral("*.doc"));
    RunFilter(Filter, true, true, [&](TFilterDialog& D) {
        D.RegExpCB->click();
        D.NoMaskBtn->click();
        // Choosing All unchecks and disables the expression box, disables the text and its label,
        // and shows * in place of the pattern.
        QVERIFY(!D.RegExpCB->isEnabled());
        QVERIFY(!D.RegExpCB->isChecked());
        QVERIFY(!D.cbxFilter->isEnabled());
        QVERIFY(!D.lbMask->isEnabled());
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*"));
        // Back to a mode with a filter: what was typed is there again.
        D.IncMaskBtn->click();
        QVERIFY(D.cbxFilter->isEnabled());
        QVERIFY(D.RegExpCB->isEnabled());
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*.doc"));
    });

    // Opened on a filter that is off, the string it keeps comes back with "All matching".
    TTextFilter Off = MakeFilter(fmOff, false, QStringLiteral("*.xls"));
    RunFilter(Off, false, true, [&](TFilterDialog& D) {
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*"));
        QVERIFY(!D.cbxFilter->isEnabled());
        D.IncMaskBtn->click();
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*.xls"));
    });
}

void TestFilterDlg::regularExpressionBox()
{
    TTextFilter Filter = MakeFilter(fmInclude, false, QStringLiteral("*"));
    RunFilter(Filter, true, true, [&](TFilterDialog& D) {
        QVERIFY(D.btnEditMask->isEnabled());
        D.RegExpCB->click();
        // The catch-all mask * becomes . when switched to an expression and back again, and the
        // list button stays disabled while the expression box is checked.
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("."));
        QVERIFY(!D.btnEditMask->isEnabled());
        D.RegExpCB->click();
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*"));
        QVERIFY(D.btnEditMask->isEnabled());
        // Other texts stay as they are.
        D.cbxFilter->setEditText(QStringLiteral("*.txt"));
        D.RegExpCB->click();
        QCOMPARE(D.cbxFilter->currentText(), QStringLiteral("*.txt"));
    });
}

void TestFilterDlg::editPatternsInTheListEditor()
{
    TTextFilter Filter = MakeFilter(fmInclude, false, QStringLiteral("*.log"));
    QStringList Items;
    QString EditorTitle;
    QString EditorDesc;
    bool DefaultShown = false;
    QStringList AfterDefault;
    QString Joined;
    RunFilter(Filter, false, true, [&](TFilterDialog& D) {
        const QString Typed = QStringLiteral("*.TXT \"My File.doc\" Report*|*.PDF");
        D.cbxFilter->setEditText(Typed);
        // A second driver handles the list editor, which opens as a nested modal dialog from
        // inside the filter dialog's Action.
        TModalDriver Editor(QStringLiteral("SelectFromListDialog"), [&](QDialog* W) {
            auto* L = static_cast<TSelectFromListDialog*>(W);
            EditorTitle = L->windowTitle();
            EditorDesc = L->lbDesc->text();
            DefaultShown = L->btnDefault->isVisible();
            for (int I = 0; I < L->lbxStringList->count(); ++I) {
                Items << L->lbxStringList->item(I)->text();
            }
            L->lbxStringList->clear();
            // The Default button's question is answered Yes in advance, so the cleared list is
            // refilled.
            SetNextDialogAnswer(mrYes);
            L->btnDefault->click();
            for (int I = 0; I < L->lbxStringList->count(); ++I) {
                AfterDefault << L->lbxStringList->item(I)->text();
            }
            L->lbxStringList->addItem(QStringLiteral("NEW ONE"));
            L->OKBtn->click();
        });
        D.btnEditMask->click();
        Joined = D.cbxFilter->currentText();
    });
    // A blank separates patterns unless they are quoted.
    QCOMPARE(Items, QStringList({"*.TXT", "My File.doc", "Report*", "*.PDF"}));
    QCOMPARE(EditorTitle, Title);
    QCOMPARE(EditorDesc, QStringLiteral("Text patterns:"));
    QVERIFY(DefaultShown);
    // Default is expected to bring back the patterns the editor opened with.
    QCOMPARE(AfterDefault, Items);
    // Patterns come back lower-cased and joined with bars, and items holding a blank are quoted.
    QCOMPARE(Joined, QStringLiteral("*.txt|\"my file.doc\"|report*|*.pdf|\"new one\""));
}

void TestFilterDlg::expressionKeepsItsCase()
{
    TTextFilter Filter = MakeFilter(fmInclude, true, QStringLiteral("^report"));
    RunFilter(Filter, true, true, [&](TFilterDialog& D) {
        // A history entry differing only in case is added, so losing focus must not swap the typed
        // ^Report for ^report; expressions also escape the lower-casing that mask lists get.
        D.cbxFilter->AddItem(QStringLiteral("^report"));
        D.activateWindow();
        D.cbxFilter->setFocus();
        D.cbxFilter->setEditText(QStringLiteral("^Report"));
        // A real click: the box loses the focus to the button first.
        QTest::mouseClick(D.OKBtn, Qt::LeftButton);
    });
    QCOMPARE(Filter.Filter(), QStringLiteral("^Report"));
    QVERIFY(Filter.Regular());
}

void TestFilterDlg::acceptedTextJoinsTheHistory()
{
    TTextFilter Filter = MakeFilter(fmInclude, false, QStringLiteral("*.log"));
    QStringList History;
    RunFilter(Filter, false, true, [&](TFilterDialog& D) {
        QVERIFY(!HasDropDownStyle(D.cbxFilter));
        D.cbxFilter->setEditText(QStringLiteral("*.csv"));
        D.OKBtn->click();
        for (int I = 0; I < D.cbxFilter->count(); ++I) {
            History << D.cbxFilter->itemText(I);
        }
    });
    // The history is read after OK while the dialog object still exists, and the accepted text
    // must head it.
    QCOMPARE(History.first(), QStringLiteral("*.csv"));
}

QTEST_MAIN(TestFilterDlg)
#include "TestFilterDlg.moc"
