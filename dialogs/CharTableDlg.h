#pragma once

#include <QChar>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTableView>

class QPushButton;

namespace ksmon
{

// The grid of the character table: 16 x 16 cells for the codes 0 to 255 (row = upper, column = lower four bits)
// below and beside headings of two hexadecimal digits. Typing a character of that range makes its cell current.
class TCharGrid final : public QTableView
{
    Q_OBJECT

  public:
    explicit TCharGrid(QWidget* Parent = nullptr);

    // The font the characters are drawn in (8 point, plain); empty: the grid's own.
    void SetCharFont(const QString& Family);
    QString CharFontFamily() const { return FCharFamily; }
    // The code of the current cell (0 when there is none).
    int CurrentCode() const;
    void SetCurrentCode(int Code);

    void keyboardSearch(const QString& Search) override;

  private:
    QString FCharFamily;
};

// A table of the 256 characters U+0000 to U+00FF in a chosen font, from which the user picks one. Created, run and
// freed by ShowCharTableDialog; GUI thread only.
class TCharTableDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TCharTableDialog(QWidget* Parent = nullptr);

    // The character of the grid's current cell.
    QChar SelectedChar() const;

    // The font the headings are drawn in, and the one of the characters.
    QString DefFontName;
    QString GridFontName;

    TCharGrid* CharGrid = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  private:
    void FormCreate();
};

// Shows the character table at Pos (centred when either coordinate is negative) with the characters in FontName.
// Returns the chosen character (Select, Enter or a double-click on a cell), or U+0000 when none was chosen.
QChar ShowCharTableDialog(const QPoint& Pos, const QString& FontName);

} // namespace ksmon
