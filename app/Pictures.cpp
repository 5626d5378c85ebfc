/*
 * Draws each TPicture with QPainter onto a transparent square pixmap, giving every coordinate as a
 * fraction of the requested size so that one drawing serves any size. DrawPicture picks the shapes
 * for each picture, and the three helpers draw the folder, badge and document pieces that several
 * pictures share. Pen and brush carry over from one drawing call to the next, so each helper and
 * each case sets its own before drawing. PictureIcon gathers three sizes into one QIcon.
 */
#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace ksmon
{

namespace
{

// A folder with a tab: the back edge starts at 15% of the height, runs flat for 40% of the width,
// slopes down to 30% at half the width, and the body fills the rest. For the add-folder picture at
// 16 pixels, W is 12.8, so the tab ends near 5 pixels.
void DrawFolder(QPainter& P, const QRectF& R)
{
    QPainterPath Path;
    const qreal W = R.width();
    const qreal H = R.height();
    Path.moveTo(R.left(), R.top() + H * 0.15);
    Path.lineTo(R.left() + W * 0.4, R.top() + H * 0.15);
    Path.lineTo(R.left() + W * 0.5, R.top() + H * 0.3);
    Path.lineTo(R.right(), R.top() + H * 0.3);
    Path.lineTo(R.right(), R.bottom());
    Path.lineTo(R.left(), R.bottom());
    Path.closeSubpath();
    P.setPen(QPen(QColor(0xb0, 0x80, 0x10), 1));
    P.setBrush(QColor(0xf5, 0xc8, 0x42));
    P.drawPath(Path);
}

// A filled disc with a white bar across it, which reads as a minus; Plus adds the upright bar for
// a plus sign. The bar is 0.4 of the radius thick and reaches 0.55 of the radius from the centre,
// and its flat caps end it exactly there.
void DrawBadge(QPainter& P, const QPointF& Centre, qreal Radius, const QColor& Colour, bool Plus)
{
    P.setPen(QPen(Colour.darker(140), 1));
    P.setBrush(Colour);
    P.drawEllipse(Centre, Radius, Radius);
    P.setPen(QPen(Qt::white, Radius * 0.4, Qt::SolidLine, Qt::FlatCap));
    const qreal A = Radius * 0.55;
    P.drawLine(QPointF(Centre.x() - A, Centre.y()), QPointF(Centre.x() + A, Centre.y()));
    if (Plus) {
        P.drawLine(QPointF(Centre.x(), Centre.y() - A), QPointF(Centre.x(), Centre.y() + A));
    }
}

void DrawDocument(QPainter& P, const QRectF& R)
{
    P.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    P.setBrush(Qt::white);
    P.drawRect(R);
    P.setPen(QPen(QColor(0x40, 0x70, 0xc0), 1));
    for (qreal Y = R.top() + R.height() * 0.25; Y < R.bottom() - 2; Y += R.height() * 0.18) {
        P.drawLine(QPointF(R.left() + 3, Y), QPointF(R.right() - 3, Y));
    }
}

} // namespace

QPixmap DrawPicture(TPicture Picture, int Size)
{
    QPixmap Pixmap(Size, Size);
    // A new pixmap's contents are not set, so it is cleared to transparent before any drawing.
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    // The shapes use fractional coordinates and diagonals, which need antialiasing to look smooth
    // at 16 pixels.
    P.setRenderHint(QPainter::Antialiasing);
    const qreal S = Size;
    switch (Picture) {
    case picAddDir:
    case picRemoveDir:
        // The 0.5 offset puts the 1-pixel outline on pixel centres, so the left edge is drawn
        // sharp.
        DrawFolder(P, QRectF(0.5, S * 0.1, S * 0.8, S * 0.65));
        // The badge sits over the folder's lower right corner: a green plus for adding and a red
        // minus for removing. At 16 pixels its centre is (11.52, 11.2) and its radius 4.16, so it
        // reaches 15.68 and stays inside the square.
        DrawBadge(P, QPointF(S * 0.72, S * 0.7), S * 0.26,
                  Picture == picAddDir ? QColor(0x2e, 0xa0, 0x3c) : QColor(0xd0, 0x30, 0x30), Picture == picAddDir);
        break;
    case picFilter: {
        QPainterPath Funnel;
        Funnel.moveTo(S * 0.08, S * 0.15);
        Funnel.lineTo(S * 0.92, S * 0.15);
        Funnel.lineTo(S * 0.58, S * 0.52);
        Funnel.lineTo(S * 0.58, S * 0.88);
        Funnel.lineTo(S * 0.42, S * 0.78);
        Funnel.lineTo(S * 0.42, S * 0.52);
        Funnel.closeSubpath();
        P.setPen(QPen(QColor(0x30, 0x50, 0x90), 1));
        P.setBrush(QColor(0x70, 0xa0, 0xe0));
        P.drawPath(Funnel);
        break;
    }
    case picOpenFile:
        DrawFolder(P, QRectF(0.5, S * 0.15, S - 1, S * 0.7));
        break;
    case picEdit: {
        DrawDocument(P, QRectF(S * 0.12, S * 0.08, S * 0.6, S * 0.8));
        // A thick round-capped stroke across the sheet, drawn as a pencil.
        P.setPen(QPen(QColor(0x80, 0x50, 0x10), S * 0.16, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(S * 0.45, S * 0.85), QPointF(S * 0.88, S * 0.3));
        break;
    }
    case picLog:
        DrawDocument(P, QRectF(S * 0.18, S * 0.06, S * 0.64, S * 0.86));
        break;
    case picStart: {
        QPainterPath Play;
        Play.moveTo(S * 0.28, S * 0.18);
        Play.lineTo(S * 0.82, S * 0.5);
        Play.lineTo(S * 0.28, S * 0.82);
        Play.closeSubpath();
        P.setPen(QPen(QColor(0x1f, 0x7a, 0x2c), 1.5));
        P.setBrush(QColor(0x3c, 0xb8, 0x4e));
        P.drawPath(Play);
        break;
    }
    case picStop:
        P.setPen(QPen(QColor(0x90, 0x20, 0x20), 1.5));
        P.setBrush(QColor(0xd8, 0x40, 0x40));
        P.drawRoundedRect(QRectF(S * 0.22, S * 0.22, S * 0.56, S * 0.56), S * 0.06, S * 0.06);
        break;
    case picMenu:
        P.setPen(QPen(QColor(0x40, 0x40, 0x40), S * 0.1, Qt::SolidLine, Qt::RoundCap));
        for (qreal Y : {0.3, 0.5, 0.7}) {
            P.drawLine(QPointF(S * 0.22, S * Y), QPointF(S * 0.78, S * Y));
        }
        break;
    case picQuit:
        P.setPen(QPen(QColor(0xc0, 0x30, 0x30), S * 0.1, Qt::SolidLine, Qt::RoundCap));
        // Arc angles are given in sixteenths of a degree. The arc starts at 120° and runs 300° on
        // to 60°, which leaves a gap at the top. The line drawn next stands upright in that gap.
        P.drawArc(QRectF(S * 0.2, S * 0.22, S * 0.6, S * 0.6), 120 * 16, 300 * 16);
        P.drawLine(QPointF(S * 0.5, S * 0.12), QPointF(S * 0.5, S * 0.48));
        break;
    case picBackground:
        P.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        P.setBrush(QColor(0xd0, 0xd8, 0xe8));
        // A tray bar along the bottom, with an arrow pointing down into it.
        P.drawRect(QRectF(S * 0.1, S * 0.72, S * 0.8, S * 0.16));
        P.setPen(QPen(QColor(0x30, 0x60, 0xc0), S * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.drawLine(QPointF(S * 0.5, S * 0.12), QPointF(S * 0.5, S * 0.56));
        P.drawLine(QPointF(S * 0.32, S * 0.4), QPointF(S * 0.5, S * 0.58));
        P.drawLine(QPointF(S * 0.68, S * 0.4), QPointF(S * 0.5, S * 0.58));
        break;
    case picProgram:
    case picLogo: {
        // An eye over a disc: the program that watches.
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(0x24, 0x5c, 0xa8));
        P.drawEllipse(QRectF(0.5, 0.5, S - 1, S - 1));
        // Two quadratic curves meeting at the left and right points form the eye's lens shape.
        // With NoPen set, the shapes are filled without an outline, and the pupil takes the disc's
        // colour.
        QPainterPath Eye;
        Eye.moveTo(S * 0.12, S * 0.5);
        Eye.quadTo(S * 0.5, S * 0.12, S * 0.88, S * 0.5);
        Eye.quadTo(S * 0.5, S * 0.88, S * 0.12, S * 0.5);
        P.setBrush(Qt::white);
        P.drawPath(Eye);
        P.setBrush(QColor(0x24, 0x5c, 0xa8));
        P.drawEllipse(QPointF(S * 0.5, S * 0.5), S * 0.14, S * 0.14);
        break;
    }
    }
    return Pixmap;
}

QIcon PictureIcon(TPicture Picture)
{
    QIcon Icon;
    // One pixmap per size, so QIcon can take the closest size rather than scaling one image.
    for (int Size : {16, 24, 32}) {
        Icon.addPixmap(DrawPicture(Picture, Size));
    }
    return Icon;
}

} // namespace ksmon
