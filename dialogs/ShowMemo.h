#pragma once

#include "dialogs/FindDlg.h"
#include "dialogs/MsgDialogs.h"

#include <QByteArray>
#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QString>

#include <initializer_list>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;

namespace ksmon
{

class TAnchorLayout;
class TFontDialog;

// The optional command buttons of the text viewer; a set of them (TShowDlgButtons) has bit n for the member with
// ordinal n.
enum TShowDlgBtn
{
    sbOpen,
    sbErase,
    sbPrint,
    sbSearch,
    sbSection,
    sbError,
    sbFont
};
using TShowDlgButtons = quint8;
constexpr TShowDlgButtons ShowDlgButtons(std::initializer_list<TShowDlgBtn> List)
{
    TShowDlgButtons Set = 0;
    for (TShowDlgBtn B : List) {
        Set = static_cast<TShowDlgButtons>(Set | (1u << B));
    }
    return Set;
}
constexpr bool HasShowButton(TShowDlgButtons Set, TShowDlgBtn B)
{
    return (Set >> B) & 1u;
}

// How the viewer is shown: modeless (the call returns at once) or modal.
enum TShowDlgType
{
    stShow,
    stModal
};

enum TPrinterOrientation
{
    poPortrait,
    poLandscape
};

// How the viewer's text is printed. Margins are tenths of a millimetre (left, top, right, bottom).
struct TPrinterSettings
{
    QString PrtName; // printer name; empty when none is known
    QMargins Margins{200, 150, 100, 150};
    int Feed = 0; // kept for the settings file, used by nothing
    QString FontName = QStringLiteral("Courier New");
    int FontSize = 10; // points
    TFontStyles FontStyle = 0;
    TPrinterOrientation Orientation = poPortrait;
};

// Names the settings file of the viewer's "View" section (also when IniName is empty) and reads the printer
// settings from Section of it: "Printer", "TopMargin", "BottomMargin", "LeftMargin", "RightMargin", "FontName",
// "FontSize", "FontStyle", "Orientation" (anything but 0 or 1 reads as portrait). A missing file or key gives the
// default; an empty IniName or Section gives the defaults without reading. GUI thread only.
TPrinterSettings LoadPrinterSettings(const QString& IniName, const QString& Section);
// The settings file named by the last LoadPrinterSettings.
QString ViewIniName();

// Decodes the bytes of a text file. CodePage >= 1 is a Windows code page number (1252, 65001 UTF-8, 1200 UTF-16 LE,
// 1201 UTF-16 BE, 28591 Latin-1, 850, ...); its byte-order mark, if it has one, is skipped. CodePage 0 (or an
// unknown code page): a byte-order mark decides between UTF-8, UTF-16 LE and UTF-16 BE, and text without one is
// UTF-8. UTF-8 that does not decode is read as Windows-1252 instead. Zero characters are left out. Bytes is used
// up (the buffer is reused in place and released), so that a large file is not held twice.
QString DecodeTextBytes(QByteArray&& Bytes, int CodePage);

// A copy of a text area's text for searching, one character per text position (a line break is one character):
// one byte per character while every character is Latin-1, as a log's usually are, else two. Searching one string
// is many times faster than searching the text area's blocks. Any thread, one at a time.
class TSearchText final
{
  public:
    void Assign(const QString& Text);
    void Clear();
    qsizetype Size() const { return FWide ? FUtf16.size() : FLatin1.size(); }
    bool IsEmpty() const { return Size() == 0; }
    QChar At(qsizetype Index) const;
    void Remove(qsizetype Index, qsizetype Count);
    QString ToString() const;
    // Where S starts: the first match at From or after it (Down), or the last one that starts at From or before
    // it; -1 when there is none. Case is ignored as QString::compare ignores it; a whole word has no letter,
    // digit or '_' on either side.
    qsizetype Find(const QString& S, qsizetype From, bool Down, bool MatchCase, bool WholeWord) const;

  private:
    qsizetype FindLatin1(const QString& S, qsizetype From, bool Down, bool MatchCase) const;
    bool IsWholeWord(qsizetype Index, qsizetype Length) const;

    bool FWide = false;
    QByteArray FLatin1;
    QString FUtf16;
};

// Shows the wait cursor for as long as it lives, for work that keeps the window busy. GUI thread only.
class TWaitCursor final
{
  public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// A resizable window that shows a text file read-only in a fixed-pitch font, with a status line, and the command
// buttons the caller chooses: open another file, reload, font, print, delete the file or the selected text, search
// and jumps to the previous or next section or error (any occurrence of the marker texts the caller passes). Modal
// or modeless. Its position, size and font are kept in the section "View" of the settings file named by
// LoadViewSettings. Made, run and freed by ShowTextFile (modal), or kept by it (modeless); GUI thread only.
class TShowTextDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TShowTextDialog(QWidget* Parent = nullptr);
    // Writes the "View" section when the settings file exists.
    ~TShowTextDialog() override;

    // Shows TextDatei with these settings; returns when a modal window closes, at once for a modeless one.
    // A window that is visible already only loads TextDatei (when it exists) and comes to the front.
    void Execute(const QString& Title,
                 const QString& TextDatei,
                 const QString& PrevCap1,
                 const QString& NextCap1,
                 const QString& SrchText1,
                 const QString& PrevCap2,
                 const QString& NextCap2,
                 const QString& SrchText2,
                 const QString& Filter,
                 const QPoint& Position,
                 int Line,
                 TShowDlgType DlgType,
                 TShowDlgButtons Buttons,
                 const TPrinterSettings& PrtSettings,
                 int CodePage);
    void Execute(const QString& Title,
                 const QString& TextDatei,
                 const QString& PrevCap1,
                 const QString& NextCap1,
                 const QString& SrchText1,
                 const QString& PrevCap2,
                 const QString& NextCap2,
                 const QString& SrchText2,
                 const QString& Filter,
                 const QPoint& Position,
                 int Line,
                 TShowDlgType DlgType,
                 TShowDlgButtons Buttons,
                 int CodePage);
    // Reads the "View" section of an existing settings file: position, size and font; remembers the file for
    // saving. A missing file changes nothing.
    void LoadViewSettings(const QString& AIniName);
    // Loads the file again when the window is visible.
    void ReloadText();
    // Prints the text, or only the lines the selection touches; NoDialog skips the print dialog.
    void PrintText(bool NoDialog, bool SelectedOnly);

    // The file shown; the settings file of the "View" section (empty when none was found).
    const QString& TextName() const { return FTextName; }
    const QString& IniName() const { return FIniName; }
    // Text of a status panel: 0 the line, 1 the result of the last jump.
    QString StatusText(int Panel) const;
    bool PosFromIni() const { return FPosFromIni; }
    TShowDlgType DlgType() const { return FDlgType; }

    TPrinterSettings PrinterSettings;
    // Line at which a loaded text opens (1-based); 0 or out of range: the end.
    int LPos = 0;

    QWidget* pnTop = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* UpdateBtn = nullptr;
    QToolButton* FontBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* DeleteBtn = nullptr;
    QToolButton* SearchBtn = nullptr;
    QToolButton* PrevSectBtn = nullptr;
    QToolButton* NextSectBtn = nullptr;
    QToolButton* PrevErrBtn = nullptr;
    QToolButton* NextErrBtn = nullptr;
    QWidget* pnClose = nullptr;
    QPushButton* EndeBtn = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QStatusBar* StatusBar = nullptr;
    TFindDialog* FindDialog = nullptr;
    // Made by the first use of the font button.
    TFontDialog* FontDialog = nullptr;

  public slots:
    void OpenBtnClick();
    void UpdateBtnClick();
    void FontBtnClick();
    void PrintBtnClick();
    void DeleteBtnClick();
    void SearchBtnClick();
    void FindDialogFind();
    void PrevSectBtnClick();
    void NextSectBtnClick();
    void PrevErrBtnClick();
    void NextErrBtnClick();

  protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    enum TJump
    {
        jpPrevSect,
        jpNextSect,
        jpPrevErr,
        jpNextErr
    };
    enum TSaveEncoding
    {
        seUtf8Bom,
        seSystem
    };

    void CreateControls();
    void LayoutButtons(TShowDlgButtons Buttons);
    void LoadText(const QString& FileName);
    void LoadAndShow(const QString& FileName);
    // LoadAndShow that reports a file it cannot read instead of passing the error on.
    void TryLoadAndShow(const QString& FileName);
    void UpdateStatus();
    // Number of lines of the text, without the empty line after a final line break.
    int LineCount() const;
    // Moves the caret to the start of line Index (0-based; LineCount() is the line after the last one).
    void CaretToLine(int Index, bool Scroll);
    bool FindInMemo(bool ScrollMore, const QString& S, TFindOptions Options);
    void Jump(TJump Kind);
    // Asks and, on Yes, removes the selection and saves the text; true when it was removed.
    bool DeleteSelection(TSaveEncoding Encoding);
    bool SaveText(TSaveEncoding Encoding);
    QPoint ConfirmPos() const;
    void SaveViewSettings();
    // The lines PrintText prints: the whole text, or the lines from the selection's start to its end.
    QStringList LinesToPrint(bool SelectedOnly) const;

    TAnchorLayout* FTopLayout = nullptr;
    QLabel* FStatusLine = nullptr;
    QLabel* FStatusJump = nullptr;
    QString FIniName;
    QString FTitle;
    QString FFilter;
    QString SectText;
    QString ErrText;
    QString FTextName;
    // The text as the text area holds it, for searching.
    TSearchText FText;
    bool FPosFromIni = false;
    TShowDlgType FDlgType = stShow;
    int LWidth = 0;
    int FCodePage = 0;
    bool FPrinting = false;
};

// Shows a text file in the program's one viewer: creates it on first use (reading its "View" section from the
// file named by LoadPrinterSettings), runs Execute with all arguments and, after a modal run, frees it again so that
// the next call creates a fresh one. A modeless viewer stays until the application ends, also when a modal call
// found it on the screen and only showed the file in it.
void ShowTextFile(const QString& Title,
                  const QString& TextDatei,
                  const QString& PrevCap1,
                  const QString& NextCap1,
                  const QString& SrchText1,
                  const QString& PrevCap2,
                  const QString& NextCap2,
                  const QString& SrchText2,
                  const QString& Filter,
                  const QPoint& Position,
                  int Line,
                  TShowDlgType DlgType,
                  TShowDlgButtons Buttons,
                  const TPrinterSettings& PrtSettings,
                  int CodePage);
// The viewer ShowTextFile keeps; null when there is none.
TShowTextDialog* ShowTextDialog();

} // namespace ksmon
