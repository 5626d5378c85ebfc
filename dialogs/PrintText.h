#pragma once

#include "dialogs/ShowMemo.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;

namespace ksmon
{

// The printer the viewer prints on, one for the whole run, so that the printer and the options chosen in the print
// dialog stay for the next job. Without an installed printer it writes a PDF file. GUI thread only.
QPrinter& CurrentPrinter();

// Line height of the printed text in tenths of a millimetre: Round(FontSize x 3.53), halves to even.
int PrintLineHeight(int FontSize);

// Prints lines of text on a page laid out in tenths of a millimetre: the printable area, the margins, font and
// orientation of the settings; a header on every page (title and page number, the file name, a rule); lines too
// wide for the margins broken after a blank, a '/' or a '}' (between characters when no such break fits), each
// continuation marked "* ". Nothing is printed, not even a page, for no lines. One job per object; GUI thread only.
class TTextPrinter final
{
  public:
    TTextPrinter(QPrinter& Printer, const TPrinterSettings& Settings, const QString& Title, const QString& TextName);

    // Prints the lines as one document titled DocumentTitle; false when the printer could not begin it.
    bool Print(const QStringList& Lines, const QString& DocumentTitle);

    // The parts a text line is printed in, the first without prefix, the others with "* ", for a page width W and
    // the text widths of Metrics (in the same units). Always at least one character per part.
    static QStringList WrapLine(const QString& Line, qreal W, const QFontMetricsF& Metrics);

  private:
    void PrintHeader();
    void PrintLine(const QString& S);

    QPrinter& FPrinter;
    const TPrinterSettings FSettings;
    QString FTitle;
    QString FTextName;
    QPainter* FPainter = nullptr;
    QFont FFont;
    int FLeft = 0;
    int FRight = 0;
    int FBottom = 0;
    int FLineHeight = 0;
    int FY = 0;
    int FPage = 0;
};

} // namespace ksmon
