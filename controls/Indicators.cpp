#include "controls/Indicators.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ksmon
{

TCustomIndicator::TCustomIndicator(QWidget* Parent)
    : QWidget(Parent)
    , FColorOff(Qt::black)
    , FColorOn(Qt::white)
{
    resize(16, 16);
    setAutoFillBackground(false);
}

void TCustomIndicator::SetColorOff(const QColor& Value)
{
    FColorOff = Value;
    update();
}

void TCustomIndicator::SetColorOn(const QColor& Value)
{
    FColorOn = Value;
    update();
}

void TCustomIndicator::SetIndicate(bool Value)
{
    FIndicate = Value;
    update();
}

QSize TCustomIndicator::sizeHint() const
{
    return {16, 16};
}

void TCustomIndicator::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(Event);
}

void TCustomIndicator::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(Event);
}

void TCustomIndicator::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
    QWidget::mouseDoubleClickEvent(Event);
}

TSpotIndicator::TSpotIndicator(QWidget* Parent)
    : TCustomIndicator(Parent)
{
    FColorOff = Qt::white;
    FColorOn = Qt::red;
}

void TSpotIndicator::paintEvent(QPaintEvent* /*Event*/)
{
    const int H = height();
    const QColor Grey(128, 128, 128);
    const QColor Silver(192, 192, 192);
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    // Circles are drawn inside the square (x1, y1)-(x2, y2) with the pen's centre half a pixel inside, so that
    // a one-pixel line covers exactly the outer pixels of the square.
    const auto Square = [](int X1, int Y1, int X2, int Y2) {
        return QRectF(X1 + 0.5, Y1 + 0.5, X2 - X1 - 1.0, Y2 - Y1 - 1.0);
    };

    Painter.setBrush(Qt::white);
    Painter.setPen(QPen(Grey, 1));
    Painter.drawEllipse(Square(0, 0, H, H));

    // The lower-right half of the disc, from the radial towards (0, h) counter-clockwise to the one towards
    // (h, 0): from 225 degrees through 315 to 45 degrees.
    Painter.setPen(QPen(Silver, 1));
    Painter.drawPie(Square(0, 0, H, H), 225 * 16, 180 * 16);

    Painter.drawEllipse(Square(1, 1, H - 1, H - 1));

    const QColor Centre = !isEnabled() ? palette().color(QPalette::Active, QPalette::Button)
                          : FIndicate  ? FColorOn
                                       : FColorOff;
    Painter.setBrush(Centre);
    Painter.drawEllipse(Square(3, 3, H - 3, H - 3));
}

} // namespace ksmon
