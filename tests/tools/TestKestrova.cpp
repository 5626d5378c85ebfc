#include "storage/FileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ksmon;

namespace
{

struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

bool WriteBytes(const QString& Name, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile F(Name);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

QByteArray ReadBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

qint64 MTime(const QString& Name)
{
    return QFileInfo(Name).lastModified().toMSecsSinceEpoch();
}

bool SetMTime(const QString& Name, const QDateTime& T)
{
    QFile F(Name);
    return F.open(QIODevice::ReadWrite) && F.setFileTime(T, QFileDevice::FileModificationTime);
}

// A temporary world for one run: a settings folder, a source tree and a task file.
class TFixture
{
  public:
    TFixture()
    {
        Config = Dir.filePath(QStringLiteral("config"));
        Source = Dir.filePath(QStringLiteral("Quelle äö"));
        Dest = Dir.filePath(QStringLiteral("Ziel ß"));
        Task = Dir.filePath(QStringLiteral("Tägliche Sicherung.buj"));
        QDir().mkpath(Config);
        QDir().mkpath(Source);
    }

    bool IsValid() const { return Dir.isValid(); }

    // Task file written UTF-16 through the INI class.
    void WriteTask(const QString& Src, const QString& Dst, const QString& LogName = QString())
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Task);
        Ini->WriteString(QStringLiteral("Global"), QStringLiteral("Source"), Src);
        Ini->WriteString(QStringLiteral("Global"), QStringLiteral("Destination"), Dst);
        Ini->WriteString(QStringLiteral("Global"), QStringLiteral("LogName"), LogName);
        Ini->UpdateFile();
    }

    TRun Run(const QStringList& Args, const QString& Path = QString()) const
    {
        QProcess P;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config);
        if (!Path.isEmpty())
            Env.insert(QStringLiteral("PATH"), Path);
        P.setProcessEnvironment(Env);
        P.setWorkingDirectory(Dir.path());
        P.start(QStringLiteral(KESTROVA_EXE), Args);
        TRun R;
        if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit)
            return R;
        R.ExitCode = P.exitCode();
        R.Out = QString::fromUtf8(P.readAllStandardOutput());
        R.Err = QString::fromUtf8(P.readAllStandardError());
        return R;
    }

    TRun Backup() const
    {
        return Run({Task, QStringLiteral("/force"), QStringLiteral("/hide"), QStringLiteral("/status:behind"),
                    QStringLiteral("/nosound"), QStringLiteral("/wait:2"), QStringLiteral("/prompt:error")});
    }

    QString DefaultLog() const { return Config + QStringLiteral("/Kestrova6/Kestrova.log"); }

    QTemporaryDir Dir;
    QString Config;
    QString Source;
    QString Dest;
    QString Task;
};

} // namespace

class TestKestrova final : public QObject
{
    Q_OBJECT

  private slots:
    void copiesNewAndChangedFilesOnly();
    void taskFileEncodings_data();
    void taskFileEncodings();
    void failuresAreLoggedWithMarkers_data();
    void failuresAreLoggedWithMarkers();
    void logFolderFromSettings();
    void symbolicLinksAreNotFollowed();
    void destinationInsideSourceIsNotCopiedIntoItself();
    void noArgumentsPrintsUsage();
    void missingTaskFileFails();
    void quietPrintsNothing();
    void editOpensTaskWithoutShell();
};

void TestKestrova::copiesNewAndChangedFilesOnly()
{
    TFixture F;
    QVERIFY(F.IsValid());
    const QString A = F.Source + QStringLiteral("/a.txt");
    const QString B = F.Source + QStringLiteral("/Unter ordner/Grüße ö.txt");
    QVERIFY(WriteBytes(A, "alpha"));
    QVERIFY(WriteBytes(B, "beta"));
    const QDateTime Old = QDateTime::currentDateTime().addDays(-3);
    QVERIFY(SetMTime(A, Old));
    F.WriteTask(F.Source, F.Dest);

    TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    const QString DA = F.Dest + QStringLiteral("/a.txt");
    const QString DB = F.Dest + QStringLiteral("/Unter ordner/Grüße ö.txt");
    QCOMPARE(ReadBytes(DA), QByteArray("alpha"));
    QCOMPARE(ReadBytes(DB), QByteArray("beta"));
    QCOMPARE(MTime(DA), MTime(A));
    QCOMPARE(MTime(DB), MTime(B));
    QVERIFY2(R.Out.contains(QStringLiteral("2 files copied")), qPrintable(R.Out));

    // Unchanged (same size and time): left alone, even when its content differs.
    QVERIFY(WriteBytes(DA, "ALPHA"));
    QVERIFY(SetMTime(DA, QDateTime::fromMSecsSinceEpoch(MTime(A))));
    R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QVERIFY2(R.Out.contains(QStringLiteral("0 files copied, 2 unchanged")), qPrintable(R.Out));
    QCOMPARE(ReadBytes(DA), QByteArray("ALPHA"));

    // A new time alone counts as a change; so does a new size.
    QVERIFY(SetMTime(A, Old.addSecs(60)));
    QVERIFY(WriteBytes(B, "beta, longer"));
    const QString C = F.Source + QStringLiteral("/neu.txt");
    QVERIFY(WriteBytes(C, "gamma"));
    R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QVERIFY2(R.Out.contains(QStringLiteral("3 files copied, 0 unchanged")), qPrintable(R.Out));
    QCOMPARE(ReadBytes(DA), QByteArray("alpha"));
    QCOMPARE(MTime(DA), MTime(A));
    QCOMPARE(ReadBytes(DB), QByteArray("beta, longer"));
    QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/neu.txt")), QByteArray("gamma"));
    // Nothing is ever deleted.
    QVERIFY(QFile::remove(C));
    QCOMPARE(F.Backup().ExitCode, 0);
    QVERIFY(QFileInfo::exists(F.Dest + QStringLiteral("/neu.txt")));
}

void TestKestrova::taskFileEncodings_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("utf-16 with mark") << QStringLiteral("utf16");
    QTest::newRow("single-byte") << QStringLiteral("latin1");
    QTest::newRow("utf-8") << QStringLiteral("utf8");
}

void TestKestrova::taskFileEncodings()
{
    QFETCH(QString, encoding);
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    const QString Text = QStringLiteral("[Global]\r\nSource=%1\r\nDestination=%2\r\nLogName=%3\r\n")
                             .arg(F.Source, F.Dest, QStringLiteral("Protokoll-%taskname%.log"));
    QByteArray Bytes;
    if (encoding == QLatin1String("utf16")) {
        QStringEncoder Enc(QStringEncoder::Utf16LE);
        Bytes = QByteArray("\xFF\xFE", 2) + QByteArray(Enc.encode(Text));
    } else if (encoding == QLatin1String("latin1")) {
        Bytes = Text.toLatin1();
    } else {
        Bytes = Text.toUtf8();
    }
    QVERIFY(WriteBytes(F.Task, Bytes));
    const TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/f.txt")), QByteArray("x"));
    const QString Log = F.Config + QStringLiteral("/Kestrova6/Protokoll-Tägliche Sicherung.log");
    QVERIFY2(QFileInfo::exists(Log), qPrintable(R.Out));
    // The task file is only read.
    QCOMPARE(ReadBytes(F.Task), Bytes);
}

void TestKestrova::failuresAreLoggedWithMarkers_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("unreadable file") << QStringLiteral("unreadable");
    QTest::newRow("destination is a file") << QStringLiteral("destfile");
    QTest::newRow("source missing") << QStringLiteral("nosource");
    QTest::newRow("file over a folder") << QStringLiteral("fileoverfolder");
}

void TestKestrova::failuresAreLoggedWithMarkers()
{
    QFETCH(QString, failure);
    TFixture F;
    QVERIFY(F.IsValid());
    const QString Good = F.Source + QStringLiteral("/gut.txt");
    QVERIFY(WriteBytes(Good, "ok"));
    QString Source = F.Source;
    if (failure == QLatin1String("unreadable")) {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        const QString Bad = F.Source + QStringLiteral("/geheim.txt");
        QVERIFY(WriteBytes(Bad, "secret"));
        QVERIFY(QFile::setPermissions(Bad, QFileDevice::WriteOwner));
    } else if (failure == QLatin1String("fileoverfolder")) {
        QVERIFY(WriteBytes(F.Source + QStringLiteral("/geheim.txt"), "file"));
        QVERIFY(QDir().mkpath(F.Dest + QStringLiteral("/geheim.txt")));
    } else if (failure == QLatin1String("destfile")) {
        QVERIFY(WriteBytes(F.Dest, "I am a file"));
    } else {
        Source = F.Dir.filePath(QStringLiteral("fehlt"));
    }
    F.WriteTask(Source, F.Dest);
    const TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 1);
    QVERIFY(!R.Err.isEmpty());
    const QStringList Lines = QString::fromUtf8(ReadBytes(F.DefaultLog())).split(QLatin1Char('\n'));
    QCOMPARE(Lines.filter(QStringLiteral("Kestrova -")).size(), 1);
    const QStringList Errors = Lines.filter(QRegularExpression(QStringLiteral("^  \\*\\*\\* ")));
    QCOMPARE(Errors.size(), 1);
    QVERIFY(Lines.indexOf(Errors.first()) > Lines.indexOf(Lines.filter(QStringLiteral("Kestrova -")).first()));
    if (failure == QLatin1String("unreadable") || failure == QLatin1String("fileoverfolder")) {
        QVERIFY2(Errors.first().contains(QStringLiteral("geheim.txt")), qPrintable(Errors.first()));
        // The other files are still backed up.
        QCOMPARE(ReadBytes(F.Dest + QStringLiteral("/gut.txt")), QByteArray("ok"));
    }
    if (failure == QLatin1String("destfile"))
        QCOMPARE(ReadBytes(F.Dest), QByteArray("I am a file"));
}

void TestKestrova::logFolderFromSettings()
{
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    const QString ProtDir = F.Dir.filePath(QStringLiteral("Protokolle ü"));
    QVERIFY(QDir().mkpath(F.Config + QStringLiteral("/Kestrova6")));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(F.Config + QStringLiteral("/Kestrova6/Kestrova.ini"));
        Ini->WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), ProtDir);
        Ini->UpdateFile();
    }
    F.WriteTask(F.Source, F.Dest, QStringLiteral("%taskname%-%date%.log"));
    QCOMPARE(F.Backup().ExitCode, 0);
    const QString Log = ProtDir + QStringLiteral("/Tägliche Sicherung-") +
                        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    QVERIFY(QFileInfo::exists(Log));
    QVERIFY(!QFileInfo::exists(F.DefaultLog()));
    // Without a log name the default log in the settings folder is written, whatever ProtDir says.
    F.WriteTask(F.Source, F.Dest);
    QCOMPARE(F.Backup().ExitCode, 0);
    QVERIFY(QString::fromUtf8(ReadBytes(F.DefaultLog())).contains(QStringLiteral("Kestrova -")));
}

void TestKestrova::symbolicLinksAreNotFollowed()
{
    TFixture F;
    QVERIFY(F.IsValid());
    const QString Outside = F.Dir.filePath(QStringLiteral("draußen"));
    QVERIFY(WriteBytes(Outside + QStringLiteral("/geheim.txt"), "outside"));
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/innen.txt"), "inside"));
    QVERIFY(QFile::link(Outside + QStringLiteral("/geheim.txt"), F.Source + QStringLiteral("/file-link")));
    QVERIFY(QFile::link(Outside, F.Source + QStringLiteral("/dir-link")));
    QVERIFY(QFile::link(F.Source + QStringLiteral("/innen.txt"), F.Source + QStringLiteral("/inner-link")));
    F.WriteTask(F.Source, F.Dest);
    const TRun R = F.Backup();
    QCOMPARE(R.ExitCode, 0);
    QVERIFY2(R.Out.contains(QStringLiteral("3 skipped")), qPrintable(R.Out));
    QCOMPARE(QDir(F.Dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("innen.txt")});
}

void TestKestrova::destinationInsideSourceIsNotCopiedIntoItself()
{
    TFixture F;
    QVERIFY(F.IsValid());
    QVERIFY(WriteBytes(F.Source + QStringLiteral("/f.txt"), "x"));
    const QString Inner = F.Source + QStringLiteral("/Sicherung");
    F.WriteTask(F.Source, Inner);
    QCOMPARE(F.Backup().ExitCode, 0);
    QCOMPARE(F.Backup().ExitCode, 0);
    QCOMPARE(ReadBytes(Inner + QStringLiteral("/f.txt")), QByteArray("x"));
    QVERIFY(!QFileInfo::exists(Inner + QStringLiteral("/Sicherung")));
    // Relative folders are taken relative to the task file.
    F.WriteTask(QStringLiteral("Quelle äö"), QStringLiteral("relativ"));
    QCOMPARE(F.Backup().ExitCode, 0);
    QCOMPARE(ReadBytes(F.Dir.filePath(QStringLiteral("relativ/f.txt"))), QByteArray("x"));
}

void TestKestrova::noArgumentsPrintsUsage()
{
    TFixture F;
    QVERIFY(F.IsValid());
    const TRun R = F.Run({});
    QVERIFY(R.ExitCode > 0);
    QVERIFY2(R.Err.contains(QStringLiteral("Usage: Kestrova")), qPrintable(R.Err));
    QVERIFY(!QFileInfo::exists(F.DefaultLog()));
}

void TestKestrova::missingTaskFileFails()
{
    TFixture F;
    QVERIFY(F.IsValid());
    const QString Missing = F.Dir.filePath(QStringLiteral("gibt es nicht.buj"));
    const TRun R = F.Run({Missing, QStringLiteral("/force")});
    QVERIFY(R.ExitCode > 0);
    QVERIFY2(R.Err.contains(Missing), qPrintable(R.Err));
    const QString Log = QString::fromUtf8(ReadBytes(F.DefaultLog()));
    QVERIFY(Log.contains(QStringLiteral("Kestrova -")));
    QVERIFY2(Log.contains(QStringLiteral("\n  *** Task file not found")), qPrintable(Log));
}

void TestKestrova::quietPrintsNothing()
{
    TFixture F;
    QVERIFY(F.IsValid());
    F.WriteTask(F.Source, F.Dest);
    const TRun R = F.Run({F.Task, QStringLiteral("/force"), QStringLiteral("/quiet")});
    QCOMPARE(R.ExitCode, 0);
    QVERIFY(R.Out.isEmpty());
    QVERIFY(QString::fromUtf8(ReadBytes(F.DefaultLog())).contains(QStringLiteral("Kestrova -")));
}

void TestKestrova::editOpensTaskWithoutShell()
{
    TFixture F;
    QVERIFY(F.IsValid());
    // A stand-in for the desktop's opener that records the arguments it was given.
    const QString Bin = F.Dir.filePath(QStringLiteral("bin"));
    const QString Record = F.Dir.filePath(QStringLiteral("opened.txt"));
    QVERIFY(WriteBytes(Bin + QStringLiteral("/xdg-open"),
                       QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"") + Record.toUtf8() + "\"\n"));
    QVERIFY(QFile::setPermissions(Bin + QStringLiteral("/xdg-open"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString Task = F.Dir.filePath(QStringLiteral("a \"b\" $(x); ä.buj"));
    QVERIFY(WriteBytes(Task, "[Global]\n"));
    const TRun R = F.Run({Task, QStringLiteral("/edit")}, Bin);
    QCOMPARE(R.ExitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(ReadBytes(Record)), Task + QLatin1Char('\n'), 10000);
    // Editing a task that does not exist fails.
    QVERIFY(F.Run({F.Dir.filePath(QStringLiteral("none.buj")), QStringLiteral("/edit")}, Bin).ExitCode > 0);
}

QTEST_GUILESS_MAIN(TestKestrova)
#include "TestKestrova.moc"
