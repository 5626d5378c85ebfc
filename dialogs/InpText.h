#pragma once

#include "dialogs/MsgDialogs.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace ksmon
{

class TAnchorLayout;

// Asks for one line of text. The field can offer a history of earlier entries (kept in an INI section when
// LoadFromIni was called, written back when the dialog goes), and a button opens the character table, whose choice
// is appended to the text. Created, run and freed by ShowInputTextDialog; GUI thread only.
class TInputTextDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TInputTextDialog(QWidget* Parent = nullptr);
    ~TInputTextDialog() override;

    // Remembers the file and section of the history and, when both are given, reads the history from there.
    void LoadFromIni(const QString& AIniName, const QString& AIniSection);
    // Pos: top-left corner (centred when either coordinate is negative). Titel empty: the caption stays "Edit text".
    // AFontName empty: the field keeps its font. True on OK, with the entry in AText (and at the top of the
    // history); AText is unchanged otherwise.
    bool Execute(const QPoint& Pos,
                 const QString& Titel,
                 const QString& Desc,
                 bool ShowTable,
                 const QString& AFontName,
                 QString& AText);

    // The history, most recent first.
    QStringList Items() const;
    // Replaces the history; Sorted keeps it in alphabetical order (ignoring case).
    void SetItems(const QStringList& AItems, bool Sorted);

    // The most entries the history keeps.
    int HistCount = DefaultHistCount;

    QLabel* Descriptor = nullptr;
    QComboBox* TextFeld = nullptr;
    QPushButton* CharTabBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void FormCreate();
    void FormDestroy();
    // Makes room for translated captions of the buttons.
    void FitButtons();
    void CharTabBtnClick();
    // The field's style follows its history: a drop-down list only when there is one.
    void UpdateFieldStyle();

    QString FIniName;
    QString FIniSection;
    bool FSorted = false;
    // The narrowest the dialog gets: its designed width, or what its translated buttons need.
    int FMinWidth = 311;
    TAnchorLayout* FLayout = nullptr;
};

// Creates the text input, runs Execute and frees it. With a History list, the field offers its entries (sorted when
// Sorted), keeps at most HistCount of them and, on OK with HistCount > 0, writes the updated history back into it.
bool ShowInputTextDialog(const QPoint& Pos,
                         const QString& Titel,
                         const QString& Desc,
                         bool ShowTable,
                         const QString& AFontName,
                         QStringList* History,
                         bool Sorted,
                         int HistCount,
                         QString& AText);

} // namespace ksmon
