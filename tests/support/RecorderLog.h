#pragma once

#include "support/EnvGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <memory>

// Reading what the stand-in backup program (recorder.cpp) wrote: one record per start, each a list of
// "key:value" lines.
namespace ksmon::test
{

// What the stand-in backup program started while the guard lives is told through its environment: the file it
// records its starts in, the file whose existence keeps it running, the exit status it ends with (an empty value
// leaves the variable unset). The environment is put back when the guard goes, also when an assertion ends the
// test early, so nothing leaks into the next test.
class TRecorderEnv final
{
  public:
    explicit TRecorderEnv(const QString& RecordFile, const QString& HoldFile = {}, const QByteArray& ExitStatus = {})
        : FRecord("KSMON_RECORD_FILE", QFile::encodeName(RecordFile))
        , FHold(Guard("KSMON_RECORD_HOLD", QFile::encodeName(HoldFile)))
        , FExit(Guard("KSMON_RECORD_EXIT", ExitStatus))
    {
        if (RecordFile.isEmpty()) {
            qunsetenv("KSMON_RECORD_FILE");
        }
    }

  private:
    static std::unique_ptr<TEnvGuard> Guard(const char* Name, const QByteArray& Value)
    {
        return Value.isEmpty() ? std::make_unique<TEnvGuard>(Name, TEnvGuard::TUnset{})
                               : std::make_unique<TEnvGuard>(Name, Value);
    }

    TEnvGuard FRecord;
    std::unique_ptr<TEnvGuard> FHold;
    std::unique_ptr<TEnvGuard> FExit;
};

inline QList<QStringList> ReadRecorderLog(const QString& FileName)
{
    QList<QStringList> Records;
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        return Records;
    }
    QStringList Current;
    for (const QByteArray& Line : F.readAll().split('\n')) {
        if (Line == "--") {
            Records.append(Current);
            Current.clear();
        } else if (!Line.isEmpty()) {
            Current.append(QString::fromUtf8(Line));
        }
    }
    return Records;
}

// The values of one key in a record, in order ("arg" gives the arguments).
inline QStringList RecordValues(const QStringList& Record, const QString& Key)
{
    QStringList Result;
    for (const QString& Line : Record) {
        if (Line.startsWith(Key + QLatin1Char(':'))) {
            Result.append(Line.mid(Key.size() + 1));
        }
    }
    return Result;
}

// The argument lists of every start.
inline QList<QStringList> RecordedStarts(const QString& FileName)
{
    QList<QStringList> Starts;
    for (const QStringList& Record : ReadRecorderLog(FileName)) {
        Starts.append(RecordValues(Record, QStringLiteral("arg")));
    }
    return Starts;
}

// True once the process Pid holds an inotify instance: the monitor watches.
inline bool HoldsInotifyInstance(qint64 Pid)
{
    const QString Fds = QStringLiteral("/proc/%1/fd").arg(Pid);
    for (const QString& Fd : QDir(Fds).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        if (QFileInfo(Fds + QLatin1Char('/') + Fd).symLinkTarget().contains(QLatin1String("inotify"))) {
            return true;
        }
    }
    return false;
}

// True once the child Pid has ended and waits to be reaped.
inline bool ProcessIsZombie(int Pid)
{
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray Line = Stat.readAll();
    // "pid (name) S ...": the state follows the last parenthesis.
    const qsizetype Close = Line.lastIndexOf(')');
    return Close > 0 && Close + 2 < Line.size() && Line.at(Close + 2) == 'Z';
}

} // namespace ksmon::test
