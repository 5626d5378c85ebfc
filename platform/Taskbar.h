#pragma once

#include <QRect>

namespace ksmon
{

// Edges of the screen at which a panel (the task bar) can sit.
enum TTaskbarEdge
{
    teNone = -1,
    teLeft = 0,
    teTop = 1,
    teRight = 2,
    teBottom = 3
};

// The edge at which the screen's available area is cut off by a panel: the side where the difference between
// the full geometry and the available geometry is largest. teNone when nothing is cut off (no panel) or the
// rectangles are invalid. Pass QScreen::geometry() and QScreen::availableGeometry().
int TaskbarEdgeOf(const QRect& Geometry, const QRect& Available);

} // namespace ksmon
