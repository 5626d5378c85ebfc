#pragma once

#include "core/Errors.h"
#include "core/NumberUtils.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace ksmon
{

// Plays the error sound of the input controls (a refused key, an unreadable number). Tests and the application
// may replace the sound by a hook; an empty hook restores the system's sound.
void ErrorSound();
void SetErrorSoundHook(std::function<void()> Hook);

// Base of the numeric single-line edits: filters every typed printable character through IsValidChar (a refused
// one is dropped with the error sound), checks the text every edit leaves, also a paste or an input method's,
// through IsValidText, and offers IncrementValue to the up/down button. GUI thread only.
class TCustomNumEdit : public QLineEdit
{
    Q_OBJECT

  public:
    explicit TCustomNumEdit(QWidget* Parent = nullptr);

    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value);
    // Select the whole text when the field is entered by keyboard (not while the left button is down).
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }

    virtual bool IsValidChar(QChar Ch);
    // Whether Text may stand in the field after an edit; an edit that would leave a refused text is undone with
    // the error sound. Here: no control characters inside the text.
    virtual bool IsValidText(const QString& Text);
    virtual void IncrementValue(int Delta);

  signals:
    // The focus left the field to another control of the window (after the field's own exit handling).
    void exited();

  protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    // True for a focus change inside the window; false when the window itself lost the focus or a popup opened.
    static bool IsExit(const QFocusEvent* Event);

  private:
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FAutoSelect = true;
};

// Edit field for a 64-bit integer written as decimal, zero-padded decimal, hexadecimal ("$"), octal ("%") or
// binary ("!") text, with digit grouping and an optional byte-by-byte layout ("$12_$34"). With Prefix on, the
// user chooses the base of the typed text by its first character.
class TNumberEdit : public TCustomNumEdit
{
    Q_OBJECT

  public:
    explicit TNumberEdit(QWidget* Parent = nullptr);

    // Reads the text anew (without changing it); an unreadable part plays the error sound and counts as 0.
    qint64 Value();
    virtual void SetValue(qint64 Value);
    bool CheckError() const { return FConvertError; }

    int Bits() const { return FBits; }
    void SetBits(int Value);
    int Digits() const { return FDigits; }
    void SetDigits(int Value);
    int GroupDigits() const { return FGroupDigits; }
    void SetGroupDigits(int Value);
    bool Prefix() const { return FPrefix; }
    void SetPrefix(bool Value);
    bool Bytes() const { return FBytes; }
    void SetBytes(bool Value);
    TNumMode NumMode() const { return FNumMode; }
    void SetNumMode(TNumMode Value);
    // The base in which typed text without a prefix is read.
    TNumMode InputNumMode() const { return FInpNumMd; }

    bool IsValidChar(QChar Ch) override;
    // Every character of the text (without blanks at the ends) belongs to the input base its prefix chooses
    // (without Prefix: InputNumMode()), or is a blank, or an "_" between bytes when Bytes is on.
    bool IsValidText(const QString& Text) override;
    void IncrementValue(int Delta) override;

  protected:
    void keyReleaseEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // Writes the text of FValue again in the present format.
    void WriteText();
    int DigitCount() const;
    QString FormatNumber(qint64 N, int D) const;

    qint64 FValue = 0;
    int FBits = 32;
    int FDigits = 0;
    int FGroupDigits = 0;
    bool FConvertError = false;
    bool FPrefix = true;
    bool FBytes = false;
    TNumMode FInpNumMd = nmDecimal;
    TNumMode FNumMode = nmDecimal;
};

// Raised when a range edit with range checking is left with a value outside its range.
class EUserRangeError : public EKsError
{
  public:
    EUserRangeError(qint64 Min, qint64 Max, TNumMode NumMode);
};

// Shows the message of a refused range edit to the user. The application routes it to its message dialogs;
// without a handler the message is only logged (the field keeps the focus and plays the error sound anyway).
using TRangeErrorHandler = std::function<void(QWidget* Field, const EUserRangeError& Error)>;
void SetRangeErrorHandler(TRangeErrorHandler Handler);
void ShowRangeError(QWidget* Field, const EUserRangeError& Error);

// A number edit with a minimum and a maximum (no range when both are equal). Values are clamped into the range;
// with RangeCheck on, leaving the field with a value outside the range is refused: the error sound plays, the
// field keeps the focus and the range error is shown through ShowRangeError.
class TRangeEdit final : public TNumberEdit
{
    Q_OBJECT

  public:
    explicit TRangeEdit(QWidget* Parent = nullptr);

    qint64 MinValue() const { return FMinValue; }
    void SetMinValue(qint64 Value);
    qint64 MaxValue() const { return FMaxValue; }
    void SetMaxValue(qint64 Value);
    bool RangeCheck() const { return FRangeCheck; }
    void SetRangeCheck(bool Value) { FRangeCheck = Value; }
    bool RangeError() const { return FRangeError; }

    void SetValue(qint64 Value) override;

  signals:
    // The field was left with a value outside its range and has taken the focus back; Message is the error text.
    void rangeErrorRaised(const QString& Message);

  protected:
    void focusOutEvent(QFocusEvent* Event) override;

  private:
    qint64 FMinValue = 0;
    qint64 FMaxValue = 100;
    bool FRangeError = false;
    bool FRangeCheck = true;
};

enum TUDAlign
{
    udLeft,
    udRight
};

enum TUDButtonState
{
    bsUp,
    bsDown
};

// A narrow up/down button that sits beside its associated numeric edit and steps the edit's value by Increment:
// once per click (on release in the half that was pressed), and repeatedly while a half is held down. Keys + and
// - (and the arrow keys) step while it has the focus. It keeps no value of its own. GUI thread only.
class TNumUpDown final : public QWidget
{
    Q_OBJECT

  public:
    explicit TNumUpDown(QWidget* Parent = nullptr);

    TCustomNumEdit* Associate() const { return FAssociateGuard ? FAssociate : nullptr; }
    // Binds the up/down to a numeric edit with the same parent (any other widget is silently not bound).
    // Throws EKsError if another up/down with the same parent is already bound to it.
    void SetAssociate(QWidget* Value);
    TUDAlign AlignButton() const { return FAlignButton; }
    void SetAlignButton(TUDAlign Value);
    int Increment() const { return FIncrement; }
    void SetIncrement(int Value) { FIncrement = Value; }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool Value);
    // Holding a half down steps after InitialDelay and then every Interval milliseconds.
    void SetRepeatIntervals(int InitialDelay, int Interval);

    TUDButtonState UpState() const { return FUpState; }
    TUDButtonState DownState() const { return FDownState; }
    QRect UpRect() const { return rUp; }
    QRect DownRect() const { return rDown; }

    void StepUp();
    void StepDown();

    QSize sizeHint() const override;

  signals:
    void UpClick(ksmon::TNumUpDown* Sender);
    void DownClick(ksmon::TNumUpDown* Sender);

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void AlignToAssociate();
    void UpdateRects();
    void RepeatTimerTimer();

    // The guard tells whether the field still exists; it is typed QObject so that looking at it while the
    // field is being destroyed never casts to the field's own class.
    QPointer<QObject> FAssociateGuard;
    TCustomNumEdit* FAssociate = nullptr;
    int FIncrement = 1;
    TUDButtonState FUpState = bsUp;
    TUDButtonState FDownState = bsUp;
    QRect rUp;
    QRect rDown;
    bool FMouseInControl = false;
    TUDAlign FAlignButton = udRight;
    QTimer* FRepeatTimer;
    int FInitialDelay = 400;
    int FRepeatInterval = 80;
    bool FRepeated = false;
    QPoint FMousePos;
};

} // namespace ksmon
