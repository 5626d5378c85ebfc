// The whole monitor under load: the real main window on the offscreen platform, watching the directories given
// on the command line, prints every line its change list records (one per recorded change), flushed per batch.
// It plugs into a directory-watcher harness as a line-per-change tool, and serves the idle measurement too.
//
//   bench_monitor DIR [DIR ...]
//
// The settings file of a private, temporary configuration folder names the directories (file names and
// last-write times watched, no filter) and an interval of six hours, so no backup starts while it runs.
//
// With KSMON_BENCH_STALL_FILE set, a 5 ms timer measures how long the event loop was kept from it: each new
// longest gap is written to that file, so a burst's worst stall of the window can be read afterwards.
#include "app/Monitor.h"
#include "app/MonitorMain.h"
#include "app/MonitorSettings.h"
#include "storage/FileUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{

void OnTerm(int)
{
    // Ends the event loop from outside the signal handler's restrictions: the harness only needs the
    // process gone.
    _exit(0);
}

bool WriteSettings(const QString& ConfigHome, const QStringList& Dirs)
{
    const QString Folder = ConfigHome + QStringLiteral("/Kestrova6");
    if (!QDir().mkpath(Folder)) {
        return false;
    }
    auto Ini = ksmon::TUnicodeIniFile::CreateForWrite(Folder + QStringLiteral("/KsMon.ini"));
    ksmon::TMonTaskList Tasks;
    for (const QString& Dir : Dirs) {
        Tasks.push_back(std::make_unique<ksmon::TMonTask>(QFileInfo(Dir).absoluteFilePath()));
    }
    ksmon::TMonitorConfig Config;
    Config.Interval = 6 * 3600;
    ksmon::WriteMonitorSettings(*Ini, Config, Tasks);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DIR [DIR ...]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir ConfigHome;
    if (!ConfigHome.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome.path()));
    // The companion backup program beside the monitor makes the start-up find one.
    qputenv("PATH", QByteArray(KSMON_BUILD_DIR "/app:") + qgetenv("PATH"));
    QStringList Dirs;
    for (int I = 1; I < argc; ++I) {
        Dirs.append(QFile::decodeName(argv[I]));
    }
    if (!WriteSettings(ConfigHome.path(), Dirs)) {
        fprintf(stderr, "cannot write the settings file\n");
        return 1;
    }
    signal(SIGTERM, OnTerm);
    signal(SIGINT, OnTerm);

    QApplication App(argc, argv);
    ksmon::TMainForm Form(ksmon::ResolveStartContext({QStringLiteral("/force")}));
    ksmon::TChangeListModel* Changes = Form.Monitor()->ChangeList();
    QObject::connect(Changes, &QAbstractItemModel::rowsInserted, [Changes](const QModelIndex&, int First, int Last) {
        for (int Row = First; Row <= Last; ++Row) {
            const QByteArray Line = Changes->data(Changes->index(Row)).toString().toUtf8();
            fwrite(Line.constData(), 1, static_cast<size_t>(Line.size()), stdout);
            fputc('\n', stdout);
        }
        fflush(stdout);
    });
    QTimer Probe;
    QElapsedTimer Since;
    qint64 Longest = 0;
    const QString StallFile = QFile::decodeName(qgetenv("KSMON_BENCH_STALL_FILE"));
    if (!StallFile.isEmpty()) {
        Probe.setTimerType(Qt::PreciseTimer);
        Probe.setInterval(5);
        QObject::connect(&Probe, &QTimer::timeout, [&]() {
            const qint64 Gap = Since.restart();
            if (Gap > Longest) {
                Longest = Gap;
                QFile F(StallFile);
                if (F.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    F.write(QByteArray::number(Longest) + '\n');
                }
            }
        });
        Since.start();
        Probe.start();
    }
    if (Form.CheckForce() || !Form.Monitor()->Monitoring()) {
        fprintf(stderr, "monitoring did not start\n");
        return 1;
    }
    return QApplication::exec();
}
