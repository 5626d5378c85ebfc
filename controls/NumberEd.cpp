#include "controls/NumberEd.h"

#include "controls/ControlsLog.h"
#include "core/Format.h"
#include "core/LangUtils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ksmon
{

Q_LOGGING_CATEGORY(lcControls, "ksmon.controls")

namespace
{

std::function<void()>& SoundHook()
{
    static std::function<void()> Hook;
    return Hook;
}

TRangeErrorHandler& RangeHandler()
{
    static TRangeErrorHandler Handler;
    return Handler;
}

// Indexed by TNumMode: nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec.
constexpr int BaseTable[] = {10, 16, 8, 2, 10};
constexpr int ByteDigitsTable[] = {3, 2, 3, 8, 3};

qint64 SaturatedAdd(qint64 A, qint64 B)
{
    if (B > 0 && A > std::numeric_limits<qint64>::max() - B) {
        return std::numeric_limits<qint64>::max();
    }
    if (B < 0 && A < std::numeric_limits<qint64>::min() - B) {
        return std::numeric_limits<qint64>::min();
    }
    return A + B;
}

// The input base a text's first character chooses when the prefix is on.
TNumMode ModeOfPrefix(QChar First)
{
    return First == QLatin1Char('$')   ? nmHex
           : First == QLatin1Char('%') ? nmOctal
           : First == QLatin1Char('!') ? nmBin
                                       : nmDecimal;
}

// The characters a number of the input base may be written with, its prefix included (the blank aside).
bool InInputSet(TNumMode Base, QChar Ch)
{
    const char16_t C = Ch.unicode();
    switch (Base) {
    case nmHex:
        return C == '$' || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
    case nmOctal:
        return C == '%' || (C >= '0' && C <= '7');
    case nmBin:
        return C == '!' || C == '0' || C == '1';
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    return C == '+' || C == '-' || (C >= '0' && C <= '9');
}

// Puts every edit of its field to the field's IsValidText: an edit whose resulting text is refused is undone,
// whatever brought it (typing, pasting, dropping, an input method), and the field's inputRejected is emitted.
class TNumTextValidator final : public QValidator
{
  public:
    explicit TNumTextValidator(TCustomNumEdit* Edit)
        : QValidator(Edit)
        , FEdit(Edit)
    {}
    State validate(QString& Input, int& /*Pos*/) const override
    {
        return FEdit->IsValidText(Input) ? Acceptable : Invalid;
    }

  private:
    TCustomNumEdit* FEdit;
};

// The number for a range message, in as few digits as the base needs; 32-bit values show their 32-bit form.
QString RangeNumber(qint64 Value, int Base)
{
    if (Base == 10) {
        return QString::number(Value);
    }
    const bool Fits32 = Value >= std::numeric_limits<int>::min() && Value <= std::numeric_limits<int>::max();
    const quint64 Bits = Fits32 ? static_cast<quint64>(static_cast<quint32>(Value)) : static_cast<quint64>(Value);
    return QString::number(Bits, Base).toUpper();
}

} // namespace

void ErrorSound()
{
    if (SoundHook()) {
        SoundHook()();
    } else {
        QApplication::beep();
    }
}

void SetErrorSoundHook(std::function<void()> Hook)
{
    SoundHook() = std::move(Hook);
}

void SetRangeErrorHandler(TRangeErrorHandler Handler)
{
    RangeHandler() = std::move(Handler);
}

void ShowRangeError(QWidget* Field, const EUserRangeError& Error)
{
    if (RangeHandler()) {
        RangeHandler()(Field, Error);
    } else {
        qCWarning(lcControls, "%s", qUtf8Printable(Error.Message()));
    }
}

// --- TCustomNumEdit ---

TCustomNumEdit::TCustomNumEdit(QWidget* Parent)
    : QLineEdit(Parent)
{
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    setValidator(new TNumTextValidator(this));
    connect(this, &QLineEdit::inputRejected, this, [] { ErrorSound(); });
}

void TCustomNumEdit::SetAlignment(Qt::Alignment Value)
{
    if (Value == FAlignment) {
        return;
    }
    FAlignment = Value;
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
}

bool TCustomNumEdit::IsValidChar(QChar /*Ch*/)
{
    return true;
}

bool TCustomNumEdit::IsValidText(const QString& Text)
{
    // Control characters have no place in a number, wherever they come from.
    const QString T = Text.trimmed();
    return std::all_of(T.cbegin(), T.cend(), [](QChar C) { return C == QLatin1Char(' ') || C.isPrint(); });
}

void TCustomNumEdit::IncrementValue(int /*Delta*/) {}

bool TCustomNumEdit::IsExit(const QFocusEvent* Event)
{
    return Event->reason() != Qt::ActiveWindowFocusReason && Event->reason() != Qt::PopupFocusReason;
}

void TCustomNumEdit::keyPressEvent(QKeyEvent* Event)
{
    const QString Text = Event->text();
    // Shortcuts (Ctrl+V and the like) are not typed characters. Keys such as Delete ("\x7f" under X11) and
    // Backspace ("\b") carry a control character: they edit, they insert nothing, so only printable characters
    // pass the filter. What pasting or an input method brings is checked by the validator.
    const bool Typed = !Text.isEmpty() && !(Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (Typed && !isReadOnly()) {
        for (const QChar Ch : Text) {
            if (Ch.isPrint() && !IsValidChar(Ch)) {
                ErrorSound();
                Event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(Event);
}

void TCustomNumEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    if (FAutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton) && Event->reason() != Qt::MouseFocusReason) {
        selectAll();
    }
}

// --- TNumberEdit ---

TNumberEdit::TNumberEdit(QWidget* Parent)
    : TCustomNumEdit(Parent)
{
    setText(QStringLiteral("0"));
}

int TNumberEdit::DigitCount() const
{
    if (FNumMode == nmDecimal || FDigits != 0) {
        return FDigits;
    }
    const int B = qBound(0, FBits, 63);
    // ln(2^b) / ln(base) is b / log2(base); log2 of the powers of two is exact, so the halves of the rounding
    // (ties to even, the default rounding mode) fall where they should (8 bits in hex: 2.5 gives 2).
    return static_cast<int>(std::nearbyint(B / std::log2(static_cast<double>(BaseTable[FNumMode])) + 0.5));
}

QString TNumberEdit::FormatNumber(qint64 N, int D) const
{
    switch (FNumMode) {
    case nmHex:
        return (FPrefix ? QStringLiteral("$") : QString()) + IntToHexGrouped(N, D, FGroupDigits);
    case nmOctal:
        return (FPrefix ? QStringLiteral("%") : QString()) + IntToOctGrouped(N, D, FGroupDigits);
    case nmBin:
        return (FPrefix ? QStringLiteral("!") : QString()) + IntToBinGrouped(N, D, FGroupDigits);
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    return IntToDecGrouped(N, D, FGroupDigits, FNumMode == nmZeroDec);
}

void TNumberEdit::WriteText()
{
    QString Text;
    if (!FBytes) {
        Text = FormatNumber(FValue, DigitCount());
    } else {
        const int Count = (FBits - 1) / 8 + 1;
        qint64 W = FValue;
        for (int I = 0; I < Count; ++I) {
            if (!Text.isEmpty()) {
                Text.prepend(QLatin1Char('_'));
            }
            Text.prepend(FormatNumber(W & 255, ByteDigitsTable[FNumMode]));
            W /= 256;
        }
    }
    setText(Text);
    setCursorPosition(static_cast<int>(Text.size()));
    deselect();
}

void TNumberEdit::SetValue(qint64 Value)
{
    const bool Changed = Value != FValue;
    FValue = Value;
    WriteText();
    if (Changed) {
        setModified(true);
    }
}

qint64 TNumberEdit::Value()
{
    QString S = text().trimmed();
    if (S == QLatin1String("+") || S == QLatin1String("-")) {
        S.clear();
    }
    if (S.isEmpty()) {
        return 0;
    }
    const TNumMode Base = FPrefix ? ModeOfPrefix(S.at(0)) : FInpNumMd;
    FConvertError = false;
    qint64 Result = 0;
    while (!S.isEmpty()) {
        const qsizetype Sep = S.indexOf(QLatin1Char('_'));
        const QString Part = Sep < 0 ? S : S.left(Sep);
        S = Sep < 0 ? QString() : S.mid(Sep + 1);
        qint64 PartValue = 0;
        bool Ok = false;
        switch (Base) {
        case nmHex:
            Ok = TryHexToInt64(Part, PartValue);
            break;
        case nmOctal:
            Ok = TryOctToInt64(Part, PartValue);
            break;
        case nmBin:
            Ok = TryBinToInt64(Part, PartValue);
            break;
        case nmDecimal:
        case nmZeroDec: {
            int Dec = 0;
            Ok = TryDecToInt32(RemoveBlanks(Part), Dec);
            PartValue = Dec;
            break;
        }
        }
        if (!Ok) {
            ErrorSound();
            FConvertError = true;
            PartValue = 0;
        }
        // Shifting by a byte in unsigned arithmetic: an overlong text wraps instead of overflowing.
        Result = static_cast<qint64>(static_cast<quint64>(Result) * 256u + static_cast<quint64>(PartValue));
    }
    return Result;
}

void TNumberEdit::SetBits(int Value)
{
    if (Value == 0) {
        Value = 32;
    }
    if (Value == FBits) {
        return;
    }
    FBits = Value;
    WriteText();
}

void TNumberEdit::SetDigits(int Value)
{
    if (Value == FDigits) {
        return;
    }
    FDigits = Value;
    WriteText();
}

void TNumberEdit::SetGroupDigits(int Value)
{
    if (Value == FGroupDigits) {
        return;
    }
    FGroupDigits = Value;
    WriteText();
}

void TNumberEdit::SetPrefix(bool Value)
{
    if (Value == FPrefix) {
        return;
    }
    FPrefix = Value;
    WriteText();
}

void TNumberEdit::SetBytes(bool Value)
{
    if (Value == FBytes) {
        return;
    }
    FBytes = Value;
    WriteText();
}

void TNumberEdit::SetNumMode(TNumMode Value)
{
    if (Value != FNumMode) {
        FNumMode = Value;
        WriteText();
    }
    FInpNumMd = FNumMode;
}

bool TNumberEdit::IsValidChar(QChar Ch)
{
    const QString T = text().trimmed();
    if (FPrefix) {
        const bool WholeSelected = hasSelectedText() && selectedText().size() == text().size();
        FInpNumMd = ModeOfPrefix(!T.isEmpty() && !WholeSelected ? T.at(0) : Ch);
    }
    // Control keys (every character that is not printable, DEL among them) and the blank.
    if (Ch.unicode() <= 32 || !Ch.isPrint()) {
        return true;
    }
    return InInputSet(FInpNumMd, Ch);
}

bool TNumberEdit::IsValidText(const QString& Text)
{
    // The text as Value() reads it: the first character chooses the base, blanks group digits, "_" parts bytes.
    const QString T = Text.trimmed();
    const TNumMode Base = !FPrefix ? FInpNumMd : T.isEmpty() ? nmDecimal : ModeOfPrefix(T.at(0));
    return std::all_of(T.cbegin(), T.cend(), [this, Base](QChar C) {
        return C == QLatin1Char(' ') || (FBytes && C == QLatin1Char('_')) || InInputSet(Base, C);
    });
}

void TNumberEdit::IncrementValue(int Delta)
{
    SetValue(SaturatedAdd(FValue, Delta));
}

void TNumberEdit::keyReleaseEvent(QKeyEvent* Event)
{
    FValue = Value();
    TCustomNumEdit::keyReleaseEvent(Event);
}

void TNumberEdit::focusOutEvent(QFocusEvent* Event)
{
    if (IsExit(Event)) {
        SetValue(Value());
        TCustomNumEdit::focusOutEvent(Event);
        emit exited();
    } else {
        TCustomNumEdit::focusOutEvent(Event);
    }
}

// --- EUserRangeError ---

namespace
{

QString RangeText(qint64 Min, qint64 Max, TNumMode NumMode)
{
    QString Prefix;
    int Base = 10;
    switch (NumMode) {
    case nmHex:
        Prefix = QStringLiteral("$");
        Base = 16;
        break;
    case nmOctal:
        Prefix = QStringLiteral("%");
        Base = 8;
        break;
    case nmBin:
        Prefix = QStringLiteral("!");
        Base = 2;
        break;
    case nmDecimal:
    case nmZeroDec:
        break;
    }
    return Prefix + RangeNumber(Min, Base) + QStringLiteral(" .. ") + Prefix + RangeNumber(Max, Base);
}

} // namespace

EUserRangeError::EUserRangeError(qint64 Min, qint64 Max, TNumMode NumMode)
    : EKsError(Tr("Range check error") + QStringLiteral(" (") + RangeText(Min, Max, NumMode) + QStringLiteral(")"))
{}

// --- TRangeEdit ---

TRangeEdit::TRangeEdit(QWidget* Parent)
    : TNumberEdit(Parent)
{}

void TRangeEdit::SetMinValue(qint64 Value)
{
    FMinValue = Value;
    SetValue(FValue);
}

void TRangeEdit::SetMaxValue(qint64 Value)
{
    FMaxValue = Value;
    SetValue(FValue);
}

void TRangeEdit::SetValue(qint64 Value)
{
    if (FMaxValue != FMinValue) {
        if (Value < FMinValue) {
            Value = FMinValue;
        }
        if (Value > FMaxValue) {
            Value = FMaxValue;
        }
    }
    TNumberEdit::SetValue(Value);
}

// The range check takes the place of TNumberEdit's own handling of the exit (which would store and announce
// a value outside the range), so the base below it is called directly.
// NOLINTBEGIN(bugprone-parent-virtual-call)
void TRangeEdit::focusOutEvent(QFocusEvent* Event)
{
    if (!IsExit(Event)) {
        TCustomNumEdit::focusOutEvent(Event);
        return;
    }
    FValue = Value();
    if (FRangeCheck) {
        FRangeError = !(FMaxValue == FMinValue || (FMinValue <= FValue && FValue <= FMaxValue));
    }
    if (FRangeCheck && FRangeError) {
        ErrorSound();
        TCustomNumEdit::focusOutEvent(Event);
        // The focus change is still under way; the field takes the focus back once it has finished, and only
        // then is the message shown (a message window takes the focus and must not find the change half done).
        const EUserRangeError Error(FMinValue, FMaxValue, FNumMode);
        const QString& Message = Error.Message();
        QTimer::singleShot(0, this, [this, Message]() {
            setFocus(Qt::OtherFocusReason);
            selectAll();
            emit rangeErrorRaised(Message);
            ShowRangeError(this, EUserRangeError(FMinValue, FMaxValue, FNumMode));
        });
        return;
    }
    SetValue(FValue);
    TCustomNumEdit::focusOutEvent(Event);
    emit exited();
}
// NOLINTEND(bugprone-parent-virtual-call)

// --- TNumUpDown ---

TNumUpDown::TNumUpDown(QWidget* Parent)
    : QWidget(Parent)
    , FRepeatTimer(new QTimer(this))
{
    resize(16, 21);
    setFocusPolicy(Qt::NoFocus);
    FRepeatTimer->setSingleShot(false);
    connect(FRepeatTimer, &QTimer::timeout, this, &TNumUpDown::RepeatTimerTimer);
    UpdateRects();
}

QSize TNumUpDown::sizeHint() const
{
    return {16, 21};
}

void TNumUpDown::SetTabStop(bool Value)
{
    setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
}

void TNumUpDown::SetRepeatIntervals(int InitialDelay, int Interval)
{
    FInitialDelay = qMax(1, InitialDelay);
    FRepeatInterval = qMax(1, Interval);
}

void TNumUpDown::SetAssociate(QWidget* Value)
{
    if (Value && parentWidget()) {
        const auto Siblings = parentWidget()->findChildren<TNumUpDown*>(Qt::FindDirectChildrenOnly);
        for (const TNumUpDown* Other : Siblings) {
            if (Other != this && Other->Associate() == Value) {
                throw EKsError(
                    SafeFormat(Tr("%s is already associated with %s"), Value->objectName(), Other->objectName()));
            }
        }
    }
    if (FAssociateGuard) {
        FAssociateGuard->removeEventFilter(this);
    }
    FAssociateGuard = nullptr;
    FAssociate = nullptr;
    auto* Edit = qobject_cast<TCustomNumEdit*>(Value);
    if (Edit && Edit->parentWidget() == parentWidget()) {
        FAssociate = Edit;
        FAssociateGuard = Edit;
        // Follow the field when the window's layout moves or resizes it.
        Edit->installEventFilter(this);
        AlignToAssociate();
        update();
    }
}

void TNumUpDown::SetAlignButton(TUDAlign Value)
{
    if (Value == FAlignButton) {
        return;
    }
    FAlignButton = Value;
    AlignToAssociate();
}

void TNumUpDown::AlignToAssociate()
{
    if (!Associate()) {
        return;
    }
    const QRect G = FAssociate->geometry();
    const int W = 16;
    const int Left = FAlignButton == udRight ? G.left() + G.width() : G.left() - W;
    setGeometry(Left, G.top(), W, G.height());
}

bool TNumUpDown::eventFilter(QObject* Watched, QEvent* Event)
{
    if (FAssociateGuard && Watched == FAssociateGuard.data() &&
        (Event->type() == QEvent::Move || Event->type() == QEvent::Resize)) {
        AlignToAssociate();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TNumUpDown::UpdateRects()
{
    const QRect Client = rect();
    rUp = Client;
    rUp.setBottom(Client.height() / 2 + 1 - 1); // QRect's bottom is inclusive: the half ends before that line
    rDown = Client;
    rDown.setTop(Client.height() / 2);
}

void TNumUpDown::StepUp()
{
    if (Associate()) {
        FAssociate->IncrementValue(FIncrement);
    }
    emit UpClick(this);
}

void TNumUpDown::StepDown()
{
    if (Associate()) {
        FAssociate->IncrementValue(-FIncrement);
    }
    emit DownClick(this);
}

void TNumUpDown::paintEvent(QPaintEvent* /*Event*/)
{
    QPainter Painter(this);
    const QPalette& Pal = palette();
    const bool Enabled = isEnabled();
    const auto DrawHalf = [&Painter, &Pal, Enabled](const QRect& Half, bool Up, TUDButtonState State) {
        const QRect Button = Half.adjusted(-1, -1, 1, 1);
        const bool Pressed = State == bsDown;
        Painter.fillRect(Button, Pressed ? Pal.color(QPalette::Mid) : Pal.color(QPalette::Button));
        // The arrow: a small triangle in the middle, moved by a pixel while the half is pressed.
        const QPointF C = QRectF(Half).center() + (Pressed ? QPointF(1, 1) : QPointF(0, 0));
        const qreal A = qMax<qreal>(2.0, qMin(Half.width(), Half.height()) / 4.0);
        QPainterPath Arrow;
        if (Up) {
            Arrow.moveTo(C.x() - A, C.y() + A / 2);
            Arrow.lineTo(C.x() + A, C.y() + A / 2);
            Arrow.lineTo(C.x(), C.y() - A / 2);
        } else {
            Arrow.moveTo(C.x() - A, C.y() - A / 2);
            Arrow.lineTo(C.x() + A, C.y() - A / 2);
            Arrow.lineTo(C.x(), C.y() + A / 2);
        }
        Arrow.closeSubpath();
        Painter.setRenderHint(QPainter::Antialiasing, true);
        Painter.fillPath(Arrow, Enabled ? Pal.color(QPalette::ButtonText)
                                        : Pal.color(QPalette::Disabled, QPalette::ButtonText));
        Painter.setRenderHint(QPainter::Antialiasing, false);
    };
    DrawHalf(rUp, true, FUpState);
    DrawHalf(rDown, false, FDownState);
    Painter.setPen(Enabled ? Pal.color(QPalette::Dark) : Pal.color(QPalette::Mid));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(rUp.adjusted(0, 0, -1, -1));
    Painter.drawRect(rDown.adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect Option;
        Option.initFrom(this);
        Option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Option, &Painter, this);
    }
}

void TNumUpDown::resizeEvent(QResizeEvent* Event)
{
    UpdateRects();
    QWidget::resizeEvent(Event);
    update();
}

void TNumUpDown::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            FRepeatTimer->stop();
            FUpState = FDownState = bsUp;
        }
        update();
    }
    QWidget::changeEvent(Event);
}

void TNumUpDown::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && isEnabled()) {
        FMousePos = Event->position().toPoint();
        if (rUp.contains(FMousePos)) {
            FUpState = bsDown;
        } else {
            FDownState = bsDown;
        }
        FRepeated = false;
        FRepeatTimer->start(FInitialDelay);
        update();
    }
    QWidget::mousePressEvent(Event);
}

void TNumUpDown::mouseMoveEvent(QMouseEvent* Event)
{
    FMousePos = Event->position().toPoint();
    QWidget::mouseMoveEvent(Event);
}

void TNumUpDown::RepeatTimerTimer()
{
    // Keep stepping while the mouse stays on the half that was pressed; resting elsewhere pauses the repeat.
    FRepeatTimer->setInterval(FRepeatInterval);
    if (FUpState == bsDown && rUp.contains(FMousePos)) {
        FRepeated = true;
        StepUp();
    } else if (FDownState == bsDown && rDown.contains(FMousePos) && !rUp.contains(FMousePos)) {
        FRepeated = true;
        StepDown();
    }
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && isEnabled()) {
        FRepeatTimer->stop();
        const QPoint Pos = Event->position().toPoint();
        // A hold that has already stepped repeatedly ends without the single step of a click.
        if (!FRepeated) {
            if (rUp.contains(Pos)) {
                if (FUpState == bsDown) {
                    StepUp();
                }
            } else if (FDownState == bsDown) {
                StepDown();
            }
        }
        FRepeated = false;
        FUpState = FDownState = bsUp;
        update();
    }
    QWidget::mouseReleaseEvent(Event);
}

void TNumUpDown::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Up:
        StepUp();
        break;
    case Qt::Key_Minus:
    case Qt::Key_Down:
        StepDown();
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(Event);
}

void TNumUpDown::focusInEvent(QFocusEvent* Event)
{
    QWidget::focusInEvent(Event);
    update();
}

void TNumUpDown::focusOutEvent(QFocusEvent* Event)
{
    QWidget::focusOutEvent(Event);
    update();
}

void TNumUpDown::enterEvent(QEnterEvent* Event)
{
    FMouseInControl = true;
    QWidget::enterEvent(Event);
}

void TNumUpDown::leaveEvent(QEvent* Event)
{
    FMouseInControl = false;
    QWidget::leaveEvent(Event);
}

} // namespace ksmon
