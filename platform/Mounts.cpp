#include "platform/Mounts.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace ksmon
{

namespace
{

// The kernel writes blanks, tabs, line breaks and backslashes of a path as three octal digits after a backslash.
QString Unescape(const QByteArray& Field)
{
    QByteArray Out;
    Out.reserve(Field.size());
    for (qsizetype I = 0; I < Field.size(); ++I) {
        const char C = Field.at(I);
        // A backslash counts as an escape only when three more bytes follow it. Any other
        // backslash is copied unchanged.
        if (C == '\\' && I + 3 < Field.size()) {
            int Code = 0;
            bool Octal = true;
            for (qsizetype J = I + 1; J <= I + 3; ++J) {
                const char D = Field.at(J);
                Octal = Octal && D >= '0' && D <= '7';
                Code = Code * 8 + (D - '0');
            }
            // Three octal digits can reach 0777 (511), so a code of 256 or more is not a byte and
            // the text is kept as written. For example, "\040" gives 4*8 = 32, a blank.
            if (Octal && Code < 256) {
                Out.append(static_cast<char>(Code));
                I += 3;
                continue;
            }
        }
        Out.append(C);
    }
    return QFile::decodeName(Out);
}

bool IsSmbType(const QString& FsType)
{
    return FsType == QLatin1String("cifs") || FsType == QLatin1String("smb3") || FsType == QLatin1String("smbfs");
}

bool IsNetworkType(const QString& FsType)
{
    return IsSmbType(FsType) || FsType == QLatin1String("nfs") || FsType == QLatin1String("nfs4") ||
           FsType == QLatin1String("fuse.sshfs");
}

// "//server/share/rest" or "smb://server/share/rest" as its three parts; false for anything else.
bool SplitNetworkPath(const QString& Path, QString& Server, QString& Share, QString& Rest)
{
    QString P = Path;
    if (P.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) {
        P = P.mid(6);
    } else if (P.startsWith(QLatin1String("//"))) {
        P = P.mid(2);
    } else {
        return false;
    }
    const QStringList Parts = P.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (Parts.size() < 2) {
        return false;
    }
    Server = Parts.at(0);
    Share = Parts.at(1);
    Rest = Parts.mid(2).join(QLatin1Char('/'));
    return true;
}

QString Joined(const QString& Folder, const QString& Rest)
{
    // An empty rest names the folder itself. Otherwise cleanPath folds the joined slashes and any
    // "." or ".." in the rest.
    return Rest.isEmpty() ? Folder : QDir::cleanPath(Folder + QLatin1Char('/') + Rest);
}

} // namespace

std::vector<TNetworkMount> ParseNetworkMounts(const QByteArray& MountInfo, const QString& UserGvfsDir)
{
    std::vector<TNetworkMount> Mounts;
    const QString GvfsDir = UserGvfsDir.isEmpty() ? QString() : QDir::cleanPath(UserGvfsDir);
    for (const QByteArray& Line : MountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> Fields = Line.split(' ');
        // The six fixed fields use indexes 0 to 5, so the "-" that ends the optional fields is
        // searched from index 6. Both the type and the source must follow it.
        const qsizetype Dash = Fields.indexOf(QByteArray("-"), 6);
        if (Dash < 0 || Dash + 2 >= Fields.size()) {
            continue;
        }
        TNetworkMount M;
        M.MountPoint = Unescape(Fields.at(4));
        M.FsType = Unescape(Fields.at(Dash + 1));
        M.Source = Unescape(Fields.at(Dash + 2));
        if (!M.MountPoint.startsWith(QLatin1Char('/'))) {
            continue;
        }
        // Of the gvfs mounts, only the one whose cleaned mount point is exactly the user's gvfs
        // folder is kept.
        const bool UserGvfs = M.FsType == QLatin1String("fuse.gvfsd-fuse") && !GvfsDir.isEmpty() &&
                              QDir::cleanPath(M.MountPoint) == GvfsDir;
        if (UserGvfs || IsNetworkType(M.FsType)) {
            Mounts.push_back(M);
        }
    }
    return Mounts;
}

std::vector<TNetworkMount> NetworkMounts()
{
    QFile Table(QStringLiteral("/proc/self/mountinfo"));
    if (!Table.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A proc file has no size: read to its end.
    const QByteArray Text = Table.readAll();
    QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // When the variable is unset or relative, the usual per-user runtime folder is used, such as
    // /run/user/1000.
    if (!Runtime.startsWith(QLatin1Char('/'))) {
        Runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    }
    return ParseNetworkMounts(Text, Runtime + QStringLiteral("/gvfs"));
}

bool IsNetworkPath(const QString& Path)
{
    return Path.startsWith(QLatin1String("//")) || Path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
}

QString ResolveNetworkPath(const QString& Path, const std::vector<TNetworkMount>& Mounts)
{
    if (!IsNetworkPath(Path)) {
        return Path;
    }
    QString Server;
    QString Share;
    QString Rest;
    // A network path with fewer than two parts after its prefix names no share and gives empty.
    if (!SplitNetworkPath(Path, Server, Share, Rest)) {
        return QString();
    }
    for (const TNetworkMount& M : Mounts) {
        QString MServer;
        QString MShare;
        QString MRest;
        // Only a mount of a whole share, with no folder below it in its source, matches. So
        // "//srv/data/sub" resolves to "<mount point>/sub" of a "//SRV/Data" mount.
        if (IsSmbType(M.FsType) && SplitNetworkPath(M.Source, MServer, MShare, MRest) && MRest.isEmpty() &&
            MServer.compare(Server, Qt::CaseInsensitive) == 0 && MShare.compare(Share, Qt::CaseInsensitive) == 0) {
            return Joined(M.MountPoint, Rest);
        }
    }
    const QString Wanted = QStringLiteral("smb-share:server=%1,share=%2").arg(Server, Share);
    for (const TNetworkMount& M : Mounts) {
        if (M.FsType != QLatin1String("fuse.gvfsd-fuse")) {
            continue;
        }
        // The gvfs folder is listed on disk at each call.
        const QStringList Entries = QDir(M.MountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& Entry : Entries) {
            // The entry matches if it is exactly the wanted name, or the wanted name followed by a
            // comma and further keys. The comma test keeps "share=data" from matching
            // "share=database".
            if (Entry.compare(Wanted, Qt::CaseInsensitive) == 0 ||
                (Entry.size() > Wanted.size() && Entry.at(Wanted.size()) == QLatin1Char(',') &&
                 Entry.startsWith(Wanted, Qt::CaseInsensitive))) {
                return Joined(M.MountPoint + QLatin1Char('/') + Entry, Rest);
            }
        }
    }
    return QString();
}

} // namespace ksmon
