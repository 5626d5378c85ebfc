#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ksmon
{

class TAnchorLayout;

// Options of a search; a set of them (TFindOptions) has bit n for the member with ordinal n.
enum TFindOption
{
    frDown,
    frMatchCase,
    frWholeWord
};
using TFindOptions = quint8;
constexpr bool HasFindOption(TFindOptions Set, TFindOption Option)
{
    return (Set >> Option) & 1u;
}

// A small modeless dialog that asks what to search: the text, match case, whole word and the direction. It does
// not search itself: "Find next" (or Enter) emits Find, and its owner searches with FindText() and Options().
// Cancel and Escape only hide it, so text and options stay for the next search. The owner window owns it; GUI
// thread only.
class TFindDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TFindDialog(QWidget* Parent);

    QString FindText() const;
    void SetFindText(const QString& Text);
    TFindOptions Options() const;
    void SetOptions(TFindOptions Options);
    // Sets only the direction.
    void SetDown(bool Down);
    // Shows the dialog (modeless) in front, with its text selected for typing over.
    void Execute();

    QLabel* laFindText = nullptr;
    QLineEdit* edFindText = nullptr;
    QCheckBox* cbWholeWord = nullptr;
    QCheckBox* cbMatchCase = nullptr;
    QGroupBox* gbDirection = nullptr;
    QRadioButton* rbUp = nullptr;
    QRadioButton* rbDown = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnCancel = nullptr;

  signals:
    void Find();

  private:
    TAnchorLayout* FLayout = nullptr;
    bool FPlaced = false;
};

} // namespace ksmon
