/*
 * Shows a question with caller-named buttons, a Cancel button, an optional check box and an icon,
 * and returns the chosen index. The constructor builds a fixed form through TAnchorLayout, and
 * each Execute resizes it, fills it, adds that call's buttons, runs it modally or takes a recorded
 * answer, then deletes the buttons again. Every size change goes through Arrange, which sets the
 * layout's designed size before placing the controls. ButtonClick and keyPressEvent both end in a
 * button's tag landing in Selection.
 */
#include "dialogs/SelectDlg.h"

#include "controls/AnchorLayout.h"
#include "core/LangUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace ksmon
{

namespace
{
// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int A, int B, int C)
{
    // Computed in double, so A * B cannot overflow int; e.g. MulDiv(5, 3, 2) = lround(7.5) = 8.
    return static_cast<int>(std::lround(static_cast<double>(A) * B / C));
}
} // namespace

TSelectDialog::TSelectDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("SelectDialog"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The designed form; Execute arranges it for the question and the buttons it is given.
    FLayout = new TAnchorLayout(this, {385, 145});
    lbCaption = FLayout->Add(new QLabel(this), {50, 10, 0, 0});
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setWordWrap(true);
    lbCaption->setTextFormat(Qt::PlainText);
    imgIcon = FLayout->Add(new QLabel(this), {5, 15, 32, 32});
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    cbOption = FLayout->Add(new QCheckBox(this), {50, 50, 97, 26});
    cbOption->setObjectName(QStringLiteral("cbOption"));
    cbOption->setChecked(false);
    resize(FLayout->DesignedSize());

    // The order of this array is the order of ImageList, which Execute indexes by the DlgType
    // value.
    const QStyle::StandardPixmap Icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    for (QStyle::StandardPixmap Icon : Icons) {
        ImageList.append(style()->standardIcon(Icon, nullptr, this).pixmap(32, 32));
    }

    FormCreate();
}

void TSelectDialog::FormCreate()
{
    setWindowTitle(DlgTr("Dialog"));
}

void TSelectDialog::ScaleWindow(int M, int D)
{
    // Equal factors change nothing, and D == 0 would divide by zero.
    if (M == D || D == 0) {
        return;
    }
    const auto Scale = [M, D](const QRect& R) {
        return QRect(MulDiv(R.x(), M, D), MulDiv(R.y(), M, D), MulDiv(R.width(), M, D), MulDiv(R.height(), M, D));
    };
    // Only direct children have designed rectangles; e.g. M 3, D 2 turns (50, 10, 0, 0) into (75,
    // 15, 0, 0).
    for (QWidget* Child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        FLayout->SetDesigned(Child, Scale(FLayout->Designed(Child)));
    }
    Arrange(QSize(MulDiv(width(), M, D), MulDiv(height(), M, D)));
}

void TSelectDialog::Arrange(const QSize& Size)
{
    // The designed size goes first so that setGeometry places the controls against the new size
    // rather than the old one.
    FLayout->SetDesignedSize(Size);
    resize(Size);
    FLayout->setGeometry(rect());
}

void TSelectDialog::keyPressEvent(QKeyEvent* Event)
{
    // No button is the dialog's default, so Enter means the button that has the focus (the preselected one when
    // the dialog opens); on any other control it chooses nothing.
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier; stripping it lets it count as plain Enter.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (Enter && Mods == Qt::NoModifier) {
        // Only this Execute's own buttons are clicked this way; any other focused control falls
        // through to QDialog's handling.
        if (auto* Btn = qobject_cast<QPushButton*>(focusWidget()); Btn && Buttons.contains(Btn)) {
            Btn->click();
            return;
        }
    }
    QDialog::keyPressEvent(Event);
}

void TSelectDialog::ButtonClick()
{
    // The tag was set by MakeButton: a choice index, or -1 for Cancel.
    if (auto* Btn = qobject_cast<QPushButton*>(sender())) {
        Selection = Btn->property("Tag").toInt();
    }
    accept();
}

int TSelectDialog::Execute(const QPoint& Pos,
                           const QString& ATitle,
                           const QString& ACaption,
                           TMsgDlgType DlgType,
                           TFontStyles ACaptionFormat,
                           const QStringList& AButtons,
                           const QString& AOption,
                           int ButtonWidth,
                           int PreSelection,
                           const QString& DefaultButton)
{
    // 1. Placement, against the designed size; the growth below is not fitted again.
    const bool Centred = IsCenterPos(Pos);
    if (!Centred) {
        int X = Pos.x();
        int Y = Pos.y();
        // Adjusts X and Y in place for the current, still designed, size.
        FitToWorkArea(X, Y, width(), height());
        move(X, Y);
    }

    // 2.
    setWindowTitle(ATitle);
    // With the default 105 the width is 385, the designed form width.
    const int BW = ButtonWidth != 0 ? ButtonWidth : 105;
    int W = 3 * BW + 70;

    // 3. The question grows downwards.
    QFont F = lbCaption->font();
    // TFontStyles is a bit set, one bit per style value.
    F.setBold(ACaptionFormat & (1u << fsBold));
    F.setItalic(ACaptionFormat & (1u << fsItalic));
    F.setUnderline(ACaptionFormat & (1u << fsUnderline));
    F.setStrikeOut(ACaptionFormat & (1u << fsStrikeOut));
    lbCaption->setFont(F);
    lbCaption->setText(ACaption);
    const int LW = 3 * BW + 10;
    const int CaptionTop = FLayout->Designed(lbCaption).y();
    // Height of the wrapped question at width LW, e.g. 325 for BW 105.
    const int CaptionHeight = lbCaption->heightForWidth(LW);
    FLayout->SetDesigned(lbCaption, {50, CaptionTop, LW, CaptionHeight});
    int Y = CaptionTop + CaptionHeight + 15;
    // Button height is 2.4 times the caption font's pixel size, e.g. 15 px gives 36.
    const int BH = MulDiv(std::abs(QFontInfo(F).pixelSize()), 24, 10);

    // 4.
    if (LW + 60 > W) {
        W = LW + 60;
    }
    // The width must be set here, because X0 below is taken from width().
    Arrange(QSize(W, height()));

    // 5.
    if (AOption.isEmpty()) {
        cbOption->hide();
    } else {
        // The check box sits 5 above the running Y and pushes the buttons down by its height.
        const int OptionHeight = FLayout->Designed(cbOption).height();
        FLayout->SetDesigned(cbOption, {50, Y - 5, W - 60, OptionHeight});
        Y += OptionHeight;
        cbOption->setText(AOption);
        if (PreSelection > 0) {
            cbOption->setChecked(PreSelection & 0x100);
        }
        cbOption->show();
    }

    // 6.
    if (DlgType == mtCustom || DlgType < 0 || DlgType >= ImageList.size()) {
        imgIcon->hide();
    } else {
        imgIcon->clear();
        imgIcon->setPixmap(ImageList.at(DlgType));
        imgIcon->show();
    }

    // 7. Rows of three, right-aligned; Cancel is the last button.
    const int K = static_cast<int>(AButtons.size());
    const int N = K + 1;
    // Columns start at X0, X0 + BW + 5 and X0 + 2 * BW + 10, so the last one ends 10 from the
    // right edge.
    const int X0 = width() - 3 * BW - 20;
    // Row pitch is BH * 30 / 26, e.g. 36 gives 42.
    const int RowStep = MulDiv(BH, 30, 26);
    Buttons.clear();
    Buttons.reserve(N);
    const auto MakeButton = [&](int I, int Column, int Top) {
        auto* Btn = FLayout->Add(new QPushButton(this), {X0 + Column * (BW + 5), Top, BW, BH});
        Btn->setFocusPolicy(Qt::StrongFocus);
        Btn->setAutoDefault(false);
        Btn->setDefault(false);
        if (I < K) {
            Btn->setObjectName(QStringLiteral("btnChoice%1").arg(I));
            Btn->setText(AButtons.at(I));
            Btn->setProperty("Tag", I);
        } else {
            Btn->setObjectName(QStringLiteral("btnCancel"));
            Btn->setText(DefaultButton.isEmpty() ? DlgTr("Cancel") : DefaultButton);
            Btn->setProperty("Tag", -1);
        }
        connect(Btn, &QPushButton::clicked, this, &TSelectDialog::ButtonClick);
        // Tab order follows creation order, ending on Cancel.
        if (!Buttons.isEmpty()) {
            setTabOrder(Buttons.last(), Btn);
        }
        Buttons.append(Btn);
        Btn->show();
    };
    // Full rows first; the last row holds the K % 3 remaining choices plus Cancel, pushed into the
    // rightmost columns. With K = 4, choices 0 to 2 fill one row, and choice 3 and Cancel take
    // columns 1 and 2.
    for (int R = 0; R < K / 3; ++R) {
        for (int C = 0; C < 3; ++C) {
            MakeButton(3 * R + C, C, Y);
        }
        Y += RowStep;
    }
    const int L = K % 3 + 1;
    for (int J = 0; J < L; ++J) {
        MakeButton(3 * (K / 3) + J, 3 - L + J, Y);
    }

    // 8.
    Arrange(QSize(width(), Y + RowStep + 5));
    if (Centred) {
        // Centring waits until the final size is known.
        move(detail::CenteredPos(dmActiveForm, size()));
    }

    // 9.
    Selection = -1;
    // Only the low byte picks the button when PreSelection is positive; P == K focuses Cancel, and
    // anything larger falls back to Cancel too.
    int P = PreSelection;
    if (P > 0) {
        P &= 255;
    }
    if (P > K) {
        P = -1;
    }
    QPushButton* Focused = P < 0 ? Buttons.last() : Buttons.at(P);
    Focused->setFocus(Qt::OtherFocusReason);

    // 10. Escape and closing reject the dialog and leave Selection at -1.
    TDialogRecord Rec;
    Rec.Kind = dkSelect;
    Rec.Title = ATitle;
    Rec.Msg = ACaption;
    Rec.DlgType = DlgType;
    Rec.Pos = Pos;
    Rec.Choices = AButtons;
    Rec.Option = AOption;
    Rec.PreSelection = PreSelection;
    int Result = 0;
    // When a recorded answer is taken, the dialog is never shown and Rec.Result is returned as it
    // is.
    if (detail::TakeDialogAnswer(Rec)) {
        Result = Rec.Result;
    } else {
        detail::RecordPlaced(pos());
        exec();
        // 11.
        Result = Selection;
        // The check box adds 256 only for a real choice and only while it is shown.
        if (Result >= 0 && !cbOption->isHidden() && cbOption->isChecked()) {
            Result += 256;
        }
        detail::RecordResult(Result);
    }

    // 12.
    const QList<QPushButton*> Children = findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto It = Children.crbegin(); It != Children.crend(); ++It) {
        delete *It;
    }
    Buttons.clear();
    return Result;
}

int ShowSelectDialog(const QString& ATitle,
                     const QString& ACaption,
                     TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat,
                     const QStringList& AButtons,
                     const QString& AOption,
                     int ButtonWidth,
                     int PreSelection,
                     const QString& DefaultButton)
{
    // Without a parent, the dialog is freed when Dlg leaves scope after Execute returns.
    auto Dlg = std::make_unique<TSelectDialog>();
    return Dlg->Execute(CenterPos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption, ButtonWidth,
                        PreSelection, DefaultButton);
}

} // namespace ksmon
