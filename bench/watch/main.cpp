// Watches a directory the way the monitor does and prints each reported name on a line of its own, so that a
// harness can time how soon and how completely changes arrive. Runs until it is killed.
//
//   bench_watch [--subtree] [--gather MS] DIR
#include "watch/DirectoryWatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <cstdio>

using namespace ksmon;

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QStringList Args = App.arguments().mid(1);
    bool SubTree = false;
    int GatherMs = -1;
    while (!Args.isEmpty() && Args.first().startsWith(QLatin1String("--"))) {
        const QString Opt = Args.takeFirst();
        if (Opt == QLatin1String("--subtree")) {
            SubTree = true;
        } else if (Opt == QLatin1String("--gather") && !Args.isEmpty()) {
            GatherMs = Args.takeFirst().toInt();
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(Opt));
            return 2;
        }
    }
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: bench_watch [--subtree] [--gather MS] DIR\n");
        return 2;
    }

    static char OutBuf[1 << 16];
    std::setvbuf(stdout, OutBuf, _IOFBF, sizeof OutBuf);
    bool FlushQueued = false;
    auto Flush = [&FlushQueued] {
        FlushQueued = false;
        std::fflush(stdout);
    };

    TDirectoryWatch Watch(1);
    Watch.SetWatchSubTree(SubTree);
    TWatchActions Actions = AllWatchActions;
    Actions.Exclude(TWatchAction::waRenamedOld);
    Watch.SetWatchActions(Actions);
    if (GatherMs >= 0) {
        Watch.GatherIntervalMs = GatherMs;
    }
    // Lines are flushed once per delivered batch: the zero timer runs after the batch's callbacks.
    Watch.OnNotify = [&](TDirectoryWatch*, int, TWatchAction, const QString& Name) {
        const QByteArray Line = QFile::encodeName(Name) + '\n';
        std::fwrite(Line.constData(), 1, static_cast<size_t>(Line.size()), stdout);
        if (!FlushQueued) {
            FlushQueued = true;
            QTimer::singleShot(0, &App, Flush);
        }
    };
    Watch.OnError = [](TDirectoryWatch*, int Code, const QString& Text) {
        std::fprintf(stderr, "error %d: %s\n", Code, qPrintable(Text));
        std::fflush(stderr);
    };
    Watch.SetDirectory(Args.first());
    try {
        Watch.Start();
    } catch (const EKsError& E) {
        std::fprintf(stderr, "%s\n", qPrintable(E.Message()));
        return 1;
    }
    return App.exec();
}
