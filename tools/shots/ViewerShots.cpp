// Renders the log viewer as the main window shows a task's log, to PNG files:
//   ksmon_viewer_shots <output base> [KsMon options...]
// writes <output base>.png (the viewer after a jump to an error), <output base>-end.png (after a jump that found
// nothing), <output base>-find.png (the find dialog),
// <output base>-font.png (the font dialog) and <output base>-print.pdf (the log printed), then ends. The options
// are the monitor's own, "/lang:de" for German.
#include "app/KsUtils.h"
#include "app/LangSetup.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "dialogs/FontDlg.h"
#include "dialogs/PrintText.h"
#include "dialogs/ShowMemo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace ksmon;

namespace
{

bool Save(QWidget* Widget, const QString& Name)
{
    const bool Saved = Widget->grab().save(Name, "PNG");
    std::fprintf(Saved ? stdout : stderr, "%s %s\n", Saved ? "wrote" : "cannot write", qPrintable(Name));
    return Saved;
}

// A log of three runs of the backup program, the last with errors.
QByteArray SampleLog()
{
    QByteArray Log;
    const char* Days[] = {"2024-05-06", "2024-05-07", "2024-05-08"};
    for (int Run = 0; Run < 3; ++Run) {
        Log += "\nKestrova - /home/anna/Aufgaben/T\xC3\xA4gliche Sicherung.buj - " + QByteArray(Days[Run]) +
               " 18:30:02\n"
               "  Source: /home/anna/Dokumente\n"
               "  Destination: /media/anna/Sicherung/Dokumente\n";
        for (int I = 0; I < 6; ++I) {
            Log += "  Copied /home/anna/Dokumente/Berichte/\xC3\x9C"
                   "bersicht " +
                   QByteArray::number(Run * 6 + I) + ".odt\n";
        }
        if (Run == 2) {
            Log += "  *** Cannot copy \"/home/anna/Dokumente/Gr\xC3\xBC\xC3\x9F"
                   "e.txt\": Permission denied\n"
                   "  *** Cannot copy \"/home/anna/Dokumente/Steuer 2023.pdf\": No space left on device\n";
        }
        Log += "  6 files copied, 112 unchanged, 0 skipped (links, special files), " +
               QByteArray(Run == 2 ? "2" : "0") + " errors\n";
    }
    return Log;
}

int Shoot(const QString& Base)
{
    QTemporaryDir Dir;
    const QString Log = Dir.filePath(QStringLiteral("Tägliche Sicherung.log"));
    QFile F(Log);
    if (!F.open(QIODevice::WriteOnly) || F.write(SampleLog()) < 0) {
        std::fputs("cannot write the sample log\n", stderr);
        return 1;
    }
    F.close();

    // As the main window calls it for a task's log.
    ShowTextFile(ProgVersNameText(), Log, Tr("Previous section"), Tr("Next section"), QStringLiteral("Kestrova -"),
                 Tr("Previous error"), Tr("Next error"), QStringLiteral("  *** "),
                 SafeFormat(Tr("Log files|*.%s|all|*.*"), "log"), QPoint(20, 20), 0, stShow,
                 ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont}), TPrinterSettings(), 0);
    TShowTextDialog* Dlg = ShowTextDialog();
    if (Dlg == nullptr || !Dlg->isVisible()) {
        std::fputs("the viewer is not shown\n", stderr);
        return 1;
    }
    int Status = 0;
    Dlg->PrevErrBtn->click();
    QCoreApplication::processEvents();
    Status |= Save(Dlg, Base + QStringLiteral(".png")) ? 0 : 1;
    Dlg->NextSectBtn->click();
    QCoreApplication::processEvents();
    Status |= Save(Dlg, Base + QStringLiteral("-end.png")) ? 0 : 1;

    Dlg->SearchBtnClick();
    Dlg->FindDialog->SetFindText(QStringLiteral("Übersicht"));
    QCoreApplication::processEvents();
    Status |= Save(Dlg->FindDialog, Base + QStringLiteral("-find.png")) ? 0 : 1;
    Dlg->FindDialog->hide();

    QTimer::singleShot(0, Dlg, [&] {
        auto* Font = Dlg->findChild<TFontDialog*>();
        if (Font == nullptr) {
            Status = 1;
            return;
        }
        QCoreApplication::processEvents();
        Status |= Save(Font, Base + QStringLiteral("-font.png")) ? 0 : 1;
        Font->reject();
    });
    Dlg->FontBtnClick();

    QPrinter& Printer = CurrentPrinter();
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Base + QStringLiteral("-print.pdf"));
    Printer.setPageSize(QPageSize(QPageSize::A4));
    Dlg->PrintText(true, false);
    std::printf("wrote %s\n", qPrintable(Printer.outputFileName()));
    delete Dlg;
    return Status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: ksmon_viewer_shots <output base> [KsMon options...]\n", stderr);
        return 2;
    }
    QApplication App(argc, argv);
    const QStringList Options = QCoreApplication::arguments().mid(2);
    InitTranslation(TranslationSettingsFolder(), QLatin1String(LangCfgFileName),
                    {QLatin1String(RuntimeDomain), QLatin1String(UnitsDomain)}, Options, DefaultLocaleDir());
    return Shoot(QString::fromLocal8Bit(argv[1]));
}
