/*
 * Checks that the watch layer turns inotify failure records and open errors into user messages, in
 * English and German. Each data function fills a table of rows, and its test function switches to
 * the row's language. It then calls DirWatchErrorFor or DirWatchOpenErrorMessage and compares the
 * result with a text built from the same Dir path and SysErrorMessage. initTestCase runs first: it
 * stops the run when the German catalogue was not built, and registers the units domain before any
 * row changes language.
 */
#include "core/LangUtils.h"
#include "platform/SysError.h"
#include "watch/WatchMessages.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>

using namespace ksmon;

// Without these declarations, addColumn and QFETCH could not carry the two record types through
// the test table.
Q_DECLARE_METATYPE(ksmon::TInotifyRecord)
Q_DECLARE_METATYPE(ksmon::TInotifyOpenError)

namespace
{

// Blanks, umlauts and what looks like a placeholder: a path is put in as it is.
const QString Dir = QStringLiteral("/home/jörg/Meine Übersicht 100% %s");

// Builds a failure record for Dir. Limit defaults to none and LimitValue to -1, and the
// "unreadable" rows expect that -1 to appear as it is in the message.
TInotifyRecord Failure(TInotifyError Error, int Code, TInotifyLimit Limit = TInotifyLimit::ilNone, qint64 Value = -1)
{
    TInotifyRecord R = TInotifyRecord::Failure(Error, Code, Dir);
    R.Limit = Limit;
    R.LimitValue = Value;
    return R;
}

// The open-error form of Failure: only the code and the limit are set, and the folder is passed
// separately to DirWatchOpenErrorMessage.
TInotifyOpenError OpenError(int Code, TInotifyLimit Limit = TInotifyLimit::ilNone, qint64 Value = -1)
{
    TInotifyOpenError E;
    E.ErrorCode = Code;
    E.Limit = Limit;
    E.LimitValue = Value;
    return E;
}

} // namespace

// Runs against the catalogues the build compiles from po/ (KSMON_LOCALE_DIR): the texts must stay the ones the
// catalogues translate. Every row chooses its language itself.
class TestWatchMessages final : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void errorRecords_data();
    void errorRecords();
    void openFailures_data();
    void openFailures();
};

void TestWatchMessages::initTestCase()
{
    // A missing catalogue then shows up as one clear failure here, not as a mismatch in every
    // German row.
    QVERIFY2(QFileInfo(QStringLiteral(KSMON_LOCALE_DIR "/de/LC_MESSAGES/Units.mo")).isFile(),
             "the build compiles po/de/Units.po");
    RegisterResourceDomain(QLatin1String(UnitsDomain));
}

void TestWatchMessages::errorRecords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<TInotifyRecord>("record");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // %1 the path, %2 the system's text for the code
    using E = TInotifyError;
    // Row names get the language in front, for example "de: queue overflow", so the same case can
    // be added once per language without a name clash.
    const auto Rows = [](const char* Lang, const QString& Name, const TInotifyRecord& R, int Code,
                         const QString& Message) {
        QTest::newRow(qPrintable(QLatin1String(Lang) + QStringLiteral(": ") + Name))
            << QString::fromLatin1(Lang) << R << Code << Message;
    };
    // Adds one case twice, with the same record and code but a separate expected text per
    // language.
    const auto Both = [&Rows](const QString& Name, const TInotifyRecord& R, int Code, const QString& English,
                              const QString& German) {
        Rows("en", Name, R, Code, English);
        Rows("de", Name, R, Code, German);
    };
    // The code of an overflow is the one the monitor tells from the others.
    Both(QStringLiteral("queue overflow"), Failure(E::ieQueueOverflow, 0), 1022,
         QStringLiteral("Too many changes at once: the system's queue of change events overflowed and some changes "
                        "were lost."),
         QStringLiteral("Zu viele Änderungen auf einmal: Die Warteschlange des Systems für Änderungsereignisse ist "
                        "übergelaufen, einige Änderungen gingen verloren."));
    Both(QStringLiteral("folder deleted"), Failure(E::ieFolderDeleted, ENOENT), ENOENT,
         QStringLiteral("The watched folder \"%1\" was deleted; watching has ended."),
         QStringLiteral("Der überwachte Ordner \"%1\" wurde gelöscht; die Überwachung ist beendet."));
    Both(QStringLiteral("folder moved away"), Failure(E::ieFolderMoved, ENOENT), ENOENT,
         QStringLiteral("The watched folder \"%1\" was moved away; watching has ended."),
         QStringLiteral("Der überwachte Ordner \"%1\" wurde verschoben; die Überwachung ist beendet."));
    Both(QStringLiteral("unmounted"), Failure(E::ieFolderUnmounted, ENODEV), ENODEV,
         QStringLiteral("The file system of the watched folder \"%1\" was unmounted; watching has ended."),
         QStringLiteral("Das Dateisystem des überwachten Ordners \"%1\" wurde ausgehängt; die Überwachung ist "
                        "beendet."));
    Both(QStringLiteral("subfolder unwatchable"), Failure(E::ieSubFolderUnwatchable, EACCES), EACCES,
         QStringLiteral("The folder \"%1\" cannot be watched: %2"),
         QStringLiteral("Der Ordner \"%1\" kann nicht überwacht werden: %2"));
    // The advice is four times the limit, or a common value when the limit could not be read.
    Both(QStringLiteral("watch limit"), Failure(E::ieWatchLimit, ENOSPC, TInotifyLimit::ilMaxUserWatches, 8192), ENOSPC,
         QStringLiteral("The limit of inotify watches per user (fs.inotify.max_user_watches = 8192) is reached. "
                        "Raise it, for example with: sudo sysctl fs.inotify.max_user_watches=32768"),
         QStringLiteral("Die Grenze der inotify-Überwachungen je Benutzer (fs.inotify.max_user_watches = 8192) ist "
                        "erreicht. Erhöhen Sie sie, zum Beispiel mit: sudo sysctl fs.inotify.max_user_watches=32768"));
    // No value is passed, so LimitValue stays -1; the advice then is the fixed 524288, not four
    // times -1.
    Both(QStringLiteral("watch limit unreadable"), Failure(E::ieWatchLimit, ENOSPC, TInotifyLimit::ilMaxUserWatches),
         ENOSPC,
         QStringLiteral("The limit of inotify watches per user (fs.inotify.max_user_watches = -1) is reached. "
                        "Raise it, for example with: sudo sysctl fs.inotify.max_user_watches=524288"),
         QStringLiteral("Die Grenze der inotify-Überwachungen je Benutzer (fs.inotify.max_user_watches = -1) ist "
                        "erreicht. Erhöhen Sie sie, zum Beispiel mit: sudo sysctl fs.inotify.max_user_watches=524288"));
    // A watch limit that no longer fits in 32 bits is still said as it is.
    Rows("en", QStringLiteral("large watch limit"),
         Failure(E::ieWatchLimit, ENOSPC, TInotifyLimit::ilMaxUserWatches, 5000000000), ENOSPC,
         QStringLiteral("The limit of inotify watches per user (fs.inotify.max_user_watches = 5000000000) is reached. "
                        "Raise it, for example with: sudo sysctl fs.inotify.max_user_watches=20000000000"));
    // A failed read has no text of its own: the whole message is the system's text for EIO, in
    // both languages.
    Both(QStringLiteral("read failed"), Failure(E::ieReadFailed, EIO), EIO, QStringLiteral("%2"), QStringLiteral("%2"));
}

void TestWatchMessages::errorRecords()
{
    QFETCH(QString, language);
    QFETCH(TInotifyRecord, record);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The language is set for each row, so a row never depends on the language the previous row
    // left behind.
    UseLanguage(language, QStringLiteral(KSMON_LOCALE_DIR));
    const TDirWatchError Error = DirWatchErrorFor(record);
    // For the queue overflow this checks 1022, although the record itself carries 0.
    QCOMPARE(Error.Code, code);
    // %1 is replaced before %2. This works because Dir holds "%" and "%s" but no "%2", so the
    // inserted path is never changed by the second replacement.
    QCOMPARE(Error.Message,
             QString(message).replace(QLatin1String("%1"), Dir).replace(QLatin1String("%2"), SysErrorMessage(code)));
}

void TestWatchMessages::openFailures_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<TInotifyOpenError>("error");
    QTest::addColumn<QString>("hint"); // the second line; empty: none

    // The first line is a fixed English text in every language: %1 the folder, %2 the code, %3 its system text.
    QTest::newRow("en: missing") << "en" << OpenError(ENOENT) << QString();
    // A missing folder has no hint, so even in German the expected message is only the English
    // first line.
    QTest::newRow("de: missing") << "de" << OpenError(ENOENT) << QString();
    // The advice is 4 × 128 = 512.
    QTest::newRow("en: instance limit")
        << "en" << OpenError(EMFILE, TInotifyLimit::ilMaxUserInstances, 128)
        << QStringLiteral(
               "No inotify instance could be created: either the limit per user "
               "(fs.inotify.max_user_instances = 128) is reached or the program has no free file "
               "descriptors. Raise the limit, for example with: sudo sysctl fs.inotify.max_user_instances=512");
    QTest::newRow("de: instance limit")
        << "de" << OpenError(EMFILE, TInotifyLimit::ilMaxUserInstances, 128)
        << QStringLiteral("Es konnte keine inotify-Instanz angelegt werden: entweder ist die Grenze je Benutzer "
                          "(fs.inotify.max_user_instances = 128) erreicht oder das Programm hat keine freien "
                          "Dateideskriptoren. Erhöhen Sie die Grenze, zum Beispiel mit: sudo sysctl "
                          "fs.inotify.max_user_instances=512");
    // ENFILE with an unreadable limit (-1) expects the same hint and the same advice, 512, as
    // EMFILE with a limit of 128.
    QTest::newRow("en: instance limit unreadable")
        << "en" << OpenError(ENFILE, TInotifyLimit::ilMaxUserInstances)
        << QStringLiteral(
               "No inotify instance could be created: either the limit per user "
               "(fs.inotify.max_user_instances = -1) is reached or the program has no free file "
               "descriptors. Raise the limit, for example with: sudo sysctl fs.inotify.max_user_instances=512");
    // The watch limit can also fail at open time, with the same German wording as the record case;
    // the advice is 4 × 65536 = 262144.
    QTest::newRow("de: watch limit")
        << "de" << OpenError(ENOSPC, TInotifyLimit::ilMaxUserWatches, 65536)
        << QStringLiteral(
               "Die Grenze der inotify-Überwachungen je Benutzer (fs.inotify.max_user_watches = 65536) ist "
               "erreicht. Erhöhen Sie sie, zum Beispiel mit: sudo sysctl fs.inotify.max_user_watches=262144");
}

void TestWatchMessages::openFailures()
{
    QFETCH(QString, language);
    QFETCH(TInotifyOpenError, error);
    QFETCH(QString, hint);
    UseLanguage(language, QStringLiteral(KSMON_LOCALE_DIR));
    // The chained arg calls fill %1 to %3 in turn. Dir contains "100%" and "%s" but no numbered
    // placeholder, so the later calls find only %2 and %3.
    QString Expected = QStringLiteral("Error trying to create file handle for \"%1\". Error code: %2 (%3)")
                           .arg(Dir)
                           .arg(error.ErrorCode)
                           .arg(SysErrorMessage(error.ErrorCode));
    // The hint follows the first line after a single newline; an empty hint means the message has
    // exactly one line.
    if (!hint.isEmpty()) {
        Expected += QLatin1Char('\n') + hint;
    }
    QCOMPARE(DirWatchOpenErrorMessage(Dir, error), Expected);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWatchMessages)
#include "TestWatchMessages.moc"
