#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace ksmon::test
{

// How many events the kernel queues per inotify instance before it overflows; -1 when it cannot be read.
inline int InotifyQueueLength()
{
    QFile Limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    bool Ok = false;
    const int N = Limit.open(QIODevice::ReadOnly) ? Limit.readAll().trimmed().toInt(&Ok) : -1;
    return Ok ? N : -1;
}

// The process's inotify instances.
inline int InotifyInstances()
{
    int N = 0;
    const QStringList Fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& Fd : Fds) {
        char Target[64] = {};
        const QByteArray Link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + Fd);
        N += readlink(Link.constData(), Target, sizeof Target - 1) > 0 &&
                     QByteArray(Target) == QByteArrayLiteral("anon_inode:inotify")
                 ? 1
                 : 0;
    }
    return N;
}

// The kernel watches that the process's inotify instances hold together.
inline int InotifyWatches()
{
    int N = 0;
    const QStringList Fds = QDir(QStringLiteral("/proc/self/fdinfo")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& Fd : Fds) {
        QFile Info(QStringLiteral("/proc/self/fdinfo/") + Fd);
        if (Info.open(QIODevice::ReadOnly)) {
            N += static_cast<int>(Info.readAll().count("inotify wd:"));
        }
    }
    return N;
}

} // namespace ksmon::test
