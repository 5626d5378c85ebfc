// Writes the program's logo as the PNG files of an icon theme: <folder>/<N>x<N>/apps/<name>.png for every size N
// given. The pictures come from the code that draws them in the running program, so the menu's icon and the
// window's are the same picture.
#include "app/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication App(argc, argv);
    const QStringList Args = QCoreApplication::arguments();
    if (Args.size() < 4) {
        std::fprintf(stderr, "usage: ksmon_icons FOLDER NAME SIZE...\n");
        return 2;
    }
    const QString& Folder = Args.at(1);
    const QString& Name = Args.at(2);
    for (qsizetype I = 3; I < Args.size(); ++I) {
        bool Ok = false;
        const int Size = Args.at(I).toInt(&Ok);
        if (!Ok || Size <= 0 || Size > 1024) {
            std::fprintf(stderr, "ksmon_icons: not a size: %s\n", qPrintable(Args.at(I)));
            return 2;
        }
        const QString Dir = QStringLiteral("%1/%2x%2/apps").arg(Folder).arg(Size);
        const QString File = QStringLiteral("%1/%2.png").arg(Dir, Name);
        if (!QDir().mkpath(Dir) || !ksmon::DrawPicture(ksmon::picLogo, Size).save(File, "PNG")) {
            std::fprintf(stderr, "ksmon_icons: cannot write %s\n", qPrintable(File));
            return 1;
        }
    }
    return 0;
}
