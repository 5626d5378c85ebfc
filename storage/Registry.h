#pragma once

#include <QString>

namespace ksmon
{

// The two hives that stand in for the registry: INI files in the user's and the system's configuration
// folders, each holding the program's values in the section named after the key ("Software\Kestrova6").
//   rrCurrentUser:  $XDG_CONFIG_HOME/kestrova6-registry.ini (default ~/.config/kestrova6-registry.ini)
//   rrLocalMachine: kestrova6-registry.ini in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) that has one
// The hives are only read; a missing file, section or value reads as empty. Any thread may call these.
enum TRegistryRoot
{
    rrCurrentUser,
    rrLocalMachine
};

inline constexpr const char* RegistryFileName = "kestrova6-registry.ini";
inline constexpr const char* KestrovaRegKey = "Software\\Kestrova6";

// Full file name of a hive; empty for rrLocalMachine when no configuration folder has one.
QString RegistryHiveFile(TRegistryRoot Root);

// The string value Name of Key in a hive ("IniPath", "Program"); empty when absent or unreadable.
QString ReadRegistryString(TRegistryRoot Root, const QString& Key, const QString& Name);

// Full file name of the first executable file Name in the folders of $PATH; empty when there is none.
// A Name that contains a '/' is not searched for. Only absolute entries of PATH count (an empty or relative
// entry would make the result depend on the current directory).
QString FindProgramInPath(const QString& Name);

} // namespace ksmon
