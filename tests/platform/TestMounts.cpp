/*
 * Checks that ParseNetworkMounts turns text in the kernel's mount table format into network mount
 * records, that ResolveNetworkPath maps double-slash and smb URL paths onto local mount points,
 * and that IsNetworkPath tells those forms from local paths. Each data function fills named
 * columns that the matching test slot reads back with QFETCH, one run per row. The user's gvfs
 * folder is an argument to the parser, so the same gvfs line is kept or dropped depending on that
 * argument.
 */
#include "platform/Mounts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ksmon;

class TestMounts final : public QObject
{
    Q_OBJECT

  private slots:
    void parse_data();
    void parse();
    void wholeTableKeepsOrder();
    void resolve_data();
    void resolve();
    void resolveGvfsShare();
    void networkPathForms_data();
    void networkPathForms();
};

namespace
{
// Stands for the calling user's gvfs folder; a gvfs mount at exactly this point is kept, while the
// same kind of mount under another user's run folder is dropped.
const QString Gvfs = QStringLiteral("/run/user/1000/gvfs");
}

void TestMounts::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("source");
    // A null QString; parse() reads a null mountPoint as "this line yields no mount", so the
    // fsType and source of such rows are never compared.
    const QString None;

    // Lines as the kernel writes them (Debian 12 and Ubuntu machines), shortened only in their super options.
    QTest::newRow("cifs") << QByteArray("512 29 0:52 / /mnt/nas rw,relatime shared:270 - cifs //nas/data "
                                        "rw,vers=3.1.1,cache=strict,username=anna,uid=1000,addr=192.168.1.10")
                          << "/mnt/nas"
                          << "cifs"
                          << "//nas/data";
    // smb3 is accepted as a network type beside cifs; resolve() later relies on the same source
    // form.
    QTest::newRow("smb3") << QByteArray("520 29 0:53 / /mnt/projects rw,relatime shared:280 - smb3 "
                                        "//fileserver/projects rw,vers=3.0,cache=strict")
                          << "/mnt/projects"
                          << "smb3"
                          << "//fileserver/projects";
    QTest::newRow("nfs") << QByteArray("530 29 0:54 / /srv/nfs rw,relatime shared:290 - nfs server:/export "
                                       "rw,vers=3,rsize=1048576,wsize=1048576,hard,proto=tcp")
                         << "/srv/nfs"
                         << "nfs"
                         << "server:/export";
    QTest::newRow("nfs4") << QByteArray("98 29 0:49 / /home/anna/nfs4 rw,relatime shared:52 - nfs4 "
                                        "nas.local:/volume1/home rw,vers=4.2,rsize=131072,wsize=131072")
                          << "/home/anna/nfs4"
                          << "nfs4"
                          << "nas.local:/volume1/home";
    QTest::newRow("sshfs") << QByteArray("601 29 0:60 / /home/anna/remote rw,nosuid,nodev,relatime shared:310 - "
                                         "fuse.sshfs anna@host:/srv rw,user_id=1000,group_id=1000")
                           << "/home/anna/remote"
                           << "fuse.sshfs"
                           << "anna@host:/srv";
    // Kept only because its mount point equals the Gvfs folder passed in; its source is the plain
    // word the FUSE daemon reports, not a share.
    QTest::newRow("gvfs of the user") << QByteArray("318 30 0:45 / /run/user/1000/gvfs rw,nosuid,nodev,relatime "
                                                    "shared:179 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000")
                                      << Gvfs << "fuse.gvfsd-fuse"
                                      << "gvfsd-fuse";
    // Same type and source as the row above but under another user's folder, so the parser drops
    // it.
    QTest::newRow("gvfs of another user") << QByteArray("412 30 0:47 / /run/user/1001/gvfs rw,nosuid,nodev,relatime "
                                                        "shared:201 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1001")
                                          << None << None << None;
    // Local file systems and other FUSE mounts, such as the document portal row below, are no
    // network mounts and give an empty result.
    QTest::newRow("ext4") << QByteArray("29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 "
                                        "rw,errors=remount-ro")
                          << None << None << None;
    QTest::newRow("tmpfs") << QByteArray("31 29 0:26 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw,inode64")
                           << None << None << None;
    QTest::newRow("document portal") << QByteArray("320 30 0:46 / /run/user/1000/doc rw,nosuid,nodev,relatime "
                                                   "shared:183 - fuse.portal portal rw,user_id=1000")
                                     << None << None << None;
    // The kernel writes a blank, tab and backslash as three-digit octal escapes (\040, \011,
    // \134); both the mount point and the source must be unescaped, so "/mnt/my\040share\011tab"
    // becomes "/mnt/my share", a tab, then "tab".
    QTest::newRow("escaped blanks") << QByteArray("700 29 0:61 / /mnt/my\\040share\\011tab rw,relatime shared:320 - "
                                                  "cifs //nas/my\\040share rw,vers=3.1.1")
                                    << "/mnt/my share\ttab"
                                    << "cifs"
                                    << "//nas/my share";
    QTest::newRow("backslash in a name") << QByteArray("701 29 0:62 / /mnt/a\\134b rw - nfs h:/x rw") << "/mnt/a\\b"
                                         << "nfs"
                                         << "h:/x";
    // The optional fields between the mount options and " - " can be absent or several, so the
    // parser must find the separator rather than count fields; the root field "/mnt1" must not be
    // taken for the mount point.
    QTest::newRow("no optional fields") << QByteArray("36 35 98:0 /mnt1 /mnt/old rw,noatime - nfs4 h:/e rw")
                                        << "/mnt/old"
                                        << "nfs4"
                                        << "h:/e";
    QTest::newRow("several optional fields")
        << QByteArray("37 35 98:1 / /mnt/m rw shared:5 master:3 propagate_from:2 - cifs //s/t rw") << "/mnt/m"
        << "cifs"
        << "//s/t";
    // The mount point bytes are decoded as UTF-8 into the QString.
    QTest::newRow("non-ASCII mount point") << QByteArray("702 29 0:63 / /mnt/b\xc3\xbcro rw - cifs //s/b rw")
                                           << QString::fromUtf8("/mnt/b\xc3\xbcro") << "cifs"
                                           << "//s/b";
    // A line that stops after the file system type has no source and is dropped rather than giving
    // a partial record.
    QTest::newRow("truncated line") << QByteArray("703 29 0:64 / /mnt/x rw - cifs") << None << None << None;
    // Without the " - " separator the type cannot be located, so the line is dropped.
    QTest::newRow("no separator") << QByteArray("704 29 0:65 / /mnt/y rw cifs //s/y rw") << None << None << None;
    QTest::newRow("empty") << QByteArray() << None << None << None;
}

void TestMounts::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, mountPoint);
    QFETCH(QString, fsType);
    QFETCH(QString, source);

    // The newline is appended so each row is a complete line as in the real file;
    // wholeTableKeepsOrder covers a last line without one.
    const std::vector<TNetworkMount> Mounts = ParseNetworkMounts(line + '\n', Gvfs);
    if (mountPoint.isNull()) {
        QCOMPARE(Mounts.size(), size_t(0));
        return;
    }
    QCOMPARE(Mounts.size(), size_t(1));
    QCOMPARE(Mounts.front().MountPoint, mountPoint);
    QCOMPARE(Mounts.front().FsType, fsType);
    QCOMPARE(Mounts.front().Source, source);
}

void TestMounts::wholeTableKeepsOrder()
{
    const QByteArray Table = "29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                             "98 29 0:49 / /home/anna/nfs4 rw shared:52 - nfs4 nas:/home rw\n"
                             "31 29 0:26 / /dev/shm rw shared:4 - tmpfs tmpfs rw\n"
                             "512 29 0:52 / /mnt/nas rw shared:270 - cifs //nas/data rw\n"
                             "318 30 0:45 / /run/user/1000/gvfs rw shared:179 - fuse.gvfsd-fuse gvfsd-fuse rw";
    // A trailing slash on the gvfs folder still matches the mount point "/run/user/1000/gvfs".
    const std::vector<TNetworkMount> Mounts = ParseNetworkMounts(Table, Gvfs + QLatin1Char('/'));
    QStringList Points;
    for (const TNetworkMount& M : Mounts) {
        Points << M.MountPoint;
    }
    // Records come out in table order, with the ext4 and tmpfs lines skipped in between.
    QCOMPARE(Points, QStringList({"/home/anna/nfs4", "/mnt/nas", Gvfs}));
    // Without a gvfs folder of the user's no gvfs mount counts.
    QCOMPARE(ParseNetworkMounts(Table, QString()).size(), size_t(2));
}

void TestMounts::resolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Resolution strips a trailing slash, compares server and share without regard to case and
    // appends whatever follows the share unchanged, e.g. "//NAS/Data/Reports/2024" gives
    // "/mnt/nas" plus "/Reports/2024".
    QTest::newRow("share") << "//nas/data"
                           << "/mnt/nas";
    QTest::newRow("share with a trailing slash") << "//nas/data/"
                                                 << "/mnt/nas";
    QTest::newRow("folder below, case ignored") << "//NAS/Data/Reports/2024"
                                                << "/mnt/nas/Reports/2024";
    // An smb URL resolves like the double-slash form of the same server and share.
    QTest::newRow("smb URL") << "smb://nas/data/x"
                             << "/mnt/nas/x";
    QTest::newRow("smb3 mount") << "//fileserver/projects"
                                << "/mnt/projects";
    // No matching share, or a path naming only a server, gives a null QString.
    QTest::newRow("unknown share") << "//nas/other" << QString();
    QTest::newRow("server only") << "//nas" << QString();
    // The nfs source "server:/export" is not in share form, so "//server/export" does not reach
    // "/srv/nfs".
    QTest::newRow("nfs is no smb share") << "//server/export" << QString();
    // A path that is not a network path is returned as it came.
    QTest::newRow("local path unchanged") << "/home/anna"
                                          << "/home/anna";
}

void TestMounts::resolve()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // Records built by hand in member order mount point, type, source, so resolve() does not
    // depend on the parser.
    const std::vector<TNetworkMount> Mounts = {
        {QStringLiteral("/srv/nfs"), QStringLiteral("nfs"), QStringLiteral("server:/export")},
        {QStringLiteral("/mnt/nas"), QStringLiteral("cifs"), QStringLiteral("//nas/data")},
        {QStringLiteral("/mnt/projects"), QStringLiteral("smb3"), QStringLiteral("//fileserver/projects")},
    };
    QCOMPARE(ResolveNetworkPath(path, Mounts), expected);
}

// gvfs shows each mounted share as a folder named with key=value pairs; resolution looks through
// the gvfs mount point for the folder whose server and share match, whatever other keys, such as
// user, it carries.
void TestMounts::resolveGvfsShare()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Share = Dir.filePath(QStringLiteral("smb-share:server=nas,share=photos,user=anna"));
    QVERIFY(QDir().mkpath(Share + QStringLiteral("/2024")));
    // A second folder whose share name begins with "photos", to check that names are compared
    // whole.
    QVERIFY(QDir().mkpath(Dir.filePath(QStringLiteral("smb-share:server=nas,share=photosold"))));
    const std::vector<TNetworkMount> Mounts = {
        {Dir.path(), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("gvfsd-fuse")}};
    // The server written as NAS in capitals still matches server=nas, and the "/2024" below the
    // share is appended to the share folder.
    QCOMPARE(ResolveNetworkPath(QStringLiteral("smb://NAS/photos/2024"), Mounts), Share + QStringLiteral("/2024"));
    // "photo" is a prefix of both share names yet matches neither, so the result is a null
    // QString.
    QCOMPARE(ResolveNetworkPath(QStringLiteral("//nas/photo"), Mounts), QString());
}

void TestMounts::networkPathForms_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("network");
    // Only a leading double slash or an smb scheme in any case counts; a single leading slash, a
    // relative path and an empty string do not.
    QTest::newRow("double slash") << "//host/share" << true;
    QTest::newRow("smb URL") << "smb://host/share" << true;
    QTest::newRow("smb URL in capitals") << "SMB://host/share" << true;
    QTest::newRow("absolute path") << "/home/anna" << false;
    QTest::newRow("relative") << "host/share" << false;
    QTest::newRow("empty") << "" << false;
}

void TestMounts::networkPathForms()
{
    QFETCH(QString, path);
    QFETCH(bool, network);
    QCOMPARE(IsNetworkPath(path), network);
}

// Builds a main with a QCoreApplication only, since none of these tests needs a GUI.
QTEST_GUILESS_MAIN(TestMounts)
#include "TestMounts.moc"
