/*
 * Tests the INI-based registry lookup and the PATH search. RegistryHiveFile maps rrCurrentUser to
 * a file under XDG_CONFIG_HOME, and rrLocalMachine to the first XDG_CONFIG_DIRS folder that holds
 * one. ReadRegistryString reads a value from the section named by the key path. FindProgramInPath
 * returns the first runnable file of that name in PATH. Each test builds its files under a
 * QTemporaryDir and points the relevant environment variable at it with TEnvGuard before calling
 * the function under check.
 */
#include "storage/Registry.h"
#include "support/EnvGuard.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ksmon::test::TEnvGuard;

using namespace ksmon;

class TestRegistry final : public QObject
{
    Q_OBJECT

  private slots:
    void currentUserHiveIsInConfigHome();
    void localMachineHiveIsFirstSystemFolderThatHasOne();
    void missingHiveKeyOrValueReadsEmpty();
    void findsExecutableInPath();
};

void TestRegistry::currentUserHiveIsInConfigHome()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    // The cfg folder does not exist yet, and the hive path is compared before any file is written.
    // The current user's path is therefore derived even when there is no file.
    TEnvGuard Config("XDG_CONFIG_HOME", QFile::encodeName(Tmp.path() + QStringLiteral("/cfg")));
    const QString Hive = Tmp.path() + QStringLiteral("/cfg/kestrova6-registry.ini");
    QCOMPARE(RegistryHiveFile(rrCurrentUser), Hive);
    // The [Other] section also has an IniPath key, so the expected value can only come from the
    // section named by KestrovaRegKey. That section name is written here in a different case.
    QVERIFY(ksmon::test::WriteTestFile(
        Hive, "[Other]\nIniPath=/wrong\n[software\\KESTROVA6]\n  IniPath = /home/ü/Settings  \nProgram=/x\n"));
    // Section and key names compare without regard to case; the value is trimmed and keeps its non-ASCII text.
    QCOMPARE(ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QStringLiteral("IniPath")),
             QStringLiteral("/home/ü/Settings"));
    // The same key spelled in another case must find the same value.
    QCOMPARE(ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QStringLiteral("iniPATH")),
             QStringLiteral("/home/ü/Settings"));
}

void TestRegistry::localMachineHiveIsFirstSystemFolderThatHasOne()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    // First exists but holds no hive, while Second and Third both hold one. Second must win: the
    // folders are searched in order and later hives are ignored.
    const QString First = Tmp.path() + QStringLiteral("/first");
    const QString Second = Tmp.path() + QStringLiteral("/second");
    const QString Third = Tmp.path() + QStringLiteral("/third");
    QVERIFY(QDir().mkpath(First));
    QVERIFY(ksmon::test::WriteTestFile(Second + QStringLiteral("/kestrova6-registry.ini"),
                                       "[Software\\Kestrova6]\nProgram=/opt/kestrova/Kestrova\n"));
    QVERIFY(ksmon::test::WriteTestFile(Third + QStringLiteral("/kestrova6-registry.ini"),
                                       "[Software\\Kestrova6]\nProgram=/third/Kestrova\n"));
    // XDG_CONFIG_DIRS is colon-separated, in search order.
    TEnvGuard Dirs("XDG_CONFIG_DIRS", QFile::encodeName(First + QLatin1Char(':') + Second + QLatin1Char(':') + Third));
    QCOMPARE(RegistryHiveFile(rrLocalMachine), Second + QStringLiteral("/kestrova6-registry.ini"));
    QCOMPARE(ReadRegistryString(rrLocalMachine, QLatin1String(KestrovaRegKey), QStringLiteral("Program")),
             QStringLiteral("/opt/kestrova/Kestrova"));
    // The user's hive does not stand in for the machine's.
    QCOMPARE(ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QStringLiteral("Program")), QString());
}

void TestRegistry::missingHiveKeyOrValueReadsEmpty()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    TEnvGuard Config("XDG_CONFIG_HOME", QFile::encodeName(Tmp.path()));
    // The only system folder does not exist. Unlike the current user's hive, the machine hive then
    // yields an empty path rather than a guessed one.
    TEnvGuard Dirs("XDG_CONFIG_DIRS", QFile::encodeName(Tmp.path() + QStringLiteral("/none")));
    QCOMPARE(RegistryHiveFile(rrLocalMachine), QString());
    QCOMPARE(ReadRegistryString(rrLocalMachine, QLatin1String(KestrovaRegKey), QStringLiteral("Program")), QString());
    QCOMPARE(ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QStringLiteral("IniPath")), QString());

    // A hive now exists, but its section name differs in a digit from the one looked up.
    // Case-insensitive matching must not take it, so the read stays empty.
    QVERIFY(ksmon::test::WriteTestFile(Tmp.path() + QStringLiteral("/kestrova6-registry.ini"),
                                       "[Software\\Kestrova5]\nIniPath=/old\n"));
    QCOMPARE(ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QStringLiteral("IniPath")), QString());
}

void TestRegistry::findsExecutableInPath()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    // Three PATH folders each hold a "Kestrova": a non-executable file in a, an owner-executable
    // script in b, and a directory in c. Only b's is a valid match.
    const QString NotExec = Tmp.path() + QStringLiteral("/a");
    const QString Exec = Tmp.path() + QStringLiteral("/b");
    const QString Folder = Tmp.path() + QStringLiteral("/c");
    QVERIFY(ksmon::test::WriteTestFile(NotExec + QStringLiteral("/Kestrova"), "data"));
    QVERIFY(ksmon::test::WriteTestFile(Exec + QStringLiteral("/Kestrova"), "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(Exec + QStringLiteral("/Kestrova"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QDir().mkpath(Folder + QStringLiteral("/Kestrova")));

    {
        // A folder of that name and a file that cannot be run are passed over.
        TEnvGuard Path("PATH", QFile::encodeName(Folder + QLatin1Char(':') + NotExec + QLatin1Char(':') + Exec));
        QCOMPARE(FindProgramInPath(QStringLiteral("Kestrova")), Exec + QStringLiteral("/Kestrova"));
        // The name match is case-sensitive.
        QCOMPARE(FindProgramInPath(QStringLiteral("kestrova")), QString());
        // Neither a name with a folder part nor an empty name finds anything here.
        QCOMPARE(FindProgramInPath(QStringLiteral("b/Kestrova")), QString());
        QCOMPARE(FindProgramInPath(QString()), QString());
    }
    {
        // Empty and relative entries would point into the current directory: not searched.
        TEnvGuard Path("PATH", QByteArray("::.:c"));
        // The current directory is set to the folder holding the runnable file. If an empty entry,
        // "." or the relative "c" were searched, it would be found. The old directory is restored
        // before QCOMPARE, which returns early on failure and would otherwise leave the process in
        // the wrong folder.
        const QString OldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Exec));
        const QString Found = FindProgramInPath(QStringLiteral("Kestrova"));
        QVERIFY(QDir::setCurrent(OldCwd));
        QCOMPARE(Found, QString());
    }
}

// Runs the slots with a QCoreApplication only, as no widgets are needed.
QTEST_GUILESS_MAIN(TestRegistry)
#include "TestRegistry.moc"
