/*
 * Implements one shared text viewer for log files. The bytes are read whole and decoded by a given
 * Windows code page or by their leading bytes. The text is shown in a read-only QPlainTextEdit and
 * mirrored in a TSearchText copy that all searches run over. ShowTextFile keeps one
 * TShowTextDialog in a QPointer, creates it with the window settings named by the last
 * LoadPrinterSettings call, and calls Execute; showEvent then loads the file. Toolbar buttons and
 * keys jump to section and error markers, search freely, pick a font, reload, open another file,
 * or delete the file or a selection, which is then written back. Positions found in the search
 * copy are used directly as caret positions, so both copies must change together.
 */
#include "dialogs/ShowMemo.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "dialogs/FontDlg.h"
#include "storage/FileUtils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringMatcher>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <optional>
#include <vector>

// Only SaveViewSettings writes here, when the settings file cannot be written as the viewer is
// freed.
Q_LOGGING_CATEGORY(lcViewer, "ksmon.dialogs.viewer")

namespace ksmon
{

namespace
{

// The anchors of the designed places.
using TAnchor = TAnchorLayout;

// The designed form, at 96 dpi.
constexpr int DesignedWidth = 786;
constexpr int DesignedHeight = 512;
constexpr int DesignedLeft = 209;
constexpr int DesignedTop = 221;
// The memo starts below the top panel and stops above the status bar: 512 - 46 - 22 = 444 pixels
// high as designed.
constexpr int TopPanelHeight = 46;
constexpr int ButtonTop = 2;
constexpr int ButtonHeight = 41;
// Widths of the toolbar buttons, used both when they are first placed and when LayoutButtons packs
// the visible ones.
constexpr int WideButton = 101;
constexpr int NarrowButton = 36;
constexpr int JumpButton = 38;
constexpr int ClosePanelWidth = 131;
constexpr int CloseButtonWidth = 129;
constexpr int StatusHeight = 22;
constexpr int StatusLineWidth = 200;
// Neighbouring buttons share one pixel.
constexpr int ButtonOverlap = 1;
// Where a confirmation opens, from the window's top-left corner.
constexpr QPoint ConfirmOffset(200, 100);
// Font sizes a settings file may set, in points.
constexpr int MinFontPoints = 1;
constexpr int MaxFontPoints = 100;
// A window size read from a settings file is kept below this.
constexpr int MaxWindowExtent = 16384;

// One section holds the window place, size and memo font, read by LoadViewSettings and written by
// SaveViewSettings.
const QString ViewSection = QStringLiteral("View");

// Every ShowTextFile call shares this single pointer. QPointer turns null when the dialog is
// deleted, so the next call builds a new viewer.
QPointer<TShowTextDialog>& Viewer()
{
    static QPointer<TShowTextDialog> Instance;
    return Instance;
}

// Set by LoadPrinterSettings, even to an empty name. ShowTextFile passes it to a newly built
// viewer's LoadViewSettings.
QString& ViewIniNameRef()
{
    static QString Name;
    return Name;
}

// ---- Decoding ------------------------------------------------------------------------------------------------------

enum class TCodecKind
{
    ckUtf8,
    ckUtf16Le,
    ckUtf16Be,
    ckUtf32Le,
    ckUtf32Be,
    // The only kind that uses TCodec::Name; the others map to Qt's built-in Unicode decoders.
    ckNamed
};

struct TCodec
{
    // Name stays empty unless Kind is ckNamed.
    TCodecKind Kind = TCodecKind::ckUtf8;
    QByteArray Name;
};

// The decoder of a Windows code page number; none for a number no decoder here knows.
std::optional<TCodec> CodecOfCodePage(int CodePage)
{
    // Unicode and a few single-byte pages get fixed decoders; every other number is turned into a
    // codec name below.
    switch (CodePage) {
    case 65001:
        return TCodec{TCodecKind::ckUtf8, {}};
    case 1200:
        return TCodec{TCodecKind::ckUtf16Le, {}};
    case 1201:
        return TCodec{TCodecKind::ckUtf16Be, {}};
    case 12000:
        return TCodec{TCodecKind::ckUtf32Le, {}};
    case 12001:
        return TCodec{TCodecKind::ckUtf32Be, {}};
    case 20127:
        return TCodec{TCodecKind::ckNamed, "US-ASCII"};
    case 20866:
        return TCodec{TCodecKind::ckNamed, "KOI8-R"};
    case 21866:
        return TCodec{TCodecKind::ckNamed, "KOI8-U"};
    default:
        break;
    }
    QByteArray Name;
    // The ISO range maps by offset: 28591 gives "ISO-8859-1" and 28605 gives "ISO-8859-15". The
    // Windows pages keep their number, so 1252 gives "windows-1252", and anything else falls to
    // "cp" plus the number, such as "cp437".
    if (CodePage >= 28591 && CodePage <= 28605) {
        Name = "ISO-8859-" + QByteArray::number(CodePage - 28590);
    } else if (CodePage == 874 || (CodePage >= 1250 && CodePage <= 1258)) {
        Name = "windows-" + QByteArray::number(CodePage);
    } else {
        Name = "cp" + QByteArray::number(CodePage);
    }
    // The name is accepted only if Qt can build a decoder for it. Otherwise the caller falls back
    // to guessing from the leading bytes.
    if (!QStringDecoder(Name.constData()).isValid()) {
        return std::nullopt;
    }
    return TCodec{TCodecKind::ckNamed, Name};
}

// Zero bytes are dropped before a byte-wise encoding decodes; the buffer is changed in place.
void RemoveZeroBytes(QByteArray& Bytes)
{
    // A buffer without any zero byte is left untouched, so data() never has to detach a shared
    // buffer.
    if (Bytes.isEmpty() || std::memchr(Bytes.constData(), 0, static_cast<size_t>(Bytes.size())) == nullptr) {
        return;
    }
    char* Begin = Bytes.data();
    // std::remove packs the non-zero bytes to the front; the tail past End is then cut off.
    char* End = std::remove(Begin, Begin + Bytes.size(), '\0');
    Bytes.truncate(End - Begin);
}

// In UTF-16 and UTF-32 a zero byte is part of most characters: there the zero characters are dropped instead.
void RemoveZeroChars(QString& Text)
{
    if (Text.contains(QChar(0))) {
        Text.remove(QChar(0));
    }
}

QString DecodeCp1252(QByteArrayView Bytes)
{
    // Stateless, so the whole buffer is decoded in one call with no state carried over.
    QStringDecoder Decoder("windows-1252", QStringDecoder::Flag::Stateless);
    if (!Decoder.isValid()) {
        // Latin-1 maps each byte to one character, so some text always comes back even where Qt
        // lacks this codec.
        return QString::fromLatin1(Bytes);
    }
    return Decoder.decode(Bytes);
}

// Decodes as Kind (or the named encoding); text that does not decode is read as Windows-1252, except UTF-16 and
// UTF-32, whose faults stay visible as replacement characters. A byte-order mark at Skip is not skipped again.
QString DecodeAs(QByteArray& Bytes, qsizetype Skip, const TCodec& Codec, QStringDecoder::Flags Flags)
{
    // Only the UTF-16 and UTF-32 kinds count as wide; UTF-8 and named codecs are treated byte by
    // byte.
    const bool Wide = Codec.Kind != TCodecKind::ckUtf8 && Codec.Kind != TCodecKind::ckNamed;
    if (!Wide) {
        RemoveZeroBytes(Bytes);
    }
    // Skip is taken after the zero bytes are dropped and is clamped to the size, so a buffer
    // shorter than Skip yields an empty view.
    const QByteArrayView Rest = QByteArrayView(Bytes).sliced(std::min(Skip, Bytes.size()));
    QStringDecoder Decoder;
    switch (Codec.Kind) {
    case TCodecKind::ckUtf8:
        Decoder = QStringDecoder(QStringDecoder::Utf8, Flags);
        break;
    case TCodecKind::ckUtf16Le:
        Decoder = QStringDecoder(QStringDecoder::Utf16LE, Flags);
        break;
    case TCodecKind::ckUtf16Be:
        Decoder = QStringDecoder(QStringDecoder::Utf16BE, Flags);
        break;
    case TCodecKind::ckUtf32Le:
        Decoder = QStringDecoder(QStringDecoder::Utf32LE, Flags);
        break;
    case TCodecKind::ckUtf32Be:
        Decoder = QStringDecoder(QStringDecoder::Utf32BE, Flags);
        break;
    case TCodecKind::ckNamed:
        Decoder = QStringDecoder(Codec.Name.constData(), Flags);
        break;
    }
    QString Text = Decoder.decode(Rest);
    if (Wide) {
        RemoveZeroChars(Text);
    } else if (Decoder.hasError()) {
        Text = DecodeCp1252(Rest);
    }
    return Text;
}

// ---- Searching -----------------------------------------------------------------------------------------------------

// True when no other character equals C once case is ignored, so that a search for it may ignore case for free.
bool IsCaseless(QChar C)
{
    // A digit, space or punctuation mark passes; any letter fails even if it has no other case,
    // which keeps the test narrow.
    return !C.isLetter() && C.toLower() == C && C.toUpper() == C && C.toCaseFolded() == C;
}

bool IsWordChar(QChar C)
{
    // The underscore counts as part of a word, as in identifiers, for whole-word matching.
    return C.isLetterOrNumber() || C == u'_';
}

// The bytes of Latin-1 text that equal one character of a searched text.
using TByteSet = std::bitset<256>;

// ---- Pictures ------------------------------------------------------------------------------------------------------

// An arrow up or down with a bar at its tip: sections in blue, errors in red.
QIcon JumpIcon(bool Up, const QColor& Color)
{
    QPixmap Pix(16, 16);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(Color);
    QPainterPath Arrow;
    if (Up) {
        P.drawRect(QRectF(2, 1, 12, 2));
        Arrow.moveTo(8, 4);
        Arrow.lineTo(14, 10);
        Arrow.lineTo(10, 10);
        Arrow.lineTo(10, 15);
        Arrow.lineTo(6, 15);
        Arrow.lineTo(6, 10);
        Arrow.lineTo(2, 10);
    } else {
        P.drawRect(QRectF(2, 13, 12, 2));
        Arrow.moveTo(8, 12);
        Arrow.lineTo(14, 6);
        Arrow.lineTo(10, 6);
        Arrow.lineTo(10, 1);
        Arrow.lineTo(6, 1);
        Arrow.lineTo(6, 6);
        Arrow.lineTo(2, 6);
    }
    Arrow.closeSubpath();
    P.drawPath(Arrow);
    return QIcon(Pix);
}

// A letter "A" over a bar, for the font button.
QIcon FontIcon(const QFont& Base, const QColor& Color)
{
    QPixmap Pix(16, 16);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    QFont F = Base;
    F.setPixelSize(14);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Color);
    P.drawText(QRect(0, -1, 16, 15), Qt::AlignCenter, QStringLiteral("A"));
    P.fillRect(QRect(2, 14, 12, 2), QColor(0x1f, 0x5f, 0xbf));
    return QIcon(Pix);
}

// The desktop theme's picture, else a drawn one: a printer, or a magnifying glass.
QIcon ThemeIcon(const char* Name, bool Printer, const QColor& Color)
{
    QIcon Theme = QIcon::fromTheme(QString::fromLatin1(Name));
    if (!Theme.isNull()) {
        return Theme;
    }
    QPixmap Pix(16, 16);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Color, 1.2));
    if (Printer) {
        P.setBrush(Qt::white);
        P.drawRect(QRectF(4.5, 1.5, 7, 5));
        P.setBrush(QColor(0x9a, 0xa3, 0xad));
        P.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        P.setBrush(Qt::white);
        P.drawRect(QRectF(4.5, 10.5, 7, 4));
    } else {
        P.setPen(QPen(Color, 1.6));
        P.setBrush(QColor(0xd8, 0xe8, 0xf8));
        P.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        P.setPen(QPen(Color, 2.6, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    }
    return QIcon(Pix);
}

// A font sized in pixels reports a point size of -1. Then the size is converted through the
// widget's DPI: 11 px at 96 dpi gives qRound(8.25) = 8 points.
int PointSizeOf(const QFont& F, const QWidget* Widget)
{
    if (F.pointSize() > 0) {
        return F.pointSize();
    }
    return qRound(F.pixelSize() * 72.0 / Widget->logicalDpiY());
}

TFontStyles StylesOf(const QFont& F)
{
    // Each style sets the bit numbered by its fs constant; ApplyStyles reads the same bits back.
    TFontStyles Styles = 0;
    if (F.bold()) {
        Styles |= 1u << fsBold;
    }
    if (F.italic()) {
        Styles |= 1u << fsItalic;
    }
    if (F.underline()) {
        Styles |= 1u << fsUnderline;
    }
    if (F.strikeOut()) {
        Styles |= 1u << fsStrikeOut;
    }
    return Styles;
}

void ApplyStyles(QFont& F, int Styles)
{
    // Each flag is set or cleared, so a style left over from the memo's previous font is removed.
    F.setBold(Styles & (1 << fsBold));
    F.setItalic(Styles & (1 << fsItalic));
    F.setUnderline(Styles & (1 << fsUnderline));
    F.setStrikeOut(Styles & (1 << fsStrikeOut));
}

} // namespace

// ---- Search text ---------------------------------------------------------------------------------------------------

void TSearchText::Assign(const QString& Text)
{
    // Text that fits Latin-1 is held as one byte per character, otherwise as UTF-16. Exactly one
    // of FLatin1 and FUtf16 holds the text, and the other is emptied.
    FWide = !QtPrivate::isLatin1(Text);
    if (FWide) {
        FUtf16 = Text;
        FLatin1 = QByteArray();
    } else {
        FLatin1 = Text.toLatin1();
        FUtf16 = QString();
    }
}

void TSearchText::Clear()
{
    FWide = false;
    FLatin1 = QByteArray();
    FUtf16 = QString();
}

QChar TSearchText::At(qsizetype Index) const
{
    // The cast to uchar turns bytes above 127 into characters 128 to 255 rather than negative
    // values.
    return FWide ? FUtf16.at(Index) : QChar(static_cast<uchar>(FLatin1.at(Index)));
}

void TSearchText::Remove(qsizetype Index, qsizetype Count)
{
    if (FWide) {
        // Index and Count count characters, which in both forms are the same units as the
        // positions in the text area.
        FUtf16.remove(Index, Count);
    } else {
        FLatin1.remove(Index, Count);
    }
}

QString TSearchText::ToString() const
{
    return FWide ? FUtf16 : QString::fromLatin1(FLatin1);
}

bool TSearchText::IsWholeWord(qsizetype Index, qsizetype Length) const
{
    // Text edges count as word boundaries. A match at Index 0 that ends at Size() is always whole.
    return (Index == 0 || !IsWordChar(At(Index - 1))) && (Index + Length >= Size() || !IsWordChar(At(Index + Length)));
}

qsizetype TSearchText::Find(const QString& S, qsizetype From, bool Down, bool MatchCase, bool WholeWord) const
{
    // An empty needle never matches, so callers need no special case for it.
    if (S.isEmpty()) {
        return -1;
    }
    // A text without letters reads the same in every case; the exact search is several times faster.
    const bool Exact = MatchCase || std::all_of(S.cbegin(), S.cend(), IsCaseless);
    // Built once per call and reused when a whole-word test rejects a hit and the search goes on.
    std::optional<QStringMatcher> Matcher;
    if (FWide && Down && !Exact) {
        Matcher.emplace(S, Qt::CaseInsensitive);
    }
    const Qt::CaseSensitivity Cs = Exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // QString takes a negative start as counted from the end: here it is only ever before the text.
    qsizetype At = Down ? std::max<qsizetype>(From, 0) : std::min(From, Size() - S.size());
    while (Down ? At <= Size() - S.size() : At >= 0) {
        qsizetype Found = -1;
        if (!FWide) {
            Found = FindLatin1(S, At, Down, Exact);
        } else if (Down) {
            Found = Matcher ? Matcher->indexIn(FUtf16, At) : FUtf16.indexOf(S, At, Cs);
        } else {
            Found = FUtf16.lastIndexOf(S, At, Cs);
        }
        // A hit that is not a whole word moves the start one character past it in the search
        // direction, and the search repeats.
        if (Found < 0 || !WholeWord || IsWholeWord(Found, S.size())) {
            return Found;
        }
        At = Down ? Found + 1 : Found - 1;
    }
    return -1;
}

qsizetype TSearchText::FindLatin1(const QString& S, qsizetype From, bool Down, bool MatchCase) const
{
    const qsizetype N = S.size();
    // Last is the highest offset where a match of N characters still fits. It is negative when the
    // needle is longer than the text.
    const qsizetype Last = FLatin1.size() - N;
    From = Down ? std::max<qsizetype>(From, 0) : std::min(From, Last);
    if (Last < 0 || (Down ? From > Last : From < 0)) {
        return -1;
    }
    if (MatchCase) {
        // A case-sensitive needle with a character outside Latin-1 cannot occur in Latin-1 text.
        if (!QtPrivate::isLatin1(S)) {
            return -1;
        }
        const QByteArray Needle = S.toLatin1();
        return Down ? FLatin1.indexOf(Needle, From) : FLatin1.lastIndexOf(Needle, From);
    }
    // Ignoring case: each character of S stands for the bytes whose characters fold as it does.
    static const std::array<char16_t, 256> Folded = [] {
        std::array<char16_t, 256> Table{};
        for (int B = 0; B < 256; ++B) {
            Table[static_cast<size_t>(B)] = QChar(B).toCaseFolded().unicode();
        }
        return Table;
    }();
    std::vector<TByteSet> Sets(static_cast<size_t>(N));
    for (size_t I = 0; I < Sets.size(); ++I) {
        const char16_t F = S.at(static_cast<qsizetype>(I)).toCaseFolded().unicode();
        for (size_t B = 0; B < Folded.size(); ++B) {
            // Sets[I] gets one bit for every byte whose folded character equals the folded S[I];
            // for a letter that is usually both its cases.
            Sets[I][B] = Folded[B] == F;
        }
        // No Latin-1 byte folds to this character, so no match is possible.
        if (Sets[I].none()) {
            return -1;
        }
    }
    const auto* Data = reinterpret_cast<const uchar*>(FLatin1.constData());
    // Checks every character position at At against its byte set. Callers keep At within 0..Last,
    // so Data is never read past the text.
    const auto Matches = [&](qsizetype At) {
        for (size_t I = 0; I < Sets.size(); ++I) {
            if (!Sets[I][Data[At + static_cast<qsizetype>(I)]]) {
                return false;
            }
        }
        return true;
    };
    // The longest run of characters without another case is looked for exactly, and the rest compared around it.
    QByteArray Run;
    qsizetype RunStart = 0;
    // Scans S for runs of characters that match exactly one byte each. For "Err: 5" only ": 5"
    // qualifies, so Run holds those three bytes and RunStart is 3.
    for (qsizetype I = 0; I < N;) {
        qsizetype J = I;
        QByteArray Bytes;
        for (; J < N && Sets[static_cast<size_t>(J)].count() == 1; ++J) {
            const TByteSet& Set = Sets[static_cast<size_t>(J)];
            size_t B = 0;
            while (!Set[B]) {
                ++B;
            }
            Bytes += static_cast<char>(B);
        }
        if (Bytes.size() > Run.size()) {
            Run = Bytes;
            RunStart = I;
        }
        // Past a run the scan resumes at its end; a letter with several matching bytes is stepped
        // over one at a time.
        I = J > I ? J : I + 1;
    }
    if (!Run.isEmpty()) {
        // The run sits RunStart characters into the match, so the search for it starts at From +
        // RunStart, and each hit P means a match starting at P - RunStart.
        qsizetype P = Down ? FLatin1.indexOf(Run, From + RunStart) : FLatin1.lastIndexOf(Run, From + RunStart);
        for (; P >= 0; P = Down ? FLatin1.indexOf(Run, P + 1) : (P > 0 ? FLatin1.lastIndexOf(Run, P - 1) : -1)) {
            const qsizetype Start = P - RunStart;
            // Going down, candidates only grow, so one past Last ends the search. Going up, one
            // before 0 ends it likewise.
            if (Start < 0 || Start > Last) {
                return -1;
            }
            if (Matches(Start)) {
                return Start;
            }
        }
        return -1;
    }
    // Letters only: every byte is tested against the first character.
    const TByteSet& First = Sets.front();
    // The first character's byte set is a cheap filter before the full comparison.
    for (qsizetype At = From; Down ? At <= Last : At >= 0; At += Down ? 1 : -1) {
        if (First[Data[At]] && Matches(At)) {
            return At;
        }
    }
    return -1;
}

TWaitCursor::TWaitCursor()
{
    // Override cursors stack. The destructor pops this one, also when the guarded code throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

// ---- Printer settings --------------------------------------------------------------------------------------------

TPrinterSettings LoadPrinterSettings(const QString& IniName, const QString& Section)
{
    // Recorded even when empty or when nothing is read, so a viewer built later uses this name for
    // its window settings.
    ViewIniNameRef() = IniName;
    TPrinterSettings S;
    if (IniName.isEmpty() || Section.isEmpty()) {
        return S;
    }
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    S.PrtName = Ini->ReadString(Section, QStringLiteral("Printer"), QString());
    S.Margins.setTop(Ini->ReadInteger(Section, QStringLiteral("TopMargin"), S.Margins.top()));
    S.Margins.setBottom(Ini->ReadInteger(Section, QStringLiteral("BottomMargin"), S.Margins.bottom()));
    S.Margins.setLeft(Ini->ReadInteger(Section, QStringLiteral("LeftMargin"), S.Margins.left()));
    S.Margins.setRight(Ini->ReadInteger(Section, QStringLiteral("RightMargin"), S.Margins.right()));
    S.FontName = Ini->ReadString(Section, QStringLiteral("FontName"), S.FontName);
    S.FontSize = Ini->ReadInteger(Section, QStringLiteral("FontSize"), S.FontSize);
    // Only the low four bits are kept; any higher bits from the file are dropped.
    S.FontStyle = static_cast<TFontStyles>(Ini->ReadInteger(Section, QStringLiteral("FontStyle"), 0) & 0x0f);
    const int Orientation = Ini->ReadInteger(Section, QStringLiteral("Orientation"), poPortrait);
    // Any stored value other than poLandscape, including a missing key, yields portrait.
    S.Orientation = Orientation == poLandscape ? poLandscape : poPortrait;
    return S;
}

QString ViewIniName()
{
    return ViewIniNameRef();
}

QString DecodeTextBytes(QByteArray&& Bytes, int CodePage)
{
    QByteArray Buffer = std::move(Bytes);
    QString Text;
    // A code page below 1, or one no decoder knows, falls through to guessing from the first
    // bytes.
    const std::optional<TCodec> Chosen = CodePage >= 1 ? CodecOfCodePage(CodePage) : std::nullopt;
    if (Chosen) {
        // The decoder skips a byte-order mark of its own encoding.
        Text = DecodeAs(Buffer, 0, *Chosen, QStringDecoder::Flag::Stateless);
    } else {
        // Each recognised prefix picks its codec and is skipped by its length: three bytes for
        // UTF-8, two for either UTF-16. A buffer with no prefix is decoded as UTF-8, and if that
        // fails, as Windows-1252.
        const QStringDecoder::Flags Flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
        if (Buffer.startsWith("\xEF\xBB\xBF")) {
            Text = DecodeAs(Buffer, 3, TCodec{TCodecKind::ckUtf8, {}}, Flags);
        } else if (Buffer.startsWith("\xFF\xFE")) {
            Text = DecodeAs(Buffer, 2, TCodec{TCodecKind::ckUtf16Le, {}}, Flags);
        } else if (Buffer.startsWith("\xFE\xFF")) {
            Text = DecodeAs(Buffer, 2, TCodec{TCodecKind::ckUtf16Be, {}}, Flags);
        } else {
            Text = DecodeAs(Buffer, 0, TCodec{TCodecKind::ckUtf8, {}}, Flags);
        }
    }
    // Frees the raw bytes before the decoded text goes to the caller.
    Buffer = QByteArray();
    return Text;
}

// ---- The viewer ----------------------------------------------------------------------------------------------------

TShowTextDialog::TShowTextDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("ShowTextDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    QFont Font = font();
    Font.setPixelSize(11);
    setFont(Font);
    CreateControls();

    // FormCreate.
    TranslateComponent(this, DialogsDomain);
    // Runs after TranslateComponent; the memo starts empty until showEvent loads a file.
    Memo->clear();
    FPosFromIni = false;
    // The printer's name is not looked up: it would only enable the print button, which is always enabled, and
    // asking the print system costs every viewer a noticeable moment.
    PrinterSettings = TPrinterSettings();
    // LWidth is the width showEvent gives the window; hideEvent and LoadViewSettings update it.
    LWidth = DesignedWidth;
    resize(DesignedWidth, DesignedHeight);
    move(DesignedLeft, DesignedTop);
}

TShowTextDialog::~TShowTextDialog()
{
    // Saving happens on every destruction, including the delete that ShowTextFile does after a
    // modal call and the one at program exit.
    SaveViewSettings();
}

void TShowTextDialog::CreateControls()
{
    // Each control gets its place in designed coordinates plus anchors. The layout scales and
    // stretches them when the window size changes.
    auto* Form = new TAnchorLayout(this, {DesignedWidth, DesignedHeight});
    pnTop = Form->Add(new QWidget(this), {0, 0, DesignedWidth, TopPanelHeight},
                      TAnchor::akLeft | TAnchor::akTop | TAnchor::akRight);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    FTopLayout = new TAnchorLayout(pnTop, {DesignedWidth, TopPanelHeight});

    const auto MakeButton = [this](const char* Name, const char* Caption, const char* Hint, const QIcon& Icon) {
        auto* Btn = new QToolButton(pnTop);
        Btn->setObjectName(QString::fromLatin1(Name));
        Btn->setText(QString::fromUtf8(Caption));
        Btn->setToolTip(QString::fromUtf8(Hint));
        Btn->setIcon(Icon);
        Btn->setIconSize(QSize(16, 16));
        // A button with an empty caption shows only its icon, with its hint as tooltip.
        Btn->setToolButtonStyle(*Caption != '\0' ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        Btn->setFocusPolicy(Qt::TabFocus);
        return Btn;
    };
    QStyle* S = style();
    const QColor SectionColor(0x1f, 0x5f, 0xbf);
    const QColor ErrorColor(0xc0, 0x20, 0x20);
    const QColor Ink = palette().color(QPalette::ButtonText);
    // Captions go through N_ for translation by TranslateComponent; the hint-only buttons get
    // their words from tooltips.
    OpenBtn = MakeButton("OpenBtn", N_("&Open"), "", S->standardIcon(QStyle::SP_DialogOpenButton));
    UpdateBtn = MakeButton("UpdateBtn", "", N_("Update"), S->standardIcon(QStyle::SP_BrowserReload));
    FontBtn = MakeButton("FontBtn", "", N_("Select font"), FontIcon(font(), Ink));
    PrintBtn = MakeButton("PrintBtn", N_("&Print"), "", ThemeIcon("document-print", true, Ink));
    DeleteBtn = MakeButton("DeleteBtn", N_("&Delete"), "", S->standardIcon(QStyle::SP_TrashIcon));
    SearchBtn = MakeButton("SearchBtn", N_("&Search"), "", ThemeIcon("edit-find", false, Ink));
    PrevSectBtn = MakeButton("PrevSectBtn", "", N_("Go to previous section"), JumpIcon(true, SectionColor));
    NextSectBtn = MakeButton("NextSectBtn", "", N_("Go to next section"), JumpIcon(false, SectionColor));
    PrevErrBtn = MakeButton("PrevErrBtn", "", N_("Go to previous error"), JumpIcon(true, ErrorColor));
    NextErrBtn = MakeButton("NextErrBtn", "", N_("Go to next error"), JumpIcon(false, ErrorColor));
    const std::pair<QToolButton*, int> Widths[] = {
        {OpenBtn, WideButton},    {UpdateBtn, NarrowButton}, {FontBtn, NarrowButton},   {PrintBtn, WideButton},
        {DeleteBtn, WideButton},  {SearchBtn, WideButton},   {PrevSectBtn, JumpButton}, {NextSectBtn, JumpButton},
        {PrevErrBtn, JumpButton}, {NextErrBtn, JumpButton},
    };
    // As designed, every button shown; Execute lays out the ones a call asks for.
    int X = 2;
    for (const auto& [Btn, W] : Widths) {
        FTopLayout->Add(Btn, {X, ButtonTop, W, ButtonHeight});
        X += W - ButtonOverlap;
    }
    // The close panel is anchored right only, so it follows the right edge while the buttons stay
    // at the left.
    pnClose = FTopLayout->Add(new QWidget(pnTop), {DesignedWidth - ClosePanelWidth, 0, ClosePanelWidth, TopPanelHeight},
                              TAnchor::akTop | TAnchor::akRight);
    pnClose->setObjectName(QStringLiteral("pnClose"));
    auto* Close = new TAnchorLayout(pnClose, {ClosePanelWidth, TopPanelHeight});
    EndeBtn = Close->Add(new QPushButton(QStringLiteral(N_("Close")), pnClose),
                         {0, ButtonTop, CloseButtonWidth, ButtonHeight});
    EndeBtn->setObjectName(QStringLiteral("EndeBtn"));
    EndeBtn->setIcon(S->standardIcon(QStyle::SP_DialogCloseButton));
    // Not auto-default, so Enter in the dialog does not press Close.
    EndeBtn->setAutoDefault(false);

    Memo = Form->Add(new QPlainTextEdit(this),
                     {0, TopPanelHeight, DesignedWidth, DesignedHeight - TopPanelHeight - StatusHeight},
                     TAnchor::akLeft | TAnchor::akTop | TAnchor::akRight | TAnchor::akBottom);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // Read-only, yet with a caret that the keys move, so that the line shown in the status bar can be chosen.
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // No wrapping keeps one text line per block, which line numbers and printing depend on.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setUndoRedoEnabled(false);
    // The family is only a request; the TypeWriter hint and fixed pitch let Qt pick another
    // monospaced font if it is missing.
    QFont MemoFont(QStringLiteral("Courier New"));
    MemoFont.setStyleHint(QFont::TypeWriter);
    MemoFont.setFixedPitch(true);
    MemoFont.setPixelSize(11);
    Memo->setFont(MemoFont);
    // The selection stays as visible as with the focus when the find dialog has it.
    QPalette Pal = Memo->palette();
    Pal.setColor(QPalette::Inactive, QPalette::Highlight, Pal.color(QPalette::Active, QPalette::Highlight));
    Pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Pal.color(QPalette::Active, QPalette::HighlightedText));
    Memo->setPalette(Pal);

    StatusBar = Form->Add(new QStatusBar(this), {0, DesignedHeight - StatusHeight, DesignedWidth, StatusHeight},
                          TAnchor::akLeft | TAnchor::akRight | TAnchor::akBottom);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    FStatusLine = new QLabel(StatusBar);
    FStatusLine->setObjectName(QStringLiteral("StatusLine"));
    // Fixed width for the line counter; the jump message in the second label takes the remaining
    // room.
    FStatusLine->setFixedWidth(StatusLineWidth);
    FStatusJump = new QLabel(StatusBar);
    FStatusJump->setObjectName(QStringLiteral("StatusJump"));
    StatusBar->addWidget(FStatusLine);
    StatusBar->addWidget(FStatusJump, 1);

    FindDialog = new TFindDialog(this);

    connect(OpenBtn, &QToolButton::clicked, this, &TShowTextDialog::OpenBtnClick);
    connect(UpdateBtn, &QToolButton::clicked, this, &TShowTextDialog::UpdateBtnClick);
    connect(FontBtn, &QToolButton::clicked, this, &TShowTextDialog::FontBtnClick);
    connect(PrintBtn, &QToolButton::clicked, this, &TShowTextDialog::PrintBtnClick);
    connect(DeleteBtn, &QToolButton::clicked, this, &TShowTextDialog::DeleteBtnClick);
    connect(SearchBtn, &QToolButton::clicked, this, &TShowTextDialog::SearchBtnClick);
    connect(PrevSectBtn, &QToolButton::clicked, this, &TShowTextDialog::PrevSectBtnClick);
    connect(NextSectBtn, &QToolButton::clicked, this, &TShowTextDialog::NextSectBtnClick);
    connect(PrevErrBtn, &QToolButton::clicked, this, &TShowTextDialog::PrevErrBtnClick);
    connect(NextErrBtn, &QToolButton::clicked, this, &TShowTextDialog::NextErrBtnClick);
    connect(EndeBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(FindDialog, &TFindDialog::Find, this, &TShowTextDialog::FindDialogFind);
    // Both signals keep the line number in the status bar current, after caret moves and after new
    // text.
    connect(Memo, &QPlainTextEdit::cursorPositionChanged, this, &TShowTextDialog::UpdateStatus);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TShowTextDialog::UpdateStatus);
    // The filter sits on the dialog and on the memo, which holds the focus most of the time.
    installEventFilter(this);
    Memo->installEventFilter(this);
}

void TShowTextDialog::Execute(const QString& Title,
                              const QString& TextDatei,
                              const QString& PrevCap1,
                              const QString& NextCap1,
                              const QString& SrchText1,
                              const QString& PrevCap2,
                              const QString& NextCap2,
                              const QString& SrchText2,
                              const QString& Filter,
                              const QPoint& Position,
                              int Line,
                              TShowDlgType DlgType,
                              TShowDlgButtons Buttons,
                              const TPrinterSettings& PrtSettings,
                              int CodePage)
{
    // Only this overload replaces the printer settings; the other leaves whatever was set before.
    PrinterSettings = PrtSettings;
    Execute(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter, Position, Line,
            DlgType, Buttons, CodePage);
}

void TShowTextDialog::Execute(const QString& Title,
                              const QString& TextDatei,
                              const QString& PrevCap1,
                              const QString& NextCap1,
                              const QString& SrchText1,
                              const QString& PrevCap2,
                              const QString& NextCap2,
                              const QString& SrchText2,
                              const QString& Filter,
                              const QPoint& Position,
                              int Line,
                              TShowDlgType DlgType,
                              TShowDlgButtons Buttons,
                              int CodePage)
{
    // 1. A window on the screen already only shows the file and comes to the front.
    if (isVisible()) {
        // A missing file is silently ignored here; title, markers and buttons also stay as they
        // were.
        if (QFileInfo(TextDatei).isFile()) {
            TryLoadAndShow(TextDatei);
        }
        raise();
        activateWindow();
        return;
    }
    // 2.
    if (!FPosFromIni) {
        int X = Position.x();
        int Y = Position.y();
        FitToWorkArea(X, Y, width(), height());
        move(X, Y);
    }
    // 3.
    FTitle = Title;
    setWindowTitle(Title + QStringLiteral(" [") + TextDatei + u']');
    FFilter = Filter;
    // LPos is 1-based, and 0 or less means the end; LoadAndShow reads it.
    LPos = Line;
    // 4.
    SectText = SrchText1;
    PrevSectBtn->setToolTip(PrevCap1);
    NextSectBtn->setToolTip(NextCap1);
    ErrText = SrchText2;
    PrevErrBtn->setToolTip(PrevCap2);
    NextErrBtn->setToolTip(NextCap2);
    LayoutButtons(Buttons);
    // 5.
    FCodePage = CodePage;
    FDlgType = DlgType;
    // 6.
    if (!QFileInfo(TextDatei).isFile()) {
        ErrorDialog(CenterPos, DlgTr("File: ") + SafeFormat(DlgTr("\"%s\" not found!"), TextDatei), dmActiveForm);
        return;
    }
    FTextName = TextDatei;
    // exec blocks until the window closes. The text itself is loaded by showEvent from FTextName,
    // which is why FTextName is set first.
    if (DlgType == stModal) {
        setModal(true);
        exec();
    } else {
        setModal(false);
        show();
    }
}

void TShowTextDialog::LayoutButtons(TShowDlgButtons Buttons)
{
    // Shown buttons stand side by side from the left, sharing one pixel; hidden ones take no room.
    const std::pair<QToolButton*, bool> Order[] = {
        {OpenBtn, HasShowButton(Buttons, sbOpen)},        {UpdateBtn, HasShowButton(Buttons, sbOpen)},
        {FontBtn, HasShowButton(Buttons, sbFont)},        {PrintBtn, HasShowButton(Buttons, sbPrint)},
        {DeleteBtn, HasShowButton(Buttons, sbErase)},     {SearchBtn, HasShowButton(Buttons, sbSearch)},
        {PrevSectBtn, HasShowButton(Buttons, sbSection)}, {NextSectBtn, HasShowButton(Buttons, sbSection)},
        {PrevErrBtn, HasShowButton(Buttons, sbError)},    {NextErrBtn, HasShowButton(Buttons, sbError)},
    };
    int X = 2;
    for (const auto& [Btn, Shown] : Order) {
        Btn->setVisible(Shown);
        if (Shown) {
            // Only x changes; width and height stay as set in CreateControls. With only Search and
            // the section pair shown they land at 2, 102 and 139.
            const QRect R = FTopLayout->Designed(Btn);
            FTopLayout->SetDesigned(Btn, {X, R.y(), R.width(), R.height()});
            X += R.width() - ButtonOverlap;
        }
    }
    // Printing is always offered: without a printer the print dialog writes a PDF file.
    PrintBtn->setEnabled(true);
    // The least width follows the buttons shown now, before the window takes its width.
    layout()->activate();
}

void TShowTextDialog::LoadViewSettings(const QString& AIniName)
{
    // A missing file leaves FPosFromIni false, so Execute places the window at the caller's
    // position; it also leaves FIniName empty, so nothing is saved later.
    if (AIniName.isEmpty() || !QFileInfo(AIniName).isFile()) {
        return;
    }
    FIniName = AIniName;
    FPosFromIni = true;
    const auto Ini = TUnicodeIniFile::CreateForRead(AIniName);
    // The size is kept sane here; the layout keeps the window large enough for its controls.
    const int Top = Ini->ReadInteger(ViewSection, QStringLiteral("Top"), y());
    const int Left = Ini->ReadInteger(ViewSection, QStringLiteral("Left"), x());
    // A stored zero or a negative value becomes 1, and a huge one is capped at MaxWindowExtent.
    const int H = std::clamp(Ini->ReadInteger(ViewSection, QStringLiteral("Height"), height()), 1, MaxWindowExtent);
    const int W = std::clamp(Ini->ReadInteger(ViewSection, QStringLiteral("Width"), width()), 1, MaxWindowExtent);
    move(Left, Top);
    resize(W, H);
    LWidth = W;
    QFont F = Memo->font();
    F.setFamily(Ini->ReadString(ViewSection, QStringLiteral("FontName"), F.family()));
    // Sizes outside 1..100 points are pulled into range. Without a key, the current size converted
    // to points is used.
    F.setPointSize(std::clamp(Ini->ReadInteger(ViewSection, QStringLiteral("FontSize"), PointSizeOf(F, this)),
                              MinFontPoints, MaxFontPoints));
    ApplyStyles(F, Ini->ReadInteger(ViewSection, QStringLiteral("FontStyle"), 0));
    Memo->setFont(F);
}

void TShowTextDialog::SaveViewSettings()
{
    // Only an existing file is rewritten; a viewer without a settings file never creates one.
    if (FIniName.isEmpty() || !QFileInfo(FIniName).isFile()) {
        return;
    }
    try {
        const auto Ini = TUnicodeIniFile::CreateForWrite(FIniName);
        Ini->WriteInteger(ViewSection, QStringLiteral("Top"), y());
        Ini->WriteInteger(ViewSection, QStringLiteral("Left"), x());
        Ini->WriteInteger(ViewSection, QStringLiteral("Height"), height());
        Ini->WriteInteger(ViewSection, QStringLiteral("Width"), width());
        const QFont F = Memo->font();
        Ini->WriteString(ViewSection, QStringLiteral("FontName"), F.family());
        Ini->WriteInteger(ViewSection, QStringLiteral("FontSize"), PointSizeOf(F, this));
        Ini->WriteInteger(ViewSection, QStringLiteral("FontStyle"), StylesOf(F));
        Ini->UpdateFile();
    } catch (const EKsError& Error) {
        // The viewer goes away all the same; its place is remembered the next time.
        qCWarning(lcViewer, "%s", qUtf8Printable(Error.Message()));
    }
}

void TShowTextDialog::ReloadText()
{
    // A hidden viewer is not loaded now; showEvent loads the file when it is shown next.
    if (isVisible()) {
        TryLoadAndShow(FTextName);
    }
}

QString TShowTextDialog::StatusText(int Panel) const
{
    // Panel 0 is the line counter; every other number gives the jump message.
    return Panel == 0 ? FStatusLine->text() : FStatusJump->text();
}

void TShowTextDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous shows come from the window system, such as restoring from the taskbar; only a
    // show by the program reloads.
    if (Event->spontaneous()) {
        return;
    }
    // FormShow.
    resize(LWidth, height());
    // LWidth is applied first, then the window is fitted to the screen work area.
    FitFormToWorkArea(this);
    TryLoadAndShow(FTextName);
    raise();
    activateWindow();
}

void TShowTextDialog::hideEvent(QHideEvent* Event)
{
    if (!Event->spontaneous()) {
        // The width is kept across program-driven hides, so the next show restores it.
        LWidth = width();
    }
    QDialog::hideEvent(Event);
}

bool TShowTextDialog::event(QEvent* Event)
{
    if (Event->type() == QEvent::WindowActivate) {
        // Each activation puts the focus back into the text area.
        Memo->setFocus(Qt::ActiveWindowFocusReason);
    }
    return QDialog::event(Event);
}

bool TShowTextDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        // Seen before any control of the window: the search keys work wherever the focus is.
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // The keypad flag is ignored, so keys on the numeric pad count like the main ones.
        const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
        // Any combination that includes Ctrl works here, while F3 and Escape only work without
        // modifiers.
        if (Key->key() == Qt::Key_F && (Mods & Qt::ControlModifier)) {
            SearchBtnClick();
            return true;
        }
        if (Key->key() == Qt::Key_F3 && Mods == Qt::NoModifier) {
            FindDialogFind();
            return true;
        }
        if (Key->key() == Qt::Key_Escape && Mods == Qt::NoModifier) {
            reject();
            return true;
        }
    } else if (Event->type() == QEvent::KeyRelease && Watched == Memo) {
        // F3 and Ctrl+F acted when they were pressed; acting again here would search twice per key.
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // Delete with a selection removes and saves it, in the system encoding, unlike the Delete
        // button.
        if (!Key->isAutoRepeat() && Key->key() == Qt::Key_Delete && Memo->textCursor().hasSelection()) {
            DeleteSelection(seSystem);
        }
        UpdateStatus();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TShowTextDialog::TryLoadAndShow(const QString& FileName)
{
    try {
        LoadAndShow(FileName);
    } catch (const EKsError& Error) {
        // Load errors are shown to the user rather than passed on.
        ErrorDialog(CenterPos, Error.Message(), dmActiveForm);
    }
}

void TShowTextDialog::LoadText(const QString& FileName)
{
    // Set before reading, so FTextName names the new file even when reading it throws.
    FTextName = FileName;
    TWaitCursor Wait;
    QByteArray Bytes;
    {
        // Read in one piece; the backup program may go on writing the file meanwhile.
        QFile File(FileName);
        if (!File.open(QIODevice::ReadOnly)) {
            throw EKsError(SafeFormat(DlgTr("Cannot read \"%s\": %s"), FileName, File.errorString()));
        }
        // readAll can stop short without failing open, hence the separate error check.
        Bytes = File.readAll();
        if (File.error() != QFileDevice::NoError) {
            throw EKsError(SafeFormat(DlgTr("Cannot read \"%s\": %s"), FileName, File.errorString()));
        }
    }
    QString Text = DecodeTextBytes(std::move(Bytes), FCodePage);
    // The text area takes CR LF as one line break: so does the copy that searches run over.
    if (Text.contains(QLatin1String("\r\n"))) {
        Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // A text area on the screen lays out every line while the text goes in; a hidden one only the lines it shows
    // later, which takes half the time for a large log.
    const bool Shown = Memo->isVisible();
    const bool Focused = Memo->hasFocus();
    Memo->setUpdatesEnabled(false);
    Memo->hide();
    // The old search copy is released before the text area takes the new text, so the old copy is
    // not still held while the new one is built.
    FText.Clear();
    Memo->setPlainText(Text);
    // Built from the same normalised Text as the memo, so offsets in FText match document
    // positions.
    FText.Assign(Text);
    Text = QString();
    if (Shown) {
        // The memo is shown again only if it was visible before.
        Memo->show();
    }
    if (Focused) {
        Memo->setFocus(Qt::OtherFocusReason);
    }
    Memo->setUpdatesEnabled(true);
}

void TShowTextDialog::LoadAndShow(const QString& FileName)
{
    LoadText(FileName);
    const int Count = LineCount();
    // With LPos 10 and 50 lines the caret goes to block 9. LPos 0, or LPos at or beyond the count,
    // goes to the end.
    if (LPos > 0 && LPos < Count) {
        CaretToLine(LPos - 1, true);
    } else {
        // Scrolling to the bottom first makes the final caret placement land on the last page.
        Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
        CaretToLine(Count, true);
    }
    UpdateStatus();
    // A search right after loading runs from the end towards the start.
    FindDialog->SetDown(false);
}

int TShowTextDialog::LineCount() const
{
    if (FText.IsEmpty()) {
        return 0;
    }
    const QTextDocument* Doc = Memo->document();
    const int Blocks = Doc->blockCount();
    // A block's length counts its separator, so an empty last block has length 1. Text ending in a
    // line break, like "a\nb\n", has 3 blocks but counts 2 lines.
    return Doc->lastBlock().length() <= 1 ? Blocks - 1 : Blocks;
}

void TShowTextDialog::CaretToLine(int Index, bool Scroll)
{
    const QTextDocument* Doc = Memo->document();
    const QTextBlock Block = Doc->findBlockByNumber(Index);
    QTextCursor C(Memo->document());
    // An index past the last block, such as LineCount(), puts the caret at the end of the
    // document.
    C.setPosition(Block.isValid() ? Block.position() : Doc->characterCount() - 1);
    if (Scroll) {
        Memo->setTextCursor(C);
        Memo->ensureCursorVisible();
    } else {
        // Placing the caret scrolls it into view; the view is put back where it was.
        const int V = Memo->verticalScrollBar()->value();
        const int H = Memo->horizontalScrollBar()->value();
        Memo->setTextCursor(C);
        Memo->verticalScrollBar()->setValue(V);
        Memo->horizontalScrollBar()->setValue(H);
    }
}

void TShowTextDialog::UpdateStatus()
{
    // Uses the start of the selection, so a match found upward reports the line where it begins.
    const int Line = Memo->document()->findBlock(Memo->textCursor().selectionStart()).blockNumber();
    FStatusLine->setText(SafeFormat(DlgTr(" Line: %u of %u"), Line + 1, LineCount() + 1));
}

bool TShowTextDialog::FindInMemo(bool ScrollMore, const QString& S, TFindOptions Options)
{
    if (S.isEmpty() || FText.IsEmpty()) {
        return false;
    }
    const QTextCursor Sel = Memo->textCursor();
    const bool Down = HasFindOption(Options, frDown);
    // Going down starts after the current selection so the same match is not found again. Going up
    // starts one character before it.
    const qsizetype From = Down ? Sel.selectionEnd() : Sel.selectionStart() - 1;
    const qsizetype At =
        FText.Find(S, From, Down, HasFindOption(Options, frMatchCase), HasFindOption(Options, frWholeWord));
    if (At < 0) {
        return false;
    }
    QTextCursor C(Memo->document());
    // Positions from FText are used as document positions. This holds because FText and the memo
    // hold the same text.
    C.setPosition(static_cast<int>(At));
    C.setPosition(static_cast<int>(At + S.size()), QTextCursor::KeepAnchor);
    Memo->setTextCursor(C);
    Memo->ensureCursorVisible();
    if (ScrollMore) {
        // A match found going down is not left on the last visible line.
        QScrollBar* Bar = Memo->verticalScrollBar();
        // The vertical scroll value is compared against the match's block number. When it is
        // smaller, the view scrolls down two more steps.
        if (Bar->value() < C.blockNumber()) {
            Bar->setValue(Bar->value() + 2);
        }
    }
    return true;
}

void TShowTextDialog::Jump(TJump Kind)
{
    const bool Sections = Kind == jpPrevSect || Kind == jpNextSect;
    const bool Down = Kind == jpNextSect || Kind == jpNextErr;
    const QString& Marker = Sections ? SectText : ErrText;
    // F3 afterwards repeats the same jump.
    FindDialog->SetFindText(Marker);
    FindDialog->SetDown(Down);
    // Scrolling further is only asked for jumps downwards.
    if (FindInMemo(Down, Marker, FindDialog->Options())) {
        FStatusJump->clear();
    } else {
        if (Down) {
            // At the end the view scrolls only for the next-section jump; for errors it keeps its
            // place.
            CaretToLine(LineCount(), Kind == jpNextSect);
        } else {
            CaretToLine(0, true);
        }
        // The message stays until the next successful jump clears it.
        FStatusJump->setText(Sections ? DlgTr("No further sections!") : DlgTr("No further errors!"));
    }
    UpdateStatus();
}

void TShowTextDialog::PrevSectBtnClick()
{
    Jump(jpPrevSect);
}

void TShowTextDialog::NextSectBtnClick()
{
    Jump(jpNextSect);
}

void TShowTextDialog::PrevErrBtnClick()
{
    Jump(jpPrevErr);
}

void TShowTextDialog::NextErrBtnClick()
{
    Jump(jpNextErr);
}

void TShowTextDialog::SearchBtnClick()
{
    FindDialog->Execute();
}

void TShowTextDialog::FindDialogFind()
{
    // The text last used, whether typed in the dialog or set by Jump.
    const QString S = FindDialog->FindText();
    if (S.isEmpty()) {
        // Nothing was searched yet: ask what to search.
        SearchBtnClick();
        return;
    }
    // Searches always run with ScrollMore off, whichever direction the options give.
    if (FindInMemo(false, S, FindDialog->Options())) {
        UpdateStatus();
    } else {
        MessageDialog(QString(), SafeFormat(DlgTr("\"%s\" not found!"), S), mtInformation, DlgButtons({mbOK}), mbOK,
                      CenterPos, 0, dmActiveForm);
    }
}

void TShowTextDialog::UpdateBtnClick()
{
    TryLoadAndShow(FTextName);
}

void TShowTextDialog::OpenBtnClick()
{
    // The dialog opens in the folder of the current file; without one, an empty directory is
    // passed.
    const QString Dir = FTextName.isEmpty() ? QString() : QFileInfo(FTextName).absolutePath();
    const QStringList Files = ExecuteOpenDialog(this, FTitle, Dir, FFilter, false);
    if (Files.isEmpty()) {
        return;
    }
    try {
        // Only loads the text; unlike LoadAndShow it leaves caret, LPos and the find direction as
        // they are.
        LoadText(Files.first());
    } catch (const EKsError& Error) {
        ErrorDialog(CenterPos, Error.Message(), dmActiveForm);
    }
    // Runs after a failed load as well, and uses the name LoadText stored before reading.
    setWindowTitle(FTitle + QStringLiteral(" [") + FTextName + u']');
}

void TShowTextDialog::FontBtnClick()
{
    if (FontDialog == nullptr) {
        // Made when first needed: listing the system's fonts takes time and memory.
        FontDialog = new TFontDialog(this);
    }
    QFont F = Memo->font();
    // The memo font changes only when Execute returns true; otherwise the font stays as it was.
    if (FontDialog->Execute(F)) {
        Memo->setFont(F);
    }
}

QPoint TShowTextDialog::ConfirmPos() const
{
    // Places confirmations relative to the window frame, not the screen.
    return frameGeometry().topLeft() + ConfirmOffset;
}

void TShowTextDialog::DeleteBtnClick()
{
    // With a selection the button deletes only that text and saves the file as UTF-8 with a
    // byte-order mark.
    if (Memo->textCursor().hasSelection()) {
        DeleteSelection(seUtf8Bom);
        return;
    }
    if (ConfirmDialog(ConfirmPos(), windowTitle(), SafeFormat(DlgTr("Delete file \"%s\"?"), FTextName), mbYes,
                      dmActiveForm)) {
        QFile File(FTextName);
        // The file and the shown text go away together; on failure both stay.
        if (File.remove()) {
            FText.Clear();
            Memo->clear();
        } else {
            ErrorDialog(CenterPos, SafeFormat(DlgTr("Cannot delete \"%s\": %s"), FTextName, File.errorString()),
                        dmActiveForm);
        }
    }
    // A modal viewer closes after this, whether the file was deleted, kept or could not be
    // removed.
    if (FDlgType == stModal) {
        reject();
    }
}

bool TShowTextDialog::DeleteSelection(TSaveEncoding Encoding)
{
    QTextCursor C = Memo->textCursor();
    if (!C.hasSelection() ||
        !ConfirmDialog(ConfirmPos(), windowTitle(), DlgTr("Delete selected text?"), mbYes, dmActiveForm)) {
        return false;
    }
    // Start and Length are read before removal, since the selection is gone afterwards.
    const int Start = C.selectionStart();
    const int Length = C.selectionEnd() - Start;
    C.removeSelectedText();
    Memo->setTextCursor(C);
    // The same range is removed from the search copy so that its offsets keep matching the memo.
    FText.Remove(Start, Length);
    SaveText(Encoding);
    return true;
}

bool TShowTextDialog::SaveText(TSaveEncoding Encoding)
{
    // seUtf8Bom writes UTF-8 with a byte-order mark; every other value uses the system's encoding
    // without one.
    QStringEncoder Encoder(Encoding == seUtf8Bom ? QStringEncoder::Utf8 : QStringEncoder::System,
                           Encoding == seUtf8Bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    // Saved from FText, whose line breaks are plain LF after loading replaced CR LF.
    const QByteArray Bytes = Encoder.encode(FText.ToString());
    // Written beside and renamed over the file, so that a failure leaves the file as it was.
    QSaveFile File(FTextName);
    // When a temporary file cannot be made beside the target, QSaveFile writes the target
    // directly.
    File.setDirectWriteFallback(true);
    if (File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.commit()) {
        return true;
    }
    ErrorDialog(CenterPos, SafeFormat(DlgTr("Cannot save \"%s\": %s"), FTextName, File.errorString()), dmActiveForm);
    return false;
}

QStringList TShowTextDialog::LinesToPrint(bool SelectedOnly) const
{
    QStringList Lines;
    const int Count = LineCount();
    if (Count == 0) {
        return Lines;
    }
    const QTextDocument* Doc = Memo->document();
    int First = 0;
    int Last = Count - 1;
    if (SelectedOnly) {
        const QTextCursor C = Memo->textCursor();
        First = Doc->findBlock(C.selectionStart()).blockNumber();
        // The last line is clamped to Count - 1, so a selection ending in the trailing empty block
        // does not add it.
        Last = std::min(Doc->findBlock(C.selectionEnd()).blockNumber(), Count - 1);
    }
    Lines.reserve(Last - First + 1);
    // Walks the blocks from First through Last, one string per line without line breaks.
    for (QTextBlock B = Doc->findBlockByNumber(First); B.isValid() && B.blockNumber() <= Last; B = B.next()) {
        Lines.append(B.text());
    }
    return Lines;
}

// ---- The one viewer ------------------------------------------------------------------------------------------------

void ShowTextFile(const QString& Title,
                  const QString& TextDatei,
                  const QString& PrevCap1,
                  const QString& NextCap1,
                  const QString& SrchText1,
                  const QString& PrevCap2,
                  const QString& NextCap2,
                  const QString& SrchText2,
                  const QString& Filter,
                  const QPoint& Position,
                  int Line,
                  TShowDlgType DlgType,
                  TShowDlgButtons Buttons,
                  const TPrinterSettings& PrtSettings,
                  int CodePage)
{
    QPointer<TShowTextDialog>& Instance = Viewer();
    if (Instance.isNull()) {
        Instance = new TShowTextDialog();
        // The settings file is the one named by the last LoadPrinterSettings call; with none, the
        // viewer keeps its designed place.
        Instance->LoadViewSettings(ViewIniNameRef());
        // The application owns the viewer: it is freed, and its settings are saved, when the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, Instance, [] { delete Viewer().data(); });
    }
    // A viewer on the screen already only shows the file: freeing it after a modal call would take it away from
    // the user at once.
    const bool WasShown = Instance->isVisible();
    Instance->Execute(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter, Position,
                      Line, DlgType, Buttons, PrtSettings, CodePage);
    // After a modal Execute returns the window is closed, and deleting it saves its settings. The
    // next call builds a fresh viewer. This also happens when Execute only reported a missing
    // file.
    if (DlgType == stModal && !WasShown) {
        delete Instance.data();
    }
}

TShowTextDialog* ShowTextDialog()
{
    // Null when no viewer exists, before the first call or after a modal one.
    return Viewer().data();
}

} // namespace ksmon
