#include "platform/Taskbar.h"

namespace ksmon
{

int TaskbarEdgeOf(const QRect& Geometry, const QRect& Available)
{
    if (!Geometry.isValid() || !Available.isValid()) {
        return teNone;
    }
    // Cut-off per edge; on a tie the more usual place of a panel wins (bottom, then top, left, right).
    const struct
    {
        int Edge;
        int Cut;
    } Cuts[] = {
        {teBottom, Geometry.bottom() - Available.bottom()},
        {teTop, Available.top() - Geometry.top()},
        {teLeft, Available.left() - Geometry.left()},
        {teRight, Geometry.right() - Available.right()},
    };
    int Edge = teNone;
    int Largest = 0;
    for (const auto& C : Cuts) {
        if (C.Cut > Largest) {
            Largest = C.Cut;
            Edge = C.Edge;
        }
    }
    return Edge;
}

} // namespace ksmon
