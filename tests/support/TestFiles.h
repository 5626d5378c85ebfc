#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ksmon::test
{

// Writes a file (making its folder) with exactly these bytes, or appends them; true when all were written.
inline bool WriteTestFile(const QString& Name, const QByteArray& Bytes, bool Append = false)
{
    if (!QDir().mkpath(QFileInfo(Name).absolutePath())) {
        return false;
    }
    QFile F(Name);
    return F.open(Append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate) &&
           F.write(Bytes) == Bytes.size();
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace ksmon::test
