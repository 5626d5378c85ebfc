// Feeds arbitrary bytes to TUnicodeIniFile as a settings file.
//
// Input: one flag byte, one byte choosing a section and a key, then the file's bytes. Every value of the file is
// read; reading must leave the file as it was. Opening for writing converts it, which must keep every value.
// Then one key is written (a key of the file, or a new one) with a value taken from the file's first bytes,
// the file saved and read again: the key reads back as written, every other key of every section as before.

#include "storage/FileUtils.h"

#include <QFile>
#include <QMap>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

using ksmon::EKsError;
using ksmon::TUnicodeIniFile;

// Section (case-folded) -> "Key=Value" lines of each section that a read reaches.
using TContent = QMap<QString, QStringList>;

TContent ReadAll(const TUnicodeIniFile& Ini)
{
    TContent Content;
    for (const QString& Section : Ini.ReadSections()) {
        const QStringList Keys = Ini.ReadSection(Section);
        QStringList Values = Ini.ReadSectionValues(Section);
        if (Keys.size() != Values.size()) {
            abort();
        }
        for (qsizetype I = 0; I < Keys.size(); ++I) {
            if (Values[I] != Keys[I] + QLatin1Char('=') + Ini.ReadString(Section, Keys[I], QStringLiteral("\x01"))) {
                abort();
            }
        }
        if (!Ini.SectionExists(Section) || Content.contains(Section.toCaseFolded())) {
            abort();
        }
        Content.insert(Section.toCaseFolded(), Values);
    }
    return Content;
}

QByteArray FileBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// What a read gives for a written value: one line. A value that a read would trim or unquote is written in quotes,
// so blanks and quotes at its ends come back as they were.
QString ExpectedValue(QString V)
{
    return V.replace(u'\r', u' ').replace(u'\n', u' ');
}

const QString& FileName()
{
    static const QString Name = [] {
        // Memory-backed when possible: every save syncs the file to the disk.
        char Shm[] = "/dev/shm/fuzz_ini.XXXXXX";
        char Tmp[] = "/tmp/fuzz_ini.XXXXXX";
        char* Template = mkdtemp(Shm) ? Shm : mkdtemp(Tmp);
        if (!Template) {
            abort();
        }
        static std::string Dir = Template;
        std::atexit([] {
            const std::string File = Dir + "/KsMon.ini";
            unlink(File.c_str());
            rmdir(Dir.c_str());
        });
        return QString::fromLocal8Bit(Template) + QStringLiteral("/KsMon.ini");
    }();
    return Name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 2) {
        return 0;
    }
    const uint8_t Flags = Data[0];
    const uint8_t Choice = Data[1];
    const QByteArray Bytes(reinterpret_cast<const char*>(Data + 2), static_cast<qsizetype>(Size - 2));
    const QString& Name = FileName();
    {
        QFile F(Name);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Bytes) != Bytes.size()) {
            abort();
        }
    }

    TContent Before;
    {
        const auto Reader = TUnicodeIniFile::CreateForRead(Name);
        Before = ReadAll(*Reader);
    }
    if (FileBytes(Name) != Bytes) {
        abort(); // a read changed the file
    }

    try {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        if (!FileBytes(Name).startsWith(QByteArray("\xFF\xFE", 2))) {
            abort();
        }
        TContent Converted = ReadAll(*Ini);
        // The marker section takes the lines above the first header; every other section stays as it was.
        const QString Unicode = QStringLiteral("unicode");
        Converted.remove(Unicode);
        TContent Compare = Before;
        Compare.remove(Unicode);
        if (Converted != Compare) {
            abort();
        }

        // A key of the file or a new one.
        QString Section = QStringLiteral("Fuzz");
        QString Key = QStringLiteral("Value");
        const QStringList Sections = Ini->ReadSections();
        if ((Flags & 1) != 0 && !Sections.isEmpty()) {
            Section = Sections[Choice % Sections.size()];
            const QStringList Keys = Ini->ReadSection(Section);
            if ((Flags & 2) != 0 && !Keys.isEmpty()) {
                Key = Keys[(Choice / 16) % Keys.size()];
            }
        }
        const QString Value =
            (Flags & 4) != 0 ? QString::fromUtf8(Bytes.left(64)) : QString::fromLatin1(Bytes.left(64));
        Ini->WriteString(Section, Key, Value);
        Ini->UpdateFile();

        const auto Reader = TUnicodeIniFile::CreateForRead(Name);
        if (Reader->ReadString(Section, Key, QStringLiteral("\x01")) != ExpectedValue(Value)) {
            abort();
        }
        TContent After = ReadAll(*Reader);
        After.remove(Unicode);
        for (auto It = Compare.cbegin(); It != Compare.cend(); ++It) {
            if (It.key() == Section.toCaseFolded()) {
                continue;
            }
            if (After.value(It.key()) != It.value()) {
                abort(); // another section changed
            }
        }
    } catch (const EKsError&) {
        // A section or key name the writer refuses: a clear error, never a changed file.
    }
    return 0;
}
