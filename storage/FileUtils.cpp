#include "storage/FileUtils.h"

#include "core/Format.h"
#include "core/LangUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcStorage, "ksmon.storage")

namespace ksmon
{

namespace
{

// Longest value that a read returns whole.
constexpr int MaxValueLength = 65535;
// A settings file larger than this is not a settings file: it is not loaded into memory.
constexpr qint64 MaxIniFileSize = qint64{64} * 1024 * 1024;
const QString UnicodeSection = QStringLiteral("Unicode");

bool IsBlank(QChar C)
{
    return C == u' ' || C == u'\t';
}

QString TrimBlanks(const QString& S)
{
    qsizetype First = 0;
    qsizetype Last = S.size();
    while (First < Last && IsBlank(S.at(First))) {
        ++First;
    }
    while (Last > First && IsBlank(S.at(Last - 1))) {
        --Last;
    }
    return S.mid(First, Last - First);
}

QString FoldName(const QString& Name)
{
    return TrimBlanks(Name).toCaseFolded();
}

// ---------------------------------------------------------------------------------------------------------------
// Text decoding and encoding of the file

// Windows-1252 characters 0x80 to 0x9F; the five unassigned bytes map to the control character of the same
// number, as the system's conversion does.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeCp1252(const QByteArray& Bytes)
{
    QString Result(Bytes.size(), Qt::Uninitialized);
    QChar* Out = Result.data();
    for (qsizetype I = 0; I < Bytes.size(); ++I) {
        const auto B = static_cast<unsigned char>(Bytes.at(I));
        Out[I] = (B >= 0x80 && B <= 0x9F) ? QChar(Cp1252High[B - 0x80]) : QChar(B);
    }
    return Result;
}

// Every 16-bit unit is kept as it is (also an unpaired surrogate), so that reading and writing back is lossless.
QString DecodeUtf16(const char* Data, qsizetype Size, bool BigEndian)
{
    const qsizetype Count = Size / 2;
    QString Result(Count, Qt::Uninitialized);
    QChar* Out = Result.data();
    for (qsizetype I = 0; I < Count; ++I) {
        const auto B0 = static_cast<unsigned char>(Data[2 * I]);
        const auto B1 = static_cast<unsigned char>(Data[2 * I + 1]);
        Out[I] =
            BigEndian ? QChar(static_cast<char16_t>((B0 << 8) | B1)) : QChar(static_cast<char16_t>((B1 << 8) | B0));
    }
    return Result;
}

struct TDecodedText
{
    QString Text;
    bool Utf16Le = false; // the file began with FF FE
};

TDecodedText DecodeFileText(const QByteArray& Bytes)
{
    TDecodedText Result;
    const auto Byte = [&Bytes](qsizetype I) { return static_cast<unsigned char>(Bytes.at(I)); };
    if (Bytes.size() >= 2 && Byte(0) == 0xFF && Byte(1) == 0xFE) {
        Result.Utf16Le = true;
        Result.Text = DecodeUtf16(Bytes.constData() + 2, Bytes.size() - 2, false);
    } else if (Bytes.size() >= 2 && Byte(0) == 0xFE && Byte(1) == 0xFF) {
        Result.Text = DecodeUtf16(Bytes.constData() + 2, Bytes.size() - 2, true);
    } else if (Bytes.size() >= 3 && Byte(0) == 0xEF && Byte(1) == 0xBB && Byte(2) == 0xBF) {
        Result.Text = QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    } else {
        QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString Text = Utf8(Bytes);
        Result.Text = Utf8.hasError() ? DecodeCp1252(Bytes) : std::move(Text);
    }
    return Result;
}

QByteArray EncodeUtf16Le(const QString& Text)
{
    QByteArray Result;
    Result.reserve(2 + 2 * Text.size());
    Result.append('\xFF').append('\xFE');
    for (const QChar C : Text) {
        const char16_t U = C.unicode();
        Result.append(static_cast<char>(U & 0xFF)).append(static_cast<char>(U >> 8));
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------------------------
// The parsed file

enum class TLineKind
{
    lkOther,
    lkKey,
};

struct TIniLine
{
    QString Text;   // the line as it stands in the file, without its line end
    TLineKind Kind; // lkKey: Key and Value hold the parsed parts
    QString Key;
    QString Value; // text after the first '=', trimmed of blanks, quotes still on
};

struct TIniSection
{
    bool HasHeader = false; // false only for the lines before the first section header
    QString HeaderText;
    QString Name;
    std::vector<TIniLine> Lines;
    QHash<QString, size_t> KeyIndex; // folded key name -> index of its first line

    void RebuildKeyIndex()
    {
        // Backwards, so that the first line of a key name is the one that stays in the index.
        KeyIndex.clear();
        for (size_t I = Lines.size(); I-- > 0;) {
            if (Lines[I].Kind == TLineKind::lkKey) {
                KeyIndex.insert(Lines[I].Key.toCaseFolded(), I);
            }
        }
    }
};

TIniLine ParseLine(const QString& Text, bool& IsHeader, QString& SectionName)
{
    IsHeader = false;
    const QString T = TrimBlanks(Text);
    if (T.startsWith(u'[')) {
        IsHeader = true;
        const qsizetype Close = T.indexOf(u']');
        SectionName = TrimBlanks(Close < 0 ? T.mid(1) : T.mid(1, Close - 1));
        return {Text, TLineKind::lkOther, {}, {}};
    }
    if (!T.startsWith(u';') && !T.startsWith(u'#')) {
        const qsizetype Eq = T.indexOf(u'=');
        if (Eq > 0) {
            QString Key = TrimBlanks(T.left(Eq));
            if (!Key.isEmpty()) {
                return {Text, TLineKind::lkKey, std::move(Key), TrimBlanks(T.mid(Eq + 1))};
            }
        }
    }
    return {Text, TLineKind::lkOther, {}, {}};
}

QString UnquoteValue(const QString& Raw)
{
    QString V = Raw;
    if (V.size() >= 2 && (V.front() == u'"' || V.front() == u'\'') && V.back() == V.front()) {
        V = V.mid(1, V.size() - 2);
    }
    if (V.size() > MaxValueLength) {
        V.truncate(MaxValueLength);
    }
    return V;
}

} // namespace

// The content of one INI file, with indexes for fast lookups. Sections[0] holds the lines before the first
// header; it has no name and no keys that a read can reach.
struct TIniData
{
    std::vector<TIniSection> Sections;
    QHash<QString, size_t> SectionIndex; // folded name -> index of the first section of that name
    bool Utf16Le = false;                // loaded from a file that began with FF FE

    // Changes made since the last save, replayed onto the file as it is on disk when saving.
    struct TOp
    {
        enum TKind
        {
            okWrite,
            okDeleteKey,
            okEraseSection,
        } Kind;
        QString Section, Ident, Value;
    };
    std::vector<TOp> Pending;

    TIniData() { Sections.emplace_back(); }

    void Parse(const QString& Text)
    {
        Sections.clear();
        Sections.emplace_back();
        qsizetype Pos = 0;
        const qsizetype N = Text.size();
        while (Pos < N) {
            qsizetype End = Pos;
            while (End < N && Text.at(End) != u'\r' && Text.at(End) != u'\n') {
                ++End;
            }
            const QString Line = Text.mid(Pos, End - Pos);
            if (End < N && Text.at(End) == u'\r' && End + 1 < N && Text.at(End + 1) == u'\n') {
                Pos = End + 2;
            } else {
                Pos = End + 1;
            }
            bool IsHeader = false;
            QString Name;
            TIniLine Parsed = ParseLine(Line, IsHeader, Name);
            if (IsHeader) {
                TIniSection S;
                S.HasHeader = true;
                S.HeaderText = Line;
                S.Name = std::move(Name);
                Sections.push_back(std::move(S));
            } else {
                Sections.back().Lines.push_back(std::move(Parsed));
            }
        }
        RebuildIndexes();
    }

    void RebuildIndexes()
    {
        SectionIndex.clear();
        for (size_t I = Sections.size(); I-- > 1;) {
            SectionIndex.insert(Sections[I].Name.toCaseFolded(), I);
        }
        for (auto& S : Sections) {
            S.RebuildKeyIndex();
        }
    }

    QString ToText() const
    {
        QString Out;
        for (const auto& S : Sections) {
            if (S.HasHeader) {
                Out += S.HeaderText;
                Out += QLatin1String("\r\n");
            }
            for (const auto& L : S.Lines) {
                Out += L.Text;
                Out += QLatin1String("\r\n");
            }
        }
        return Out;
    }

    const TIniSection* FindSection(const QString& Section) const
    {
        const auto It = SectionIndex.constFind(FoldName(Section));
        return It == SectionIndex.cend() ? nullptr : &Sections[*It];
    }

    const TIniLine* FindKey(const QString& Section, const QString& Ident) const
    {
        const TIniSection* S = FindSection(Section);
        if (!S) {
            return nullptr;
        }
        const auto It = S->KeyIndex.constFind(FoldName(Ident));
        return It == S->KeyIndex.cend() ? nullptr : &S->Lines[*It];
    }

    void EnsureUnicodeHeader()
    {
        if (Sections.size() > 1 && Sections[0].Lines.empty() &&
            Sections[1].Name.compare(UnicodeSection, Qt::CaseInsensitive) == 0) {
            return;
        }
        TIniSection Marker;
        Marker.HasHeader = true;
        Marker.HeaderText = QLatin1Char('[') + UnicodeSection + QLatin1Char(']');
        Marker.Name = UnicodeSection;
        // The marker must be the first line: lines before the first header move below it, into its section.
        Marker.Lines = std::move(Sections[0].Lines);
        Sections[0].Lines.clear();
        Sections.insert(Sections.begin() + 1, std::move(Marker));
        RebuildIndexes();
    }

    void Write(const QString& Section, const QString& Ident, const QString& Value)
    {
        const QString SecName = TrimBlanks(Section);
        const QString Key = TrimBlanks(Ident);
        TIniLine Line{Key + QLatin1Char('=') + Value, TLineKind::lkKey, Key, TrimBlanks(Value)};
        const auto SIt = SectionIndex.constFind(SecName.toCaseFolded());
        if (SIt == SectionIndex.cend()) {
            TIniSection S;
            S.HasHeader = true;
            S.HeaderText = QLatin1Char('[') + SecName + QLatin1Char(']');
            S.Name = SecName;
            S.Lines.push_back(std::move(Line));
            S.KeyIndex.insert(Key.toCaseFolded(), 0);
            SectionIndex.insert(SecName.toCaseFolded(), Sections.size());
            Sections.push_back(std::move(S));
            return;
        }
        TIniSection& S = Sections[*SIt];
        const QString Folded = Key.toCaseFolded();
        const auto KIt = S.KeyIndex.constFind(Folded);
        if (KIt != S.KeyIndex.cend()) {
            S.Lines[*KIt] = std::move(Line);
            return;
        }
        // After the last line that is not blank, so that an empty line before the next section stays there.
        // Every key line stands before that place, so no index moves.
        size_t Pos = S.Lines.size();
        while (Pos > 0 && TrimBlanks(S.Lines[Pos - 1].Text).isEmpty()) {
            --Pos;
        }
        S.Lines.insert(S.Lines.begin() + static_cast<std::ptrdiff_t>(Pos), std::move(Line));
        S.KeyIndex.insert(Folded, Pos);
    }

    void DeleteKey(const QString& Section, const QString& Ident)
    {
        const auto SIt = SectionIndex.constFind(FoldName(Section));
        if (SIt == SectionIndex.cend()) {
            return;
        }
        TIniSection& S = Sections[*SIt];
        const QString Folded = FoldName(Ident);
        if (!S.KeyIndex.contains(Folded)) {
            return;
        }
        auto& L = S.Lines;
        L.erase(std::remove_if(L.begin(), L.end(),
                               [&Folded](const TIniLine& Line) {
                                   return Line.Kind == TLineKind::lkKey && Line.Key.toCaseFolded() == Folded;
                               }),
                L.end());
        S.RebuildKeyIndex();
    }

    void EraseSection(const QString& Section)
    {
        const QString Folded = FoldName(Section);
        if (!SectionIndex.contains(Folded)) {
            return;
        }
        Sections.erase(std::remove_if(Sections.begin() + 1, Sections.end(),
                                      [&Folded](const TIniSection& S) { return S.Name.toCaseFolded() == Folded; }),
                       Sections.end());
        RebuildIndexes();
    }

    void Apply(const TOp& Op)
    {
        switch (Op.Kind) {
        case TOp::okWrite:
            Write(Op.Section, Op.Ident, Op.Value);
            break;
        case TOp::okDeleteKey:
            DeleteKey(Op.Section, Op.Ident);
            break;
        case TOp::okEraseSection:
            EraseSection(Op.Section);
            break;
        }
    }
};

namespace
{

enum class TLoadResult
{
    lrLoaded,
    lrMissing,
    lrFailed,
};

// Reads and parses the file; ErrorText says why it could not be read.
TLoadResult LoadIniFile(const QString& FileName, TIniData& Data, QString& ErrorText)
{
    const QFileInfo Info(FileName);
    if (!Info.exists()) {
        return TLoadResult::lrMissing;
    }
    if (!Info.isFile()) {
        ErrorText = qt_error_string(Info.isDir() ? EISDIR : EINVAL);
        return TLoadResult::lrFailed;
    }
    if (Info.size() > MaxIniFileSize) {
        ErrorText = qt_error_string(EFBIG);
        return TLoadResult::lrFailed;
    }
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ErrorText = File.errorString();
        return TLoadResult::lrFailed;
    }
    const QByteArray Bytes = File.readAll();
    if (File.error() != QFileDevice::NoError || Bytes.size() > MaxIniFileSize) {
        ErrorText = File.error() != QFileDevice::NoError ? File.errorString() : qt_error_string(EFBIG);
        return TLoadResult::lrFailed;
    }
    const TDecodedText Decoded = DecodeFileText(Bytes);
    Data.Parse(Decoded.Text);
    Data.Utf16Le = Decoded.Utf16Le;
    return TLoadResult::lrLoaded;
}

QString WriteErrorMessage(const QString& FileName)
{
    return SafeFormat(Tr("Unable to write to %s"), FileName);
}

// Writes all of Bytes to Fd; 0 or the errno value of the failure.
int WriteAll(int Fd, const QByteArray& Bytes)
{
    const char* Data = Bytes.constData();
    qint64 Left = Bytes.size();
    while (Left > 0) {
        const ssize_t N = ::write(Fd, Data, static_cast<size_t>(Left));
        if (N < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        Data += N;
        Left -= N;
    }
    return 0;
}

// Replaces Path by a new file with Bytes: a temporary file beside it, synced, then renamed over it, so that a
// crash or a full disk leaves either the old or the new file. The old file's permissions and owner are kept.
// 0 or the errno value of the failure.
int ReplaceAtomically(const QByteArray& Path, const QByteArray& Bytes, const struct stat* Old)
{
    const qsizetype Slash = Path.lastIndexOf('/');
    const QByteArray Dir = Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Path.left(Slash);
    QByteArray Temp = (Slash < 0 ? QByteArray() : Path.left(Slash + 1)) + '.' + Path.mid(Slash + 1) + ".XXXXXX";
    const int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (Fd < 0) {
        return errno;
    }
    int Error = 0;
    if (Old != nullptr) {
        // Best effort: a user may not give a file away; the content matters more than its owner.
        if (::fchown(Fd, Old->st_uid, Old->st_gid) != 0) {
            errno = 0;
        }
        ::fchmod(Fd, Old->st_mode & 07777);
    }
    Error = WriteAll(Fd, Bytes);
    if (Error == 0 && ::fsync(Fd) != 0) {
        Error = errno;
    }
    if (::close(Fd) != 0 && Error == 0) {
        Error = errno;
    }
    if (Error == 0 && ::rename(Temp.constData(), Path.constData()) != 0) {
        Error = errno;
    }
    if (Error != 0) {
        ::unlink(Temp.constData());
        return Error;
    }
    // The rename itself reaches the disk with the folder.
    const int DirFd = ::open(Dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd >= 0) {
        ::fsync(DirFd);
        ::close(DirFd);
    }
    return 0;
}

// Overwrites Path where it stands: for a file with further hard links, which a rename would cut off, and in a
// folder where no new file may be made. 0 or the errno value of the failure.
int OverwriteInPlace(const QByteArray& Path, const QByteArray& Bytes)
{
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0) {
        return errno;
    }
    int Error = WriteAll(Fd, Bytes);
    if (Error == 0 && ::ftruncate(Fd, Bytes.size()) != 0) {
        Error = errno;
    }
    if (Error == 0 && ::fsync(Fd) != 0) {
        Error = errno;
    }
    if (::close(Fd) != 0 && Error == 0) {
        Error = errno;
    }
    return Error;
}

// Saves the file, atomically wherever that can be had; Reason is the system's text when it fails. A symbolic
// link stays a link: the file it names is saved.
bool SaveIniFile(const QString& FileName, const TIniData& Data, QString& Reason)
{
    const QByteArray Bytes = EncodeUtf16Le(Data.ToText());
    const QFileInfo Info(FileName);
    QString Target = FileName;
    if (Info.isSymLink()) {
        // The end of a chain of links; a link to a file yet to be made names it.
        Target = Info.canonicalFilePath().isEmpty() ? Info.symLinkTarget() : Info.canonicalFilePath();
    }
    const QByteArray Path = QFile::encodeName(Target);
    struct stat Old
    {};
    const bool Exists = ::stat(Path.constData(), &Old) == 0;
    if (!Exists || Old.st_nlink <= 1) {
        const int Error = ReplaceAtomically(Path, Bytes, Exists ? &Old : nullptr);
        if (Error == 0) {
            return true;
        }
        // Only a folder that refuses the temporary file lets the file be written in place; a full disk must
        // never get the chance to cut the old file short.
        if (!Exists || (Error != EACCES && Error != EPERM && Error != EROFS)) {
            Reason = qt_error_string(Error);
            return false;
        }
    }
    const int Error = OverwriteInPlace(Path, Bytes);
    if (Error != 0) {
        Reason = qt_error_string(Error);
        return false;
    }
    return true;
}

void CheckName(const QString& Name, bool IsSection, const QString& FileName)
{
    const QString T = TrimBlanks(Name);
    bool Bad = T.contains(u'\r') || T.contains(u'\n');
    if (IsSection) {
        Bad = Bad || T.contains(u']');
    } else {
        Bad = Bad || T.isEmpty() || T.contains(u'=') || T.startsWith(u'[') || T.startsWith(u';') || T.startsWith(u'#');
    }
    if (Bad) {
        throw EIniFileError(WriteErrorMessage(FileName));
    }
}

// Decimal with an optional sign, or hexadecimal after "$" (64 bits, taken as two's complement).
bool ParseInt64(const QString& Text, qint64& Value)
{
    // Blanks kept by quotes around a number do not make it another value.
    QString S = TrimBlanks(Text);
    if (S.size() > 2 && S.at(0) == u'0' && (S.at(1) == u'x' || S.at(1) == u'X')) {
        S = QLatin1Char('$') + S.mid(2);
    }
    if (S.isEmpty()) {
        return false;
    }
    bool Negative = false;
    qsizetype Pos = 0;
    if (S.at(0) == u'-' || S.at(0) == u'+') {
        Negative = S.at(0) == u'-';
        Pos = 1;
    }
    bool Ok = false;
    if (Pos < S.size() && S.at(Pos) == u'$') {
        const QString Digits = S.mid(Pos + 1);
        if (Digits.isEmpty() || Digits.size() > 16) {
            return false;
        }
        for (const QChar C : Digits) {
            if (!isxdigit(C.unicode() < 128 ? C.unicode() : 0)) {
                return false;
            }
        }
        const quint64 U = Digits.toULongLong(&Ok, 16);
        if (!Ok) {
            return false;
        }
        Value = static_cast<qint64>(Negative ? 0 - U : U);
        return true;
    }
    const QString Digits = S.mid(Pos);
    if (Digits.isEmpty()) {
        return false;
    }
    for (const QChar C : Digits) {
        if (C < u'0' || C > u'9') {
            return false;
        }
    }
    Value = S.toLongLong(&Ok, 10);
    return Ok;
}

} // namespace

// -------------------------------------------------------------------------------------------------------------------
// TUnicodeIniFile

TUnicodeIniFile::TUnicodeIniFile(const QString& FileName, bool Writable)
    : FFileName(FileName)
    , FWritable(Writable)
    , FData(std::make_unique<TIniData>())
{}

TUnicodeIniFile::~TUnicodeIniFile()
{
    if (FWritable && !FData->Pending.empty()) {
        try {
            UpdateFile();
        } catch (const EKsError& E) {
            qCWarning(lcStorage, "%s", qUtf8Printable(E.Message()));
        } catch (...) {
            qCWarning(lcStorage, "cannot save %s", qUtf8Printable(FFileName));
        }
    }
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForRead(const QString& FileName)
{
    std::unique_ptr<TUnicodeIniFile> Ini(new TUnicodeIniFile(FileName, false));
    QString ErrorText;
    if (LoadIniFile(FileName, *Ini->FData, ErrorText) == TLoadResult::lrFailed) {
        qCWarning(lcStorage, "cannot read %s: %s", qUtf8Printable(FileName), qUtf8Printable(ErrorText));
    }
    return Ini;
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForWrite(const QString& FileName)
{
    std::unique_ptr<TUnicodeIniFile> Ini(new TUnicodeIniFile(FileName, true));
    TIniData& Data = *Ini->FData;
    QString ErrorText;
    const auto OpenError = [&FileName](const QString& Why) {
        return EIniFileError(SafeFormat(Tr("Cannot open file \"%s\". %s"), FileName, Why), Why);
    };
    switch (LoadIniFile(FileName, Data, ErrorText)) {
    case TLoadResult::lrFailed:
        throw OpenError(ErrorText);
    case TLoadResult::lrLoaded: {
        // The file must be writable as it is; the system would refuse to open it otherwise.
        QFile Probe(FileName);
        if (!Probe.open(QIODevice::ReadWrite)) {
            throw OpenError(Probe.errorString());
        }
        Probe.close();
        if (Data.Utf16Le) {
            return Ini;
        }
        Data.EnsureUnicodeHeader();
        if (!SaveIniFile(FileName, Data, ErrorText)) {
            throw EIniFileError(WriteErrorMessage(FileName), ErrorText);
        }
        Data.Utf16Le = true;
        return Ini;
    }
    case TLoadResult::lrMissing:
        Data.EnsureUnicodeHeader();
        if (QFileInfo(QFileInfo(FileName).absolutePath()).isDir()) {
            if (!SaveIniFile(FileName, Data, ErrorText)) {
                throw EIniFileError(WriteErrorMessage(FileName), ErrorText);
            }
            Data.Utf16Le = true;
        }
        return Ini;
    }
    return Ini;
}

void TUnicodeIniFile::CheckWritable() const
{
    if (!FWritable) {
        throw EIniFileError(WriteErrorMessage(FFileName));
    }
}

QString TUnicodeIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    const TIniLine* Line = FData->FindKey(Section, Ident);
    return Line ? UnquoteValue(Line->Value) : Default;
}

int TUnicodeIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    const QString Text = ReadString(Section, Ident, QString());
    qint64 Value = 0;
    if (!ParseInt64(Text, Value)) {
        return Default;
    }
    // Hexadecimal is a 32-bit pattern: "$FFFFFFFF" is -1, as the profile functions read it.
    const QString Number = TrimBlanks(Text);
    const bool Negative = Number.startsWith(u'-');
    QString Digits = Negative || Number.startsWith(u'+') ? Number.mid(1) : Number;
    if (Digits.startsWith(u'$') || Digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        Digits = Digits.mid(Digits.startsWith(u'$') ? 1 : 2);
        const quint64 Pattern = Digits.toULongLong(nullptr, 16);
        if (Pattern > 0xFFFFFFFFu) {
            return Default;
        }
        const auto Bits = static_cast<quint32>(Pattern);
        return static_cast<int>(Negative ? 0u - Bits : Bits);
    }
    if (Value < INT_MIN || Value > INT_MAX) {
        return Default;
    }
    return static_cast<int>(Value);
}

qint64 TUnicodeIniFile::ReadInt64(const QString& Section, const QString& Ident, qint64 Default) const
{
    qint64 Value = 0;
    return ParseInt64(ReadString(Section, Ident, QString()), Value) ? Value : Default;
}

bool TUnicodeIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TUnicodeIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    CheckWritable();
    CheckName(Section, true, FFileName);
    CheckName(Ident, false, FFileName);
    QString V = Value;
    V.replace(u'\r', u' ').replace(u'\n', u' ');
    // Reading trims blanks and takes off one pair of enclosing quotes: a value that would lose either is
    // written in quotes, so that it reads back as it was written (a folder name may end in a blank).
    if (!V.isEmpty() && (TrimBlanks(V) != V || UnquoteValue(V) != V)) {
        V = QLatin1Char('"') + V + QLatin1Char('"');
    }
    FData->Write(Section, Ident, V);
    FData->Pending.push_back({TIniData::TOp::okWrite, Section, Ident, V});
}

void TUnicodeIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TUnicodeIniFile::WriteInt64(const QString& Section, const QString& Ident, qint64 Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TUnicodeIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TUnicodeIniFile::SectionExists(const QString& Section) const
{
    return FData->FindSection(Section) != nullptr;
}

bool TUnicodeIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    return FData->FindKey(Section, Ident) != nullptr;
}

QStringList TUnicodeIniFile::ReadSection(const QString& Section) const
{
    QStringList Keys;
    if (const TIniSection* S = FData->FindSection(Section)) {
        for (size_t I = 0; I < S->Lines.size(); ++I) {
            const TIniLine& L = S->Lines[I];
            if (L.Kind == TLineKind::lkKey && S->KeyIndex.value(L.Key.toCaseFolded()) == I) {
                Keys.append(L.Key);
            }
        }
    }
    return Keys;
}

QStringList TUnicodeIniFile::ReadSections() const
{
    QStringList Names;
    for (size_t I = 1; I < FData->Sections.size(); ++I) {
        const TIniSection& S = FData->Sections[I];
        if (FData->SectionIndex.value(S.Name.toCaseFolded()) == I) {
            Names.append(S.Name);
        }
    }
    return Names;
}

QStringList TUnicodeIniFile::ReadSectionValues(const QString& Section) const
{
    QStringList Values;
    if (const TIniSection* S = FData->FindSection(Section)) {
        for (size_t I = 0; I < S->Lines.size(); ++I) {
            const TIniLine& L = S->Lines[I];
            if (L.Kind == TLineKind::lkKey && S->KeyIndex.value(L.Key.toCaseFolded()) == I) {
                Values.append(L.Key + QLatin1Char('=') + UnquoteValue(L.Value));
            }
        }
    }
    return Values;
}

void TUnicodeIniFile::EraseSection(const QString& Section)
{
    CheckWritable();
    FData->EraseSection(Section);
    FData->Pending.push_back({TIniData::TOp::okEraseSection, Section, {}, {}});
}

void TUnicodeIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    CheckWritable();
    FData->DeleteKey(Section, Ident);
    FData->Pending.push_back({TIniData::TOp::okDeleteKey, Section, Ident, {}});
}

void TUnicodeIniFile::UpdateFile()
{
    if (!FWritable || FData->Pending.empty()) {
        return;
    }
    // Start from the file as it is now, so that what others saved since it was read is kept.
    auto Fresh = std::make_unique<TIniData>();
    QString ErrorText;
    if (LoadIniFile(FFileName, *Fresh, ErrorText) == TLoadResult::lrFailed) {
        throw EIniFileError(WriteErrorMessage(FFileName), ErrorText);
    }
    if (!Fresh->Utf16Le) {
        Fresh->EnsureUnicodeHeader();
    }
    for (const auto& Op : FData->Pending) {
        Fresh->Apply(Op);
    }
    if (!SaveIniFile(FFileName, *Fresh, ErrorText)) {
        throw EIniFileError(WriteErrorMessage(FFileName), ErrorText);
    }
    Fresh->Utf16Le = true;
    FData = std::move(Fresh);
}

// -------------------------------------------------------------------------------------------------------------------
// Name operations

QString AddPathDelimiter(const QString& Dir)
{
    if (Dir.isEmpty() || Dir.endsWith(u'/')) {
        return Dir;
    }
    return Dir + QLatin1Char('/');
}

QString DeleteExtension(const QString& Name)
{
    for (qsizetype I = Name.size() - 1; I >= 0; --I) {
        if (Name.at(I) == u'/') {
            break;
        }
        if (Name.at(I) == u'.') {
            return Name.left(I);
        }
    }
    return Name;
}

QString ChangeExtension(const QString& Name, const QString& Ext)
{
    QString N = DeleteExtension(Name);
    const QString E = Ext.startsWith(u'.') ? Ext.mid(1) : Ext;
    if (E.isEmpty()) {
        return N;
    }
    return E.startsWith(u'.') ? N + E : N + QLatin1Char('.') + E;
}

QString AddPath(const QString& Dir, const QString& Name)
{
    if (Name.isEmpty()) {
        return Dir;
    }
    if (Dir.isEmpty()) {
        return Name;
    }
    return AddPathDelimiter(Dir) + Name;
}

QString CompleteFileName(const QString& Dir, const QString& Name, const QString& DefExt)
{
    const QString E = DefExt.startsWith(u'.') ? DefExt.mid(1) : DefExt;
    QString N = Name;
    if (!N.contains(u'.') && !E.isEmpty()) {
        N += QLatin1Char('.') + E;
    }
    // A colon is an ordinary character of a file name here; only an absolute name ignores the folder.
    if (N.startsWith(u'/') || Dir.isEmpty()) {
        return N;
    }
    return AddPathDelimiter(Dir) + N;
}

QString ShortenPath(const QString& Path, int MaxLen)
{
    const qsizetype L = Path.size();
    if (L <= MaxLen) {
        return Path;
    }
    const auto Tail = [&Path, MaxLen]() {
        if (MaxLen <= 3) {
            return QStringLiteral("...").left(qMax(0, MaxLen));
        }
        return QStringLiteral("...") + Path.right(MaxLen - 3);
    };
    // Positions are 0-based here: P is the index of the last delimiter that is not the last character.
    const qsizetype P = L >= 2 ? Path.lastIndexOf(u'/', L - 2) : -1;
    if (P < 0) {
        return Tail();
    }
    for (qsizetype Q = P > 0 ? Path.lastIndexOf(u'/', P - 1) : -1; Q >= 0;
         Q = Q > 0 ? Path.lastIndexOf(u'/', Q - 1) : -1) {
        // (Q + 1) characters up to and with the delimiter, "...", and L - P characters from P on.
        if ((Q + 1) + 3 + (L - P) <= MaxLen) {
            return Path.left(Q + 1) + QStringLiteral("...") + Path.mid(P);
        }
    }
    return Tail();
}

// -------------------------------------------------------------------------------------------------------------------
// Copy

namespace
{

class TFd
{
  public:
    TFd() = default;
    explicit TFd(int Fd)
        : FFd(Fd)
    {}
    ~TFd()
    {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }
    // Closes and reports the result; afterwards the holder is empty.
    bool Close() noexcept
    {
        const int Fd = FFd;
        FFd = -1;
        return ::close(Fd) == 0 || errno == EINTR;
    }

  private:
    int FFd = -1;
};

[[noreturn]] void RaiseCopyError(const char* Pattern, const QString& FileName, int Code)
{
    throw ECopyError(SafeFormat(Tr(Pattern), FileName), Code);
}

int LastError(int Fallback = EIO)
{
    return errno != 0 ? errno : Fallback;
}

} // namespace

void CopyFileWithTimestamp(const QString& SrcName, const QString& DestName, int Attr, int BlockSize)
{
    if (SrcName == DestName) {
        return;
    }
    const QByteArray Src = QFile::encodeName(SrcName);
    const QByteArray Dest = QFile::encodeName(DestName);
    struct stat SrcStat = {};
    if (SrcName.isEmpty() || DestName.isEmpty() || ::stat(Src.constData(), &SrcStat) != 0 ||
        !S_ISREG(SrcStat.st_mode)) {
        RaiseCopyError(N_("File not found: \"%s\""), SrcName, ENOENT);
    }
    struct stat DestStat = {};
    const bool DestExists = ::stat(Dest.constData(), &DestStat) == 0;
    if (DestExists && DestStat.st_dev == SrcStat.st_dev && DestStat.st_ino == SrcStat.st_ino) {
        return; // the same file under another name
    }
    const size_t Block = BlockSize > 0 ? static_cast<size_t>(BlockSize) : size_t{256} * 1024;
    std::vector<char> Buffer(Block);
    const struct timespec Time = SrcStat.st_mtim;
    const mode_t Mode = Attr >= 0 ? static_cast<mode_t>(Attr & 07777) : (SrcStat.st_mode & 07777);

    TFd In(::open(Src.constData(), O_RDONLY | O_CLOEXEC));
    if (!In.Valid()) {
        RaiseCopyError(N_("Error opening \"%s\""), SrcName, LastError());
    }
    if (DestExists && (DestStat.st_mode & S_IWUSR) == 0 &&
        ::chmod(Dest.constData(), (DestStat.st_mode & 07777) | S_IWUSR) != 0) {
        RaiseCopyError(N_("Error creating \"%s\""), DestName, LastError());
    }
    // Non-blocking only matters for a pipe in the destination's place: it fails at once instead of waiting.
    TFd Out(::open(Dest.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!Out.Valid()) {
        RaiseCopyError(N_("Error creating \"%s\""), DestName, LastError());
    }
    for (;;) {
        size_t Got = 0;
        while (Got < Block) {
            const ssize_t N = ::read(In.Get(), Buffer.data() + Got, Block - Got);
            if (N < 0 && errno == EINTR) {
                continue;
            }
            if (N < 0) {
                RaiseCopyError(N_("Error reading from \"%s\""), SrcName, LastError());
            }
            if (N == 0) {
                break;
            }
            Got += static_cast<size_t>(N);
        }
        size_t Put = 0;
        while (Put < Got) {
            errno = 0;
            const ssize_t N = ::write(Out.Get(), Buffer.data() + Put, Got - Put);
            if (N < 0 && errno == EINTR) {
                continue;
            }
            if (N <= 0) {
                RaiseCopyError(N_("Error writing to \"%s\""), DestName, LastError(ENOSPC));
            }
            Put += static_cast<size_t>(N);
        }
        if (Got < Block) {
            break;
        }
    }
    struct stat InStat = {};
    struct stat OutStat = {};
    errno = 0;
    if (::fstat(In.Get(), &InStat) != 0 || ::fstat(Out.Get(), &OutStat) != 0 || InStat.st_size != OutStat.st_size) {
        RaiseCopyError(N_("Error reading from \"%s\""), SrcName, LastError());
    }
    if (!In.Close()) {
        RaiseCopyError(N_("Error closing \"%s\""), SrcName, LastError());
    }
    if (!Out.Close()) {
        RaiseCopyError(N_("Error closing \"%s\""), DestName, LastError());
    }
    if (Time.tv_sec != 0 || Time.tv_nsec != 0) {
        struct timespec Times[2];
        Times[0].tv_sec = 0;
        Times[0].tv_nsec = UTIME_OMIT;
        Times[1] = Time;
        struct timespec Now = {};
        ::clock_gettime(CLOCK_REALTIME, &Now);
        if (Time.tv_sec > Now.tv_sec + time_t{24} * 60 * 60) {
            Times[1].tv_sec = 0;
            Times[1].tv_nsec = UTIME_NOW;
        }
        if (::utimensat(AT_FDCWD, Dest.constData(), Times, 0) != 0) {
            RaiseCopyError(N_("Error setting timestamps of \"%s\""), DestName, LastError());
        }
    }
    if (Mode != 0 && ::chmod(Dest.constData(), Mode) != 0) {
        RaiseCopyError(N_("Error setting attributes of \"%s\""), DestName, LastError());
    }
}

// -------------------------------------------------------------------------------------------------------------------
// Tree deletion

namespace
{

// Deletes the entries of the open directory DirFd and reports whether all of them went. Works on descriptors, so a
// folder replaced by a link in the meantime is never followed.
bool DeleteEntries(int DirFd, int& DirCount, int& FileCount, int& ErrorCount)
{
    DIR* Dir = ::fdopendir(DirFd);
    if (!Dir) {
        ::close(DirFd);
        ++ErrorCount;
        return false;
    }
    std::vector<QByteArray> SubDirs;
    std::vector<QByteArray> Files;
    while (const dirent* Entry = ::readdir(Dir)) {
        const QByteArray Name(Entry->d_name);
        if (Name == "." || Name == "..") {
            continue;
        }
        struct stat St = {};
        if (::fstatat(DirFd, Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0) {
            Files.push_back(Name); // vanished or unreadable: the unlink below decides
            continue;
        }
        if (S_ISDIR(St.st_mode)) {
            SubDirs.push_back(Name);
        } else {
            Files.push_back(Name);
        }
    }
    bool AllGone = true;
    for (const QByteArray& Name : SubDirs) {
        const int SubFd = ::openat(DirFd, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (SubFd < 0) {
            ++ErrorCount;
            AllGone = false;
            continue;
        }
        // A folder that keeps an entry is not tried, nor is any folder above it: one error for one file.
        if (!DeleteEntries(SubFd, DirCount, FileCount, ErrorCount)) {
            AllGone = false;
        } else if (::unlinkat(DirFd, Name.constData(), AT_REMOVEDIR) == 0) {
            ++DirCount;
        } else {
            ++ErrorCount;
            AllGone = false;
        }
    }
    for (const QByteArray& Name : Files) {
        // A link to a folder counts as a folder: it is removed like an empty one, never entered.
        struct stat Target = {};
        const bool LinkToDir = ::fstatat(DirFd, Name.constData(), &Target, 0) == 0 && S_ISDIR(Target.st_mode);
        if (::unlinkat(DirFd, Name.constData(), 0) == 0) {
            ++(LinkToDir ? DirCount : FileCount);
        } else {
            ++ErrorCount;
            AllGone = false;
        }
    }
    ::closedir(Dir);
    return AllGone;
}

} // namespace

void DeleteDirectoryTree(
    const QString& BaseDir, const QString& SubDir, bool DeleteBase, int& DirCount, int& FileCount, int& ErrorCount)
{
    QString D = SubDir.isEmpty() ? BaseDir : AddPathDelimiter(BaseDir) + SubDir;
    // "link/" would name what the link points to: the folder itself is meant.
    while (D.size() > 1 && D.endsWith(u'/')) {
        D.chop(1);
    }
    if (D.isEmpty()) {
        return;
    }
    const QByteArray Path = QFile::encodeName(D);
    struct stat St = {};
    if (::lstat(Path.constData(), &St) != 0) {
        return;
    }
    const bool RemoveSelf = DeleteBase || !SubDir.isEmpty();
    if (S_ISLNK(St.st_mode)) {
        // A link to a folder is removed like an empty folder; what it points to stays untouched.
        struct stat Target = {};
        if (::stat(Path.constData(), &Target) != 0 || !S_ISDIR(Target.st_mode)) {
            return;
        }
        if (RemoveSelf) {
            ++(::unlink(Path.constData()) == 0 ? DirCount : ErrorCount);
        }
        return;
    }
    if (!S_ISDIR(St.st_mode)) {
        return;
    }
    const int Fd = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) {
        ++ErrorCount;
        return;
    }
    if (DeleteEntries(Fd, DirCount, FileCount, ErrorCount) && RemoveSelf) {
        ++(::rmdir(Path.constData()) == 0 ? DirCount : ErrorCount);
    }
}

} // namespace ksmon
