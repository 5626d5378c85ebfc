// Printing the text viewer's text: the print button, the print job and the page layout.
#include "dialogs/PrintText.h"

#include "core/Format.h"
#include "core/LangUtils.h"
#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cfenv>
#include <cmath>
#include <memory>

namespace ksmon
{

namespace
{

// Page size taken when the printer reports none, tenths of a millimetre.
constexpr int FallbackPageWidth = 2000;
constexpr int FallbackPageHeight = 2900;
// Room between printed lines and below the header's rule.
constexpr int LineGap = 3;
constexpr int BodyGap = 20;
constexpr int RuleWidth = 2;
// Length the file name of the header is shortened to, with the text before it.
constexpr int FileLineLength = 80;
// A text whose first characters already reach the page width is not measured further: a very long line then
// costs no more per printed part than a short one.
constexpr int MeasureLimit = 2000;

std::unique_ptr<QPrinter>& PrinterHolder()
{
    static std::unique_ptr<QPrinter> Printer;
    return Printer;
}

// The printer goes before the application object, while the print system still stands.
void FreePrinter()
{
    PrinterHolder().reset();
}

bool IsDelimiter(QChar C)
{
    return C == u' ' || C == u'/' || C == u'}';
}

class TWidth
{
  public:
    TWidth(qreal W, const QFontMetricsF& Metrics)
        : FW(W)
        , FMetrics(Metrics)
    {}
    bool Fits(const QString& S) const
    {
        if (S.size() > MeasureLimit && FMetrics.horizontalAdvance(S.left(MeasureLimit)) >= FW) {
            return false;
        }
        return FMetrics.horizontalAdvance(S) < FW;
    }

  private:
    qreal FW;
    const QFontMetricsF& FMetrics;
};

} // namespace

QPrinter& CurrentPrinter()
{
    std::unique_ptr<QPrinter>& Printer = PrinterHolder();
    if (!Printer) {
        Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        qAddPostRoutine(FreePrinter);
    }
    return *Printer;
}

int PrintLineHeight(int FontSize)
{
    const int Old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const auto LH = static_cast<int>(std::nearbyint(FontSize * 3.53));
    std::fesetround(Old);
    return LH;
}

TTextPrinter::TTextPrinter(QPrinter& Printer,
                           const TPrinterSettings& Settings,
                           const QString& Title,
                           const QString& TextName)
    : FPrinter(Printer)
    , FSettings(Settings)
    , FTitle(Title)
    , FTextName(TextName)
{}

QStringList TTextPrinter::WrapLine(const QString& Line, qreal W, const QFontMetricsF& Metrics)
{
    const TWidth Width(W, Metrics);
    QStringList Parts;
    QString Prefix;
    QString Rest = Line;
    while (!Rest.isEmpty() && !Width.Fits(Prefix + Rest)) {
        QString Chunk;
        for (;;) {
            qsizetype D = 0;
            while (D < Rest.size() && !IsDelimiter(Rest.at(D))) {
                ++D;
            }
            const bool Found = D < Rest.size();
            if (Found && Width.Fits(Prefix + Chunk + Rest.left(D + 1))) {
                Chunk += Rest.left(D + 1);
                Rest.remove(0, D + 1);
                continue;
            }
            if (!Chunk.isEmpty()) {
                break;
            }
            // Nothing up to a break fits: as many characters as fit, and at least one, so that every part
            // moves the line on.
            qsizetype N = 0;
            while (N < Rest.size() && Width.Fits(Prefix + Rest.left(N + 1))) {
                ++N;
            }
            N = std::max<qsizetype>(N, 1);
            Chunk = Rest.left(N);
            Rest.remove(0, N);
            break;
        }
        Parts.append(Prefix + Chunk);
        Prefix = QStringLiteral("* ");
    }
    if (!Rest.isEmpty() || Parts.isEmpty()) {
        Parts.append(Prefix + Rest);
    }
    return Parts;
}

bool TTextPrinter::Print(const QStringList& Lines, const QString& DocumentTitle)
{
    if (Lines.isEmpty()) {
        return true;
    }
    FPrinter.setPageOrientation(FSettings.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QRectF Area = FPrinter.pageRect(QPrinter::Millimeter);
    int PageWidth = qRound(Area.width() * 10);
    int PageHeight = qRound(Area.height() * 10);
    if (PageWidth <= 0) {
        PageWidth = FallbackPageWidth;
    }
    if (PageHeight <= 0) {
        PageHeight = FallbackPageHeight;
    }
    FPrinter.setDocName(DocumentTitle);
    QPainter Painter;
    if (!Painter.begin(&FPrinter)) {
        return false;
    }
    FPainter = &Painter;
    // One logical unit is a tenth of a millimetre, y grows downwards from the top-left of the printable area.
    Painter.setWindow(0, 0, PageWidth, PageHeight);
    Painter.setViewport(0, 0, FPrinter.width(), FPrinter.height());

    FLineHeight = PrintLineHeight(FSettings.FontSize);
    FFont = QFont(FSettings.FontName);
    FFont.setStyleHint(QFont::TypeWriter);
    FFont.setStyleStrategy(QFont::PreferNoShaping);
    FFont.setPixelSize(std::max(FLineHeight, 1));
    // Every page begins with the header, which leaves the regular style for the body: the style of the settings
    // shows nowhere.
    Painter.setFont(FFont);
    Painter.setBackground(Qt::white);
    Painter.setPen(QPen(Qt::black, RuleWidth));

    FLeft = FSettings.Margins.left();
    FRight = PageWidth - FSettings.Margins.right();
    FBottom = PageHeight - FSettings.Margins.bottom();
    const int W = FRight - FLeft;
    FY = FSettings.Margins.top();
    FPage = 1;

    const QFontMetricsF Metrics(FFont, &FPrinter);
    for (const QString& Line : Lines) {
        for (const QString& Part : WrapLine(Line, W, Metrics)) {
            PrintHeader();
            PrintLine(Part);
        }
    }
    Painter.end();
    FPainter = nullptr;
    return true;
}

void TTextPrinter::PrintLine(const QString& S)
{
    FPainter->drawText(QPointF(FLeft, FY + QFontMetricsF(FFont, &FPrinter).ascent()), S);
    FY += FLineHeight + LineGap;
}

void TTextPrinter::PrintHeader()
{
    if (FY >= FBottom) {
        FY = FSettings.Margins.top();
        FPrinter.newPage();
        ++FPage;
    }
    if (FY != FSettings.Margins.top()) {
        return;
    }
    QFont Bold = FFont;
    Bold.setBold(true);
    FPainter->setFont(Bold);
    const QFontMetricsF Metrics(Bold, &FPrinter);
    FPainter->drawText(QPointF(FLeft, FY + Metrics.ascent()), FTitle);
    const QString Page = SafeFormat(DlgTr("Page: %u"), FPage);
    FPainter->drawText(QPointF(FRight - Metrics.horizontalAdvance(Page), FY + Metrics.ascent()), Page);
    FY += FLineHeight + LineGap;
    const QString File = DlgTr("File: ");
    FPainter->drawText(QPointF(FLeft, FY + Metrics.ascent()),
                       File + ShortenPath(FTextName, FileLineLength - static_cast<int>(File.size())));
    FY += FLineHeight + LineGap;
    FPainter->drawLine(FLeft, FY, FRight, FY);
    FPainter->setFont(FFont);
    FY += BodyGap;
}

// ---- The viewer's print command ------------------------------------------------------------------------------------

void TShowTextDialog::PrintBtnClick()
{
    if (FPrinting) {
        return;
    }
    const bool Selected = Memo->textCursor().hasSelection() &&
                          ConfirmDialog(CenterPos, DlgTr("Print selected lines?"), mbYes, dmActiveForm);
    PrintText(false, Selected);
    Memo->setFocus(Qt::OtherFocusReason);
}

void TShowTextDialog::PrintText(bool NoDialog, bool SelectedOnly)
{
    QPrinter& Printer = CurrentPrinter();
    if (!NoDialog) {
        if (QPrinterInfo::availablePrinters().isEmpty() && Printer.outputFileName().isEmpty()) {
            // No printer: the dialog offers the PDF file, named after the text, in the documents folder (the home
            // folder when there is none).
            const QString Base = DeleteExtension(QFileInfo(TextName()).fileName());
            QString Folder = GetSpecialFolder(sfPersonal);
            if (!QFileInfo(Folder).isDir()) {
                Folder = GetSpecialFolder(sfProfile);
            }
            Printer.setOutputFileName(
                AddPath(Folder, (Base.isEmpty() ? QStringLiteral("print") : Base) + QStringLiteral(".pdf")));
        }
        QPrintDialog Dialog(&Printer, this);
        Dialog.setObjectName(QStringLiteral("PrintDialog"));
        Dialog.setWindowTitle(FTitle);
        if (Dialog.exec() != QDialog::Accepted) {
            return;
        }
    }
    FPrinting = true;
    bool Printed = false;
    {
        TWaitCursor Wait;
        TTextPrinter Job(Printer, PrinterSettings, FTitle, TextName());
        Printed = Job.Print(LinesToPrint(SelectedOnly), windowTitle());
    }
    FPrinting = false;
    if (!Printed) {
        const QString Target = Printer.outputFileName().isEmpty() ? Printer.printerName() : Printer.outputFileName();
        ErrorDialog(CenterPos, SafeFormat(DlgTr("Cannot print on \"%s\"."), Target), dmActiveForm);
    }
}

} // namespace ksmon
