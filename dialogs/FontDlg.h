#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace ksmon
{

class TAnchorLayout;

// Lets the user choose a fixed-pitch font: family, one of the styles the family really has, a size from
// MinSize to MaxSize points, underline and strike-out. Created by its owner window and run modally; GUI thread only.
class TFontDialog final : public QDialog
{
    Q_OBJECT

  public:
    static constexpr int MinSize = 6;
    static constexpr int MaxSize = 24;

    explicit TFontDialog(QWidget* Parent);

    // Starts with Font (its family preselected when it is a fixed-pitch family of this system, its size brought
    // into range); true when the user chose OK, with the choice in Font.
    bool Execute(QFont& Font);
    // The font the dialog shows now.
    QFont SelectedFont() const;

    QLabel* laFamily = nullptr;
    QListWidget* lbFamilies = nullptr;
    QLabel* laStyle = nullptr;
    QListWidget* lbStyles = nullptr;
    QLabel* laSize = nullptr;
    QListWidget* lbSizes = nullptr;
    QGroupBox* gbEffects = nullptr;
    QCheckBox* cbStrikeOut = nullptr;
    QCheckBox* cbUnderline = nullptr;
    QGroupBox* gbSample = nullptr;
    QLabel* laSample = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

  private:
    void FamilyChanged();
    // Selects the style of the family that has Font's weight and slant.
    void SelectStyle(const QFont& Font);
    void UpdateSample();

    TAnchorLayout* FLayout = nullptr;
};

} // namespace ksmon
