/*
 * Tests how the language code and the path of the language configuration file are chosen at
 * start-up. The code comes from command-line switches, from LangID in the file's Language section,
 * or from the system locale. The file also tests how percent-delimited placeholders expand to
 * folders. TFixture points HOME, the XDG config and data folders and USER into a temporary
 * directory and moves the current directory there for the test's lifetime. Expected values can
 * therefore be written with placeholders that Expand fills in.
 */
#include "app/LangSetup.h"
#include "platform/Identity.h"
#include "support/EnvGuard.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using ksmon::test::TEnvGuard;

using namespace ksmon;

namespace
{
// A temporary home with the configuration folder and the current directory inside it.
class TFixture
{
  public:
    // FTmp is declared before the guards, so its path exists when they are initialised. Each guard
    // holds its variable for the fixture's lifetime.
    TFixture()
        : FHome("HOME", QFile::encodeName(FTmp.path() + QStringLiteral("/home")))
        , FConfig("XDG_CONFIG_HOME", QFile::encodeName(FTmp.path() + QStringLiteral("/config")))
        , FData("XDG_DATA_HOME", QFile::encodeName(FTmp.path() + QStringLiteral("/data")))
        , FUser("USER", QByteArray("jörg"))
        , FOldCwd(QDir::currentPath())
    {
        QDir().mkpath(FTmp.path() + QStringLiteral("/cwd"));
        // Relative ini paths then resolve to {cwd}, and no test writes into the real current
        // directory.
        QDir::setCurrent(FTmp.path() + QStringLiteral("/cwd"));
    }
    // The body runs before the members are destroyed, so the temporary folder is no longer current
    // when FTmp removes it.
    ~TFixture() { QDir::setCurrent(FOldCwd); }
    TFixture(const TFixture&) = delete;
    TFixture& operator=(const TFixture&) = delete;

    // Replaces {tmp}, {config}, {data}, {home}, {cwd}, {exe}.
    QString Expand(QString S) const
    {
        S.replace(QStringLiteral("{tmp}"), FTmp.path());
        S.replace(QStringLiteral("{config}"), FTmp.path() + QStringLiteral("/config"));
        S.replace(QStringLiteral("{data}"), FTmp.path() + QStringLiteral("/data"));
        S.replace(QStringLiteral("{home}"), FTmp.path() + QStringLiteral("/home"));
        S.replace(QStringLiteral("{cwd}"), FTmp.path() + QStringLiteral("/cwd"));
        // {exe} and {host} depend on the running test binary and machine, so they are filled in at
        // run time rather than written into the data.
        S.replace(QStringLiteral("{exe}"), ExecutableFolder());
        S.replace(QStringLiteral("{host}"), QSysInfo::machineHostName());
        return S;
    }
    QString Path() const { return FTmp.path(); }

  private:
    QTemporaryDir FTmp;
    TEnvGuard FHome;
    TEnvGuard FConfig;
    TEnvGuard FData;
    TEnvGuard FUser;
    QString FOldCwd;
};
} // namespace

class TestLangSetup final : public QObject
{
    Q_OBJECT

  private slots:
    void chooseFromCommandLine_data();
    void chooseFromCommandLine();
    void chooseFromConfigurationFile();
    void fallsBackToSystemLanguage();
    void configFolderAndName();
    void expandPlaceholders_data();
    void expandPlaceholders();
};

void TestLangSetup::chooseFromCommandLine_data()
{
    // A language switch needs a leading slash or minus, a prefix of "lang" (empty allowed) and a
    // colon. The code is lower-cased and cut at the underscore, so "/lang:de_DE" gives "de". A
    // prefix of "portable" without a colon puts the file beside the executable. "ini:" names a
    // folder or file whose own file name is replaced by the given one. When several location
    // switches appear, the last one wins.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("cfg");
    const QString Default = QStringLiteral("{config}/Kestrova6/Kestrova.cfg");
    QTest::newRow("no options") << QStringList() << "" << Default;
    QTest::newRow("lang:de_DE") << QStringList{"/lang:de_DE"} << "de" << Default;
    QTest::newRow("la:fr") << QStringList{"/la:fr"} << "fr" << Default;
    QTest::newRow("minus and capitals") << QStringList{"-L:IT"} << "it" << Default;
    QTest::newRow("empty prefix with colon") << QStringList{"/:pl"} << "pl" << Default;
    QTest::newRow("lang without colon") << QStringList{"/lang"} << "" << Default;
    QTest::newRow("language is no prefix of lang") << QStringList{"/language:de"} << "" << Default;
    QTest::newRow("no leading slash") << QStringList{"lang:de", "hide"} << "" << Default;
    QTest::newRow("later wins") << QStringList{"/lang:de", "-lang:fr"} << "fr" << Default;
    QTest::newRow("hide and force ignored") << QStringList{"/hide", "/force", "/lang:sv"} << "sv" << Default;
    QTest::newRow("lone slash is portable") << QStringList{"/"} << ""
                                            << "{exe}/Kestrova.cfg";
    QTest::newRow("lone minus is portable") << QStringList{"-"} << ""
                                            << "{exe}/Kestrova.cfg";
    QTest::newRow("PORT") << QStringList{"-PORT"} << ""
                          << "{exe}/Kestrova.cfg";
    QTest::newRow("portables") << QStringList{"/portables"} << "" << Default;
    QTest::newRow("portable with colon") << QStringList{"/p:x"} << "" << Default;
    QTest::newRow("ini absolute file") << QStringList{"/ini:{tmp}/sub/Kestrova.cfg"} << ""
                                       << "{tmp}/sub/Kestrova.cfg";
    QTest::newRow("ini other file name keeps ours") << QStringList{"/i:{tmp}/sub/Other.cfg"} << ""
                                                    << "{tmp}/sub/Kestrova.cfg";
    QTest::newRow("ini absolute folder") << QStringList{"/ini:{tmp}/folder"} << ""
                                         << "{tmp}/folder/Kestrova.cfg";
    QTest::newRow("ini folder with dot") << QStringList{"/ini:{tmp}/dir.d"} << ""
                                         << "{tmp}/dir.d/Kestrova.cfg";
    QTest::newRow("ini hidden folder") << QStringList{"/ini:{tmp}/.kestrova"} << ""
                                       << "{tmp}/.kestrova/Kestrova.cfg";
    // A value without any slash is not taken as a location, so the default stays. One with a slash
    // is relative to the current directory, and ".." is resolved away.
    QTest::newRow("ini relative without slash") << QStringList{"/ini:Kestrova.cfg"} << "" << Default;
    QTest::newRow("ini relative with slash") << QStringList{"/ini:rel/Kestrova.cfg"} << ""
                                             << "{cwd}/rel/Kestrova.cfg";
    QTest::newRow("ini relative up") << QStringList{"/ini:../up/x"} << ""
                                     << "{tmp}/up/Kestrova.cfg";
    QTest::newRow("ini empty") << QStringList{"/ini:"} << "" << Default;
    // The %apppath% placeholder is expanded before the location is used.
    QTest::newRow("ini placeholder") << QStringList{"/ini:%apppath%/Kestrova7/"} << ""
                                     << "{config}/Kestrova7/Kestrova.cfg";
    QTest::newRow("portable then ini") << QStringList{"/portable", "/ini:{tmp}/x/"} << ""
                                       << "{tmp}/x/Kestrova.cfg";
    QTest::newRow("ini then portable") << QStringList{"/ini:{tmp}/x/", "/po"} << ""
                                       << "{exe}/Kestrova.cfg";
}

void TestLangSetup::chooseFromCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, code);
    QFETCH(QString, cfg);
    TFixture Fx;
    // Creating "dir.d" makes an existing folder with a dot in its name, which must still count as
    // a folder.
    QDir().mkpath(Fx.Expand(QStringLiteral("{tmp}/dir.d")));
    for (QString& A : args) {
        A = Fx.Expand(A);
    }
    // ChooseLanguage also records the configuration file name, which LangCfgName returns
    // afterwards.
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"), args), code);
    QCOMPARE(LangCfgName(), Fx.Expand(cfg));
}

void TestLangSetup::chooseFromConfigurationFile()
{
    TFixture Fx;
    // LangID is read from [Language], not [General], and "de_DE" is cut to "de".
    QVERIFY(ksmon::test::WriteTestFile(Fx.Expand(QStringLiteral("{config}/Kestrova6/Kestrova.cfg")),
                                       "[General]\nLangID=fr\n[Language]\nLangID=de_DE\n"));
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"), {}), QStringLiteral("de"));
    // The command line wins over the file.
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"), {QStringLiteral("/l:it")}),
             QStringLiteral("it"));
    // "ini" moves where the file is looked for: a file there without LangID gives no code.
    QVERIFY(ksmon::test::WriteTestFile(Fx.Expand(QStringLiteral("{tmp}/other/Kestrova.cfg")), "[Language]\n"));
    // Once "ini" moves the file, the default file is not read, so no code comes back even though
    // that file names one.
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"),
                            {Fx.Expand(QStringLiteral("/ini:{tmp}/other/"))}),
             QString());
    // An absolute settings folder is used as it is; the file is UTF-16 as the backup program writes it.
    QByteArray Utf16("\xff\xfe", 2);
    // The little-endian UTF-16 byte-order mark and CRLF line ends match what the backup program
    // writes. The value "Sv" shows that the code comes back lower-cased.
    const QString Text = QStringLiteral("[Unicode]\r\n[Language]\r\nLangID=Sv\r\n");
    Utf16.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    QVERIFY(ksmon::test::WriteTestFile(Fx.Expand(QStringLiteral("{tmp}/abs/Kestrova.cfg")), Utf16));
    QCOMPARE(ChooseLanguage(Fx.Expand(QStringLiteral("{tmp}/abs")), QStringLiteral("Kestrova.cfg"), {}),
             QStringLiteral("sv"));
    QCOMPARE(LangCfgName(), Fx.Expand(QStringLiteral("{tmp}/abs/Kestrova.cfg")));
}

void TestLangSetup::fallsBackToSystemLanguage()
{
    TFixture Fx;
    // LANGUAGE is cleared so only LC_ALL decides. "pt_BR" gives "pt", while "zh_CN" below gives no
    // code, so not every system language is taken.
    TEnvGuard Language("LANGUAGE", QByteArray());
    TEnvGuard All("LC_ALL", QByteArray("pt_BR.UTF-8"));
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"), {}), QStringLiteral("pt"));
    // A later guard on LC_ALL replaces the value for the rest of the test.
    TEnvGuard All2("LC_ALL", QByteArray("zh_CN.UTF-8"));
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"), {}), QString());
    // A file with an empty LangID is no choice either.
    QVERIFY(ksmon::test::WriteTestFile(Fx.Expand(QStringLiteral("{config}/Kestrova6/Kestrova.cfg")),
                                       "[Language]\nLangID=\n"));
    // The empty LangID in the file is passed over, and the system language decides again.
    TEnvGuard All3("LC_ALL", QByteArray("da_DK"));
    QCOMPARE(ChooseLanguage(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"), {}), QStringLiteral("da"));
}

void TestLangSetup::configFolderAndName()
{
    TFixture Fx;
    // No file name: the executable's name with ".cfg".
    ChooseLanguage(QStringLiteral("Kestrova6"), QString(), {});
    // Without a file name, the executable's base name with ".cfg" is used, and a folder without a
    // trailing slash still gets one. An empty folder puts the file straight into the configuration
    // folder.
    QCOMPARE(LangCfgName(), Fx.Expand(QStringLiteral("{config}/Kestrova6/test_lang_setup.cfg")));
    ChooseLanguage(QString(), QStringLiteral("Kestrova.cfg"), {});
    QCOMPARE(LangCfgName(), Fx.Expand(QStringLiteral("{config}/Kestrova.cfg")));
}

void TestLangSetup::expandPlaceholders_data()
{
    // Only lower-case placeholders are matched, each occurrence is replaced, and unknown ones stay
    // as they are. Folders with no counterpart expand to empty, leaving the rest of the path.
    // allusersprofile and programdata take the first entry of XDG_CONFIG_DIRS, which the test
    // sets.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no placeholder") << "/a/b"
                                    << "/a/b";
    QTest::newRow("apppath") << "%apppath%/Kestrova6"
                             << "{config}/Kestrova6";
    QTest::newRow("appdata") << "%appdata%/Kestrova6"
                             << "{config}/Kestrova6";
    QTest::newRow("upper case stays") << "%APPPATH%/x"
                                      << "%APPPATH%/x";
    QTest::newRow("perspath") << "%perspath%/k"
                              << "{home}/Documents/k";
    QTest::newRow("profile and user") << "%profile%/%username%"
                                      << "{home}/jörg";
    QTest::newRow("userprofile") << "%userprofile%"
                                 << "{home}";
    QTest::newRow("desktop") << "%desktop%"
                             << "{home}/Desktop";
    QTest::newRow("localappdata") << "%localappdata%/k"
                                  << "{data}/k";
    QTest::newRow("favorites empty") << "%favorites%/k"
                                     << "/k";
    QTest::newRow("program files") << "%progfiles%|%programfiles%|%programfiles(x86)%"
                                   << "/opt|/opt|/opt";
    QTest::newRow("common files") << "%commonprogramfiles%|%commonprogramfiles(x86)%"
                                  << "/usr/share|/usr/share";
    QTest::newRow("all users") << "%allusersprofile%|%programdata%"
                               << "/etc/xdg-test|/etc/xdg-test";
    QTest::newRow("public empty") << "%public%/x"
                                  << "/x";
    QTest::newRow("progpath") << "%progpath%/Kestrova.cfg"
                              << "{exe}/Kestrova.cfg";
    QTest::newRow("computer") << "%computername%"
                              << "{host}";
    QTest::newRow("user and computer") << "%user%@%computer%"
                                       << "jörg@{host}";
    QTest::newRow("twice") << "%apppath%:%apppath%"
                           << "{config}:{config}";
    QTest::newRow("unknown stays") << "%windir%/x"
                                   << "%windir%/x";
}

void TestLangSetup::expandPlaceholders()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    TFixture Fx;
    // Fixes XDG_CONFIG_DIRS so the "all users" row has a known first entry.
    TEnvGuard Dirs("XDG_CONFIG_DIRS", QByteArray("/etc/xdg-test:/etc/xdg"));
    QCOMPARE(ExpandPathPlaceholders(path), Fx.Expand(expected));
}

QTEST_GUILESS_MAIN(TestLangSetup)
#include "TestLangSetup.moc"
