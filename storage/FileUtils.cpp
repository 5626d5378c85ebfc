#include "storage/FileUtils.h"

namespace ksmon
{

struct TIniData
{};

TUnicodeIniFile::TUnicodeIniFile(const QString& FileName, bool Writable)
    : FFileName(FileName)
    , FWritable(Writable)
    , FData(std::make_unique<TIniData>())
{}

TUnicodeIniFile::~TUnicodeIniFile() = default;

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForRead(const QString& FileName)
{
    return std::unique_ptr<TUnicodeIniFile>(new TUnicodeIniFile(FileName, false));
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForWrite(const QString& FileName)
{
    return std::unique_ptr<TUnicodeIniFile>(new TUnicodeIniFile(FileName, true));
}

void TUnicodeIniFile::CheckWritable() const {}
QString TUnicodeIniFile::ReadString(const QString&, const QString&, const QString& Default) const
{
    return Default;
}
int TUnicodeIniFile::ReadInteger(const QString&, const QString&, int Default) const
{
    return Default;
}
qint64 TUnicodeIniFile::ReadInt64(const QString&, const QString&, qint64 Default) const
{
    return Default;
}
bool TUnicodeIniFile::ReadBool(const QString&, const QString&, bool Default) const
{
    return Default;
}
void TUnicodeIniFile::WriteString(const QString&, const QString&, const QString&) {}
void TUnicodeIniFile::WriteInteger(const QString&, const QString&, int) {}
void TUnicodeIniFile::WriteInt64(const QString&, const QString&, qint64) {}
void TUnicodeIniFile::WriteBool(const QString&, const QString&, bool) {}
bool TUnicodeIniFile::SectionExists(const QString&) const
{
    return false;
}
bool TUnicodeIniFile::ValueExists(const QString&, const QString&) const
{
    return false;
}
QStringList TUnicodeIniFile::ReadSection(const QString&) const
{
    return {};
}
QStringList TUnicodeIniFile::ReadSections() const
{
    return {};
}
QStringList TUnicodeIniFile::ReadSectionValues(const QString&) const
{
    return {};
}
void TUnicodeIniFile::EraseSection(const QString&) {}
void TUnicodeIniFile::DeleteKey(const QString&, const QString&) {}
void TUnicodeIniFile::UpdateFile() {}

QString AddPathDelimiter(const QString& Dir)
{
    return Dir;
}
QString DeleteExtension(const QString& Name)
{
    return Name;
}
QString ChangeExtension(const QString& Name, const QString&)
{
    return Name;
}
QString AddPath(const QString& Dir, const QString&)
{
    return Dir;
}
QString CompleteFileName(const QString&, const QString& Name, const QString&)
{
    return Name;
}
QString ShortenPath(const QString& Path, int)
{
    return Path;
}
void CopyFileWithTimestamp(const QString&, const QString&, int, int) {}
void DeleteDirectoryTree(const QString&, const QString&, bool, int&, int&, int&) {}

} // namespace ksmon
