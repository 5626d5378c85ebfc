/*
 * Builds the filter dialog and connects handlers that keep the mode radios, the regular-expression
 * box, the edit button and the text consistent. Execute loads a TFilterSetting into the widgets,
 * stores the apply callback and runs the dialog modally. An accept goes through done to
 * FormCloseQuery, which builds the new setting and passes it to the callback; if the callback
 * throws, an error is shown and the dialog stays open, otherwise the string joins the history. The
 * history's file and section live in function-local statics, set by SetFilterHistoryIni and read
 * each time RunFilterDialog creates a dialog.
 */
#include "dialogs/FilterDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/HListBox.h"
#include "controls/TranslateWidgets.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "dialogs/DelimitedText.h"
#include "dialogs/FormParts.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectFromListDlg.h"

#include <QCheckBox>
#include <QCompleter>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <exception>
#include <memory>

namespace ksmon
{

namespace
{
using L = TAnchorLayout;

// Upper bound on entries in the filter history combo box.
constexpr int FilterHistoryCount = 15;
const QChar Bar(u'|');
const QChar Quote(u'"');
const QString MatchAllMask = QStringLiteral("*");
const QString MatchAllExpression = QStringLiteral(".");

// Where the filter history is kept; empty: nowhere beyond one dialog.
QString& FilterIniName()
{
    static QString Name;
    return Name;
}
QString& FilterIniSection()
{
    static QString Section;
    return Section;
}
} // namespace

// Affects only dialogs created afterwards, since RunFilterDialog reads these values when it builds
// a dialog.
void SetFilterHistoryIni(const QString& IniName, const QString& IniSection)
{
    FilterIniName() = IniName;
    FilterIniSection() = IniSection;
}

TFilterDialog::TFilterDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("FilterDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);
    // OK and Cancel are anchored right and bottom, so they follow the lower right corner when the
    // dialog is resized.
    auto* Form = new TAnchorLayout(this, {476, 180});
    OKBtn = Place(Form, PictureButton(this, QStyle::SP_DialogOkButton, N_("OK")), "OKBtn", {278, 145, 90, 27},
                  L::akRight | L::akBottom);
    OKBtn->setDefault(true);
    CancelBtn = Place(Form, PictureButton(this, QStyle::SP_DialogCancelButton, N_("Cancel")), "CancelBtn",
                      {373, 145, 95, 27}, L::akRight | L::akBottom);
    gbFilter = Place(Form, new QGroupBox(this), "gbFilter", {8, 8, 460, 127}, L::akLeft | L::akTop | L::akRight);
    auto* Box = new TAnchorLayout(gbFilter, {460, 127});
    NoMaskBtn = Place(Box, new QRadioButton(QStringLiteral(N_("All")), gbFilter), "NoMaskBtn", {12, 22, 110, 19},
                      L::akLeft | L::akTop, L::ftWidth);
    NoMaskBtn->setChecked(true);
    IncMaskBtn = Place(Box, new QRadioButton(QStringLiteral(N_("All matching")), gbFilter), "IncMaskBtn",
                       {130, 22, 150, 19}, L::akLeft | L::akTop, L::ftWidth);
    ExcMaskBtn = Place(Box, new QRadioButton(QStringLiteral(N_("All not matching")), gbFilter), "ExcMaskBtn",
                       {290, 22, 160, 19}, L::akLeft | L::akTop, L::ftWidth);
    lbMask = Place(Box, new QLabel(QStringLiteral(N_("Text patterns:")), gbFilter), "lbMask", {12, 50, 200, 15},
                   L::akLeft | L::akTop, L::ftText);
    cbxFilter =
        Place(Box, new THistoryCombo(gbFilter), "cbxFilter", {12, 67, 294, 23}, L::akLeft | L::akTop | L::akRight);
    cbxFilter->SetMaxItems(FilterHistoryCount);
    // An expression differs by case: leaving the box must not turn it into a history entry spelled otherwise.
    cbxFilter->completer()->setCaseSensitivity(Qt::CaseSensitive);
    lbMask->setBuddy(cbxFilter);
    btnEditMask = Place(Box, PictureButton(gbFilter, QStyle::SP_FileDialogDetailedView, N_("Edit patterns")),
                        "btnEditMask", {314, 65, 136, 27}, L::akTop | L::akRight);
    RegExpCB = Place(Box, new QCheckBox(QStringLiteral(N_("Use regular expressions")), gbFilter), "RegExpCB",
                     {12, 98, 330, 19}, L::akLeft | L::akTop, L::ftWidth);

    // All three radios share one handler, which reads the checked state rather than the sender.
    for (QRadioButton* Radio : {NoMaskBtn, IncMaskBtn, ExcMaskBtn}) {
        connect(Radio, &QRadioButton::clicked, this, &TFilterDialog::NoMaskBtnClick);
    }
    connect(RegExpCB, &QCheckBox::clicked, this, &TFilterDialog::RegExpCBClick);
    connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::btnEditMaskClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setWindowTitle(QStringLiteral(N_("Text filter dialog")));
    resize(Form->DesignedSize());
    FormCreate();
    // Fitting runs after FormCreate has translated the captions.
    Box->FitContents();
}

void TFilterDialog::FormCreate()
{
    TranslateComponent(this, DialogsDomain);
    SetDropDownStyle(cbxFilter, false);
}

void TFilterDialog::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    cbxFilter->LoadFromIni(IniName, IniSection);
}

bool TFilterDialog::Execute(const QString& Titel,
                            const QString& Desc,
                            bool ShowRegular,
                            bool ShowListBtn,
                            const TFilterSetting& Setting,
                            TFilterApply Apply)
{
    setWindowTitle(Titel);
    gbFilter->setTitle(Desc);
    RegExpCB->setVisible(ShowRegular);
    btnEditMask->setVisible(ShowListBtn);
    // Kept for FormCloseQuery, which calls it on an OK.
    FApply = std::move(Apply);
    cbxFilter->setEditText(Setting.Filter);
    RegExpCB->setChecked(Setting.Regular);
    // Any mode other than 1 or 2 shows as "All".
    switch (Setting.Mode) {
    case 1:
        IncMaskBtn->setChecked(true);
        break;
    case 2:
        ExcMaskBtn->setChecked(true);
        break;
    default:
        NoMaskBtn->setChecked(true);
        break;
    }
    PlaceDialog(this, CenterPos);
    return exec() == QDialog::Accepted;
}

void TFilterDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Non-spontaneous show events come from show or exec, not from the window system, so FormShow
    // runs once per time the program shows the dialog.
    if (!Event->spontaneous()) {
        FormShow();
    }
}

void TFilterDialog::FormShow()
{
    SetDropDownStyle(cbxFilter, cbxFilter->count() > 0);
    cbxFilter->setEnabled(!NoMaskBtn->isChecked());
    // Brings enabling and the "*" cover in line with the mode that Execute set.
    NoMaskBtnClick();
}

void TFilterDialog::NoMaskBtnClick()
{
    const bool All = NoMaskBtn->isChecked();
    RegExpCB->setEnabled(!All);
    if (All) {
        RegExpCB->setChecked(false);
    }
    // The pattern list editor works on masks, so it is disabled while the text is a regular
    // expression.
    btnEditMask->setEnabled(!RegExpCB->isChecked());
    cbxFilter->setEnabled(!All);
    // The text that "All" covers with "*" comes back with the way back, so that a click on "All" loses nothing.
    if (All && !FShowsMatchAll) {
        FCoveredText = cbxFilter->currentText();
        cbxFilter->setEditText(MatchAllMask);
        FShowsMatchAll = true;
    } else if (!All && FShowsMatchAll) {
        if (cbxFilter->currentText() == MatchAllMask && !FCoveredText.isEmpty()) {
            cbxFilter->setEditText(FCoveredText);
        }
        FShowsMatchAll = false;
    }
    lbMask->setEnabled(RegExpCB->isEnabled());
    // Focus moves to the text only while the dialog is visible and a pattern is needed.
    if (isVisible() && !All) {
        cbxFilter->setFocus(Qt::OtherFocusReason);
    }
}

void TFilterDialog::RegExpCBClick()
{
    const bool Regular = RegExpCB->isChecked();
    btnEditMask->setEnabled(!Regular);
    const QString Text = cbxFilter->currentText();
    // Only the match-all text is converted: "*" becomes "." when regular expressions are switched
    // on, and back when they are switched off; any other text is kept.
    if (Regular && Text.compare(MatchAllMask, Qt::CaseInsensitive) == 0) {
        cbxFilter->setEditText(MatchAllExpression);
    } else if (!Regular && Text.compare(MatchAllExpression, Qt::CaseInsensitive) == 0) {
        cbxFilter->setEditText(MatchAllMask);
    }
}

void TFilterDialog::btnEditMaskClick()
{
    const QString Current = cbxFilter->currentText();
    // The current text is split at "|" with '"' as quote, e.g. *.txt|"my file" gives two masks.
    TDelimitedList Patterns{SplitDelimitedText(Current, Bar, Quote), Bar, Quote};
    QString Chosen;
    if (ShowListDialog(TopRightPos(this), windowTitle(), lbMask->text(), QString(), SelectOptions({soEdit}), 0, tcLower,
                       Current, Patterns, Chosen)) {
        // The list is rewritten in the same notation only when the list dialog returns true.
        cbxFilter->setEditText(JoinDelimitedText(Patterns.Items, Bar, Quote));
    }
}

void TFilterDialog::done(int Result)
{
    // Only an accept is checked; Cancel and Escape close without touching the callback.
    if (Result == QDialog::Accepted && !FormCloseQuery()) {
        return;
    }
    QDialog::done(Result);
}

bool TFilterDialog::FormCloseQuery()
{
    TFilterSetting New;
    QString T = cbxFilter->currentText();
    // An empty text becomes "*" as a mask, and is shown so, whatever the checkbox says.
    if (T.isEmpty()) {
        New.Regular = false;
        T = MatchAllMask;
        cbxFilter->setEditText(T);
    } else {
        // A hidden checkbox never makes the string a regular expression, even if it is checked.
        New.Regular = !RegExpCB->isHidden() && RegExpCB->isChecked();
    }
    New.Mode = IncMaskBtn->isChecked() ? 1 : ExcMaskBtn->isChecked() ? 2 : 0;
    New.Filter = T;
    if (!FApply) {
        return true;
    }
    // With "All", the string is not passed to the callback, so it cannot fail, and it is not added
    // to the history.
    if (NoMaskBtn->isChecked()) {
        FApply(New, false);
        return true;
    }
    try {
        FApply(New, true);
    } catch (const std::exception&) {
        // The example patterns shown in the error follow whether the string was meant as a regular
        // expression or as masks.
        const QString Msg = New.Regular ? SafeFormat(DlgTr("Invalid filter mask!\nShould resemble %s or %s"),
                                                     QStringLiteral("\\D"), QStringLiteral("A+[bc]."))
                                        : SafeFormat(DlgTr("Invalid filter mask!\nShould resemble %s or %s"),
                                                     MatchAllMask, QStringLiteral("[ab]*"));
        ErrorDialog(CenterPos, windowTitle(), Msg, dmActiveForm);
        return false;
    }
    // Only a string that the callback accepted enters the history.
    cbxFilter->AddItem(T);
    return true;
}

namespace detail
{
bool RunFilterDialog(const QString& Titel,
                     const QString& Desc,
                     bool ShowRegular,
                     bool ShowListBtn,
                     const TFilterSetting& Setting,
                     const TFilterApply& Apply)
{
    // Each call builds a fresh dialog whose history is loaded from the file and section stored by
    // SetFilterHistoryIni.
    auto Dlg = std::make_unique<TFilterDialog>();
    Dlg->LoadFromIni(FilterIniName(), FilterIniSection());
    return Dlg->Execute(Titel, Desc, ShowRegular, ShowListBtn, Setting, Apply);
}
} // namespace detail

} // namespace ksmon
