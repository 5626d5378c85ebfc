#include "platform/InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksmon
{

namespace
{

// A folder that only the user may enter: theirs, a real folder (not a link), no access for group or others.
bool IsPrivateFolder(const QByteArray& Path)
{
    struct stat St
    {};
    return ::lstat(Path.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::getuid() &&
           (St.st_mode & 077) == 0;
}

} // namespace

QString PrivateRuntimeFolder()
{
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty() && Runtime.startsWith('/') && IsPrivateFolder(Runtime)) {
        return QFile::decodeName(Runtime);
    }
    const QByteArray Fallback = "/tmp/ksmon-" + QByteArray::number(::getuid());
    if (::mkdir(Fallback.constData(), 0700) != 0 && errno != EEXIST) {
        return QString();
    }
    return IsPrivateFolder(Fallback) ? QFile::decodeName(Fallback) : QString();
}

bool AcquireInstanceLock(const QString& LockFile)
{
    const QByteArray Path = QFile::encodeName(LockFile);
    // Kept open (and so locked) for the rest of the process; close-on-exec, so no backup program inherits it.
    const int Fd = ::open(Path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0) {
        return false;
    }
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(Fd);
        return false;
    }
    return true;
}

} // namespace ksmon
