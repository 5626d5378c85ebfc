#pragma once

#include <QString>

namespace ksmon
{

// The start at logon: a freedesktop autostart entry (a desktop entry file in $XDG_CONFIG_HOME/autostart) that
// starts the monitor with "/hide /force". GUI thread only.

// The value of a desktop entry's Exec key that starts Program (an absolute path) with the options Arguments
// (blank-separated, no quoting needed): the program quoted as desktop entries quote an Exec argument, "%" doubled.
QString DesktopExecLine(const QString& Program, const QString& Arguments);

// Writes the entry LinkFile that starts Target with Arguments; Description becomes its Comment. WorkDir, when not
// empty, becomes its Path. The file is written whole or not at all. True when it was written. (RunAsAdmin has no
// meaning for an entry that starts a program of the user's: it is refused.)
bool CreateShortcut(const QString& LinkFile,
                    const QString& Target,
                    const QString& Arguments,
                    const QString& WorkDir,
                    const QString& Description,
                    bool RunAsAdmin);

} // namespace ksmon
