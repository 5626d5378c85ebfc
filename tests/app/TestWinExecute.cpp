/*
 * Tests the helpers that start and follow child programs: QuoteIfNeeded, StartProcess and the
 * TProcessHandle it returns. Every child is the recorder program, set up through a TRecorderEnv
 * that names a log file, a hold file and an exit status; in these tests the recorder keeps running
 * until its hold file is removed, and its log shows which arguments, working folder and standard
 * streams reached it. Handles are polled with ProcessEnded or WaitEnded inside QTRY macros with a
 * 10 s limit. A missing /proc/<pid> entry shows the child was reaped, not left as a zombie. Start
 * failures arrive as EProcessError with errno and its system text.
 */
#include "app/WinExecute.h"
#include "support/RecorderLog.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace ksmon;

using ksmon::test::ReadRecorderLog;
using ksmon::test::RecordValues;

// Each private slot is one QtTest case; a slot ending in _data fills the table of rows that the
// slot of the same name runs once per row.
class TestWinExecute final : public QObject
{
    Q_OBJECT

  private slots:
    void quoteIfNeeded_data();
    void quoteIfNeeded();
    void startsFromArgvWithoutShell();
    void processEndedFollowsTheChild();
    void missingProgramRaisesSystemText();
    void nullHandleCountsAsEnded();
    void processLetGoIsReapedLater();
    void exitIsKept_data();
    void exitIsKept();
    void followedByPidWithoutDescriptors();
};

// The rows pin down the rules: a text holding any character of the set is wrapped in double
// quotes, an empty set wraps a non-empty text, and an empty text with a blank set stays empty.
void TestWinExecute::quoteIfNeeded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("chars");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty stays empty") << ""
                                       << " "
                                       << "";
    QTest::newRow("empty set always quotes") << "abc"
                                             << ""
                                             << "\"abc\"";
    QTest::newRow("no trigger") << "/home/u/task.buj"
                                << " "
                                << "/home/u/task.buj";
    QTest::newRow("blank quotes") << "/home/u/my task.buj"
                                  << " "
                                  << "\"/home/u/my task.buj\"";
    // Worked example: a "b" holds a blank, so it is wrapped and each inner " becomes "", giving "a
    // ""b""".
    QTest::newRow("inner quotes doubled") << "a \"b\""
                                          << " "
                                          << "\"a \"\"b\"\"\"";
    // The quote is not in the set, so nothing triggers wrapping and the quote stays single.
    QTest::newRow("quote alone is no trigger") << "a\"b"
                                               << " "
                                               << "a\"b";
    QTest::newRow("any char of the set") << "a,b"
                                         << " ,"
                                         << "\"a,b\"";
}

void TestWinExecute::quoteIfNeeded()
{
    QFETCH(QString, text);
    QFETCH(QString, chars);
    QFETCH(QString, expected);
    QCOMPARE(QuoteIfNeeded(text, chars), expected);
}

void TestWinExecute::startsFromArgvWithoutShell()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    const QString Record = Tmp.filePath(QStringLiteral("record.txt"));
    const test::TRecorderEnv Recorder(Record);
    const QString Work = Tmp.filePath(QStringLiteral("work dir"));
    QVERIFY(QDir().mkpath(Work));

    // Arguments a shell would expand or split must reach the program as they are.
    const QStringList Argv{QStringLiteral(KSMON_RECORDER), QStringLiteral("/tmp/Über task $(id).buj"),
                           QStringLiteral("a;b|c"), QStringLiteral("'quoted' \"x\""), QStringLiteral("*")};
    // The first field of TCommandLine is empty here, and the program is the list's first element,
    // so the recorder logs only the rest; hence Argv.mid(1) below.
    TProcessHandle H = StartProcess(TCommandLine{QString(), Argv}, Work);
    QVERIFY(!H.IsNull());
    // Each try waits only briefly, and QTRY repeats it until the child has ended or 10 s have
    // passed.
    QTRY_VERIFY_WITH_TIMEOUT(H.WaitEnded(50), 10000);

    const QList<QStringList> Records = ReadRecorderLog(Record);
    QCOMPARE(Records.size(), 1);
    QCOMPARE(RecordValues(Records[0], QStringLiteral("arg")), Argv.mid(1));
    QCOMPARE(RecordValues(Records[0], QStringLiteral("cwd")), QStringList{Work});
    // The child's standard input and output are /dev/null, and the recorder counts no extra
    // descriptors.
    QCOMPARE(RecordValues(Records[0], QStringLiteral("stdin")), QStringList{QStringLiteral("/dev/null")});
    QCOMPARE(RecordValues(Records[0], QStringLiteral("stdout")), QStringList{QStringLiteral("/dev/null")});
    QCOMPARE(RecordValues(Records[0], QStringLiteral("extrafds")), QStringList{QStringLiteral("0")});
    QCOMPARE(RecordValues(Records[0], QStringLiteral("sid")), QStringList{QStringLiteral("1")});
}

void TestWinExecute::processEndedFollowsTheChild()
{
    QTemporaryDir Tmp;
    QVERIFY(Tmp.isValid());
    const QString Hold = Tmp.filePath(QStringLiteral("hold"));
    QVERIFY(test::WriteTestFile(Hold, "hold"));
    // No log file this time, only the hold file, so the child runs until the test removes it.
    const test::TRecorderEnv Recorder({}, Hold);
    TProcessHandle H = StartProcess(TCommandLine{QString(), {QStringLiteral(KSMON_RECORDER)}}, QString());
    QVERIFY(!H.IsNull());
    // The pid is taken while the child runs, because the /proc check after reaping needs it.
    const int Pid = H.Pid();
    // Asking twice shows that polling a running child does not end or reap it.
    QVERIFY(!ProcessEnded(H));
    QVERIFY(!ProcessEnded(H));

    QVERIFY(QFile::remove(Hold));
    QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(H), 10000);
    // Reaped: no zombie of it is left.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(Pid)));
    // Once reaped, the handle keeps reporting the child as ended.
    QVERIFY(ProcessEnded(H));
}

void TestWinExecute::missingProgramRaisesSystemText()
{
    QTemporaryDir Tmp;
    const QString Missing = Tmp.filePath(QStringLiteral("no such program"));
    // A missing program raises EProcessError carrying ENOENT and the C library's text for it.
    try {
        StartProcess(TCommandLine{QString(), {Missing}}, QString());
        QFAIL("a missing program must raise");
    } catch (const EProcessError& E) {
        QCOMPARE(E.ErrorCode(), ENOENT);
        QCOMPARE(E.Message(), QStringLiteral("No such file or directory"));
    }
    const QString NotExecutable = Tmp.filePath(QStringLiteral("plain.txt"));
    QVERIFY(test::WriteTestFile(NotExecutable, "echo hi\n"));
    // A plain text file written by the test is not started either.
    QVERIFY_THROWS_EXCEPTION(EProcessError, StartProcess(TCommandLine{QString(), {NotExecutable}}, QString()));
    // A valid program with a working folder that does not exist also raises.
    QVERIFY_THROWS_EXCEPTION(EProcessError, StartProcess(TCommandLine{QString(), {QStringLiteral(KSMON_RECORDER)}},
                                                         Tmp.filePath(QStringLiteral("missing folder"))));
}

// A default-constructed handle is null and counts as ended; closing it changes nothing.
void TestWinExecute::nullHandleCountsAsEnded()
{
    TProcessHandle H;
    QVERIFY(H.IsNull());
    QVERIFY(ProcessEnded(H));
    H.Close();
    QVERIFY(ProcessEnded(H));
}

void TestWinExecute::processLetGoIsReapedLater()
{
    QTemporaryDir Tmp;
    const QString Hold = Tmp.filePath(QStringLiteral("hold"));
    QVERIFY(test::WriteTestFile(Hold, "hold"));
    TProcessHandle Running;
    {
        const test::TRecorderEnv Recorder({}, Hold);
        Running = StartProcess(TCommandLine{QString(), {QStringLiteral(KSMON_RECORDER)}}, QString());
    }
    // The pid is read before Close releases the handle.
    const QString Proc = QStringLiteral("/proc/%1").arg(Running.Pid());
    Running.Close();
    // The closed handle no longer follows the child, yet its /proc entry is still there.
    QVERIFY(QFile::exists(Proc));

    // Once it has ended, the next wait on any handle reaps it: no zombie stays behind.
    QVERIFY(QFile::remove(Hold));
    TProcessHandle Other = StartProcess(TCommandLine{QString(), {QStringLiteral(KSMON_RECORDER)}}, QString());
    // Comma expression: each try first waits on the other handle, which is where the let-go child
    // is reaped, and then checks that its /proc entry is gone.
    QTRY_VERIFY_WITH_TIMEOUT((Other.WaitEnded(50), !QFile::exists(Proc)), 10000);
}

// Code holds the exit status after a normal end, or the signal number after a signal; Failed is
// true for a non-zero status and for any signal.
void TestWinExecute::exitIsKept_data()
{
    QTest::addColumn<QByteArray>("exitEnv");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("signaled");
    QTest::addColumn<int>("code");
    QTest::newRow("success") << QByteArray() << 0 << false << false << 0;
    QTest::newRow("exit status 3") << QByteArray("3") << 0 << true << false << 3;
    QTest::newRow("killed") << QByteArray() << int(SIGKILL) << true << true << int(SIGKILL);
}

void TestWinExecute::exitIsKept()
{
    QFETCH(QByteArray, exitEnv);
    QFETCH(int, signal);
    QFETCH(bool, failed);
    QFETCH(bool, signaled);
    QFETCH(int, code);
    QTemporaryDir Tmp;
    const QString Hold = Tmp.filePath(QStringLiteral("hold"));
    QVERIFY(test::WriteTestFile(Hold, "hold"));
    const test::TRecorderEnv Recorder({}, Hold, exitEnv);
    TProcessHandle H = StartProcess(TCommandLine{QString(), {QStringLiteral(KSMON_RECORDER)}}, QString());
    QVERIFY(!ProcessEnded(H));
    // Until the end is seen, the exit data stays unknown.
    QVERIFY(!H.Exit().Known);
    if (signal != 0) {
        // The hold file is left in place, so only the signal can end the child.
        QCOMPARE(::kill(H.Pid(), signal), 0);
    } else {
        QVERIFY(QFile::remove(Hold));
    }
    QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(H), 10000);
    QVERIFY(H.Exit().Known);
    QCOMPARE(H.Exit().Failed(), failed);
    QCOMPARE(H.Exit().Signaled, signaled);
    QCOMPARE(H.Exit().Code, code);
}

void TestWinExecute::followedByPidWithoutDescriptors()
{
    // With the descriptor table full, no pidfd can be opened after the start: the child is still started,
    // followed by its pid, seen to end, reaped and its exit status kept.
    QTemporaryDir Tmp;
    const QString Hold = Tmp.filePath(QStringLiteral("hold"));
    QVERIFY(test::WriteTestFile(Hold, "hold"));
    rlimit Old{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &Old), 0);
    rlimit Low = Old;
    // The soft limit drops to at most 256 so the loop below fills the table quickly; the hard
    // limit stays, so Old can be restored.
    Low.rlim_cur = std::min<rlim_t>(Old.rlim_cur, 256);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &Low), 0);
    std::vector<int> Fillers;
    // Opens until open fails; O_CLOEXEC keeps these descriptors out of the child.
    for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        Fillers.push_back(Fd);
    }
    // errno is saved at once, before other calls can change it, and checked only after the limit
    // is restored.
    const int FullErrno = errno;
    // "4" sets the exit status checked at the end.
    const test::TRecorderEnv Recorder({}, Hold, "4");
    TProcessHandle H;
    QString StartError;
    // The exception is caught rather than left to propagate, so the descriptors and limit below
    // are restored whatever happens.
    try {
        H = StartProcess(TCommandLine{QString(), {QStringLiteral(KSMON_RECORDER)}}, QString());
    } catch (const EProcessError& E) {
        StartError = E.Message();
    }
    // Cleanup comes before any check, because a failing QCOMPARE returns from the function and
    // would leave the table full.
    for (int Fd : Fillers) {
        ::close(Fd);
    }
    setrlimit(RLIMIT_NOFILE, &Old);
    QCOMPARE(FullErrno, EMFILE);
    QVERIFY2(StartError.isEmpty(), qPrintable(StartError));
    QVERIFY(!H.IsNull());
    const QString Proc = QStringLiteral("/proc/%1").arg(H.Pid());
    QVERIFY(!ProcessEnded(H));
    QVERIFY(QFile::remove(Hold));
    QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(H), 10000);
    // The child followed by its pid is reaped as well: no /proc entry remains.
    QVERIFY(!QFile::exists(Proc));
    QCOMPARE(H.Exit().Code, 4);
    QVERIFY(H.Exit().Failed());
}

QTEST_GUILESS_MAIN(TestWinExecute)
#include "TestWinExecute.moc"
