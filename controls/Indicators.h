#pragma once

#include <QColor>
#include <QWidget>

namespace ksmon
{

// Base of the small indicator lamps: a colour for the on state, one for the off state, and the state itself.
// It has no background of its own: what it does not paint shows its parent. GUI thread only; its parent owns it.
class TCustomIndicator : public QWidget
{
    Q_OBJECT

  public:
    explicit TCustomIndicator(QWidget* Parent = nullptr);

    QColor ColorOff() const { return FColorOff; }
    void SetColorOff(const QColor& Value);
    QColor ColorOn() const { return FColorOn; }
    void SetColorOn(const QColor& Value);
    bool Indicate() const { return FIndicate; }
    void SetIndicate(bool Value);

    QSize sizeHint() const override;

  signals:
    void clicked();
    void doubleClicked();

  protected:
    void changeEvent(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

    QColor FColorOff;
    QColor FColorOn;
    bool FIndicate = false;
};

// A round lamp: a raised white ring, grey on its upper-left edge and silver on its lower-right edge, around a
// centre disc in ColorOn while Indicate is true, ColorOff while it is false, and the button face colour while the
// lamp is disabled. The lamp's diameter is the control's height; it sits at the left edge.
class TSpotIndicator final : public TCustomIndicator
{
    Q_OBJECT

  public:
    explicit TSpotIndicator(QWidget* Parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace ksmon
