#pragma once

#include <QIcon>
#include <QPixmap>

namespace ksmon
{

// The pictures of the program's buttons, tray icon and logo. They are drawn at run time, so the program ships no
// image files. GUI thread only.
enum TPicture
{
    picAddDir,
    picRemoveDir,
    picFilter,
    picOpenFile,
    picEdit,
    picLog,
    picStart,
    picStop,
    picMenu,
    picQuit,
    picBackground,
    picProgram,
    picLogo
};

// The picture at Size x Size pixels, on a transparent ground.
QPixmap DrawPicture(TPicture Picture, int Size);
// The picture at the sizes of small buttons and icons (16, 24 and 32 pixels).
QIcon PictureIcon(TPicture Picture);

} // namespace ksmon
