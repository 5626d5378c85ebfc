#pragma once

#include "dialogs/MsgDialogs.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace ksmon
{

class TAnchorLayout;

// A question with any number of caller-named buttons, a Cancel button and an optional check box. The buttons are
// laid out in rows of three, right-aligned, Cancel last. Created, run and freed by ShowSelectDialog; GUI thread only.
class TSelectDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TSelectDialog(QWidget* Parent = nullptr);

    // Result: index of the clicked button in AButtons, plus 256 when the check box is checked; -1 for Cancel, Escape
    // or closing. ButtonWidth 0: 105 pixels. PreSelection: bits 0-7 the focused button (negative: Cancel), bit 8 the
    // initial check state (only when PreSelection > 0). DefaultButton: caption of Cancel (empty: "Cancel").
    int Execute(const QPoint& Pos,
                const QString& ATitle,
                const QString& ACaption,
                TMsgDlgType DlgType,
                TFontStyles ACaptionFormat,
                const QStringList& AButtons,
                const QString& AOption,
                int ButtonWidth,
                int PreSelection,
                const QString& DefaultButton);
    void ScaleWindow(int M, int D);

    // The buttons of the current Execute in index order, the last one Cancel.
    QList<QPushButton*> Buttons;
    // Tag of the clicked button; -1 until a button is clicked.
    int Selection = -1;

    QLabel* lbCaption = nullptr;
    QLabel* imgIcon = nullptr;
    QCheckBox* cbOption = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    void FormCreate();
    void ButtonClick();
    // Makes Size the form's designed size and places every control for it.
    void Arrange(const QSize& Size);

    QList<QPixmap> ImageList;
    TAnchorLayout* FLayout = nullptr;
};

// Creates a TSelectDialog, runs Execute centred and frees it; the program's only way to show one. Answered by the test
// hook of MsgDialogs.h like every other dialog.
int ShowSelectDialog(const QString& ATitle,
                     const QString& ACaption,
                     TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat,
                     const QStringList& AButtons,
                     const QString& AOption,
                     int ButtonWidth = 0,
                     int PreSelection = -1,
                     const QString& DefaultButton = QString());

} // namespace ksmon
