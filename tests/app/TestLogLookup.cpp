/*
 * Runs the real backup program on task files written here. It then checks that the start context
 * and LogFileName find the log the program wrote. That log is named by a LogName pattern in the
 * task, placed under the log folder set in the program's INI, or is the default log. One test
 * opens the log in the text viewer and walks its section and error buttons. Another checks printer
 * settings read at start-up. cleanup deletes the viewer after each test so the next starts without
 * one.
 */
#include "app/KsUtils.h"
#include "app/LogLookup.h"
#include "dialogs/ShowMemo.h"
#include "storage/FileUtils.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDate>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace ksmon;
using namespace ksmon::test;

namespace
{

const QString Global = QStringLiteral("Global");

// Runs the real backup program with a task file, as the monitor starts it; returns the log it names, empty when
// it could not run.
QString RunBackup(const QString& Task)
{
    QProcess P;
    P.start(QStringLiteral(KESTROVA_EXE),
            {Task, QStringLiteral("/force"), QStringLiteral("/hide"), QStringLiteral("/status:behind"),
             QStringLiteral("/nosound"), QStringLiteral("/wait:2"), QStringLiteral("/prompt:error")});
    // A run that does not finish within a minute, or crashes, counts as failed and gives an empty
    // name.
    if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit) {
        return QString();
    }
    const QString Out = QString::fromUtf8(P.readAllStandardOutput());
    const qsizetype At = Out.indexOf(QStringLiteral("Log: "));
    // 5 is the length of "Log: "; section keeps only the text up to the next newline.
    return At < 0 ? QString() : Out.mid(At + 5).section(u'\n', 0, 0);
}

bool WriteTask(const QString& Task, const QString& Source, const QString& Dest, const QString& LogName)
{
    if (!QDir().mkpath(QFileInfo(Task).absolutePath())) {
        return false;
    }
    // Keys go into the Global section that LogFileName is later asked about. LogName is left out
    // when empty, so the program uses its default log.
    auto Ini = TUnicodeIniFile::CreateForWrite(Task);
    Ini->WriteString(Global, QStringLiteral("Source"), Source);
    Ini->WriteString(Global, QStringLiteral("Destination"), Dest);
    if (!LogName.isEmpty()) {
        Ini->WriteString(Global, QStringLiteral("LogName"), LogName);
    }
    Ini->UpdateFile();
    return QFileInfo::exists(Task);
}

QString CaretLineText(const TShowTextDialog& Dlg)
{
    return Dlg.Memo->textCursor().block().text();
}

} // namespace

class TestLogLookup final : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup() { delete ShowTextDialog(); }

    void realBackupLogInTheViewer();
    void logFolderFromTheBackupProgramsSettings();
    void defaultLogWithoutLogName();
    void printerSettingsReadAtStartUp();
};

void TestLogLookup::realBackupLogInTheViewer()
{
    TTestEnv Env;
    const QString Source = Env.Path(QStringLiteral("data/Quelle"));
    const QString Task = Env.Path(QStringLiteral("tasks/Tägliche Sicherung.buj"));
    QVERIFY(WriteTestFile(Source + QStringLiteral("/a.txt"), "alpha"));
    QVERIFY(WriteTask(Task, Source, Env.Path(QStringLiteral("data/Ziel")), QStringLiteral("%taskname%-%date%.log")));
    // One backup that works, then one whose source is gone.
    QString Written = RunBackup(Task);
    // The second run must write the same log, since the pattern depends only on the task name and
    // date.
    QVERIFY(!Written.isEmpty());
    QVERIFY(QDir(Source).removeRecursively());
    QCOMPARE(RunBackup(Task), Written);

    const TStartContext Context = ResolveStartContext({});
    const QString Log = LogFileName(Context, Global, Task);
    QCOMPARE(Log, Written);
    QCOMPARE(
        QFileInfo(Log).fileName(),
        QStringLiteral("Tägliche Sicherung-%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // A pattern without a folder puts the log into the settings folder.
    QCOMPARE(QFileInfo(Log).absolutePath() + u'/', Context.SettingsDir);

    // The strings are the button captions, the section and error markers, and the file filter. The
    // markers are what the navigation below looks for.
    ShowTextFile(Context.ProgVersName, Log, QStringLiteral("Previous section"), QStringLiteral("Next section"),
                 QStringLiteral("Kestrova -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
                 QStringLiteral("  *** "), QStringLiteral("Log files|*.log|all|*.*"), QPoint(20, 20), 0, stShow,
                 ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont}), Context.PrinterSettings, 0);
    TShowTextDialog* Dlg = ShowTextDialog();
    if (Dlg == nullptr) {
        QFAIL("no viewer");
    }
    QVERIFY(Dlg->isVisible());
    QVERIFY(Dlg->Memo->toPlainText().contains(QStringLiteral("Source folder not found")));
    // From the end: the second run's section, its error, then the first run's section.
    Dlg->PrevSectBtn->click();
    QVERIFY2(CaretLineText(*Dlg).startsWith(QStringLiteral("Kestrova - ")), qPrintable(CaretLineText(*Dlg)));
    QVERIFY(CaretLineText(*Dlg).contains(Task));
    // The caret started at the end, so the first Previous section reached the second run's header.
    // Its block number separates the two runs below.
    const int SecondRun = Dlg->Memo->textCursor().blockNumber();
    Dlg->NextErrBtn->click();
    QVERIFY2(CaretLineText(*Dlg).startsWith(QStringLiteral("  *** ")), qPrintable(CaretLineText(*Dlg)));
    QVERIFY(CaretLineText(*Dlg).contains(QStringLiteral("Source folder not found")));
    QVERIFY(Dlg->Memo->textCursor().blockNumber() > SecondRun);
    Dlg->PrevSectBtn->click();
    Dlg->PrevSectBtn->click();
    QVERIFY(CaretLineText(*Dlg).startsWith(QStringLiteral("Kestrova - ")));
    QVERIFY(Dlg->Memo->textCursor().blockNumber() < SecondRun);
    Dlg->PrevErrBtn->click();
    // There is no error line before the first run's section, and the viewer reports this in its
    // second status field.
    QCOMPARE(Dlg->StatusText(1), QStringLiteral("No further errors!"));
}

void TestLogLookup::logFolderFromTheBackupProgramsSettings()
{
    TTestEnv Env;
    const QString Logs = Env.Path(QStringLiteral("Protokolle"));
    QVERIFY(WriteTestFile(Env.AppPath() + QStringLiteral("Kestrova.ini"),
                          "[Config]\nProtDir=" + QFile::encodeName(Logs) + "\n"));
    const QString Source = Env.Path(QStringLiteral("src"));
    const QString Task = Env.Path(QStringLiteral("Docs.buj"));
    QVERIFY(WriteTestFile(Source + QStringLiteral("/a.txt"), "alpha"));
    // A pattern starting with a slash is placed under ProtDir, with %year% becoming a subfolder.
    QVERIFY(WriteTask(Task, Source, Env.Path(QStringLiteral("dst")), QStringLiteral("/%year%/%taskname%.log")));
    const QString Written = RunBackup(Task);
    QVERIFY(!Written.isEmpty());
    const TStartContext Context = ResolveStartContext({});
    QCOMPARE(Context.ProtDir, Logs);
    const QString Log = LogFileName(Context, Global, Task);
    QVERIFY(QFileInfo(Log).isFile());
    // Canonical paths are compared because the two names may spell the same file differently.
    QCOMPARE(QFileInfo(Log).canonicalFilePath(), QFileInfo(Written).canonicalFilePath());
    QCOMPARE(Log,
             Logs + QStringLiteral("/") + QString::number(QDate::currentDate().year()) + QStringLiteral("/Docs.log"));
}

void TestLogLookup::defaultLogWithoutLogName()
{
    TTestEnv Env;
    const QString Source = Env.Path(QStringLiteral("src"));
    const QString Task = Env.Path(QStringLiteral("Docs.buj"));
    QVERIFY(WriteTestFile(Source + QStringLiteral("/a.txt"), "alpha"));
    QVERIFY(WriteTask(Task, Source, Env.Path(QStringLiteral("dst")), QString()));
    const QString Written = RunBackup(Task);
    const TStartContext Context = ResolveStartContext({});
    // Without LogName, and also for an empty or missing task file, the default log name from the
    // start context is returned.
    QCOMPARE(LogFileName(Context, Global, Task), Context.KsLogName);
    QCOMPARE(Written, Context.KsLogName);
    QCOMPARE(LogFileName(Context, Global, QString()), Context.KsLogName);
    QCOMPARE(LogFileName(Context, Global, Env.Path(QStringLiteral("missing.buj"))), Context.KsLogName);
}

void TestLogLookup::printerSettingsReadAtStartUp()
{
    TTestEnv Env;
    QVERIFY(WriteTestFile(Env.AppPath() + QStringLiteral("Kestrova.ini"),
                          "[Printer]\nPrinter=Laser\nFontSize=12\nOrientation=1\nLeftMargin=250\n"));
    const TStartContext Context = ResolveStartContext({});
    QCOMPARE(Context.PrinterSettings.PrtName, QStringLiteral("Laser"));
    QCOMPARE(Context.PrinterSettings.FontSize, 12);
    QCOMPARE(Context.PrinterSettings.Orientation, poLandscape);
    // Orientation 1 in the INI is read as poLandscape.
    QCOMPARE(Context.PrinterSettings.Margins.left(), 250);
    // The same file keeps the viewer's window settings.
    QCOMPARE(ViewIniName(), Context.KsIniName);
}

QTEST_MAIN(TestLogLookup)
#include "TestLogLookup.moc"
