#include "app/LangSetup.h"
#include "core/LangUtils.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstring>

using namespace ksmon;

// Runs against the catalogues the build compiles from po/ (KSMON_LOCALE_DIR), with the process under
// LC_ALL=C.UTF-8 and an empty LANGUAGE as every test.
class TestTranslation final : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void germanChosenOnTheCommandLine();
    void germanUnderThePlainCLocale();
    void missingCatalogueLeavesEnglish_data();
    void missingCatalogueLeavesEnglish();
    void resourceDomainsAreSearched();
};

void TestTranslation::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(KSMON_LOCALE_DIR "/de/LC_MESSAGES/ksmon.mo")).isFile(),
             "the build compiles po/de/ksmon.po");
}

void TestTranslation::germanChosenOnTheCommandLine()
{
    const QString Code =
        InitTranslation(QStringLiteral("Kestrova6/"), QStringLiteral("Kestrova.cfg"),
                        {QLatin1String(RuntimeDomain), QLatin1String(UnitsDomain)},
                        {QStringLiteral("/hide"), QStringLiteral("/lang:de_DE")}, QStringLiteral(KSMON_LOCALE_DIR));
    QCOMPARE(Code, QStringLiteral("de"));
    QCOMPARE(LanguageCode(), QStringLiteral("de"));
    QCOMPARE(Tr("Keep running in background"), QStringLiteral("Im Hintergrund weiterlaufen"));
    QCOMPARE(Tr("Directory"), QStringLiteral("Verzeichnis"));
    // Non-ASCII letters come through as they are, whatever the locale's character set.
    QCOMPARE(Tr("File sizes"), QStringLiteral("Dateigrößen"));
    QCOMPARE(TrS(QStringLiteral("Remove directory")), QStringLiteral("Verzeichnis entfernen"));
    QCOMPARE(DlgTr("Delete selected text?"), QStringLiteral("Markierten Text löschen?"));
    QCOMPARE(TrD(DialogsDomain, "Select directory"), QStringLiteral("Verzeichnis auswählen"));
    // Each domain has its own catalogue: a dialog text is not a main-window text.
    QCOMPARE(Tr("Select directory"), QStringLiteral("Select directory"));
    QCOMPARE(Tr("no such text"), QStringLiteral("no such text"));
    QCOMPARE(TrS(QStringLiteral("no such text, ö")), QStringLiteral("no such text, ö"));
    QCOMPARE(Tr(""), QString());
    // Qt's own texts follow (standard button captions).
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

void TestTranslation::germanUnderThePlainCLocale()
{
    // gettext ignores LANGUAGE under "C", and its character set there is ASCII: choosing a language must still
    // give the German texts, with their umlauts.
    QVERIFY(std::setlocale(LC_ALL, "C") != nullptr);
    UseLanguage(QStringLiteral("de"), QStringLiteral(KSMON_LOCALE_DIR));
    QCOMPARE(Tr("Start on logon"), QStringLiteral("Bei Anmeldung starten"));
    QCOMPARE(Tr("File sizes"), QStringLiteral("Dateigrößen"));
    QVERIFY(std::strcmp(std::setlocale(LC_MESSAGES, nullptr), "C") != 0);
    std::setlocale(LC_ALL, "");
}

void TestTranslation::missingCatalogueLeavesEnglish_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("emptyFolder");
    QTest::addColumn<QString>("qtYes");
    // Qt's own catalogue is independent of ours: French buttons even without a French catalogue of the program.
    QTest::newRow("language without catalogue") << "fr" << false << "&Oui";
    QTest::newRow("catalogue folder empty") << "de" << true << "&Ja";
    QTest::newRow("English") << "en" << false << "&Yes";
}

void TestTranslation::missingCatalogueLeavesEnglish()
{
    QFETCH(QString, code);
    QFETCH(bool, emptyFolder);
    QFETCH(QString, qtYes);
    QTemporaryDir Empty;
    QVERIFY(Empty.isValid());
    // German first, so a lookup that stuck from before would show.
    UseLanguage(QStringLiteral("de"), QStringLiteral(KSMON_LOCALE_DIR));
    QCOMPARE(Tr("Help"), QStringLiteral("Hilfe"));
    UseLanguage(code, emptyFolder ? Empty.path() : QStringLiteral(KSMON_LOCALE_DIR));
    QCOMPARE(Tr("Help"), QStringLiteral("Help"));
    QCOMPARE(DlgTr("Delete selected text?"), QStringLiteral("Delete selected text?"));
    QCOMPARE(LanguageCode(), code);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), qtYes);
}

void TestTranslation::resourceDomainsAreSearched()
{
    RegisterResourceDomain(QLatin1String(UnitsDomain));
    RegisterResourceDomain(QLatin1String(UnitsDomain));
    UseLanguage(QStringLiteral("de"), QStringLiteral(KSMON_LOCALE_DIR));
    // Texts of the reusable units live in "Units" and are found from any domain.
    QCOMPARE(Tr("Illegal mask!"), QStringLiteral("Ungültige Maske!"));
    QCOMPARE(DlgTr("Range check error"), QStringLiteral("Bereichsüberschreitung"));
    // The default domain comes first where both have a text.
    QCOMPARE(Tr("Format error: "), QStringLiteral("Formatfehler: "));
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "TestTranslation.moc"
