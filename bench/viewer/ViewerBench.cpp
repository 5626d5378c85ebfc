// bench_viewer: opening a large backup log in the program's text viewer, side by side with a bare QPlainTextEdit
// that loads the same file with setPlainText, in one run; and a next-error jump across the largest log.
//
// usage: bench_viewer [-r runs] [-s sizes in MB, comma-separated] [-d folder for the logs]
// Each measurement runs in a child process of its own (offscreen), so that its peak RSS is its own. The logs are
// generated: a section every 50 lines, an error every 500, some names with umlauts.
//
// Open: from the start until the text has been painted scrolled to its end. Jump: the caret at the top, then the
// viewer's next-error button with the last error's own line as the marker, so that the search crosses the whole
// log to reach the log's last error; beside it, QTextDocument::find of the same text in the bare editor.

#include "dialogs/ShowMemo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace
{

// Every 50th line that WriteLog produces starts with this text, so the viewer's previous and next
// section buttons step through those header lines.
const QString SectionMarker = QStringLiteral("Kestrova -");
// Only the bare editor is resized to this; the viewer dialog keeps whatever size ShowTextFile
// gives it.
const QSize WindowSize(786, 512);

// ru_maxrss is the peak resident size of this process alone; because each measurement runs in its
// own child, it covers only that one open. RunChild reads it as KiB and divides by 1024 to get MB.
long PeakRssKb()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

// Writes a log of about Megabytes MB; returns the text of its last error line.
QString WriteLog(const QString& Name, int Megabytes)
{
    // If the file cannot be opened, the marker returned is empty.
    QFile File(Name);
    if (!File.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // The loop stops once Written reaches this target, and Written grows only by whole chunks of
    // just over 1 MiB. A 1 MB log therefore stops after its first flush and ends a line or so past
    // 1,048,576 bytes.
    const qint64 Size = qint64(Megabytes) * 1024 * 1024;
    QByteArray Chunk;
    QByteArray LastError;
    qint64 Written = 0;
    for (qint64 N = 0; Written < Size; ++N) {
        QByteArray Line;
        if (N % 50 == 0) {
            Line = "Kestrova - /home/anna/Aufgaben/T\xC3\xA4glich.buj - 2024-05-" + QByteArray::number(N % 28 + 1) +
                   " 12:00:00";
        } else if (N % 500 == 257) {
            Line = "  *** Cannot copy \"/home/anna/Dokumente/Berichte/\xC3\x9C"
                   "bersicht " +
                   QByteArray::number(N) + ".odt\": Permission denied";
            LastError = Line;
        } else {
            Line = "  Copied /home/anna/Dokumente/Projekte/Bericht " + QByteArray::number(N / 7) + "/Kapitel-" +
                   QByteArray::number(N % 97) + ".odt (12,345 bytes)";
        }
        Chunk += Line + '\n';
        // Lines collect in memory and are written in batches of just over 1 MiB, so there is one
        // write call per batch rather than one per line.
        if (Chunk.size() > (1 << 20)) {
            Written += File.write(Chunk);
            Chunk.clear();
        }
    }
    File.write(Chunk);
    return QString::fromUtf8(LastError);
}

// Runs the event loop until Viewport has been painted with its scroll bar at the end.
void WaitUntilShownAtEnd(QWidget* Viewport, const QScrollBar* Bar)
{
    // The filter only records that a Paint event reached the viewport. It returns false, so
    // painting itself still goes ahead.
    struct TPaintSpy final : QObject
    {
        bool Painted = false;
        bool eventFilter(QObject*, QEvent* Event) override
        {
            Painted = Painted || Event->type() == QEvent::Paint;
            return false;
        }
    } Spy;
    Viewport->installEventFilter(&Spy);
    // This schedules a paint, so the loop below sees one even if the widget was already painted
    // before the spy was installed.
    Viewport->update();
    // Each pass handles events for up to 50 ms. The wait ends only when a paint has been seen and
    // the scroll bar also sits at its maximum.
    while (!(Spy.Painted && Bar->value() == Bar->maximum())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Viewport->removeEventFilter(&Spy);
}

// The timer covers ShowTextFile plus the wait for the painted end of the text. The dialog it looks
// for is the one ShowTextDialog() returns afterwards, and a missing or hidden dialog gives exit
// code 1.
int ChildViewer(const QString& File, const QString& LastError)
{
    QElapsedTimer T;
    T.start();
    ksmon::ShowTextFile(QStringLiteral("KsMon"), File, QStringLiteral("Previous section"),
                        QStringLiteral("Next section"), SectionMarker, QStringLiteral("Previous error"),
                        QStringLiteral("Next error"), LastError, QStringLiteral("Log files|*.log|all|*.*"),
                        QPoint(0, 0), 0, ksmon::stShow,
                        ksmon::ShowDlgButtons({ksmon::sbOpen, ksmon::sbPrint, ksmon::sbSearch, ksmon::sbSection,
                                               ksmon::sbError, ksmon::sbFont}),
                        ksmon::TPrinterSettings(), 0);
    ksmon::TShowTextDialog* Dlg = ksmon::ShowTextDialog();
    if (Dlg == nullptr || !Dlg->isVisible()) {
        return 1;
    }
    WaitUntilShownAtEnd(Dlg->Memo->viewport(), Dlg->Memo->verticalScrollBar());
    const qint64 OpenMs = T.elapsed();

    // Putting the caret at the start of the document makes the next-error search cross the whole
    // log. The processEvents before restarting the timer keeps that caret move out of the jump
    // time.
    Dlg->Memo->setTextCursor(QTextCursor(Dlg->Memo->document()));
    QCoreApplication::processEvents();
    T.restart();
    // LastError was handed to ShowTextFile as the error marker, so the button stops on exactly
    // that line. Landed then checks the caret's block text against it.
    Dlg->NextErrBtn->click();
    QCoreApplication::processEvents();
    const qint64 JumpMs = T.elapsed();
    const bool Landed = Dlg->Memo->textCursor().block().text() == LastError;
    // Both children print this same single line of key=value fields, which RunChild parses.
    std::printf("open_ms=%lld jump_ms=%lld landed=%d rss_kb=%ld\n", static_cast<long long>(OpenMs),
                static_cast<long long>(JumpMs), Landed ? 1 : 0, PeakRssKb());
    delete Dlg;
    return Landed ? 0 : 1;
}

// This mirrors ChildViewer with a plain editor: no wrap, an 11 px typewriter font, the whole file
// decoded as UTF-8 in one setPlainText, and the caret moved to the end so the scroll bar reaches
// its maximum, which WaitUntilShownAtEnd waits for.
int ChildBare(const QString& File, const QString& LastError)
{
    QElapsedTimer T;
    T.start();
    QPlainTextEdit Edit;
    Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont Font(QStringLiteral("Courier New"));
    Font.setStyleHint(QFont::TypeWriter);
    Font.setPixelSize(11);
    Edit.setFont(Font);
    Edit.resize(WindowSize);
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) {
        return 1;
    }
    Edit.setPlainText(QString::fromUtf8(F.readAll()));
    Edit.moveCursor(QTextCursor::End);
    Edit.show();
    Edit.ensureCursorVisible();
    WaitUntilShownAtEnd(Edit.viewport(), Edit.verticalScrollBar());
    const qint64 OpenMs = T.elapsed();

    T.restart();
    // The search starts from the top of the document. This child always exits with 0, so a failed
    // find shows up only as landed=0, which RunChild rejects.
    const QTextCursor Found = Edit.document()->find(LastError, QTextCursor(Edit.document()));
    const qint64 FindMs = T.elapsed();
    std::printf("open_ms=%lld jump_ms=%lld landed=%d rss_kb=%ld\n", static_cast<long long>(OpenMs),
                static_cast<long long>(FindMs), Found.isNull() ? 0 : 1, PeakRssKb());
    return 0;
}

struct TSample
{
    double OpenMs = 0;
    double JumpMs = 0;
    double RssMb = 0;
};

// The program starts itself again with "--child Kind File LastError". The child's standard error
// passes through, its standard output is captured, and the wait has no time limit.
bool RunChild(const QString& Kind, const QString& File, const QString& LastError, TSample& Sample)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    P.setProcessEnvironment(Env);
    P.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), Kind, File, LastError});
    const bool Finished = P.waitForFinished(-1);
    const QString Out = QString::fromUtf8(P.readAllStandardOutput());
    if (!Finished || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
        std::fprintf(stderr, "%s on %s failed (%d): %s\n", qPrintable(Kind), qPrintable(File), P.exitCode(),
                     qPrintable(Out));
        return false;
    }
    // Unknown keys are ignored, and a missing key leaves its field at 0. For example,
    // "rss_kb=204800" becomes RssMb 200.
    for (const QString& Field : Out.simplified().split(u' ')) {
        const QString Key = Field.section(u'=', 0, 0);
        const double Value = Field.section(u'=', 1).toDouble();
        if (Key == QLatin1String("open_ms")) {
            Sample.OpenMs = Value;
        } else if (Key == QLatin1String("jump_ms")) {
            Sample.JumpMs = Value;
        } else if (Key == QLatin1String("rss_kb")) {
            Sample.RssMb = Value / 1024;
        } else if (Key == QLatin1String("landed") && Value != 1) {
            std::fprintf(stderr, "%s on %s did not reach the last error: %s\n", qPrintable(Kind), qPrintable(File),
                         qPrintable(Out));
            return false;
        }
    }
    return true;
}

// An empty list gives 0. For an even count, the two middle values are averaged: {5, 1, 4, 3} sorts
// to 1, 3, 4, 5 and gives 3.5.
double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N == 0 ? 0 : N % 2 == 1 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

// The pointer to a member picks one column, such as OpenMs, out of every sample so that Median and
// Cell can work on it.
std::vector<double> Field(const std::vector<TSample>& Samples, double TSample::*Member)
{
    std::vector<double> Values;
    Values.reserve(Samples.size());
    for (const TSample& S : Samples) {
        Values.push_back(S.*Member);
    }
    return Values;
}

// QTemporaryDir removes the folder and the generated logs when Parent returns. Each size gets one
// fresh log and Runs × 2 child runs.
int Parent(int Runs, const QList<int>& Sizes, const QString& Folder)
{
    QTemporaryDir Temp(QDir(Folder).filePath(QStringLiteral("bench_viewer-XXXXXX")));
    if (!Temp.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(Folder));
        return 1;
    }
    std::printf("%d runs per size, viewer and bare editor alternating; medians (min-max)\n\n", Runs);
    std::printf("%7s | %22s | %22s | %5s | %16s | %16s | %5s\n", "log", "viewer open ms", "bare open ms", "ratio",
                "viewer RSS MB", "bare RSS MB", "ratio");
    std::vector<TSample> LastViewer;
    std::vector<TSample> LastBare;
    for (int Size : Sizes) {
        const QString File = Temp.filePath(QStringLiteral("log-%1MB.log").arg(Size));
        const QString LastError = WriteLog(File, Size);
        std::vector<TSample> Viewer;
        std::vector<TSample> Bare;
        for (int R = 0; R < Runs; ++R) {
            for (int K = 0; K < 2; ++K) {
                // Alternating which goes first, so that neither always meets a warm or a cold cache.
                const bool ViewerNow = (K == 0) == (R % 2 == 0);
                TSample S;
                if (!RunChild(ViewerNow ? QStringLiteral("viewer") : QStringLiteral("bare"), File, LastError, S)) {
                    std::fprintf(stderr, "a run failed\n");
                    return 1;
                }
                (ViewerNow ? Viewer : Bare).push_back(S);
            }
        }
        // This prints "median (min-max)". V is never empty here because Runs is at least 1 and any
        // failed run has already returned.
        const auto Cell = [](const std::vector<double>& V) {
            return QString::asprintf("%.0f (%.0f-%.0f)", Median(V), *std::min_element(V.begin(), V.end()),
                                     *std::max_element(V.begin(), V.end()));
        };
        // A ratio above 1 means the viewer took longer, or used more memory, than the bare editor
        // for the same log.
        const double OpenRatio = Median(Field(Viewer, &TSample::OpenMs)) / Median(Field(Bare, &TSample::OpenMs));
        const double RssRatio = Median(Field(Viewer, &TSample::RssMb)) / Median(Field(Bare, &TSample::RssMb));
        std::printf("%5d MB | %22s | %22s | %5.2f | %16s | %16s | %5.2f\n", Size,
                    qPrintable(Cell(Field(Viewer, &TSample::OpenMs))), qPrintable(Cell(Field(Bare, &TSample::OpenMs))),
                    OpenRatio, qPrintable(Cell(Field(Viewer, &TSample::RssMb))),
                    qPrintable(Cell(Field(Bare, &TSample::RssMb))), RssRatio);
        std::fflush(stdout);
        // Only the last size's samples survive the loop. So the jump line reports the size given
        // last, which is the largest with the defaults 1, 10 and 100.
        LastViewer = Viewer;
        LastBare = Bare;
    }
    if (!LastViewer.empty()) {
        const auto J = Field(LastViewer, &TSample::JumpMs);
        const auto F = Field(LastBare, &TSample::JumpMs);
        std::printf("\nnext-error jump from the top to the last error of the %d MB log: viewer %.0f ms (%.0f-%.0f); "
                    "QTextDocument::find of the same text in the bare editor %.0f ms (%.0f-%.0f)\n",
                    Sizes.last(), Median(J), *std::min_element(J.begin(), J.end()),
                    *std::max_element(J.begin(), J.end()), Median(F), *std::min_element(F.begin(), F.end()),
                    *std::max_element(F.begin(), F.end()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode expects argv[2] to be the kind, argv[3] the file and argv[4] the marker, and any
    // kind other than "viewer" runs the bare editor. Widgets need QApplication, while the parent
    // only needs QCoreApplication.
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0) {
        QApplication App(argc, argv);
        const QString File = QString::fromLocal8Bit(argv[3]);
        const QString LastError = QString::fromUtf8(argv[4]);
        return qstrcmp(argv[2], "viewer") == 0 ? ChildViewer(File, LastError) : ChildBare(File, LastError);
    }
    QCoreApplication App(argc, argv);
    int Runs = 3;
    QList<int> Sizes{1, 10, 100};
    QString Folder = QDir::tempPath();
    const QStringList Args = QCoreApplication::arguments();
    // Options are read in pairs, so an unknown flag is skipped together with its value and a
    // trailing lone argument is ignored. In "-s 5,x" the x converts to 0 and is raised to 1.
    for (int I = 1; I + 1 < Args.size(); I += 2) {
        if (Args.at(I) == QLatin1String("-r")) {
            Runs = std::max(1, Args.at(I + 1).toInt());
        } else if (Args.at(I) == QLatin1String("-s")) {
            Sizes.clear();
            for (const QString& S : Args.at(I + 1).split(u',')) {
                Sizes.append(std::max(1, S.toInt()));
            }
        } else if (Args.at(I) == QLatin1String("-d")) {
            Folder = Args.at(I + 1);
        }
    }
    return Parent(Runs, Sizes, Folder);
}
