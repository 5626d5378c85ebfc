#pragma once

#include "core/Errors.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace ksmon
{

// Raised by CopyFileWithTimestamp; ErrorCode() is the errno value of the failure (2 for a missing source).
class ECopyError final : public EKsError
{
  public:
    ECopyError(const QString& Msg, int FError)
        : EKsError(Msg)
        , FErrorCode(FError)
    {}
    int ErrorCode() const noexcept { return FErrorCode; }

  private:
    int FErrorCode;
};

// Raised by TUnicodeIniFile when its file cannot be opened for writing ("Cannot open file ...") or when
// changes cannot reach the disk ("Unable to write to ..."). Reason() is the system's text for why, where known.
class EIniFileError final : public EKsError
{
  public:
    explicit EIniFileError(const QString& Msg, const QString& Why = QString())
        : EKsError(Msg)
        , FReason(Why)
    {}
    const QString& Reason() const noexcept { return FReason; }

  private:
    QString FReason;
};

struct TIniData;

// The settings file: an INI file kept as UTF-16 little-endian text with the mark FF FE and the first line
// "[Unicode]", lines ended by CR LF. Section and key names compare without regard to case; a key is read from
// the first section of its name; values are trimmed of blanks and lose one pair of enclosing quotes.
//
// The file is parsed once when the object is created; reads come from memory. Writes are kept in memory and
// reach the disk with UpdateFile() (which raises EIniFileError "Unable to write to ..." on failure) or, at the
// latest, when the object is destroyed (a failure there cannot raise; call UpdateFile() to see it). At each
// update the file is read again and this object's changes are applied to it, so changes that another object
// saved in between survive; the file is then replaced atomically (temporary file and rename). Where that cannot
// be had, because the folder forbids the temporary file or the file has further hard links that a rename would
// cut off, the file is overwritten in place.
// Lines the reader does not understand (comments, garbage) are kept as they are.
//
// An object created for reading never changes the file; its write operations raise EIniFileError.
// One object belongs to one thread at a time.
class TUnicodeIniFile final
{
  public:
    // The file is not touched; a missing or unreadable file reads as empty.
    static std::unique_ptr<TUnicodeIniFile> CreateForRead(const QString& FileName);
    // Makes sure the file is UTF-16 (converting an older single-byte, UTF-8 or UTF-16 BE file once) or creates
    // it with its mark when its folder exists. Raises EIniFileError when the file exists but cannot be
    // opened for reading and writing; the file is then unchanged. A missing folder creates nothing and raises
    // nothing here (UpdateFile fails later).
    static std::unique_ptr<TUnicodeIniFile> CreateForWrite(const QString& FileName);

    ~TUnicodeIniFile();
    TUnicodeIniFile(const TUnicodeIniFile&) = delete;
    TUnicodeIniFile& operator=(const TUnicodeIniFile&) = delete;

    const QString& FileName() const noexcept { return FFileName; }
    bool IsWritable() const noexcept { return FWritable; }

    // Values of up to 65,535 characters come back whole; longer ones are cut there.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else (also out of range) gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    qint64 ReadInt64(const QString& Section, const QString& Ident, qint64 Default) const;
    // Read as an integer: any value other than 0 is true; a missing or bad value gives Default.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;

    // Line breaks in a value are stored as blanks (a value is one line of the file).
    // Section names must not contain ']' or line breaks, key names no '=' or line breaks and not be empty:
    // such names raise EIniFileError.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    void WriteInt64(const QString& Section, const QString& Ident, qint64 Value);
    // Written as "1" or "0".
    void WriteBool(const QString& Section, const QString& Ident, bool Value);

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // Key names of the section, in file order.
    QStringList ReadSection(const QString& Section) const;
    // Names of all sections, each once, in file order.
    QStringList ReadSections() const;
    // "Key=Value" lines of the section (values as ReadString gives them).
    QStringList ReadSectionValues(const QString& Section) const;

    // Removes every section of that name: its header and all of its lines.
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);

    // Writes pending changes to the disk; raises EIniFileError "Unable to write to <file>" when it cannot.
    // Does nothing when nothing changed.
    void UpdateFile();

  private:
    TUnicodeIniFile(const QString& FileName, bool Writable);
    void CheckWritable() const;

    QString FFileName;
    bool FWritable;
    std::unique_ptr<TIniData> FData;
};

// Name operations; '/' is the path delimiter. They cannot fail and may run on any thread.

// Empty for an empty Dir, else Dir ending in exactly one added '/' (none added if it ends in one).
QString AddPathDelimiter(const QString& Dir);
// Name without its extension (a dot in a folder part is never taken; ".hidden" becomes empty).
QString DeleteExtension(const QString& Name);
// Name with its extension replaced by Ext ("ini" or ".ini"); an empty Ext removes it.
QString ChangeExtension(const QString& Name, const QString& Ext);
// Dir and Name joined by one '/'; Dir as given when Name is empty.
QString AddPath(const QString& Dir, const QString& Name);
// Name with DefExt added when it has no dot at all, and Dir put before it unless Name is absolute or Dir empty.
QString CompleteFileName(const QString& Dir, const QString& Name, const QString& DefExt);
// Path shortened to at most MaxLen characters by replacing folder names with "...".
QString ShortenPath(const QString& Path, int MaxLen);

// Copies SrcName to DestName with the source's modification time (a time more than one day ahead becomes now)
// and the permission bits Attr (-1: the source's; 0: the default of a new file). Raises ECopyError.
void CopyFileWithTimestamp(const QString& SrcName, const QString& DestName, int Attr, int BlockSize);

// Deletes the tree below BaseDir/SubDir (and that folder itself when DeleteBase is true or SubDir is not empty),
// adding to the counters. Symbolic links are removed, never followed. Raises nothing: failures are counted.
void DeleteDirectoryTree(
    const QString& BaseDir, const QString& SubDir, bool DeleteBase, int& DirCount, int& FileCount, int& ErrorCount);

} // namespace ksmon
