#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace ksmon
{

// Message dialogs, placement helpers, history helpers and the file dialogs of the program.
// Every question, notice, error and file selection the program shows to the user goes through this unit; nothing
// else calls QMessageBox or QFileDialog. GUI thread only.

// Kind of a message dialog (icon and standard caption).
enum TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

// Standard buttons, in this order; a set of them (TDlgButtons) has bit n for the button with ordinal n.
enum TDlgButton
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// Set of TDlgButton, 16 bits wide: bit n stands for the button with ordinal n (Yes is bit 0, OK bit 2).
using TDlgButtons = quint16;
constexpr TDlgButtons DlgButtons(std::initializer_list<TDlgButton> List)
{
    TDlgButtons Set = 0;
    for (TDlgButton B : List) {
        Set = static_cast<TDlgButtons>(Set | (1u << B));
    }
    return Set;
}
constexpr bool HasButton(TDlgButtons Set, TDlgButton B)
{
    return (Set >> B) & 1u;
}

// The screen whose work area a centred dialog uses.
enum TDefaultMonitor
{
    dmDesktop,
    dmPrimary,
    dmMainForm,
    dmActiveForm
};

// Modal results, one code per button; closing a dialog without a button gives mrCancel.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// The modal result of a standard button.
int ButtonModalResult(TDlgButton Button);

// Font styles of the question of the choice dialog; bit n for the member with ordinal n.
enum TFontStyle
{
    fsBold,
    fsItalic,
    fsUnderline,
    fsStrikeOut
};
using TFontStyles = quint8;

// Asks for a dialog centred on its screen. Any point with both coordinates negative means the same.
inline const QPoint CenterPos{-1, -1};
inline bool IsCenterPos(const QPoint& Pos)
{
    return Pos.x() < 0 && Pos.y() < 0;
}

// Number of entries ReadHistory reads and WriteHistory writes unless the caller gives a count.
inline constexpr int DefaultHistCount = 50;

// ---- Message dialogs ----------------------------------------------------------------------------------------------

// The core: shows Msg with the icon of DlgType and the standard buttons of Buttons (DefaultButton focused), at Pos
// (pulled into the work area) or centred on the Monitor's screen, always on top. Title empty: the standard caption of
// the kind. Delay > 0: the dialog closes itself after Delay seconds with mrOk, events keep running meanwhile.
// Returns the modal result.
int MessageDialog(const QString& Title,
                  const QString& Msg,
                  TMsgDlgType DlgType,
                  TDlgButtons Buttons,
                  TDlgButton DefaultButton,
                  const QPoint& Pos,
                  int Delay,
                  TDefaultMonitor Monitor);
// As above; the default button is OK if in Buttons, else Yes if in Buttons, else Retry.
int MessageDialog(const QString& Title,
                  const QString& Msg,
                  TMsgDlgType DlgType,
                  TDlgButtons Buttons,
                  const QPoint& Pos,
                  int Delay,
                  TDefaultMonitor Monitor);

// Yes/No questions; true exactly when the user chose Yes.
bool ConfirmDialog(const QPoint& Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor);
bool ConfirmDialog(const QPoint& Pos, const QString& Msg, TDlgButton DefaultButton, TDefaultMonitor Monitor);
bool ConfirmDialog(
    const QPoint& Pos, const QString& Title, const QString& Msg, TDlgButton DefaultButton, TDefaultMonitor Monitor);
bool ConfirmDialog(const QString& Title, const QString& Msg, TDefaultMonitor Monitor);

// Notices with one OK button.
int InfoDialog(const QPoint& Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor);
int InfoDialog(const QString& Msg, TDefaultMonitor Monitor);

// Error reports with one OK button.
int ErrorDialog(const QPoint& Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor);
int ErrorDialog(const QPoint& Pos, const QString& Msg, TDefaultMonitor Monitor);
int ErrorDialog(const QString& Title, const QString& Msg, TDefaultMonitor Monitor);
int ErrorDialog(const QString& Msg, TDefaultMonitor Monitor);

// ---- File dialogs -------------------------------------------------------------------------------------------------

// Converts a filter of pairs "description|mask|description|mask" into the form of QFileDialog.
QString ConvertFileFilter(const QString& Filter);

// Lets the user pick existing files (several when MultiSelect). Filter as for ConvertFileFilter. Returns the chosen
// files, empty when cancelled.
QStringList
ExecuteOpenDialog(QWidget* Parent, const QString& Title, const QString& Dir, const QString& Filter, bool MultiSelect);
// Lets the user name a file to write; the user is asked before an existing file is replaced. Empty when cancelled.
QString ExecuteSaveDialog(QWidget* Parent,
                          const QString& Title,
                          const QString& FileName,
                          const QString& Filter,
                          const QString& DefaultSuffix);

// ---- Placement ----------------------------------------------------------------------------------------------------

// Moves the top-left point (X, Y) so that a window of W x H lies inside the work area of the screen nearest the point
// (right: 20 pixels inside, bottom: 30 pixels inside, left and top: 20 pixels inside; left and top win).
void FitToWorkArea(int& X, int& Y, int W, int H);
// The same rule against a given work area.
void FitToWorkArea(int& X, int& Y, int W, int H, const QRect& WorkArea);
// Applies FitToWorkArea to a window's frame and moves it there.
void FitFormToWorkArea(QWidget* Form);
// The work area (available geometry) of the screen nearest Pos.
QRect WorkAreaAt(const QPoint& Pos);

QPoint CursorPos();
QPoint CursorPos(const QPoint& Offset);
// Screen position of a control's corner plus Offset; a control without parent takes its own position.
QPoint TopLeftPos(const QWidget* Control, const QPoint& Offset);
QPoint BottomLeftPos(const QWidget* Control, const QPoint& Offset = QPoint(0, 0));
QPoint TopRightPos(const QWidget* Control, const QPoint& Offset = QPoint(0, 0));

// ---- History lists ------------------------------------------------------------------------------------------------
// The INI object is any class with SectionExists, ReadString, WriteString and EraseSection (TUnicodeIniFile).

// Fills List from the keys Ident0, Ident1, ... (Ident empty: "History") of Section, skipping empty values. A missing
// section leaves List as it is.
template <class TIni>
void ReadHistory(
    TIni& Ini, const QString& Section, const QString& Ident, QStringList& List, int Count = DefaultHistCount)
{
    if (!Ini.SectionExists(Section)) {
        return;
    }
    const QString Prefix = Ident.isEmpty() ? QStringLiteral("History") : Ident;
    List.clear();
    for (int I = 0; I < Count; ++I) {
        const QString S = Ini.ReadString(Section, Prefix + QString::number(I), QString());
        if (!S.isEmpty()) {
            List.append(S);
        }
    }
}

// Writes at most Count items of List under Ident0, Ident1, ...; Erase removes the whole section first (otherwise keys
// of a former, longer list stay).
template <class TIni>
void WriteHistory(TIni& Ini,
                  const QString& Section,
                  const QString& Ident,
                  bool Erase,
                  const QStringList& List,
                  int Count = DefaultHistCount)
{
    const QString Prefix = Ident.isEmpty() ? QStringLiteral("History") : Ident;
    if (Erase) {
        Ini.EraseSection(Section);
    }
    const int N = std::min(static_cast<int>(List.size()), Count);
    for (int I = 0; I < N; ++I) {
        Ini.WriteString(Section, Prefix + QString::number(I), List.at(I));
    }
}

// Puts S at the top of List (found ignoring case: moved, keeping its stored spelling; not found: inserted, dropping the
// last item when List holds MaxCount items or more). An empty S changes nothing.
void AddToHistory(QStringList& List, const QString& S, int MaxCount);

// A string list whose items may own an object.
struct TStringObject
{
    QString Text;
    std::unique_ptr<QObject> Object;
};
using TObjectStringList = std::vector<TStringObject>;

// Frees the object of every item, first to last, and clears the item's reference.
void FreeListObjects(TObjectStringList& List);

// ---- Test hook ----------------------------------------------------------------------------------------------------
// Tests answer dialogs without showing them: each queued answer is taken by the next dialog of this unit (message,
// choice or file dialog), which is then not shown; the function returns the answer as the user's. For a message or
// choice dialog the answer is the result (a modal result such as mrYes, or a choice result such as 257); for a file
// dialog, mrOk with Files gives those files, anything else counts as cancelled. Every dialog, answered or shown, is
// recorded; LastDialog() tells what the last one showed.
//
//   ksmon::SetNextDialogAnswer(ksmon::mrYes);
//   window.btnRemove->click();                     // asks ConfirmDialog, gets Yes
//   QCOMPARE(ksmon::LastDialog().DlgType, ksmon::mtConfirmation);

enum TDialogKind
{
    dkMessage,
    dkSelect,
    dkOpenFile,
    dkSaveFile
};

struct TDialogRecord
{
    TDialogKind Kind = dkMessage;
    QString Title;
    QString Msg;                     // message, question of the choice dialog, initial folder or file of a file dialog
    TMsgDlgType DlgType = mtCustom;  // message and choice dialogs
    TDlgButtons Buttons = 0;         // message dialog
    TDlgButton DefaultButton = mbOK; // message dialog
    QPoint Pos;                      // position asked for by the caller
    QPoint Placed;         // top-left corner a shown dialog got (after centring or FitToWorkArea); (0, 0) when answered
    int Delay = 0;         // message dialog
    QStringList Choices;   // choice dialog: the button captions; file dialog: the filter
    QString Option;        // choice dialog: check box text
    int PreSelection = 0;  // choice dialog
    int Result = 0;        // the answer given
    bool Answered = false; // true when a queued test answer was taken
};

// Queues the answer for the next dialog (several calls queue several answers, taken first in, first out).
void SetNextDialogAnswer(int ModalResult, const QStringList& Files = QStringList());
// The record of the last dialog; a default record when none was shown since the last reset.
const TDialogRecord& LastDialog();
// Number of dialogs since the last reset.
int DialogCount();
// Drops queued answers and records.
void ResetDialogTest();

namespace detail
{
// For the dialogs of this folder: takes a queued answer into Rec (true) or leaves Rec unanswered (false), and
// records Rec as the last dialog. A shown dialog calls RecordResult with its user's answer afterwards.
bool TakeDialogAnswer(TDialogRecord& Rec, QStringList* Files = nullptr);
void RecordResult(int Result);
void RecordPlaced(const QPoint& TopLeft);
// The program's main window: its visible top-level window that is neither a dialog nor a popup; null while it is
// hidden (in the background).
QWidget* MainWindow();
// The screen a centred dialog appears on: dmActiveForm the active window's, else the main window's; dmMainForm
// the main window's; without such a window the screen under the Cursor. dmDesktop and dmPrimary: the primary
// screen.
QScreen* ChooseScreen(TDefaultMonitor Monitor, const QWidget* Active, const QWidget* Main, const QPoint& Cursor);
// The top-left corner that centres a window of Size in the work area of the screen ChooseScreen picks.
QPoint CenteredPos(TDefaultMonitor Monitor, const QSize& Size);
} // namespace detail

} // namespace ksmon
