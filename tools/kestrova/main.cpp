/*
 * Sets up a Qt application named Kestrova and returns Run's result for the arguments after the
 * program name.
 */
#include "tools/kestrova/Backup.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    return ksmon::kestrova::Run(QCoreApplication::arguments().mid(1));
}
