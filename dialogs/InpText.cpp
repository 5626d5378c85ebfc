/*
 * Builds and runs a modal text-entry dialog: a label, an editable combo box whose items are a
 * history of earlier entries, a character-table button, and OK and Cancel. The history comes from
 * SetItems or LoadFromIni and lives in the combo box itself. An accepted Execute adds the entered
 * text with AddToHistory and reloads the box. The destructor writes the items back to the INI
 * section named by LoadFromIni. The box is drawn as a plain field while it has no items, and with
 * its drop-down list once it has some. ShowInputTextDialog wraps one dialog for callers that keep
 * the history in a string list.
 */
#include "dialogs/InpText.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/Errors.h"
#include "core/LangUtils.h"
#include "dialogs/CharTableDlg.h"
#include "dialogs/FormParts.h"
#include "storage/FileUtils.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace ksmon
{

namespace
{
// The category under which FormDestroy logs a failed write of the history.
Q_LOGGING_CATEGORY(lcInpText, "ksmon.dialogs.inptext")

constexpr int DesignedWidth = 311;
// Room beside the text when the dialog widens for a long starting text.
constexpr int TextMargin = 20;

// Sorts without regard to case; std::sort is not stable, so entries differing only in case have no
// fixed order.
void SortItems(QStringList& Items)
{
    std::sort(Items.begin(), Items.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
}
} // namespace

TInputTextDialog::TInputTextDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("InputTextDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);
    using L = TAnchorLayout;
    FLayout = new TAnchorLayout(this, {DesignedWidth, 99});
    Descriptor = Place(FLayout, new QLabel(this), "Descriptor", {10, 10, 291, 15}, L::akLeft | L::akTop | L::akRight);
    Descriptor->setTextFormat(Qt::PlainText);
    TextFeld = Place(FLayout, new QComboBox(this), "TextFeld", {10, 30, 291, 23}, L::akLeft | L::akTop | L::akRight);
    TextFeld->setEditable(true);
    // NoInsert stops the box from adding typed text on Enter; the history changes only through
    // Execute and SetItems.
    TextFeld->setInsertPolicy(QComboBox::NoInsert);
    Descriptor->setBuddy(TextFeld);
    CharTabBtn = Place(FLayout, PictureButton(this, QStyle::SP_FileDialogDetailedView, N_("Character table")),
                       "CharTabBtn", {10, 65, 121, 26}, L::akLeft | L::akTop, L::ftWidth);
    OKBtn = Place(FLayout, PictureButton(this, QStyle::SP_DialogOkButton, N_("OK")), "OKBtn", {141, 65, 70, 26},
                  L::akTop | L::akRight);
    OKBtn->setDefault(true);
    CancelBtn = Place(FLayout, PictureButton(this, QStyle::SP_DialogCancelButton, N_("Cancel")), "CancelBtn",
                      {216, 65, 85, 26}, L::akTop | L::akRight);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::CharTabBtnClick);
    TextFeld->installEventFilter(this);
    // The filter goes on the line edit as well, since key presses reach it first; the line edit
    // exists only because setEditable(true) ran above.
    TextFeld->lineEdit()->installEventFilter(this);
    setWindowTitle(QStringLiteral(N_("Edit text")));
    resize(FLayout->DesignedSize());
    FormCreate();
}

TInputTextDialog::~TInputTextDialog()
{
    FormDestroy();
}

void TInputTextDialog::FormCreate()
{
    TranslateComponent(this, DialogsDomain);
    FLayout->FitContents();
    FitButtons();
    // With both names cleared, the destructor writes nothing unless LoadFromIni supplies them.
    FIniName.clear();
    FIniSection.clear();
    HistCount = DefaultHistCount;
    // Starts as a plain field, since the box has no items yet.
    SetDropDownStyle(TextFeld, false);
}

void TInputTextDialog::FitButtons()
{
    // Translated captions get the room they need: the buttons grow towards the left, the dialog as far as the row
    // of buttons needs.
    const QRect Ok = FLayout->Designed(OKBtn);
    const QRect Cancel = FLayout->Designed(CancelBtn);
    const int CancelWidth = std::max(Cancel.width(), CaptionWidth(CancelBtn));
    const int OkWidth = std::max(Ok.width(), CaptionWidth(OKBtn));
    // With the designed places, OK covers 141..210 and Cancel 216..300. That gives Gap = 216 - 210
    // - 1 = 5 and Right = 311 - 300 - 1 = 10. The character-table button ends at 130, so Row = 131
    // + 10 + OkWidth + 5 + CancelWidth + 10, which is 311 for the designed widths 70 and 85.
    const int Gap = Cancel.left() - Ok.right() - 1;
    const int Right = DesignedWidth - Cancel.right() - 1;
    const int Row = FLayout->Designed(CharTabBtn).right() + 1 +
                    (Ok.left() - FLayout->Designed(CharTabBtn).right() - 1) + OkWidth + Gap + CancelWidth + Right;
    FMinWidth = std::max(DesignedWidth, Row);
    // Cancel stays Right pixels from the designed right edge and OK stays Gap before it. For
    // example, a Cancel caption needing 100 pixels puts Cancel at 201 and OK at 126, and raises
    // FMinWidth to 326.
    FLayout->SetDesigned(CancelBtn, {DesignedWidth - Right - CancelWidth, Cancel.top(), CancelWidth, Cancel.height()});
    FLayout->SetDesigned(OKBtn, {DesignedWidth - Right - CancelWidth - Gap - OkWidth, Ok.top(), OkWidth, Ok.height()});
    // Execute never makes the dialog narrower than FMinWidth.
    resize(FMinWidth, height());
}

void TInputTextDialog::FormDestroy()
{
    // Only writes when LoadFromIni supplied both a file name and a section.
    if (FIniName.isEmpty() || FIniSection.isEmpty()) {
        return;
    }
    try {
        auto Ini = TUnicodeIniFile::CreateForWrite(FIniName);
        // Only EKsError is caught here; the logged message is the only trace of a failure.
        WriteHistory(*Ini, FIniSection, QString(), true, Items(), DefaultHistCount);
        Ini->UpdateFile();
    } catch (const EKsError& Error) {
        // Nobody is left to tell: this run's entries are lost, the file keeps what it had.
        qCWarning(lcInpText, "%s", qUtf8Printable(Error.Message()));
    }
}

void TInputTextDialog::LoadFromIni(const QString& AIniName, const QString& AIniSection)
{
    // The names are stored even when empty, in which case the destructor then skips writing.
    FIniName = AIniName;
    FIniSection = AIniSection;
    if (AIniName.isEmpty() || AIniSection.isEmpty()) {
        return;
    }
    // ReadHistory receives the items already in the box, and SetItems reloads the box with the
    // order chosen by the last SetItems.
    QStringList History = Items();
    const auto Ini = TUnicodeIniFile::CreateForRead(AIniName);
    ReadHistory(*Ini, AIniSection, QString(), History, DefaultHistCount);
    SetItems(History, FSorted);
}

QStringList TInputTextDialog::Items() const
{
    QStringList List;
    List.reserve(TextFeld->count());
    for (int I = 0; I < TextFeld->count(); ++I) {
        List.append(TextFeld->itemText(I));
    }
    return List;
}

void TInputTextDialog::SetItems(const QStringList& AItems, bool Sorted)
{
    // Remembered, so the reloads in LoadFromIni and Execute keep the same ordering.
    FSorted = Sorted;
    QStringList List = AItems;
    if (Sorted) {
        SortItems(List);
    }
    const QString Text = TextFeld->currentText();
    TextFeld->clear();
    TextFeld->addItems(List);
    // No current item, so clearing and refilling the list does not replace the typed text, which
    // is then restored.
    TextFeld->setCurrentIndex(-1);
    TextFeld->setEditText(Text);
    UpdateFieldStyle();
}

void TInputTextDialog::UpdateFieldStyle()
{
    // Plain while the box is empty; drop-down as soon as it has an entry.
    SetDropDownStyle(TextFeld, TextFeld->count() > 0);
    // Completion from the history as the user types. Case-sensitive, so that leaving the field never turns an entry
    // typed in other letters into the spelling of the history entry it matches.
    TextFeld->completer()->setCompletionMode(QCompleter::InlineCompletion);
    TextFeld->completer()->setCaseSensitivity(Qt::CaseSensitive);
}

bool TInputTextDialog::Execute(const QPoint& Pos,
                               const QString& Titel,
                               const QString& Desc,
                               bool ShowTable,
                               const QString& AFontName,
                               QString& AText)
{
    // An empty title keeps the one already set, "Edit text" at first.
    if (!Titel.isEmpty()) {
        setWindowTitle(Titel);
    }
    Descriptor->setText(Desc);
    CharTabBtn->setVisible(ShowTable);
    if (!AFontName.isEmpty()) {
        QFont F = TextFeld->font();
        F.setFamily(AFontName);
        TextFeld->setFont(F);
    }
    // Brings the look and completion up to date with the items before the text is set.
    UpdateFieldStyle();
    TextFeld->setEditText(AText);
    // Measured in the font the field is shown with, which it takes when it is polished.
    TextFeld->ensurePolished();
    // For example, a text 400 pixels wide needs 420, so a dialog with FMinWidth 311 is widened to
    // 420.
    const int Needed = TextFeld->fontMetrics().horizontalAdvance(AText) + TextMargin;
    resize(std::max(FMinWidth, Needed), height());
    // Placed with its final size, so that a widened dialog still fits the work area.
    PlaceDialog(this, Pos);
    TextFeld->setFocus(Qt::OtherFocusReason);
    TextFeld->lineEdit()->selectAll();

    // On Cancel or Escape, neither AText nor the history changes.
    if (exec() != QDialog::Accepted) {
        return false;
    }
    AText = TextFeld->currentText();
    QStringList History = Items();
    // AddToHistory is given the entered text and HistCount; SetItems then reloads the box and
    // keeps the sort setting.
    AddToHistory(History, AText, HistCount);
    SetItems(History, FSorted);
    return true;
}

bool TInputTextDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // Enter and Escape in the field end the dialog, also while its completion is showing.
    if ((Watched == TextFeld || Watched == TextFeld->lineEdit()) && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (Key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TInputTextDialog::CharTabBtnClick()
{
    // The table opens at the button's top-right corner, in the field's font family; a null
    // character means no character was chosen.
    const QChar C = ShowCharTableDialog(TopRightPos(CharTabBtn), TextFeld->font().family());
    QLineEdit* Edit = TextFeld->lineEdit();
    if (!C.isNull()) {
        // The character is appended at the end of the text, not at the cursor. The cursor then
        // moves to the end with nothing selected.
        Edit->setText(Edit->text() + C);
    }
    TextFeld->setFocus(Qt::OtherFocusReason);
    Edit->deselect();
    Edit->end(false);
}

bool ShowInputTextDialog(const QPoint& Pos,
                         const QString& Titel,
                         const QString& Desc,
                         bool ShowTable,
                         const QString& AFontName,
                         QStringList* History,
                         bool Sorted,
                         int HistCount,
                         QString& AText)
{
    // The unique_ptr frees the dialog on return. Its destructor writes nothing, since LoadFromIni
    // is never called here.
    auto Dlg = std::make_unique<TInputTextDialog>();
    if (History != nullptr) {
        Dlg->SetItems(*History, Sorted);
        Dlg->HistCount = HistCount;
    }
    const bool Result = Dlg->Execute(Pos, Titel, Desc, ShowTable, AFontName, AText);
    // The caller's list is replaced only on OK with a positive HistCount; otherwise it is left as
    // it was.
    if (Result && HistCount > 0 && History != nullptr) {
        *History = Dlg->Items();
    }
    return Result;
}

} // namespace ksmon
