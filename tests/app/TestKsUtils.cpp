/*
 * Tests the start-up helpers. They parse command-line switches, build the version and caption
 * texts, and decide where the settings folder and KsMon.ini end up and when an earlier settings
 * file is copied there. They also set the order in which the backup program's executable is looked
 * for, and read the log folder from its INI. Each test builds a fresh TTestEnv, whose Path,
 * AppPath and SetRegistry give it its own folders and hive values.
 */
#include "app/KsUtils.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace ksmon;
using ksmon::test::TTestEnv;

namespace
{
QByteArray ReadAll(const QString& Name)
{
    QFile File(Name);
    // A file that cannot be opened gives an empty array, so it compares unequal to any non-empty
    // expected content.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}
} // namespace

class TestKsUtils : public QObject
{
    Q_OBJECT

  private slots:
    void startOptions_data();
    void startOptions();
    void identity();
    void settingsInDefaultFolder();
    void settingsFolderUnreachable();
    void relativeIniPath();
    void carryOverFromDefaultOnFirstStartOnly();
    void carryOverFromPreviousVersion();
    void noCarryOverFromPreviousVersionIntoDefault();
    void ksPathOrder_data();
    void ksPathOrder();
    void ksPathSkipsWhatCannotRun();
    void protDir();
};

// A switch counts only with a leading slash or minus, followed by a prefix of hide or force.
// "/hidden" and "/forced" are longer than the word and are ignored. A bare "/" or "-" counts as
// hide only. Options only accumulate, so a later switch never clears an earlier one, and language,
// ini and portable switches set neither flag.
void TestKsUtils::startOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<bool>("force");
    QTest::newRow("/h") << QStringList{"/h"} << true << false;
    QTest::newRow("-Hid") << QStringList{"-Hid"} << true << false;
    QTest::newRow("/hide") << QStringList{"/hide"} << true << false;
    QTest::newRow("/hidden is nothing") << QStringList{"/hidden"} << false << false;
    QTest::newRow("/FORCE") << QStringList{"/FORCE"} << false << true;
    QTest::newRow("-f") << QStringList{"-f"} << false << true;
    QTest::newRow("/forced is nothing") << QStringList{"/forced"} << false << false;
    QTest::newRow("lone slash is hide") << QStringList{"/"} << true << false;
    QTest::newRow("lone minus is hide") << QStringList{"-"} << true << false;
    QTest::newRow("without prefix") << QStringList{"hide", "force"} << false << false;
    QTest::newRow("language option") << QStringList{"/lang:de", "/ini:/x", "/portable"} << false << false;
    QTest::newRow("shortcut's arguments") << QStringList{"/hide", "/force"} << true << true;
    QTest::newRow("later does not undo") << QStringList{"/f", "/hidden", "-h"} << true << true;
    QTest::newRow("empty argument") << QStringList{""} << false << false;
}

void TestKsUtils::startOptions()
{
    QFETCH(QStringList, args);
    const TStartOptions Options = ReadStartOptions(args);
    QTEST(Options.Hide, "hide");
    QTEST(Options.Force, "force");
}

void TestKsUtils::identity()
{
    // The expected version is built from the same build macros, so the test follows the project
    // version without edits.
    const QString Version =
        QStringLiteral("%1.%2.%3").arg(KSMON_VERSION_MAJOR).arg(KSMON_VERSION_MINOR).arg(KSMON_VERSION_PATCH);
    QCOMPARE(ShortVersion(QStringLiteral("2.2.0.0")), QStringLiteral("2.2.0"));
    QCOMPARE(ShortVersion(QStringLiteral("7")), QStringLiteral("7"));
    QCOMPARE(ProgVersNameText(), QStringLiteral("KsMon (Version ") + Version + QLatin1Char(')'));
    QCOMPARE(MainCaptionText(),
             QStringLiteral("File change monitor for Kestrova - 64-bit (Version ") + Version + QLatin1Char(')'));
    QVERIFY(!ProgVersDateText().isEmpty());
    // The version box shows all four parts.
    QVERIFY(VersionInfoText(QStringLiteral("1/2/26"))
                .startsWith(QStringLiteral("KsMon - 64-bit (Version ") + QStringLiteral(KSMON_FILE_VERSION) +
                            QStringLiteral(") - 1/2/26\n")));
}

void TestKsUtils::settingsInDefaultFolder()
{
    TTestEnv Env;
    // The argument does not decide the result here; the test environment does.
    const QString AppPath = DefaultAppPath(QStringLiteral("/unused"));
    QCOMPARE(AppPath, Env.AppPath());
    QVERIFY(!QFileInfo::exists(AppPath));
    // Resolving creates the missing default folder (checked below) but writes no INI file.
    // SettingsDir ends in a slash, so file names are appended directly.
    const TSettingsLocation Loc = ResolveSettingsLocation(AppPath);
    QCOMPARE(Loc.SettingsDir, AppPath);
    QCOMPARE(Loc.IniName, AppPath + QStringLiteral("KsMon.ini"));
    QVERIFY(QFileInfo(AppPath).isDir());
    QVERIFY(!QFileInfo::exists(Loc.IniName));
    QCOMPARE(KsIniNameFor(Loc.SettingsDir), AppPath + QStringLiteral("Kestrova.ini"));
    QCOMPARE(KsLogNameFor(Loc.SettingsDir), AppPath + QStringLiteral("Kestrova.log"));
}

void TestKsUtils::settingsFolderUnreachable()
{
    TTestEnv Env;
    // A regular file where a folder must be created makes the configured IniPath unusable, so
    // resolution falls back to the default application path.
    QVERIFY(test::WriteTestFile(Env.Path(QStringLiteral("plainfile")), "x"));
    Env.SetRegistry(rrCurrentUser, QLatin1String(RegIniPath), Env.Path(QStringLiteral("plainfile/settings")));
    const TSettingsLocation Loc = ResolveSettingsLocation(Env.AppPath());
    QCOMPARE(Loc.SettingsDir, Env.AppPath());
    QCOMPARE(Loc.IniName, Env.AppPath() + QStringLiteral("KsMon.ini"));
}

void TestKsUtils::relativeIniPath()
{
    TTestEnv Env;
    // A relative IniPath is taken relative to the configuration folder, not the current directory,
    // and gains a trailing slash. The translation side gets the value exactly as written in the
    // hive.
    Env.SetRegistry(rrCurrentUser, QLatin1String(RegIniPath), QStringLiteral("Other/Place"));
    const TSettingsLocation Loc = ResolveSettingsLocation(Env.AppPath());
    QCOMPARE(Loc.SettingsDir, Env.Path(QStringLiteral("config/Other/Place/")));
    QVERIFY(QFileInfo(Loc.SettingsDir).isDir());
    QVERIFY(!QFileInfo::exists(Env.Path(QStringLiteral("cwd/Other"))));
    QCOMPARE(TranslationSettingsFolder(), QStringLiteral("Other/Place"));
}

// On the first start with a chosen folder, the default folder's KsMon.ini is copied there and wins
// over the previous version's file. Once the chosen folder has its own file, later starts leave it
// alone.
void TestKsUtils::carryOverFromDefaultOnFirstStartOnly()
{
    TTestEnv Env;
    const QString Own = Env.Path(QStringLiteral("own"));
    Env.SetRegistry(rrCurrentUser, QLatin1String(RegIniPath), Own);
    const QString Default = Env.AppPath() + QStringLiteral("KsMon.ini");
    QVERIFY(test::WriteTestFile(Default, "first"));
    QVERIFY(test::WriteTestFile(Env.Path(QStringLiteral("config/Kestrova5/KsMon.ini")), "old version"));

    TSettingsLocation Loc = ResolveSettingsLocation(Env.AppPath());
    // The hive value has no trailing slash; SettingsDir gains one.
    QCOMPARE(Loc.SettingsDir, Own + QLatin1Char('/'));
    QCOMPARE(Loc.IniName, Own + QStringLiteral("/KsMon.ini"));
    QCOMPARE(ReadAll(Loc.IniName), QByteArray("first"));

    // Later starts keep the carried-over file, whatever happens to the default one.
    QVERIFY(test::WriteTestFile(Default, "changed default"));
    QVERIFY(test::WriteTestFile(Loc.IniName, "own changes"));
    Loc = ResolveSettingsLocation(Env.AppPath());
    QCOMPARE(ReadAll(Loc.IniName), QByteArray("own changes"));
}

void TestKsUtils::carryOverFromPreviousVersion()
{
    TTestEnv Env;
    const QString Own = Env.Path(QStringLiteral("own"));
    Env.SetRegistry(rrCurrentUser, QLatin1String(RegIniPath), Own);
    // With no default file to take, the previous version's file is copied into the chosen folder,
    // and nothing is written into the default folder.
    QVERIFY(test::WriteTestFile(Env.Path(QStringLiteral("config/Kestrova5/KsMon.ini")), "old version"));
    const TSettingsLocation Loc = ResolveSettingsLocation(Env.AppPath());
    QCOMPARE(ReadAll(Loc.IniName), QByteArray("old version"));
    QVERIFY(!QFileInfo::exists(Env.AppPath() + QStringLiteral("KsMon.ini")));
}

void TestKsUtils::noCarryOverFromPreviousVersionIntoDefault()
{
    // The previous version's file is taken only into a folder of the user's own choice.
    TTestEnv Env;
    QVERIFY(test::WriteTestFile(Env.Path(QStringLiteral("config/Kestrova5/KsMon.ini")), "old version"));
    const TSettingsLocation Loc = ResolveSettingsLocation(Env.AppPath());
    QCOMPARE(Loc.SettingsDir, Env.AppPath());
    QVERIFY(!QFileInfo::exists(Loc.IniName));

    // The default folder named through another path is still the default folder.
    TTestEnv Env2;
    // Loc2 is the default folder reached under another name, so the previous version's file must
    // not appear there.
    QVERIFY(QFile::link(Env2.Path(QStringLiteral("config")), Env2.Path(QStringLiteral("link"))));
    QVERIFY(test::WriteTestFile(Env2.Path(QStringLiteral("config/Kestrova5/KsMon.ini")), "old version"));
    Env2.SetRegistry(rrCurrentUser, QLatin1String(RegIniPath), Env2.Path(QStringLiteral("link/Kestrova6")));
    const TSettingsLocation Loc2 = ResolveSettingsLocation(Env2.AppPath());
    QVERIFY(!QFileInfo::exists(Loc2.IniName));
}

void TestKsUtils::ksPathOrder_data()
{
    // Which of the four places hold the program: current directory, beside the monitor, the machine hive's
    // value, PATH. The expected winner by name.
    QTest::addColumn<bool>("inCwd");
    QTest::addColumn<bool>("besideExe");
    QTest::addColumn<bool>("inRegistry");
    QTest::addColumn<bool>("inPath");
    QTest::addColumn<QString>("expected");
    // Each row drops the winner of the row above, confirming the order cwd, beside the monitor,
    // hive value, PATH one step at a time. The expected column holds folder names that the test
    // turns into full paths.
    QTest::newRow("all") << true << true << true << true << "cwd";
    QTest::newRow("beside, registry, path") << false << true << true << true << "prog";
    QTest::newRow("registry, path") << false << false << true << true << "reg";
    QTest::newRow("path") << false << false << false << true << "bin";
    QTest::newRow("none") << false << false << false << false << "";
}

void TestKsUtils::ksPathOrder()
{
    QFETCH(bool, inCwd);
    QFETCH(bool, besideExe);
    QFETCH(bool, inRegistry);
    QFETCH(bool, inPath);
    QFETCH(QString, expected);
    TTestEnv Env;
    // Each candidate is a file named Kestrova in a folder of the test area; the folder names match
    // the expected column.
    const auto Program = [&Env](const char* Dir) { return Env.Path(QLatin1String(Dir) + QStringLiteral("/Kestrova")); };
    if (inCwd) {
        QVERIFY(TTestEnv::MakeProgram(Program("cwd")));
    }
    if (besideExe) {
        QVERIFY(TTestEnv::MakeProgram(Program("prog")));
    }
    if (inRegistry) {
        QVERIFY(TTestEnv::MakeProgram(Program("reg")));
        Env.SetRegistry(rrLocalMachine, QLatin1String(RegProgram), Program("reg"));
    }
    if (inPath) {
        QVERIFY(TTestEnv::MakeProgram(Program("bin")));
    }
    // FindKsPath gets the monitor's own folder ("prog"). An empty expected value means no
    // candidate, which must give an empty string.
    QCOMPARE(FindKsPath(Env.Path(QStringLiteral("prog"))),
             expected.isEmpty() ? QString() : Program(qPrintable(expected)));
}

void TestKsUtils::ksPathSkipsWhatCannotRun()
{
    TTestEnv Env;
    // The task folder "Kestrova" of the documents, when the monitor is started from there.
    QVERIFY(QDir().mkpath(Env.Path(QStringLiteral("cwd/Kestrova"))));
    // A file that cannot be run.
    QVERIFY(test::WriteTestFile(Env.Path(QStringLiteral("prog/Kestrova")), "not a program"));
    QVERIFY(TTestEnv::MakeProgram(Env.Path(QStringLiteral("bin/Kestrova"))));
    // Both the directory in the current directory and the non-executable file are passed over, so
    // the search reaches PATH.
    QCOMPARE(FindKsPath(Env.Path(QStringLiteral("prog"))), Env.Path(QStringLiteral("bin/Kestrova")));

    // A hive value naming a missing program: PATH is searched only when the value is empty.
    Env.SetRegistry(rrLocalMachine, QLatin1String(RegProgram), Env.Path(QStringLiteral("gone/Kestrova")));
    // The result is empty even though PATH still holds a runnable program.
    QCOMPARE(FindKsPath(Env.Path(QStringLiteral("prog"))), QString());
}

void TestKsUtils::protDir()
{
    TTestEnv Env;
    const QString Ini = Env.Path(QStringLiteral("Kestrova.ini"));
    // A missing INI file reads as an empty log folder.
    QCOMPARE(ReadProtDir(Ini), QString());
    {
        // The scope closes the writer before ReadProtDir opens the same file; UpdateFile writes
        // the value out.
        auto File = TUnicodeIniFile::CreateForWrite(Ini);
        File->WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), QStringLiteral("/var/log/ks"));
        File->UpdateFile();
    }
    QCOMPARE(ReadProtDir(Ini), QStringLiteral("/var/log/ks"));
}

QTEST_GUILESS_MAIN(TestKsUtils)
#include "TestKsUtils.moc"
