#pragma once

#include <QString>
#include <QStringList>

namespace ksmon
{

// The special folders the program asks for, numbered as the shell's folder identifiers (CSIDL) so that
// numbers stored or passed around keep their meaning. Linux answers (no trailing '/'):
//   sfPersonal        documents: XDG documents folder (user-dirs.dirs, default ~/Documents)
//   sfFavorites       no Linux counterpart: empty
//   sfStartup         $XDG_CONFIG_HOME/autostart
//   sfDesktopDir      XDG desktop folder (default ~/Desktop)
//   sfAppData         roaming application data: $XDG_CONFIG_HOME (default ~/.config)
//   sfLocalAppData    local application data: $XDG_DATA_HOME (default ~/.local/share)
//   sfCommonAppData   data shared by all users: first folder of $XDG_CONFIG_DIRS (default /etc/xdg)
//   sfProgramFiles    add-on programs: /opt
//   sfCommonFiles     files shared by programs: /usr/share
//   sfProfile         the user's home: $HOME
// Any thread may call GetSpecialFolder.
enum TShellFolder
{
    sfPersonal = 0x0005,
    sfFavorites = 0x0006,
    sfStartup = 0x0007,
    sfDesktopDir = 0x0010,
    sfAppData = 0x001a,
    sfLocalAppData = 0x001c,
    sfCommonAppData = 0x0023,
    sfProgramFiles = 0x0026,
    sfProfile = 0x0028,
    sfCommonFiles = 0x002b
};

// The path of a special folder by its number, without a trailing '/'; empty when it cannot be resolved
// (an unknown number, or no home folder). The folder itself need not exist.
QString GetSpecialFolder(int Csidl);

// The system-wide configuration folders: the absolute entries of $XDG_CONFIG_DIRS, or /etc/xdg. Never empty.
QStringList SystemConfigFolders();

} // namespace ksmon
