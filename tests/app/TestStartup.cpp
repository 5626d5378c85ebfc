#include "app/KsUtils.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace ksmon;
using ksmon::test::TTestEnv;

// Runs the start-up sequence as its own process (the probe program, a copy of which is placed in a folder of the
// test's choice, so that "beside the executable" is under the test's control).
class TestStartup : public QObject
{
    Q_OBJECT

  private slots:
    void missingBackupProgramEndsWithError();
    void backupProgramBesideShowsWindow();
    void germanCaption();
    void forcedStartInBackgroundKeepsMonitoring();

  private:
    struct TRun
    {
        int ExitCode = -1;
        QStringList Lines;
    };
    // Copies the probe into Env's folder "prog" and runs it there with Args.
    static TRun RunProbe(const TTestEnv& Env, const QStringList& Args);
};

TestStartup::TRun TestStartup::RunProbe(const TTestEnv& Env, const QStringList& Args)
{
    TRun Run;
    const QString Probe = Env.Path(QStringLiteral("prog/KsMon"));
    QDir().mkpath(Env.Path(QStringLiteral("prog")));
    if (!QFile::exists(Probe) && !QFile::copy(QStringLiteral(KSMON_STARTUP_PROBE), Probe)) {
        return Run;
    }
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(Probe, Args);
    if (!Process.waitForFinished(30000) || Process.exitStatus() != QProcess::NormalExit) {
        Process.kill();
        Process.waitForFinished();
        return Run;
    }
    Run.ExitCode = Process.exitCode();
    Run.Lines = QString::fromUtf8(Process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return Run;
}

void TestStartup::missingBackupProgramEndsWithError()
{
    TTestEnv Env;
    const TRun Run = RunProbe(Env, {QStringLiteral("/force"), QStringLiteral("/hide")});
    QVERIFY(Run.ExitCode > 0);
    QCOMPARE(Run.Lines, QStringList{QStringLiteral("DIALOG 1 \"Kestrova\" not found on this system!")});
}

void TestStartup::backupProgramBesideShowsWindow()
{
    TTestEnv Env;
    QVERIFY(TTestEnv::MakeProgram(Env.Path(QStringLiteral("prog/Kestrova"))));
    const TRun Run = RunProbe(Env, {});
    QCOMPARE(Run.ExitCode, 0);
    QCOMPARE(Run.Lines, QStringList{QStringLiteral("WINDOW 1 ") + MainCaptionText()});
}

void TestStartup::germanCaption()
{
    TTestEnv Env;
    QVERIFY(TTestEnv::MakeProgram(Env.Path(QStringLiteral("prog/Kestrova"))));
    QVERIFY(QFile::link(QStringLiteral(KSMON_LOCALE_DIR), Env.Path(QStringLiteral("prog/locale"))));
    const TRun Run = RunProbe(Env, {QStringLiteral("/lang:de")});
    QCOMPARE(Run.ExitCode, 0);
    QCOMPARE(Run.Lines.size(), 1);
    const QString Line = Run.Lines.at(0);
    QVERIFY2(Line.startsWith(QStringLiteral("WINDOW 1 ")), qPrintable(Line));
    QVERIFY2(!Line.contains(QStringLiteral("File change monitor")), qPrintable(Line));
    QVERIFY2(Line.contains(BitnessSuffix() + QStringLiteral(" (")), qPrintable(Line));
    QVERIFY2(Line.endsWith(QLatin1Char(' ') + ShortVersion(QStringLiteral(KSMON_FILE_VERSION)) + QLatin1Char(')')),
             qPrintable(Line));
}

void TestStartup::forcedStartInBackgroundKeepsMonitoring()
{
    TTestEnv Env;
    QVERIFY(TTestEnv::MakeProgram(Env.Path(QStringLiteral("prog/Kestrova"))));
    const QString Watched = Env.Path(QStringLiteral("watched"));
    QVERIFY(QDir().mkpath(Watched));
    QVERIFY(QDir().mkpath(Env.AppPath()));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Env.AppPath() + QStringLiteral("KsMon.ini"));
        Ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Count"), 1);
        Ini->WriteString(QStringLiteral("Monitor00"), QStringLiteral("Directory"), Watched);
        Ini->UpdateFile();
    }
    // As the logon entry starts it: monitoring runs and the program stays, its window out of the way.
    const TRun Run = RunProbe(Env, {QStringLiteral("/hide"), QStringLiteral("/force")});
    QCOMPARE(Run.ExitCode, 0);
    QCOMPARE(Run.Lines.size(), 2);
    QCOMPARE(Run.Lines.at(1), QStringLiteral("MONITORING 1"));
    // The settings were written on the way to the background; "hide" was for this run only, so the stored
    // background option stays the user's own choice.
    const auto Ini = TUnicodeIniFile::CreateForRead(Env.AppPath() + QStringLiteral("KsMon.ini"));
    QCOMPARE(Ini->ReadInteger(QStringLiteral("Config"), QStringLiteral("SysTray"), -1), 0);
    QCOMPARE(Ini->ReadString(QStringLiteral("Monitor00"), QStringLiteral("Directory"), QString()), Watched);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
