/*
 * Builds and runs the information window: a top panel with the picture and the text, and a bottom
 * panel with Close and Open desktop, each on its own anchor layout. Execute sizes the window to
 * the text, stores the requested position, places the window and runs exec. showEvent places the
 * window again once the frame is known, and brings it to the front. ShowInfo runs one dialog on
 * the stack and records it in a guarded static pointer, so that InfoDialogShown can tell whether
 * it is on screen.
 */
#include "dialogs/InfoDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/LangUtils.h"
#include "dialogs/MsgDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

namespace ksmon
{

namespace
{

// The bottom panel keeps this height; the top panel gets the rest of the client area.
constexpr int BottomPanelHeight = 51;

// The one window ShowInfo has on screen, if any.
QPointer<TShowInfoDialog>& Instance()
{
    // The QPointer turns null if the dialog is destroyed; ShowInfo also resets it after the run.
    static QPointer<TShowInfoDialog> Dialog;
    return Dialog;
}

} // namespace

TShowInfoDialog::TShowInfoDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("ShowInfoDialog"));
    setWindowTitle(QStringLiteral(N_("Dialog")));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // An 8-point font for the dialog, which its child widgets inherit.
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);

    const QSize Designed(384, 260);
    FLayout = new TAnchorLayout(this, Designed);
    pnTop =
        FLayout->Add(new QWidget(this), {0, 0, Designed.width(), Designed.height() - BottomPanelHeight},
                     TAnchorLayout::akLeft | TAnchorLayout::akTop | TAnchorLayout::akRight | TAnchorLayout::akBottom);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setAutoFillBackground(true);
    pnTop->setBackgroundRole(QPalette::Base);
    // The top layout is designed at the panel's size, 384 x (260 - 51) = 384 x 209.
    auto* Top = new TAnchorLayout(pnTop, pnTop->size());
    imInfo = Top->Add(new QLabel(pnTop), {15, 25, 33, 33});
    imInfo->setObjectName(QStringLiteral("imInfo"));
    imInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(32, 32));
    // Starts with no size; Execute gives the label the size of its text.
    laInfo = Top->Add(new QLabel(pnTop), {75, 25, 0, 0});
    laInfo->setObjectName(QStringLiteral("laInfo"));
    // Plain text, so the text given to Execute is never interpreted as rich text.
    laInfo->setTextFormat(Qt::PlainText);

    pnBottom =
        FLayout->Add(new QWidget(this), {0, Designed.height() - BottomPanelHeight, Designed.width(), BottomPanelHeight},
                     TAnchorLayout::akLeft | TAnchorLayout::akRight | TAnchorLayout::akBottom);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto* Bottom = new TAnchorLayout(pnBottom, pnBottom->size());
    btClose = Bottom->Add(new QPushButton(QStringLiteral(N_("Close")), pnBottom), {265, 10, 101, 31},
                          TAnchorLayout::akTop | TAnchorLayout::akRight);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));
    btClose->setDefault(true);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    btOpen = Bottom->Add(new QPushButton(QStringLiteral(N_("Open desktop")), pnBottom), {120, 10, 136, 31},
                         TAnchorLayout::akTop | TAnchorLayout::akRight);
    btOpen->setObjectName(QStringLiteral("btOpen"));
    btOpen->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon, nullptr, this));
    btOpen->setAutoDefault(false);
    // Ends exec with mrYes, the one result that Execute turns into true; Close and Escape end it
    // as rejected.
    connect(btOpen, &QPushButton::clicked, this, [this] { done(mrYes); });
    resize(Designed);
    FormCreate();
}

void TShowInfoDialog::FormCreate()
{
    TranslateComponent(this, DefaultDomain);
    // Recorded after translation; Execute never makes the client area narrower than this.
    DefaultWidth = width();
}

void TShowInfoDialog::Place()
{
    // The frame the desktop adds is known once the window is shown; before, the frame is the window itself.
    const QRect Frame = frameGeometry();
    QPoint TopLeft;
    if (IsCenterPos(FPos)) {
        TopLeft = detail::CenteredPos(dmDesktop, Frame.size());
    } else {
        int X = FPos.x();
        int Y = FPos.y();
        // The given point becomes the bottom-right corner. For example, (1900, 1000) with a 400 x
        // 300 frame gives a top-left of (1500, 700) before FitToWorkArea.
        if (FBottomRight) {
            X -= Frame.width();
            Y -= Frame.height();
        }
        FitToWorkArea(X, Y, Frame.width(), Frame.height());
        TopLeft = QPoint(X, Y);
    }
    // A window's position is that of its frame.
    move(TopLeft);
}

void TShowInfoDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Placed after the base handler, when the frame the desktop adds is known.
    Place();
    // FormActivate: the program's windows come to the front with it.
    raise();
    activateWindow();
}

bool TShowInfoDialog::Execute(
    const QString& Titel, const QString& InfoText, const QPoint& APos, bool ABottomRight, bool AShowDesktopBtn)
{
    // 1.
    setWindowTitle(Titel);
    laInfo->setText(InfoText);
    // The label's size hint covers every line of the plain text.
    const QSize Text = laInfo->sizeHint();
    // 2.-3. The size first, so that the placement fits the final window.
    const QPoint TextPlace(75, 25);
    // For example, text of 200 x 45 gives a height of 51 + 25 + 45 + 15 = 136 and a width of
    // max(75 + 200 + 20, DefaultWidth), so 384 when DefaultWidth is 384.
    const int ClientHeight = BottomPanelHeight + TextPlace.y() + Text.height() + 15;
    const int ClientWidth = std::max(TextPlace.x() + Text.width() + 20, DefaultWidth);
    // The layout set on pnTop in the constructor is a TAnchorLayout, which is what this cast
    // relies on.
    auto* Top = static_cast<TAnchorLayout*>(pnTop->layout());
    Top->SetDesignedSize({ClientWidth, ClientHeight - BottomPanelHeight});
    Top->SetDesigned(laInfo, {TextPlace, Text});
    resize(ClientWidth, ClientHeight);
    // 4. Placed now for the size it has, and again once shown, when the frame the desktop adds is known.
    FPos = APos;
    FBottomRight = ABottomRight;
    Place();
    // 5.-6.
    btOpen->setVisible(AShowDesktopBtn);
    return exec() == mrYes;
}

bool ShowInfo(
    const QString& Titel, const QString& InfoText, const QPoint& APos, bool ABottomRight, bool AShowDesktopBtn)
{
    // Parented to whichever window is active, which may be none. The dialog lives on the stack and
    // is freed when ShowInfo returns.
    TShowInfoDialog Dialog(QApplication::activeWindow());
    // Recorded only for the run, so InfoDialogShown is false before and after.
    Instance() = &Dialog;
    const bool Open = Dialog.Execute(Titel, InfoText, APos, ABottomRight, AShowDesktopBtn);
    Instance() = nullptr;
    return Open;
}

bool InfoDialogShown()
{
    return !Instance().isNull() && Instance()->isVisible();
}

} // namespace ksmon
