#pragma once

#include "dialogs/DelimitedText.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>
#include <initializer_list>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace ksmon
{

class TAnchorLayout;

// What the list editor offers besides picking an item.
enum TSelectOption
{
    soPrompt, // the "Prompt" button: type a free text instead of picking an item
    soEdit,   // the editing buttons, and the edited list is written back
    soOrder,  // the buttons that move an item
    soMulti   // several items can be selected
};
// Set of TSelectOption; bit n for the option with ordinal n.
using TSelectOptions = quint8;
constexpr TSelectOptions SelectOptions(std::initializer_list<TSelectOption> List)
{
    TSelectOptions Set = 0;
    for (TSelectOption O : List) {
        Set = static_cast<TSelectOptions>(Set | (1u << O));
    }
    return Set;
}
constexpr bool HasOption(TSelectOptions Set, TSelectOption O)
{
    return ((Set >> O) & 1u) != 0;
}

// True accepts a typed entry.
using TCheckEntry = std::function<bool(const QString& AText)>;

// The case every item gets when the list editor closes with OK.
enum TTextChange
{
    tcNone,
    tcLower,
    tcUpper
};

// Shows a list of strings to pick one (or several) from and, by the caller's options, to add, remove, change,
// reorder and reset its items or to type a free text instead. Created, run and freed by ShowListDialog; GUI thread
// only.
class TSelectFromListDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TSelectFromListDialog(QWidget* Parent = nullptr);

    // APos: top-left corner (centred when either coordinate is negative). ACols: columns of the list (0: one).
    // Default: the list as delimited text that "Default" restores (empty: no such button). SList is written back
    // only on OK with soEdit; AText gets the chosen item (with soMulti the chosen items joined by "|"), or on
    // "Prompt" the typed text. False, and nothing changed, when cancelled.
    bool Execute(const QPoint& APos,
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
                 TCheckEntry CheckEntry);

    QGroupBox* gbxEdit = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDefault = nullptr;
    QGroupBox* gbxMove = nullptr;
    QToolButton* UpBtn = nullptr;
    QToolButton* DownBtn = nullptr;
    QLabel* lbHint = nullptr;
    QPushButton* btnPrompt = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLabel* lbDesc = nullptr;
    QListWidget* lbxStringList = nullptr;

  private:
    void FormCreate();
    // Makes room for translated captions of the button panel.
    void FitButtonPanel();
    void btnInsertClick();
    void btnDeleteClick();
    void btnEditClick();
    void btnDefaultClick();
    void UpBtnClick();
    void DownBtnClick();
    void btnPromptClick();
    void lbxStringListDblClick();
    // Asks for an entry at Pos; true with an accepted entry in Text.
    bool InputEntry(const QPoint& Pos, const char* Title, QString& Text, bool Check);
    int CurrentRow() const;
    void SelectRow(int Row);
    void MoveCurrent(int Step);
    QStringList ListItems() const;
    void SetListItems(const QStringList& Items);

    bool FEdit = false;
    // The designed top of the hint.
    int hp = 0;
    QString FText;
    QString DefDelimitedText;
    TCheckEntry FCheckEntry;
    QChar FDelimiter{u','};
    QChar FQuoteChar{u'"'};
    TAnchorLayout* FFormLayout = nullptr;
    TAnchorLayout* FPanelLayout = nullptr;
    TAnchorLayout* FEditLayout = nullptr;
};

// Creates the list editor, runs Execute with a Cancel button and no entry check, and frees it.
bool ShowListDialog(const QPoint& APos,
                    const QString& Titel,
                    const QString& Desc,
                    const QString& Hint,
                    TSelectOptions Options,
                    int ACols,
                    TTextChange Convert,
                    const QString& Default,
                    TDelimitedList& SList,
                    QString& AText);

} // namespace ksmon
