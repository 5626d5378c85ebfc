#pragma once

#include <QFile>
#include <QList>
#include <QStringList>

// Reading what the stand-in backup program (recorder.cpp) wrote: one record per start, each a list of
// "key:value" lines.
namespace ksmon::test
{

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
