/*
 * Implements the message, confirmation, info, error and file dialogs, the placement and history
 * helpers, and the test hook behind them. Each dialog first fills a TDialogRecord and passes it to
 * detail::TakeDialogAnswer. When a test answer is queued, that answer is returned and nothing is
 * shown. Otherwise the Qt dialog runs, and its outcome is written back with RecordResult (and its
 * position with RecordPlaced). All of this shares one function-local THookState: the answer queue,
 * a copy of the last record and a call count. RecordResult and RecordPlaced only amend the copy
 * that TakeDialogAnswer stored, so they must come after it.
 */
#include "dialogs/MsgDialogs.h"

#include "core/LangUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTimer>

#include <climits>

namespace ksmon
{

namespace
{

// One queued test answer. Files is read only by the file dialogs, through the Files pointer of
// TakeDialogAnswer.
struct TAnswer
{
    int Result;
    QStringList Files;
};

// Count grows on every TakeDialogAnswer call, whether the dialog was answered from the queue or
// shown.
struct THookState
{
    QQueue<TAnswer> Answers;
    TDialogRecord Last;
    int Count = 0;
};

// Built on first use. ResetDialogTest assigns a fresh state to it, so references to Last stay
// valid.
THookState& Hook()
{
    static THookState State;
    return State;
}

// mbAll has no QMessageBox counterpart and maps to NoButton; MessageDialog adds its own "&All"
// button instead.
QMessageBox::StandardButton StandardButtonOf(TDlgButton Button)
{
    switch (Button) {
    case mbYes:
        return QMessageBox::Yes;
    case mbNo:
        return QMessageBox::No;
    case mbOK:
        return QMessageBox::Ok;
    case mbCancel:
        return QMessageBox::Cancel;
    case mbAbort:
        return QMessageBox::Abort;
    case mbRetry:
        return QMessageBox::Retry;
    case mbIgnore:
        return QMessageBox::Ignore;
    case mbNoToAll:
        return QMessageBox::NoToAll;
    case mbYesToAll:
        return QMessageBox::YesToAll;
    case mbHelp:
        return QMessageBox::Help;
    case mbClose:
        return QMessageBox::Close;
    case mbAll:
        break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon IconOf(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The standard caption of a dialog kind, used when the caller gives no title.
QString StandardCaption(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return DlgTr("Warning");
    case mtError:
        return DlgTr("Error");
    case mtInformation:
        return DlgTr("Information");
    case mtConfirmation:
        return DlgTr("Confirm");
    case mtCustom:
        break;
    }
    // mtCustom has no standard caption and falls back to the application's display name.
    return QGuiApplication::applicationDisplayName();
}

// Resolved at call time, from the window that is active now, the main window and the cursor
// position.
QScreen* MonitorScreen(TDefaultMonitor Monitor)
{
    return detail::ChooseScreen(Monitor, QApplication::activeWindow(), detail::MainWindow(), QCursor::pos());
}

// The standard message box, placed when it is shown, once its final size is known.
class TMessageBox final : public QMessageBox
{
  public:
    // Requested top-left corner; a CenterPos-like value asks for centring on FMonitor's screen.
    // Both fields must be set before the box is shown.
    QPoint FPos;
    TDefaultMonitor FMonitor = dmActiveForm;

  protected:
    void showEvent(QShowEvent* Event) override
    {
        QMessageBox::showEvent(Event);
        // Spontaneous show events come from the window system (for example, restoring the window).
        // Only the program's own show places the box, so a box the user has moved is not pulled
        // back.
        if (Event->spontaneous()) {
            return;
        }
        // The frame is known once the window exists; the whole window, frame included, goes into the work area.
        const QSize Outer = frameGeometry().size();
        QPoint P;
        if (IsCenterPos(FPos)) {
            P = detail::CenteredPos(FMonitor, Outer);
        } else {
            int X = FPos.x();
            int Y = FPos.y();
            FitToWorkArea(X, Y, Outer.width(), Outer.height());
            P = QPoint(X, Y);
        }
        move(P);
        // Stores the final corner in the last test record, after TakeDialogAnswer has stored that
        // record.
        detail::RecordPlaced(P);
    }
};

} // namespace

int ButtonModalResult(TDlgButton Button)
{
    // Indexed by TDlgButton ordinal, so this order must match the enum. For example, mbAll
    // (ordinal 7) gives mrAll (12) and mbClose (11) gives mrClose (8). Button must lie in
    // mbYes..mbClose.
    static constexpr int Results[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                      mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrHelp,  mrClose};
    return Results[Button];
}

// ---- Test hook ----------------------------------------------------------------------------------------------------

void SetNextDialogAnswer(int ModalResult, const QStringList& Files)
{
    // First in, first out: the first queued answer goes to the next dialog.
    Hook().Answers.enqueue(TAnswer{ModalResult, Files});
}

const TDialogRecord& LastDialog()
{
    return Hook().Last;
}

int DialogCount()
{
    return Hook().Count;
}

void ResetDialogTest()
{
    Hook() = THookState();
}

namespace detail
{

bool TakeDialogAnswer(TDialogRecord& Rec, QStringList* Files)
{
    THookState& H = Hook();
    ++H.Count;
    // Without an answer, Rec.Result keeps the caller's value; a shown dialog sets the final result
    // later through RecordResult.
    Rec.Answered = !H.Answers.isEmpty();
    if (Rec.Answered) {
        const TAnswer A = H.Answers.dequeue();
        Rec.Result = A.Result;
        // A null Files (as in message dialogs) drops the answer's file list.
        if (Files) {
            *Files = A.Files;
        }
    }
    // A copy is stored, so later RecordResult and RecordPlaced calls change Last but not the
    // caller's Rec.
    H.Last = Rec;
    return Rec.Answered;
}

void RecordResult(int Result)
{
    Hook().Last.Result = Result;
}

void RecordPlaced(const QPoint& TopLeft)
{
    Hook().Last.Placed = TopLeft;
}

QWidget* MainWindow()
{
    for (QWidget* W : QApplication::topLevelWidgets()) {
        // Takes the first match in topLevelWidgets order. Requiring exactly Qt::Window rules out
        // popups, tool windows and the like; dialogs are ruled out explicitly.
        if (W->isVisible() && W->windowType() == Qt::Window && !qobject_cast<QDialog*>(W)) {
            return W;
        }
    }
    return nullptr;
}

QScreen* ChooseScreen(TDefaultMonitor Monitor, const QWidget* Active, const QWidget* Main, const QPoint& Cursor)
{
    const QWidget* Window = nullptr;
    switch (Monitor) {
    case dmActiveForm:
        // dmActiveForm falls back to the main window when no window is active.
        Window = Active ? Active : Main;
        break;
    case dmMainForm:
        Window = Main;
        break;
    case dmDesktop:
    case dmPrimary:
        return QGuiApplication::primaryScreen();
    }
    // A window that has no screen yet falls through to the cursor rule.
    if (Window && Window->screen()) {
        return Window->screen();
    }
    // No window of ours to go by (the program runs in the background): where the user is working.
    if (QScreen* AtCursor = QGuiApplication::screenAt(Cursor)) {
        return AtCursor;
    }
    return QGuiApplication::primaryScreen();
}

QPoint CenteredPos(TDefaultMonitor Monitor, const QSize& Size)
{
    const QScreen* Screen = MonitorScreen(Monitor);
    // Without any screen, centring uses an 800x600 area at the origin. Example: a 1920x1080 area
    // at (0, 0) and a 400x200 box give (760, 440).
    const QRect R = Screen ? Screen->availableGeometry() : QRect(0, 0, 800, 600);
    return QPoint(R.x() + (R.width() - Size.width()) / 2, R.y() + (R.height() - Size.height()) / 2);
}

} // namespace detail

// ---- Message dialogs ----------------------------------------------------------------------------------------------

int MessageDialog(const QString& Title,
                  const QString& Msg,
                  TMsgDlgType DlgType,
                  TDlgButtons Buttons,
                  TDlgButton DefaultButton,
                  const QPoint& Pos,
                  int Delay,
                  TDefaultMonitor Monitor)
{
    TDialogRecord Rec;
    Rec.Kind = dkMessage;
    Rec.Title = Title;
    Rec.Msg = Msg;
    Rec.DlgType = DlgType;
    Rec.Buttons = Buttons;
    Rec.DefaultButton = DefaultButton;
    Rec.Pos = Pos;
    Rec.Delay = Delay;
    // An answered dialog returns the queued result at once and is never built or shown.
    if (detail::TakeDialogAnswer(Rec)) {
        return Rec.Result;
    }

    TMessageBox Box;
    Box.setObjectName(QStringLiteral("MessageDialog"));
    Box.FPos = Pos;
    Box.FMonitor = Monitor;
    Box.setIcon(IconOf(DlgType));
    Box.setText(Msg);
    // Plain text, so any markup in Msg is shown literally.
    Box.setTextFormat(Qt::PlainText);
    Box.setWindowTitle(Title.isEmpty() ? StandardCaption(DlgType) : Title);
    Box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    QHash<QAbstractButton*, TDlgButton> Kinds;
    // Walks the ordinals, so the buttons are added in enum order; mbAll is handled inside the
    // loop.
    for (int B = mbYes; B <= mbClose; ++B) {
        const auto Button = static_cast<TDlgButton>(B);
        if (!HasButton(Buttons, Button)) {
            continue;
        }
        QAbstractButton* Btn = nullptr;
        if (Button == mbAll) {
            Btn = Box.addButton(DlgTr("&All"), QMessageBox::AcceptRole);
        } else {
            Btn = Box.addButton(StandardButtonOf(Button));
        }
        // Maps each button widget back to its TDlgButton, so the click handler can turn it into a
        // modal result.
        Kinds.insert(Btn, Button);
        if (Button == DefaultButton) {
            if (auto* Push = qobject_cast<QPushButton*>(Btn)) {
                Box.setDefaultButton(Push);
            }
        }
    }
    // An empty Buttons set still gets an OK button, so the box can be closed.
    if (Kinds.isEmpty()) {
        Kinds.insert(Box.addButton(QMessageBox::Ok), mbOK);
    }

    // A long title must fit into the caption bar: widen the box to the title's width plus 50 pixels.
    if (!Title.isEmpty()) {
        // Widening needs QMessageBox's layout to be a QGridLayout; any other layout leaves the
        // width alone. The spacer sits in a new row across all columns. Example: a 300 px title
        // with 11 px margins gives a 328 px spacer.
        if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout())) {
            const QMargins M = Grid->contentsMargins();
            const int Need = Box.fontMetrics().horizontalAdvance(Title) + 50 - M.left() - M.right();
            Grid->addItem(new QSpacerItem(Need, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), Grid->rowCount(), 0, 1,
                          Grid->columnCount());
        }
    }

    // If no button was clicked (Esc or the close box), Clicked stays false and the result is
    // mrCancel. A button missing from Kinds also counts as Cancel.
    bool Clicked = false;
    TDlgButton ClickedKind = mbCancel;
    QObject::connect(&Box, &QMessageBox::buttonClicked, &Box, [&](QAbstractButton* Btn) {
        Clicked = true;
        ClickedKind = Kinds.value(Btn, mbCancel);
    });

    if (DlgType == mtError) {
        QApplication::beep();
    }

    if (Delay <= 0) {
        Box.exec();
    } else {
        // Shown without blocking; the program's events go on while the box waits for the user or the time.
        bool Finished = false;
        // A local loop, so the caller blocks while the program's events keep being handled. The
        // finished signal marks a user answer; the timer just ends the loop.
        QEventLoop Loop;
        QObject::connect(&Box, &QDialog::finished, &Loop, [&] {
            Finished = true;
            Loop.quit();
        });
        QTimer Timer;
        Timer.setSingleShot(true);
        QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
        // Delay is in seconds. Example: 5 gives 5000 ms. Values above INT_MAX / 1000 are clamped
        // to INT_MAX ms so the product cannot overflow.
        Timer.start(Delay > INT_MAX / 1000 ? INT_MAX : Delay * 1000);
        Box.setWindowModality(Qt::NonModal);
        Box.show();
        Loop.exec();
        // Timeout: the box is hidden and mrOk is returned, whatever buttons it had.
        if (!Finished) {
            Box.hide();
            detail::RecordResult(mrOk);
            return mrOk;
        }
    }
    const int Result = Clicked ? ButtonModalResult(ClickedKind) : static_cast<int>(mrCancel);
    detail::RecordResult(Result);
    return Result;
}

int MessageDialog(const QString& Title,
                  const QString& Msg,
                  TMsgDlgType DlgType,
                  TDlgButtons Buttons,
                  const QPoint& Pos,
                  int Delay,
                  TDefaultMonitor Monitor)
{
    // If neither OK nor Yes is in Buttons, Retry is passed. When Retry is absent as well, no
    // button is made the default.
    const TDlgButton Default = HasButton(Buttons, mbOK) ? mbOK : HasButton(Buttons, mbYes) ? mbYes : mbRetry;
    return MessageDialog(Title, Msg, DlgType, Buttons, Default, Pos, Delay, Monitor);
}

bool ConfirmDialog(
    const QPoint& Pos, const QString& Title, const QString& Msg, TDlgButton DefaultButton, TDefaultMonitor Monitor)
{
    // Only mrYes counts as true; No, Esc or closing the box give false.
    return MessageDialog(Title, Msg, mtConfirmation, DlgButtons({mbYes, mbNo}), DefaultButton, Pos, 0, Monitor) ==
           mrYes;
}

bool ConfirmDialog(const QPoint& Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor)
{
    return ConfirmDialog(Pos, Title, Msg, mbYes, Monitor);
}

bool ConfirmDialog(const QPoint& Pos, const QString& Msg, TDlgButton DefaultButton, TDefaultMonitor Monitor)
{
    return ConfirmDialog(Pos, QString(), Msg, DefaultButton, Monitor);
}

bool ConfirmDialog(const QString& Title, const QString& Msg, TDefaultMonitor Monitor)
{
    return ConfirmDialog(CenterPos, Title, Msg, mbYes, Monitor);
}

int InfoDialog(const QPoint& Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor)
{
    return MessageDialog(Title, Msg, mtInformation, DlgButtons({mbOK}), mbOK, Pos, 0, Monitor);
}

int InfoDialog(const QString& Msg, TDefaultMonitor Monitor)
{
    return InfoDialog(CenterPos, QString(), Msg, Monitor);
}

int ErrorDialog(const QPoint& Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor)
{
    return MessageDialog(Title, Msg, mtError, DlgButtons({mbOK}), mbOK, Pos, 0, Monitor);
}

int ErrorDialog(const QPoint& Pos, const QString& Msg, TDefaultMonitor Monitor)
{
    return ErrorDialog(Pos, QString(), Msg, Monitor);
}

int ErrorDialog(const QString& Title, const QString& Msg, TDefaultMonitor Monitor)
{
    return ErrorDialog(CenterPos, Title, Msg, Monitor);
}

int ErrorDialog(const QString& Msg, TDefaultMonitor Monitor)
{
    return ErrorDialog(CenterPos, QString(), Msg, Monitor);
}

// ---- File dialogs -------------------------------------------------------------------------------------------------

QString ConvertFileFilter(const QString& Filter)
{
    // Example: "Text|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log);;All (*.*)". A trailing
    // description without a mask is dropped, because the loop needs both parts of a pair.
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Result;
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QString Masks = Parts.at(I + 1);
        Masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        Result.append(Parts.at(I) + QStringLiteral(" (") + Masks + QLatin1Char(')'));
    }
    return Result.join(QStringLiteral(";;"));
}

QStringList
ExecuteOpenDialog(QWidget* Parent, const QString& Title, const QString& Dir, const QString& Filter, bool MultiSelect)
{
    TDialogRecord Rec;
    Rec.Kind = dkOpenFile;
    Rec.Title = Title;
    Rec.Msg = Dir;
    Rec.Choices = QStringList{Filter};
    QStringList Files;
    if (detail::TakeDialogAnswer(Rec, &Files)) {
        // An answer other than mrOk counts as cancelled, whatever Files holds.
        return Rec.Result == mrOk ? Files : QStringList();
    }

    QFileDialog Dlg(Parent, Title, Dir, ConvertFileFilter(Filter));
    Dlg.setObjectName(QStringLiteral("OpenDialog"));
    Dlg.setAcceptMode(QFileDialog::AcceptOpen);
    Dlg.setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Qt's own dialog is used on the offscreen platform; elsewhere the native dialog may be used.
    Dlg.setOption(QFileDialog::DontUseNativeDialog, QGuiApplication::platformName() == QLatin1String("offscreen"));
    Files.clear();
    if (Dlg.exec() == QDialog::Accepted) {
        Files = Dlg.selectedFiles();
    }
    // mrOk is recorded exactly when at least one file was chosen.
    detail::RecordResult(Files.isEmpty() ? mrCancel : mrOk);
    return Files;
}

QString ExecuteSaveDialog(
    QWidget* Parent, const QString& Title, const QString& FileName, const QString& Filter, const QString& DefaultSuffix)
{
    TDialogRecord Rec;
    Rec.Kind = dkSaveFile;
    Rec.Title = Title;
    Rec.Msg = FileName;
    Rec.Choices = QStringList{Filter};
    QStringList Files;
    if (detail::TakeDialogAnswer(Rec, &Files)) {
        // An mrOk answer without files gives an empty name.
        return Rec.Result == mrOk ? Files.value(0) : QString();
    }

    QFileDialog Dlg(Parent, Title, FileName, ConvertFileFilter(Filter));
    Dlg.setObjectName(QStringLiteral("SaveDialog"));
    Dlg.setAcceptMode(QFileDialog::AcceptSave);
    Dlg.setFileMode(QFileDialog::AnyFile);
    Dlg.setDefaultSuffix(DefaultSuffix);
    Dlg.setOption(QFileDialog::DontUseNativeDialog, QGuiApplication::platformName() == QLatin1String("offscreen"));
    QString Result;
    if (Dlg.exec() == QDialog::Accepted) {
        Result = Dlg.selectedFiles().value(0);
    }
    detail::RecordResult(Result.isEmpty() ? mrCancel : mrOk);
    return Result;
}

// ---- Placement ----------------------------------------------------------------------------------------------------

void FitToWorkArea(int& X, int& Y, int W, int H, const QRect& WorkArea)
{
    // Right and Bottom lie one past the last pixel of the area.
    const int Left = WorkArea.x();
    const int Top = WorkArea.y();
    const int Right = WorkArea.x() + WorkArea.width();
    const int Bottom = WorkArea.y() + WorkArea.height();
    // Example: a 0..1920 area, X = 1800 and W = 400 give X = 1500. Because the left check runs
    // second, a window wider than the area ends at Left + 20.
    if (X + W > Right) {
        X = Right - W - 20;
    }
    if (X < Left) {
        X = Left + 20;
    }
    if (Y + H > Bottom) {
        Y = Bottom - H - 30;
    }
    if (Y < Top) {
        Y = Top + 20;
    }
}

QRect WorkAreaAt(const QPoint& Pos)
{
    // screenAt is null for a point outside every screen. The nearest screen is then the one with
    // the smallest squared distance from the point to its rectangle.
    const QScreen* Best = QGuiApplication::screenAt(Pos);
    if (!Best) {
        qint64 BestDist = -1;
        for (const QScreen* S : QGuiApplication::screens()) {
            const QRect G = S->geometry();
            const qint64 Dx = Pos.x() < G.left() ? G.left() - Pos.x() : Pos.x() > G.right() ? Pos.x() - G.right() : 0;
            const qint64 Dy = Pos.y() < G.top() ? G.top() - Pos.y() : Pos.y() > G.bottom() ? Pos.y() - G.bottom() : 0;
            // The squares are taken in 64 bits, so far-off points cannot overflow int.
            const qint64 Dist = Dx * Dx + Dy * Dy;
            if (BestDist < 0 || Dist < BestDist) {
                BestDist = Dist;
                Best = S;
            }
        }
    }
    // No screens at all yields an invalid QRect, which the caller checks.
    return Best ? Best->availableGeometry() : QRect();
}

void FitToWorkArea(int& X, int& Y, int W, int H)
{
    const QRect R = WorkAreaAt(QPoint(X, Y));
    // Without a work area, X and Y stay as given.
    if (R.isValid()) {
        FitToWorkArea(X, Y, W, H, R);
    }
}

void FitFormToWorkArea(QWidget* Form)
{
    if (!Form) {
        return;
    }
    // Uses the frame geometry, so the title bar and borders also end up inside the work area.
    const QRect F = Form->frameGeometry();
    int X = F.x();
    int Y = F.y();
    FitToWorkArea(X, Y, F.width(), F.height());
    Form->move(X, Y);
}

QPoint CursorPos()
{
    return QCursor::pos();
}

QPoint CursorPos(const QPoint& Offset)
{
    return QCursor::pos() + Offset;
}

namespace
{
QPoint ScreenPosOf(const QWidget* Control, const QPoint& Corner)
{
    // A child's pos() is relative to its parent, so the corner is mapped through the parent. A
    // window's pos() is already in screen coordinates.
    if (const QWidget* Parent = Control->parentWidget(); Parent && !Control->isWindow()) {
        return Parent->mapToGlobal(Corner);
    }
    return Corner;
}
} // namespace

QPoint TopLeftPos(const QWidget* Control, const QPoint& Offset)
{
    return ScreenPosOf(Control, Control->pos()) + Offset;
}

QPoint BottomLeftPos(const QWidget* Control, const QPoint& Offset)
{
    // y + height is the first row below the control.
    return ScreenPosOf(Control, QPoint(Control->x(), Control->y() + Control->height())) + Offset;
}

QPoint TopRightPos(const QWidget* Control, const QPoint& Offset)
{
    return ScreenPosOf(Control, QPoint(Control->x() + Control->width(), Control->y())) + Offset;
}

// ---- History lists ------------------------------------------------------------------------------------------------

void AddToHistory(QStringList& List, const QString& S, int MaxCount)
{
    if (S.isEmpty()) {
        return;
    }
    // The search ignores case, so "Foo" finds "foo".
    const auto Found = std::find_if(List.cbegin(), List.cend(),
                                    [&S](const QString& Item) { return Item.compare(S, Qt::CaseInsensitive) == 0; });
    if (Found == List.cend()) {
        // Example: with MaxCount 3, [a, b, c] plus d gives [d, a, b]. An empty list always takes
        // S, even with MaxCount 0.
        if (!List.isEmpty() && List.size() >= MaxCount) {
            List.removeLast();
        }
        List.insert(0, S);
    } else if (Found != List.cbegin()) {
        // Moved to the front keeping its stored spelling; an item already at the front stays put.
        List.move(static_cast<int>(Found - List.cbegin()), 0);
    }
}

void FreeListObjects(TObjectStringList& List)
{
    // Destructors do not throw, so one item's object can never keep the others from being freed.
    for (TStringObject& Item : List) {
        // Deletes the owned object and leaves the pointer null. Text and the list's size stay the
        // same.
        Item.Object.reset();
    }
}

} // namespace ksmon
