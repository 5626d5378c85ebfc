/*
 * Checks small platform helpers: reducing a locale name to a language code, choosing the system
 * language from the gettext and locale variables, telling which screen edge a panel takes space
 * from, reading the C library's error texts, and reporting program and user identity. Cases that
 * depend on the environment set their variables with TEnvGuard; the error-text tests also switch
 * the C locale and make gettext read the language again, then set both back before the last
 * comparison.
 */
#include "platform/Identity.h"
#include "platform/SysError.h"
#include "platform/SystemLanguage.h"
#include "platform/Taskbar.h"
#include "support/EnvGuard.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <libintl.h>

using ksmon::test::TEnvGuard;

using namespace ksmon;

class TestSystemInfo final : public QObject
{
    Q_OBJECT

  private slots:
    void languageCodeOfLocale_data();
    void languageCodeOfLocale();
    void systemLanguageFromEnvironment_data();
    void systemLanguageFromEnvironment();
    void taskbarEdge_data();
    void taskbarEdge();
    void errorTexts();
    void errorTextsInTheChosenLanguage();
    void identity();
};

void TestSystemInfo::languageCodeOfLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    // The code is the lower-cased part before "_", "." or "@", so "PL_pl" gives "pl".
    QTest::newRow("de_DE.UTF-8") << "de_DE.UTF-8"
                                 << "de";
    QTest::newRow("de_AT@euro") << "de_AT@euro"
                                << "de";
    QTest::newRow("bare fr") << "fr"
                             << "fr";
    QTest::newRow("upper case") << "PL_pl"
                                << "pl";
    QTest::newRow("pt_BR") << "pt_BR"
                           << "pt";
    // A well-formed two-letter code still yields an empty result when the language is not one the
    // function hands back, as for zh and ja.
    QTest::newRow("zh_CN") << "zh_CN.UTF-8"
                           << "";
    QTest::newRow("ja_JP") << "ja_JP"
                           << "";
    // nb and nn are both reported as "no".
    QTest::newRow("nb_NO") << "nb_NO.UTF-8"
                           << "no";
    QTest::newRow("nn_NO") << "nn_NO"
                           << "no";
    QTest::newRow("uk_UA") << "uk_UA"
                           << "uk";
    QTest::newRow("sq_AL") << "sq_AL"
                           << "sq";
    // The C and POSIX locales name no language and give an empty code.
    QTest::newRow("C") << "C"
                       << "";
    QTest::newRow("C.UTF-8") << "C.UTF-8"
                             << "";
    QTest::newRow("POSIX") << "POSIX"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
    // Three-letter codes are other languages, not their two-letter prefix.
    QTest::newRow("ast_ES") << "ast_ES"
                            << "";
    QTest::newRow("des") << "des"
                         << "";
}

void TestSystemInfo::languageCodeOfLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QCOMPARE(LanguageCodeOfLocale(locale), code);
}

void TestSystemInfo::systemLanguageFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("code");
    // The first variable that is set decides, in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG; of
    // LANGUAGE only the first list entry is used, so "zh_CN:de" gives an empty code rather than
    // "de".
    QTest::newRow("LANG only") << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << "de";
    QTest::newRow("LC_MESSAGES over LANG")
        << QByteArray() << QByteArray() << QByteArray("fr_FR") << QByteArray("de_DE") << "fr";
    QTest::newRow("LC_ALL over both") << QByteArray() << QByteArray("it_IT") << QByteArray("fr_FR")
                                      << QByteArray("de_DE") << "it";
    QTest::newRow("LANGUAGE list first") << QByteArray("pt_BR:de") << QByteArray("it_IT") << QByteArray()
                                         << QByteArray() << "pt";
    QTest::newRow("LANGUAGE first unknown")
        << QByteArray("zh_CN:de") << QByteArray() << QByteArray() << QByteArray() << "";
    // An empty LANGUAGE is passed over; LC_ALL=C.UTF-8 then decides with an empty code, and LANG
    // is never reached.
    QTest::newRow("empty LANGUAGE skipped")
        << QByteArray("") << QByteArray("C.UTF-8") << QByteArray() << QByteArray("de_DE") << "";
    QTest::newRow("all unset") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << "";
}

void TestSystemInfo::systemLanguageFromEnvironment()
{
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(QString, code);
    // A null QByteArray unsets the variable, while an empty but non-null one sets it empty; both
    // branches give a unique_ptr so the conditional has one type and the guard lives until the end
    // of the test.
    auto Set = [](const char* Name, const QByteArray& V) {
        return V.isNull() ? std::make_unique<TEnvGuard>(Name, TEnvGuard::TUnset())
                          : std::make_unique<TEnvGuard>(Name, V);
    };
    const auto G1 = Set("LANGUAGE", language);
    const auto G2 = Set("LC_ALL", lcAll);
    const auto G3 = Set("LC_MESSAGES", lcMessages);
    const auto G4 = Set("LANG", lang);
    QCOMPARE(SystemLanguageCode(), code);
}

void TestSystemInfo::taskbarEdge_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("edge");
    // Against a 1920x1080 screen the edge follows the strip left out of the available area: height
    // 1040 leaves 40 pixels at the bottom, y 32 leaves them at the top, x 64 on the left, width
    // 1850 leaves 70 on the right.
    QTest::newRow("no panel") << QRect(0, 0, 1920, 1080) << int(teNone);
    QTest::newRow("bottom") << QRect(0, 0, 1920, 1040) << int(teBottom);
    QTest::newRow("top") << QRect(0, 32, 1920, 1048) << int(teTop);
    QTest::newRow("left") << QRect(64, 0, 1856, 1080) << int(teLeft);
    QTest::newRow("right") << QRect(0, 0, 1850, 1080) << int(teRight);
    // With two strips the larger wins: 70 pixels on the left beat 28 on top, and in the next row
    // the bottom strip of 1080 - 1028 = 52 pixels beats 28 on top.
    QTest::newRow("top bar and larger left dock") << QRect(70, 28, 1850, 1052) << int(teLeft);
    QTest::newRow("top bar and bottom dock") << QRect(0, 28, 1920, 1000) << int(teBottom);
    QTest::newRow("invalid") << QRect() << int(teNone);
}

void TestSystemInfo::taskbarEdge()
{
    QFETCH(QRect, available);
    QFETCH(int, edge);
    QCOMPARE(TaskbarEdgeOf(QRect(0, 0, 1920, 1080), available), edge);
    // A second screen right of the first: the edges are measured against that screen's own geometry.
    if (available.isValid()) {
        QCOMPARE(TaskbarEdgeOf(QRect(1920, 0, 1920, 1080), available.translated(1920, 0)), edge);
    }
}

void TestSystemInfo::errorTexts()
{
    // The tests run under LC_ALL=C.UTF-8: the C library's English texts.
    QCOMPARE(SysErrorMessage(ENOENT), QStringLiteral("No such file or directory"));
    QCOMPARE(SysErrorMessage(EACCES), QStringLiteral("Permission denied"));
    // An error number the C library does not know still yields some text.
    QVERIFY(!SysErrorMessage(123456).isEmpty());
}

void TestSystemInfo::errorTextsInTheChosenLanguage()
{
    // The German catalog of the C library must be installed, or the message would stay English and
    // the test could not tell.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/locale/de/LC_MESSAGES/libc.mo"))) {
        QSKIP("the C library has no German texts on this machine");
    }
    // A language chosen by the program itself, with no locale of the user: messages under C.UTF-8 and LANGUAGE,
    // characters under plain C, where the C library would hand out its umlauts as "?".
    QVERIFY(std::setlocale(LC_ALL, "C") != nullptr);
    QVERIFY(std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr);
    QString Text;
    {
        TEnvGuard Language("LANGUAGE", "de");
        textdomain(textdomain(nullptr)); // gettext looks at the language again
        Text = SysErrorMessage(ENOSPC);
    }
    // Restores the locale from the environment and makes gettext read the language again now that
    // LANGUAGE is restored, so the ENOENT text below is English again.
    std::setlocale(LC_ALL, "");
    textdomain(textdomain(nullptr));
    QVERIFY2(Text != QStringLiteral("No space left on device"), qPrintable(Text));
    QVERIFY2(!Text.contains(QLatin1Char('?')) && !Text.contains(QChar::ReplacementCharacter), qPrintable(Text));
    QVERIFY2(Text.contains(QChar(0xE4)), qPrintable(Text)); // "Gerät"
    QCOMPARE(SysErrorMessage(ENOENT), QStringLiteral("No such file or directory"));
}

void TestSystemInfo::identity()
{
    QCOMPARE(InternalName(), QStringLiteral("KsMon"));
    // FileVersion has four dotted parts, taken in order from the four version macros.
    QCOMPARE(FileVersion().count(QLatin1Char('.')), 3);
    QCOMPARE(FileVersion(), QStringLiteral("%1.%2.%3.%4")
                                .arg(KSMON_VERSION_MAJOR)
                                .arg(KSMON_VERSION_MINOR)
                                .arg(KSMON_VERSION_PATCH)
                                .arg(KSMON_VERSION_TWEAK));
    QCOMPARE(Is64BitProcess(), QSysInfo::WordSize == 64);
    QCOMPARE(ComputerName(), QSysInfo::machineHostName());

    {
        // A non-ASCII USER value comes back unchanged.
        TEnvGuard U("USER", QByteArray("jörg"));
        QCOMPARE(UserName(), QStringLiteral("jörg"));
    }
    {
        // An empty USER counts as absent, and LOGNAME is used.
        TEnvGuard U("USER", QByteArray());
        TEnvGuard L("LOGNAME", QByteArray("logname"));
        QCOMPARE(UserName(), QStringLiteral("logname"));
    }
    {
        // Neither set: the password database still knows the user.
        TEnvGuard U("USER", TEnvGuard::TUnset());
        TEnvGuard L("LOGNAME", TEnvGuard::TUnset());
        QVERIFY(!UserName().isEmpty());
    }

    // This test program is the running executable (no QCoreApplication exists: read from /proc).
    const QFileInfo Self(ExecutablePath());
    QVERIFY(Self.isFile());
    // The name is the one the build gives this test executable.
    QCOMPARE(Self.fileName(), QStringLiteral("test_system_info"));
    QCOMPARE(ExecutableFolder(), Self.absolutePath());
    // ExecutableModified equals the executable file's own modification time.
    QCOMPARE(ExecutableModified(), Self.lastModified());
}

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "TestSystemInfo.moc"
