/*
 * Checks how GetSpecialFolder maps folder constants onto Linux directories taken from HOME and the
 * XDG variables, how a user-dirs.dirs file renames the documents and desktop folders, and how
 * SystemConfigFolders splits XDG_CONFIG_DIRS. Each test sets the variables it depends on through
 * TEnvGuard objects declared in its own scope, and derives the expected per-user paths from a
 * QTemporaryDir so they can be built the same way in the comparisons.
 */
#include "platform/ShellFolders.h"
#include "support/EnvGuard.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ksmon::test::TEnvGuard;

using namespace ksmon;

class TestShellFolders final : public QObject
{
    Q_OBJECT

  private slots:
    void foldersFollowTheEnvironment();
    void userDirsFileMovesDocuments();
    void defaultsWithoutXdgVariables();
    void systemConfigFolders_data();
    void systemConfigFolders();
    void unresolvable();
};

void TestShellFolders::foldersFollowTheEnvironment()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    const QString Home = Tmp.path() + QStringLiteral("/home");
    TEnvGuard H("HOME", QFile::encodeName(Home));
    // The trailing slash given here is gone from the result, and sfStartup is the "autostart"
    // folder below it.
    TEnvGuard C("XDG_CONFIG_HOME", QFile::encodeName(Tmp.path() + QStringLiteral("/conf/")));
    TEnvGuard D("XDG_DATA_HOME", QFile::encodeName(Tmp.path() + QStringLiteral("/data")));
    // sfCommonAppData is the first entry of this list.
    TEnvGuard S("XDG_CONFIG_DIRS", QByteArray("/etc/ksmon-test:/etc/xdg"));
    QCOMPARE(GetSpecialFolder(sfProfile), Home);
    QCOMPARE(GetSpecialFolder(sfAppData), Tmp.path() + QStringLiteral("/conf"));
    QCOMPARE(GetSpecialFolder(sfLocalAppData), Tmp.path() + QStringLiteral("/data"));
    QCOMPARE(GetSpecialFolder(sfStartup), Tmp.path() + QStringLiteral("/conf/autostart"));
    // No user-dirs.dirs exists under this config folder, so Documents and Desktop below the home
    // are the defaults.
    QCOMPARE(GetSpecialFolder(sfPersonal), Home + QStringLiteral("/Documents"));
    QCOMPARE(GetSpecialFolder(sfDesktopDir), Home + QStringLiteral("/Desktop"));
    QCOMPARE(GetSpecialFolder(sfCommonAppData), QStringLiteral("/etc/ksmon-test"));
    // These two come from no variable and stay fixed paths.
    QCOMPARE(GetSpecialFolder(sfProgramFiles), QStringLiteral("/opt"));
    QCOMPARE(GetSpecialFolder(sfCommonFiles), QStringLiteral("/usr/share"));
}

void TestShellFolders::userDirsFileMovesDocuments()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    const QString Home = Tmp.path() + QStringLiteral("/home");
    const QString Config = Tmp.path() + QStringLiteral("/conf");
    QVERIFY(QDir().mkpath(Config));
    QVERIFY(QDir().mkpath(Home + QStringLiteral("/Dokumente")));
    QFile Dirs(Config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(Dirs.open(QIODevice::WriteOnly));
    // $HOME in the file is expanded with the HOME set below; the Schreibtisch folder is never
    // created yet is still returned, so the entry need not exist on disk.
    Dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    Dirs.close();
    // The guards are set after the file is written; GetSpecialFolder reads both the variables and
    // the file at call time.
    TEnvGuard H("HOME", QFile::encodeName(Home));
    TEnvGuard C("XDG_CONFIG_HOME", QFile::encodeName(Config));
    QCOMPARE(GetSpecialFolder(sfPersonal), Home + QStringLiteral("/Dokumente"));
    QCOMPARE(GetSpecialFolder(sfDesktopDir), Home + QStringLiteral("/Schreibtisch"));
}

void TestShellFolders::defaultsWithoutXdgVariables()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    TEnvGuard H("HOME", QFile::encodeName(Tmp.path()));
    TEnvGuard C("XDG_CONFIG_HOME", TEnvGuard::TUnset());
    TEnvGuard D("XDG_DATA_HOME", TEnvGuard::TUnset());
    TEnvGuard S("XDG_CONFIG_DIRS", TEnvGuard::TUnset());
    // With the XDG variables unset the folders fall back to ".config" and ".local/share" below
    // HOME, and the system folder to "/etc/xdg".
    QCOMPARE(GetSpecialFolder(sfAppData), Tmp.path() + QStringLiteral("/.config"));
    QCOMPARE(GetSpecialFolder(sfLocalAppData), Tmp.path() + QStringLiteral("/.local/share"));
    QCOMPARE(GetSpecialFolder(sfCommonAppData), QStringLiteral("/etc/xdg"));
}

void TestShellFolders::systemConfigFolders_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("expected");
    // Trailing slashes are removed, empty and relative entries are dropped, and when no absolute
    // entry is left the list is just "/etc/xdg".
    QTest::newRow("two") << QByteArray("/a:/b/") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    QTest::newRow("empty entries") << QByteArray("::/a::") << QStringList{QStringLiteral("/a")};
    QTest::newRow("relative ignored") << QByteArray("rel:/a") << QStringList{QStringLiteral("/a")};
    QTest::newRow("only relative") << QByteArray("rel") << QStringList{QStringLiteral("/etc/xdg")};
    QTest::newRow("empty") << QByteArray() << QStringList{QStringLiteral("/etc/xdg")};
}

void TestShellFolders::systemConfigFolders()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, expected);
    TEnvGuard S("XDG_CONFIG_DIRS", value);
    QCOMPARE(SystemConfigFolders(), expected);
}

void TestShellFolders::unresolvable()
{
    // A constant with no Linux counterpart and values outside the known range, negative ones
    // included, give a null QString.
    QCOMPARE(GetSpecialFolder(sfFavorites), QString());
    QCOMPARE(GetSpecialFolder(0x7fff), QString());
    QCOMPARE(GetSpecialFolder(-1), QString());
    // Without a home (and no XDG variable naming the folder) no per-user folder can be told.
    TEnvGuard H("HOME", QByteArray());
    TEnvGuard C("XDG_CONFIG_HOME", TEnvGuard::TUnset());
    // A relative XDG_DATA_HOME is ignored as if unset, so sfLocalAppData has no home to fall back
    // to either.
    TEnvGuard D("XDG_DATA_HOME", QByteArray("relative/data"));
    QCOMPARE(GetSpecialFolder(sfProfile), QString());
    QCOMPARE(GetSpecialFolder(sfPersonal), QString());
    QCOMPARE(GetSpecialFolder(sfDesktopDir), QString());
    QCOMPARE(GetSpecialFolder(sfAppData), QString());
    QCOMPARE(GetSpecialFolder(sfStartup), QString());
    QCOMPARE(GetSpecialFolder(sfLocalAppData), QString());
    {
        // An absolute XDG_CONFIG_HOME needs no home and is used as it stands.
        TEnvGuard Abs("XDG_CONFIG_HOME", QByteArray("/srv/conf"));
        QCOMPARE(GetSpecialFolder(sfAppData), QStringLiteral("/srv/conf"));
    }
}

QTEST_GUILESS_MAIN(TestShellFolders)
#include "TestShellFolders.moc"
