#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ksmon
{

// One mounted network file system.
struct TNetworkMount
{
    QString MountPoint; // absolute, unescaped
    QString FsType;     // "cifs", "nfs4", "fuse.sshfs", "fuse.gvfsd-fuse", ...
    QString Source;     // what was mounted: "//server/share", "server:/export", "user@host:/path", ...
};

// The network file systems among the lines of a mountinfo table (the format of /proc/self/mountinfo): cifs, smb3,
// smbfs, nfs, nfs4, fuse.sshfs, and the gvfs mount whose mount point is UserGvfsDir (the user's own; the gvfs
// mounts of other users cannot be entered). Mount points are unescaped ("\040" is a blank), in table order.
// Malformed lines are skipped. A pure function: any thread may call it.
std::vector<TNetworkMount> ParseNetworkMounts(const QByteArray& MountInfo, const QString& UserGvfsDir);

// The network file systems mounted now, as this process sees them (/proc/self/mountinfo); the user's gvfs folder is
// $XDG_RUNTIME_DIR/gvfs, or /run/user/<uid>/gvfs without that variable. Empty when the table cannot be read.
std::vector<TNetworkMount> NetworkMounts();

// Whether Path is written as a network location rather than a local path: "//server/share" or "smb://server/share".
bool IsNetworkPath(const QString& Path);

// The local folder under which a network location is mounted: "//server/share/sub" (or "smb://server/share/sub") is
// "<mount point>/sub" of a cifs/smb3/smbfs mount of "//server/share", or the gvfs share folder
// "smb-share:server=server,share=share[,...]" inside a gvfs mount (looked up on the disk); server and share names
// compare without regard to case. Empty when no mount serves it. Any other path comes back unchanged.
QString ResolveNetworkPath(const QString& Path, const std::vector<TNetworkMount>& Mounts);

} // namespace ksmon
