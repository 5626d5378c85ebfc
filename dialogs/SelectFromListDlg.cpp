/*
 * Runs a modal dialog that shows a list of strings, lets the user pick one or several of them and,
 * depending on the option bits passed to Execute, add, remove, edit, reorder or reset the items,
 * or type a free text instead. The constructor builds the widgets on anchor layouts in fixed
 * design coordinates. FormCreate translates the form and widens the button panel for long
 * captions. Execute shows or hides the panel parts, moves the hint and the edit box within the
 * design, fills the list from the caller's delimited list and runs exec. Every typed entry passes
 * through InputEntry, so the caller's check applies to Add, Change, Prompt and double-click alike.
 * After OK or Prompt, Execute copies the results back into SList and AText.
 */
#include "dialogs/SelectFromListDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "dialogs/FormParts.h"
#include "dialogs/InpText.h"
#include "dialogs/MsgDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace ksmon
{

namespace
{
using L = TAnchorLayout;
// Designed width of the right-hand button panel; the list panel gets the rest of the 336-pixel
// form, which is 223 pixels.
constexpr int ButtonPanelWidth = 113;
// Where the dialogs that the buttons open appear, from the clicked button's bottom-left corner.
const QPoint ButtonOffset(-100, 10);
// Where the editor of a double-clicked item appears, from the mouse cursor.
const QPoint CursorOffset(-20, 20);
// Height of the hint where the move buttons would stand.
constexpr int HintMoveUp = 27;

// Builds a flat tool button with a standard style icon; the tooltip bytes are read as UTF-8.
QToolButton* MoveButton(QWidget* Parent, QStyle::StandardPixmap Picture, const char* Hint)
{
    auto* Button = new QToolButton(Parent);
    Button->setIcon(Parent->style()->standardIcon(Picture, nullptr, Parent));
    Button->setAutoRaise(true);
    Button->setToolTip(QString::fromUtf8(Hint));
    return Button;
}
} // namespace

// The list panel is anchored on all four sides and the button panel only top, right and bottom, so
// any extra width the dialog gets goes to the list. Each Place call registers a widget with its
// designed rectangle and anchors on the given layout.
TSelectFromListDialog::TSelectFromListDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("SelectFromListDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);
    // The form, panel and edit-box layouts are kept in members because FitButtonPanel and Execute
    // rewrite designed rectangles later.
    auto* Form = new TAnchorLayout(this, {336, 381});
    FFormLayout = Form;

    auto* Panel2 = Place(Form, new QWidget(this), "Panel2", {0, 0, 336 - ButtonPanelWidth, 381},
                         L::akLeft | L::akTop | L::akRight | L::akBottom);
    auto* List = new TAnchorLayout(Panel2, {336 - ButtonPanelWidth, 381});
    lbDesc = Place(List, new QLabel(Panel2), "lbDesc", {5, 5, 211, 15}, L::akLeft | L::akTop | L::akRight);
    lbDesc->setTextFormat(Qt::PlainText);
    lbxStringList = Place(List, new QListWidget(Panel2), "lbxStringList", {5, 25, 211, 352},
                          L::akLeft | L::akTop | L::akRight | L::akBottom);
    // The description label's mnemonic moves the focus to the list.
    lbDesc->setBuddy(lbxStringList);

    auto* Panel1 = Place(Form, new QWidget(this), "Panel1", {336 - ButtonPanelWidth, 0, ButtonPanelWidth, 381},
                         L::akTop | L::akRight | L::akBottom);
    FPanelLayout = new TAnchorLayout(Panel1, {ButtonPanelWidth, 381});
    gbxEdit = Place(FPanelLayout, new QGroupBox(QStringLiteral(N_("Edit items")), Panel1), "gbxEdit", {3, 5, 103, 163});
    FEditLayout = new TAnchorLayout(gbxEdit, {103, 163});
    btnInsert = Place(FEditLayout, PictureButton(gbxEdit, QStyle::SP_FileDialogNewFolder, N_("Add")), "btnInsert",
                      {5, 20, 91, 31});
    btnDelete =
        Place(FEditLayout, PictureButton(gbxEdit, QStyle::SP_TrashIcon, N_("Remove")), "btnDelete", {5, 55, 91, 31});
    btnEdit = Place(FEditLayout, PictureButton(gbxEdit, QStyle::SP_FileDialogDetailedView, N_("Change")), "btnEdit",
                    {5, 90, 91, 31});
    btnDefault = Place(FEditLayout, PictureButton(gbxEdit, QStyle::SP_DialogResetButton, N_("Default")), "btnDefault",
                       {5, 125, 91, 31});
    gbxMove = Place(FPanelLayout, new QGroupBox(QStringLiteral(N_("Move item")), Panel1), "gbxMove", {3, 175, 103, 61});
    auto* Move = new TAnchorLayout(gbxMove, {103, 61});
    UpBtn = Place(Move, MoveButton(gbxMove, QStyle::SP_ArrowUp, N_("Move item up")), "UpBtn", {12, 22, 36, 30});
    DownBtn = Place(Move, MoveButton(gbxMove, QStyle::SP_ArrowDown, N_("Move item down")), "DownBtn", {55, 22, 36, 30});
    lbHint = Place(FPanelLayout, new QLabel(Panel1), "lbHint", {7, 245, 101, 27});
    lbHint->setWordWrap(true);
    lbHint->setTextFormat(Qt::PlainText);
    lbHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Prompt, OK and Cancel are anchored to the bottom, so they follow the lower edge when the
    // dialog grows taller.
    btnPrompt = Place(FPanelLayout, PictureButton(Panel1, QStyle::SP_FileDialogContentsView, N_("Prompt")), "btnPrompt",
                      {3, 281, 103, 28}, L::akLeft | L::akBottom);
    OKBtn = Place(FPanelLayout, PictureButton(Panel1, QStyle::SP_DialogOkButton, N_("OK")), "OKBtn", {3, 315, 103, 28},
                  L::akLeft | L::akBottom);
    OKBtn->setDefault(true);
    CancelBtn = Place(FPanelLayout, PictureButton(Panel1, QStyle::SP_DialogCancelButton, N_("Cancel")), "CancelBtn",
                      {3, 347, 103, 28}, L::akLeft | L::akBottom);

    connect(btnInsert, &QPushButton::clicked, this, &TSelectFromListDialog::btnInsertClick);
    connect(btnDelete, &QPushButton::clicked, this, &TSelectFromListDialog::btnDeleteClick);
    connect(btnEdit, &QPushButton::clicked, this, &TSelectFromListDialog::btnEditClick);
    connect(btnDefault, &QPushButton::clicked, this, &TSelectFromListDialog::btnDefaultClick);
    connect(UpBtn, &QToolButton::clicked, this, &TSelectFromListDialog::UpBtnClick);
    connect(DownBtn, &QToolButton::clicked, this, &TSelectFromListDialog::DownBtnClick);
    connect(btnPrompt, &QPushButton::clicked, this, &TSelectFromListDialog::btnPromptClick);
    // OK and Cancel end exec through accept and reject; Prompt ends it with mrYes in
    // btnPromptClick, which Execute tells apart.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbxStringList, &QListWidget::itemDoubleClicked, this, &TSelectFromListDialog::lbxStringListDblClick);

    setWindowTitle(QStringLiteral(N_("Select item from list")));
    // Sizes the dialog to the designed form before FormCreate, which may widen it again.
    resize(Form->DesignedSize());
    // Must run after every widget exists, since it measures the group boxes' captions.
    FormCreate();
}

void TSelectFromListDialog::FormCreate()
{
    TranslateComponent(this, DialogsDomain);
    // Translation must come first: FitButtonPanel measures the translated captions.
    FitButtonPanel();
    // Read after FitButtonPanel, which widens the hint but leaves its top at the designed 245.
    // Execute rewrites the hint's rectangle on every call, so it needs this fixed starting value.
    hp = FPanelLayout->Designed(lbHint).top();
    // No entry check until Execute sets one.
    FCheckEntry = nullptr;
}

void TSelectFromListDialog::FitButtonPanel()
{
    // A translated group caption longer than the panel widens the panel, the form with it; the list keeps its width.
    const int Extra = std::max({0, gbxEdit->minimumSizeHint().width() - FPanelLayout->Designed(gbxEdit).width(),
                                gbxMove->minimumSizeHint().width() - FPanelLayout->Designed(gbxMove).width()});
    // When both group boxes fit their designed width of 103 pixels, nothing changes. For instance,
    // a box that needs 130 pixels gives Extra = 27: the panel, the form and every panel widget
    // grow by 27 and the move buttons shift by 13.
    if (Extra == 0) {
        return;
    }
    // Only the right edge moves, so a widened widget keeps its left position.
    const auto Wider = [Extra](TAnchorLayout* Layout, QWidget* Widget) {
        const QRect R = Layout->Designed(Widget);
        Layout->SetDesigned(Widget, R.adjusted(0, 0, Extra, 0));
    };
    auto* Panel1 = FPanelLayout->parentWidget();
    for (QWidget* Widget :
         {static_cast<QWidget*>(gbxEdit), static_cast<QWidget*>(gbxMove), static_cast<QWidget*>(lbHint),
          static_cast<QWidget*>(btnPrompt), static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn)}) {
        Wider(FPanelLayout, Widget);
    }
    for (QWidget* Button : {btnInsert, btnDelete, btnEdit, btnDefault}) {
        Wider(FEditLayout, Button);
    }
    // The edit box's own design grows with its widened buttons, so their rectangles stay inside
    // it.
    FEditLayout->SetDesignedSize(FEditLayout->DesignedSize() + QSize(Extra, 0));
    // The move buttons stay centred in their wider box.
    for (QWidget* Button : {UpBtn, DownBtn}) {
        // The static_cast relies on the move box holding the TAnchorLayout created for it in the
        // constructor.
        auto* Move = static_cast<TAnchorLayout*>(gbxMove->layout());
        // Half of Extra, rounded down: 27 gives 13.
        Move->SetDesigned(Button, Move->Designed(Button).translated(Extra / 2, 0));
    }
    FPanelLayout->SetDesignedSize(FPanelLayout->DesignedSize() + QSize(Extra, 0));
    // Panel1 keeps its left edge and grows to the right, so the form's designed size grows by the
    // same amount.
    FFormLayout->SetDesigned(Panel1, FFormLayout->Designed(Panel1).adjusted(0, 0, Extra, 0));
    FFormLayout->SetDesignedSize(FFormLayout->DesignedSize() + QSize(Extra, 0));
    // Applies the widened design to the dialog itself.
    resize(FFormLayout->DesignedSize());
}

bool TSelectFromListDialog::Execute(const QPoint& APos,
                                    const QString& Titel,
                                    const QString& Desc,
                                    const QString& Hint,
                                    TSelectOptions Options,
                                    int ACols,
                                    TTextChange Convert,
                                    const QString& Default,
                                    TDelimitedList& SList,
                                    QString& AText,
                                    bool ShowCancel,
                                    TCheckEntry CheckEntry)
{
    // Positions the dialog before it is filled.
    PlaceDialog(this, APos);

    setWindowTitle(Titel);
    CancelBtn->setVisible(ShowCancel);
    // The check is kept for the whole run; InputEntry consults it for each typed entry.
    FCheckEntry = std::move(CheckEntry);
    // The Prompt editor starts empty on every run.
    FText.clear();
    lbDesc->setText(Desc);
    lbHint->setText(Hint);

    // FEdit also decides whether a double-click edits or accepts, and whether SList is written
    // back.
    FEdit = HasOption(Options, soEdit);
    btnPrompt->setVisible(HasOption(Options, soPrompt));
    gbxEdit->setVisible(FEdit);
    gbxMove->setVisible(HasOption(Options, soOrder));
    const QRect HintRect = FPanelLayout->Designed(lbHint);
    // With hp at 245 and HintMoveUp at 27, a hidden move box puts the hint at top 218 with height
    // 54. A shown one keeps it at 245 with height 27.
    if (gbxMove->isHidden()) {
        FPanelLayout->SetDesigned(lbHint, {HintRect.left(), hp - HintMoveUp, HintRect.width(), 2 * HintMoveUp});
    } else {
        FPanelLayout->SetDesigned(lbHint, {HintRect.left(), hp, HintRect.width(), HintMoveUp});
    }

    const QRect EditRect = FPanelLayout->Designed(gbxEdit);
    // The edit box ends below its last visible button. btnDefault's bottom is 155 (125 + 31 − 1),
    // giving 166; btnEdit's is 120, giving 131. The +1 turns QRect::bottom into an exclusive edge,
    // and 10 pixels of margin remain.
    const QRect Last = FEditLayout->Designed(Default.isEmpty() ? btnEdit : btnDefault);
    btnDefault->setVisible(!Default.isEmpty());
    FPanelLayout->SetDesigned(gbxEdit, {EditRect.left(), EditRect.top(), EditRect.width(), Last.bottom() + 1 + 10});
    // Kept for btnDefaultClick, which splits it with the same delimiter and quote character as
    // SList.
    DefDelimitedText = Default;

    FDelimiter = SList.Delimiter;
    FQuoteChar = SList.QuoteChar;
    SetListItems(SList.Items);
    // Columns flow top to bottom and wrap. Each grid cell is the viewport width divided by ACols,
    // at least 1 pixel, and one text line plus 4 pixels high; a 200-pixel viewport with 3 columns
    // gives 66-pixel cells.
    if (ACols > 0) {
        lbxStringList->setFlow(QListView::TopToBottom);
        lbxStringList->setWrapping(true);
        lbxStringList->setResizeMode(QListView::Adjust);
        const int Width = std::max(1, lbxStringList->viewport()->width() / ACols);
        lbxStringList->setGridSize(QSize(Width, lbxStringList->fontMetrics().height() + 4));
    }
    // btnDeleteClick reads this selection mode back to choose between deleting all selected items
    // and deleting one.
    lbxStringList->setSelectionMode(HasOption(Options, soMulti) ? QAbstractItemView::ExtendedSelection
                                                                : QAbstractItemView::SingleSelection);

    const QStringList Items = ListItems();
    // The first item equal to AText regardless of case is preselected; with no match, row -1
    // leaves nothing selected.
    const auto Found = std::find_if(Items.cbegin(), Items.cend(),
                                    [&AText](const QString& S) { return S.compare(AText, Qt::CaseInsensitive) == 0; });
    SelectRow(Found == Items.cend() ? -1 : static_cast<int>(Found - Items.cbegin()));
    lbxStringList->setFocus(Qt::OtherFocusReason);

    // Any result other than OK or Prompt, closing the window included, returns before SList or
    // AText is touched.
    const int Result = exec();
    if (Result != QDialog::Accepted && Result != mrYes) {
        return false;
    }
    // Convert rewrites the item texts themselves, so both the written-back list and the chosen
    // text carry the new case. The Prompt text in FText does not pass through it.
    if (Convert != tcNone) {
        for (int I = 0; I < lbxStringList->count(); ++I) {
            QListWidgetItem* Item = lbxStringList->item(I);
            Item->setText(Convert == tcLower ? Item->text().toLower() : Item->text().toUpper());
        }
    }
    if (Result == mrYes) {
        AText = FText;
        return true;
    }
    if (FEdit) {
        // Through the caller's own delimited notation, as the list would be stored.
        SList.Items = SplitDelimitedText(JoinDelimitedText(ListItems(), SList.Delimiter, SList.QuoteChar),
                                         SList.Delimiter, SList.QuoteChar);
    }
    // CurrentRow counts only a selected current item, so with nothing selected AText becomes empty
    // even if an item has the focus.
    if (CurrentRow() < 0) {
        AText.clear();
    } else if (HasOption(Options, soMulti)) {
        QStringList Chosen;
        for (int I = 0; I < lbxStringList->count(); ++I) {
            if (lbxStringList->item(I)->isSelected()) {
                Chosen.append(lbxStringList->item(I)->text());
            }
        }
        // Chosen items come in list order, not in the order they were clicked.
        AText = Chosen.join(QLatin1Char('|'));
    } else {
        // currentItem is not null here, because CurrentRow returned a row.
        AText = lbxStringList->currentItem()->text();
    }
    return true;
}

// Returns -1 unless the current item also belongs to the selection.
int TSelectFromListDialog::CurrentRow() const
{
    const QListWidgetItem* Item = lbxStringList->currentItem();
    return Item != nullptr && Item->isSelected() ? lbxStringList->row(Item) : -1;
}

void TSelectFromListDialog::SelectRow(int Row)
{
    // Any row out of range, -1 and every row of an empty list included, clears both the selection
    // and the current item.
    if (Row < 0 || Row >= lbxStringList->count()) {
        lbxStringList->clearSelection();
        lbxStringList->setCurrentRow(-1);
        return;
    }
    // Makes the row current and its item the only selected one.
    lbxStringList->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
}

QStringList TSelectFromListDialog::ListItems() const
{
    QStringList Items;
    Items.reserve(lbxStringList->count());
    for (int I = 0; I < lbxStringList->count(); ++I) {
        Items.append(lbxStringList->item(I)->text());
    }
    return Items;
}

void TSelectFromListDialog::SetListItems(const QStringList& Items)
{
    // Replaces every item; the selection and the current row are lost.
    lbxStringList->clear();
    lbxStringList->addItems(Items);
}

// Works on a copy, so Text changes only when the editor is accepted and the entry passes the
// check. Check false skips the caller's function, and a missing function accepts anything.
bool TSelectFromListDialog::InputEntry(const QPoint& Pos, const char* Title, QString& Text, bool Check)
{
    QString Entry = Text;
    // The list's description serves as the editor's prompt.
    if (!ShowInputTextDialog(Pos, DlgTr(Title), lbDesc->text(), false, QString(), nullptr, false, 0, Entry)) {
        return false;
    }
    if (Check && FCheckEntry && !FCheckEntry(Entry)) {
        // A rejected entry is reported at the mouse cursor and dropped; the user has to start the
        // action again.
        ErrorDialog(CursorPos(), SafeFormat(DlgTr("Invalid entry: \"%s\""), Entry), dmActiveForm);
        return false;
    }
    Text = Entry;
    return true;
}

void TSelectFromListDialog::btnInsertClick()
{
    QString Entry;
    // A new entry is appended at the end and selected, even when it repeats an existing item.
    if (InputEntry(BottomLeftPos(btnInsert, ButtonOffset), N_("Add item"), Entry, true)) {
        lbxStringList->addItem(Entry);
        SelectRow(lbxStringList->count() - 1);
    }
}

void TSelectFromListDialog::btnDeleteClick()
{
    const QPoint Pos = BottomLeftPos(btnDelete, ButtonOffset);
    // With several items selectable, one confirmation removes all selected items. They are taken
    // from last to first, so removing one does not shift the rows still to be checked.
    if (lbxStringList->selectionMode() == QAbstractItemView::ExtendedSelection) {
        if (!ConfirmDialog(Pos, windowTitle(), DlgTr("Remove all selected items?"), mbYes, dmActiveForm)) {
            return;
        }
        for (int I = lbxStringList->count() - 1; I >= 0; --I) {
            if (lbxStringList->item(I)->isSelected()) {
                // takeItem hands the item back to the caller, which deletes it.
                delete lbxStringList->takeItem(I);
            }
        }
        return;
    }
    const int Row = CurrentRow();
    if (Row < 0) {
        return;
    }
    const QString Question = SafeFormat(DlgTr("Remove item: \"%s\"?"), lbxStringList->item(Row)->text());
    if (!ConfirmDialog(Pos, windowTitle(), Question, mbYes, dmActiveForm)) {
        return;
    }
    delete lbxStringList->takeItem(Row);
    // Selects the item that moved into the freed row, or the new last one. Removing row 4 of 5
    // selects row 3; removing the only item passes -1, which clears.
    SelectRow(std::min(Row, lbxStringList->count() - 1));
}

void TSelectFromListDialog::btnEditClick()
{
    const int Row = CurrentRow();
    if (Row < 0) {
        return;
    }
    QString Entry = lbxStringList->item(Row)->text();
    if (InputEntry(BottomLeftPos(btnEdit, ButtonOffset), N_("Edit item"), Entry, true)) {
        lbxStringList->item(Row)->setText(Entry);
    }
}

void TSelectFromListDialog::btnDefaultClick()
{
    if (!ConfirmDialog(BottomLeftPos(btnDefault, ButtonOffset), windowTitle(), DlgTr("Reset to default values?"), mbYes,
                       dmActiveForm)) {
        return;
    }
    // Every item, edited or not, is replaced by the default list.
    SetListItems(SplitDelimitedText(DefDelimitedText, FDelimiter, FQuoteChar));
}

void TSelectFromListDialog::MoveCurrent(int Step)
{
    const int Row = CurrentRow();
    const int Target = Row + Step;
    // Nothing moves without a selection or past an end: Up on row 0 gives target -1.
    if (Row < 0 || Target < 0 || Target >= lbxStringList->count()) {
        return;
    }
    // The same item object is taken out and reinserted, then selected again at its new row.
    QListWidgetItem* Item = lbxStringList->takeItem(Row);
    lbxStringList->insertItem(Target, Item);
    SelectRow(Target);
}

void TSelectFromListDialog::UpBtnClick()
{
    MoveCurrent(-1);
}

void TSelectFromListDialog::DownBtnClick()
{
    MoveCurrent(1);
}

void TSelectFromListDialog::btnPromptClick()
{
    QString Entry = FText;
    if (InputEntry(BottomLeftPos(btnPrompt, ButtonOffset), N_("Edit item"), Entry, true)) {
        FText = Entry;
        // Ends exec with mrYes, which Execute answers by returning the typed text in AText.
        done(mrYes);
    }
}

void TSelectFromListDialog::lbxStringListDblClick()
{
    // Without soEdit a double-click works like OK on the clicked item.
    if (!FEdit) {
        accept();
        return;
    }
    const int Row = CurrentRow();
    if (Row < 0) {
        return;
    }
    // The entry check holds here too: a double-click is no way around it.
    QString Entry = lbxStringList->item(Row)->text();
    // The editor opens near the mouse cursor rather than near a button.
    if (InputEntry(CursorPos(CursorOffset), N_("Edit item"), Entry, true)) {
        lbxStringList->item(Row)->setText(Entry);
    }
}

bool ShowListDialog(const QPoint& APos,
                    const QString& Titel,
                    const QString& Desc,
                    const QString& Hint,
                    TSelectOptions Options,
                    int ACols,
                    TTextChange Convert,
                    const QString& Default,
                    TDelimitedList& SList,
                    QString& AText)
{
    // The dialog has no parent and is freed when Execute returns; Cancel is shown and typed
    // entries are not checked.
    auto Dlg = std::make_unique<TSelectFromListDialog>();
    return Dlg->Execute(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true, nullptr);
}

} // namespace ksmon
