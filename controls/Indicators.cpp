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
    if (Event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(Event);
}

void TCustomIndicator::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(Event);
}

void TCustomIndicator::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        emit doubleClicked();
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
    const int h = height();
    const QColor grey(128, 128, 128);
    const QColor silver(192, 192, 192);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Circles are drawn inside the square (x1, y1)-(x2, y2) with the pen's centre half a pixel inside, so that
    // a one-pixel line covers exactly the outer pixels of the square.
    const auto square = [](int x1, int y1, int x2, int y2) {
        return QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1.0, y2 - y1 - 1.0);
    };

    painter.setBrush(Qt::white);
    painter.setPen(QPen(grey, 1));
    painter.drawEllipse(square(0, 0, h, h));

    // The lower-right half of the disc, from the radial towards (0, h) counter-clockwise to the one towards
    // (h, 0): from 225 degrees through 315 to 45 degrees.
    painter.setPen(QPen(silver, 1));
    painter.drawPie(square(0, 0, h, h), 225 * 16, 180 * 16);

    painter.drawEllipse(square(1, 1, h - 1, h - 1));

    const QColor centre = !isEnabled() ? palette().color(QPalette::Active, QPalette::Button)
                          : FIndicate  ? FColorOn
                                       : FColorOff;
    painter.setBrush(centre);
    painter.drawEllipse(square(3, 3, h - 3, h - 3));
}

} // namespace ksmon
