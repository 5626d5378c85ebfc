/*
 * Tests TUnicodeIniFile, which keeps settings as UTF-16 little-endian text with a byte order mark
 * and a leading [Unicode] line. CreateForWrite converts a file in another encoding on opening and
 * creates a missing file at once. CreateForRead reads any encoding, never touches the disk and
 * raises EIniFileError on changes. Changes are held in memory and visible to reads at once, then
 * saved by UpdateFile or on destruction. Saving replaces a plain file by rename with its mode
 * kept, but writes in place through symbolic and hard links. The helpers below build and decode
 * raw bytes so each check sees the exact file content.
 */
#include "storage/FileUtils.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using ksmon::EIniFileError;
using ksmon::TUnicodeIniFile;
using ksmon::test::ReadBytes;
using ksmon::test::RunningAsRoot;

namespace
{

// Writes raw bytes, truncating any old content. QVERIFY and QCOMPARE in this void helper return
// from the helper only, so a failure is recorded while the calling test goes on.
void WriteBytes(const QString& FileName, const QByteArray& Bytes)
{
    QFile F(FileName);
    QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(F.write(Bytes), Bytes.size());
}

// Encodes each UTF-16 unit as low byte then high byte, after an optional FF FE mark. For example,
// "A" gives FF FE 41 00. Characters outside the basic plane arrive as two surrogate units and are
// encoded one unit at a time.
QByteArray Utf16Le(const QString& Text, bool Mark = true)
{
    QByteArray B = Mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar C : Text) {
        B.append(static_cast<char>(C.unicode() & 0xFF)).append(static_cast<char>(C.unicode() >> 8));
    }
    return B;
}

QByteArray Utf16Be(const QString& Text)
{
    // The big-endian mark FE FF is followed by each unit with its high byte first. Only the
    // conversion rows use this form.
    QByteArray B("\xFE\xFF", 2);
    for (const QChar C : Text) {
        B.append(static_cast<char>(C.unicode() >> 8)).append(static_cast<char>(C.unicode() & 0xFF));
    }
    return B;
}

// The file as UTF-16 text after its mark; empty when it does not start with FF FE.
QString FileText(const QString& FileName)
{
    const QByteArray B = ReadBytes(FileName);
    if (!B.startsWith(QByteArray("\xFF\xFE", 2))) {
        return {};
    }
    QString S;
    // Pairs bytes from offset 2 onward and drops a trailing odd byte. With 5 bytes, i=2 yields one
    // unit, and i=4 stops because 5 < 5 is false.
    for (qsizetype i = 2; i + 1 < B.size(); i += 2) {
        S.append(QChar(
            static_cast<char16_t>(static_cast<unsigned char>(B[i]) | (static_cast<unsigned char>(B[i + 1]) << 8))));
    }
    return S;
}

// A non-ASCII path with blanks, used to check that conversions keep every character.
const QString DirWithUmlauts = QStringLiteral("/home/jörg/Bücher für Öl");

} // namespace

class TestUnicodeIniFile final : public QObject
{
    Q_OBJECT

  private slots:
    void init();

    void convertsOnFirstCreateForWrite_data();
    void convertsOnFirstCreateForWrite();
    void convertsFixtureFromOlderVersion();
    void secondCreateForWriteChangesNothing();
    void createsNewFileWithMark();
    void missingFolderCreatesNothing();
    void readNeverChangesFile_data();
    void readNeverChangesFile();
    void missingOrBadFileReadsDefaults_data();
    void missingOrBadFileReadsDefaults();
    void createForWriteOnDirectoryRaises();

    void readValue_data();
    void readValue();
    void readInt64_data();
    void readInt64();
    void readIntegerAndBool();
    void readInteger_data();
    void readInteger();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void longValues();
    void namesIgnoreCaseAndFirstSectionWins();
    void sectionQueries();

    void writeKeepsLayout();
    void eraseSectionAndDeleteKey();
    void lineBreakInValueStaysOneLine();
    void badNamesRaise();
    void changesOfTwoObjectsBothSurvive();
    void destructionSavesPendingChanges();
    void replacesFileAtomically();
    void unwritableFileRaises();
    void linkedFileStaysLinked();
    void hardLinkKeepsItsLink();
    void replaceKeepsPermissions();
    void oversizeFileSaysWhy();
    void permissionCasesAsUser();
    void permissionCases_data();
    void permissionCases();

  private:
    // Replaced in init before every test function and data row, so each starts with an empty
    // folder. The previous QTemporaryDir removes its folder when destroyed.
    std::unique_ptr<QTemporaryDir> FDir;
    // Valid only after init has set FDir.
    QString Path(const QString& Name) const { return FDir->filePath(Name); }
};

void TestUnicodeIniFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestUnicodeIniFile::convertsOnFirstCreateForWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Text uses CRLF, while the windows-1252 row ends its last line with a bare LF. The converted
    // file must still end every line with CRLF.
    const QString Text = QStringLiteral("[Monitor00]\r\nDirectory=") + DirWithUmlauts + QStringLiteral("\r\n");
    QByteArray Cp1252 = QByteArrayLiteral("[Monitor00]\r\nDirectory=/home/j\xF6rg/B\xFC"
                                          "cher f\xFCr \xD6l\n");
    QTest::newRow("windows-1252") << Cp1252;
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    QTest::newRow("utf-8 without mark") << Text.toUtf8();
    QTest::newRow("utf-16 be") << Utf16Be(Text);
    // First turns CRLF into CR, then the remaining LF into CR, so every line end is a lone CR.
    QTest::newRow("lone cr line ends") << QByteArray(Cp1252).replace("\r\n", "\r").replace('\n', '\r');
}

void TestUnicodeIniFile::convertsOnFirstCreateForWrite()
{
    QFETCH(QByteArray, bytes);
    const QString Name = Path(QStringLiteral("KsMon.ini"));
    WriteBytes(Name, bytes);
    {
        // Ini is scoped so the object is gone before the raw file is inspected. Only
        // CreateForWrite itself has converted the file.
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        QCOMPARE(Ini->ReadString(QStringLiteral("Monitor00"), QStringLiteral("Directory"), {}), DirWithUmlauts);
    }
    // Conversion puts a [Unicode] line first and keeps the original lines, rewritten as UTF-16
    // with CRLF.
    QCOMPARE(FileText(Name),
             QStringLiteral("[Unicode]\r\n[Monitor00]\r\nDirectory=") + DirWithUmlauts + QStringLiteral("\r\n"));
    auto Reader = TUnicodeIniFile::CreateForRead(Name);
    QCOMPARE(Reader->ReadString(QStringLiteral("Monitor00"), QStringLiteral("Directory"), {}), DirWithUmlauts);
}

void TestUnicodeIniFile::convertsFixtureFromOlderVersion()
{
    const QString Name = Path(QStringLiteral("KsMon.ini"));
    // KSMON_TEST_DATA_DIR comes from the build. The mode is then set so the copy is writable
    // whatever mode the fixture has.
    QVERIFY(QFile::copy(QStringLiteral(KSMON_TEST_DATA_DIR "/storage/KsMon-cp1252.ini"), Name));
    QVERIFY(QFile::setPermissions(Name, QFile::ReadOwner | QFile::WriteOwner));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    // The fixture starts with a comment line; conversion inserts [Unicode] before it and keeps the
    // comment. The check uses a prefix, so the rest of the file is checked through reads.
    QVERIFY(ReadBytes(Name).startsWith(Utf16Le(QStringLiteral("[Unicode]\r\n; KsMon settings\r\n"))));
    QCOMPARE(Ini->ReadString(QStringLiteral("Monitor00"), QStringLiteral("Directory"), {}),
             QStringLiteral("/home/jörg/Dokumente/Übersicht"));
    QCOMPARE(Ini->ReadString(QStringLiteral("Monitor00"), QStringLiteral("Filter"), {}),
             QStringLiteral("*.doc|*.xls|€uro*"));
    QCOMPARE(Ini->ReadInteger(QStringLiteral("Settings"), QStringLiteral("Interval"), 0), 600);
}

void TestUnicodeIniFile::secondCreateForWriteChangesNothing()
{
    const QString Name = Path(QStringLiteral("KsMon.ini"));
    WriteBytes(Name, QByteArrayLiteral("[A]\nx=\xE4\n"));
    // The first call converts the LF, windows-1252 file; the second finds it already converted.
    TUnicodeIniFile::CreateForWrite(Name);
    const QByteArray First = ReadBytes(Name);
    const QDateTime FirstTime = QFileInfo(Name).lastModified();
    TUnicodeIniFile::CreateForWrite(Name);
    // Same bytes and modification time show the second CreateForWrite wrote nothing, and no second
    // [Unicode] line is added.
    QCOMPARE(ReadBytes(Name), First);
    QCOMPARE(QFileInfo(Name).lastModified(), FirstTime);
    QCOMPARE(FileText(Name).count(QStringLiteral("[Unicode]")), 1);
    QVERIFY(FileText(Name).startsWith(QStringLiteral("[Unicode]\r\n[A]\r\nx=ä\r\n")));
}

void TestUnicodeIniFile::createsNewFileWithMark()
{
    const QString Name = Path(QStringLiteral("new.ini"));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        // A missing file is created with just the mark and the [Unicode] line before any value is
        // written.
        QCOMPARE(ReadBytes(Name), Utf16Le(QStringLiteral("[Unicode]\r\n")));
        Ini->WriteString(QStringLiteral("Main"), QStringLiteral("Name"), QStringLiteral("Übung ✓"));
        Ini->UpdateFile();
    }
    // A new section goes at the end with no blank line, and the non-ASCII value is stored
    // verbatim.
    QCOMPARE(ReadBytes(Name), Utf16Le(QStringLiteral("[Unicode]\r\n[Main]\r\nName=Übung ✓\r\n")));
}

void TestUnicodeIniFile::missingFolderCreatesNothing()
{
    const QString Folder = Path(QStringLiteral("missing"));
    const QString Name = Folder + QStringLiteral("/KsMon.ini");
    // A missing folder makes CreateForWrite neither create anything nor raise; reads return their
    // defaults.
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    QVERIFY(!QFileInfo::exists(Folder));
    QCOMPARE(Ini->ReadString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("def")), QStringLiteral("def"));
    Ini->WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    // Reads see the change; the disk cannot take it.
    QCOMPARE(Ini->ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("1"));
    try {
        Ini->UpdateFile();
        QFAIL("UpdateFile did not raise");
    } catch (const EIniFileError& E) {
        // The message is exactly this fixed text followed by the file name.
        QCOMPARE(E.Message(), QStringLiteral("Unable to write to ") + Name);
    }
    Ini.reset(); // destruction must not raise either
    QVERIFY(!QFileInfo::exists(Folder));
}

void TestUnicodeIniFile::readNeverChangesFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("windows-1252") << QByteArrayLiteral("[A]\r\nx=M\xFCller\r\n");
    QTest::newRow("utf-16 without marker line") << Utf16Le(QStringLiteral("[A]\r\nx=1\r\n"));
    // The length is passed explicitly because the data starts with a zero byte, which would
    // otherwise end the literal.
    QTest::newRow("garbage") << QByteArray("\x00\xFF\xFE[\x80=\n\r\r=[]]\xC3", 15);
    QTest::newRow("empty") << QByteArray();
}

void TestUnicodeIniFile::readNeverChangesFile()
{
    QFETCH(QByteArray, bytes);
    const QString Name = Path(QStringLiteral("ro.ini"));
    WriteBytes(Name, bytes);
    const QDateTime Time = QFileInfo(Name).lastModified();
    {
        auto Ini = TUnicodeIniFile::CreateForRead(Name);
        // Walks every section and key so the parser sees all of the file, including the garbage
        // row.
        for (const QString& S : Ini->ReadSections()) {
            for (const QString& K : Ini->ReadSection(S)) {
                Ini->ReadString(S, K, {});
            }
        }
        QVERIFY_THROWS_EXCEPTION(EIniFileError,
                                 Ini->WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
        QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->EraseSection(QStringLiteral("A")));
        // UpdateFile on a read-only object is accepted without error and writes nothing.
        Ini->UpdateFile();
    }
    QCOMPARE(ReadBytes(Name), bytes);
    QCOMPARE(QFileInfo(Name).lastModified(), Time);
    // Hidden entries are listed too, so no temporary or lock file may have been left.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ro.ini")});
}

void TestUnicodeIniFile::missingOrBadFileReadsDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("nothing.ini");
    QTest::newRow("directory") << QStringLiteral("folder.ini");
    // A name with a line break, wildcards, backslash, quotes and a tab must also just read as
    // empty.
    QTest::newRow("odd characters") << QStringLiteral("a\nb*?[]\\:\"<>|\t.ini");
}

void TestUnicodeIniFile::missingOrBadFileReadsDefaults()
{
    QFETCH(QString, name);
    // folder.ini is created for every row, so the final listing proves no row created any other
    // entry.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder.ini")));
    auto Ini = TUnicodeIniFile::CreateForRead(Path(name));
    QCOMPARE(Ini->ReadString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(Ini->ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 7), 7);
    QCOMPARE(Ini->ReadInt64(QStringLiteral("A"), QStringLiteral("x"), -7), -7);
    QCOMPARE(Ini->ReadBool(QStringLiteral("A"), QStringLiteral("x"), true), true);
    QVERIFY(Ini->ReadSections().isEmpty());
    QVERIFY(!Ini->SectionExists(QStringLiteral("A")));
    QCOMPARE(QDir(FDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("folder.ini")});
}

void TestUnicodeIniFile::createForWriteOnDirectoryRaises()
{
    const QString Name = Path(QStringLiteral("folder.ini"));
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder.ini")));
    try {
        TUnicodeIniFile::CreateForWrite(Name);
        QFAIL("CreateForWrite did not raise");
    } catch (const EIniFileError& E) {
        // The message starts with the quoted file name; QVERIFY2 shows the whole message when it
        // does not.
        QVERIFY2(E.Message().startsWith(QStringLiteral("Cannot open file \"") + Name + QStringLiteral("\"")),
                 qPrintable(E.Message()));
    }
    QVERIFY(QFileInfo(Name).isDir());
}

void TestUnicodeIniFile::readValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // Blanks and tabs around key and value are trimmed.
    QTest::newRow("blanks around") << QStringLiteral("  Key \t=  a b \t") << QStringLiteral("a b");
    // Exactly one pair of matching outer quotes, double or single, is removed and the inside is
    // kept verbatim. For example, ""x"" reads as "x". Unmatched or lone quotes stay.
    QTest::newRow("double quotes") << QStringLiteral("Key=\"  a b  \"") << QStringLiteral("  a b  ");
    QTest::newRow("single quotes") << QStringLiteral("Key='x'") << QStringLiteral("x");
    QTest::newRow("only one pair") << QStringLiteral("Key=\"\"x\"\"") << QStringLiteral("\"x\"");
    QTest::newRow("mixed quotes stay") << QStringLiteral("Key=\"x'") << QStringLiteral("\"x'");
    QTest::newRow("lone quote stays") << QStringLiteral("Key=\"") << QStringLiteral("\"");
    QTest::newRow("empty quotes") << QStringLiteral("Key=''") << QString();
    // The value starts after the first equals sign.
    QTest::newRow("after first equals") << QStringLiteral("Key=a=b") << QStringLiteral("a=b");
    QTest::newRow("empty") << QStringLiteral("Key=") << QString();
}

void TestUnicodeIniFile::readValue()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    const QString Name = Path(QStringLiteral("v.ini"));
    // Written in the converted form so CreateForRead takes the file as it is.
    WriteBytes(Name, Utf16Le(QStringLiteral("[Unicode]\r\n[S]\r\n") + line + QStringLiteral("\r\n")));
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    const QString Value = Ini->ReadString(QStringLiteral("S"), QStringLiteral("Key"), QStringLiteral("default"));
    QCOMPARE(Value, expected);
    // QCOMPARE treats a null and an empty QString as equal. This check makes sure an empty value
    // is returned as empty, not null like a missing one.
    QVERIFY(!Value.isNull());
}

void TestUnicodeIniFile::readInt64_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("expected");
    const qint64 Def = 4711;
    // ReadInt64 accepts 0x, 0X and $ as hex prefixes. A sign may come only before the prefix, and
    // surrounding blanks are trimmed. A prefix without digits, trailing junk, a fraction or
    // non-ASCII digits give the default.
    QTest::newRow("0x1F") << QStringLiteral("0x1F") << qint64(31);
    QTest::newRow("$1F") << QStringLiteral("$1F") << qint64(31);
    QTest::newRow("0X1f") << QStringLiteral("0X1f") << qint64(31);
    QTest::newRow("0x alone") << QStringLiteral("0x") << Def;
    QTest::newRow("$ alone") << QStringLiteral("$") << Def;
    QTest::newRow("12abc") << QStringLiteral("12abc") << Def;
    QTest::newRow("-5") << QStringLiteral("-5") << qint64(-5);
    QTest::newRow("plus sign") << QStringLiteral("+7") << qint64(7);
    QTest::newRow("negative hex") << QStringLiteral("-$1F") << qint64(-31);
    QTest::newRow("sign after 0x") << QStringLiteral("0x-1") << Def;
    QTest::newRow("blanks") << QStringLiteral("  42 ") << qint64(42);
    QTest::newRow("empty") << QString() << Def;
    // Decimal must fit in qint64: the max and min read exactly, and one past the max gives the
    // default.
    QTest::newRow("max") << QStringLiteral("9223372036854775807") << std::numeric_limits<qint64>::max();
    QTest::newRow("min") << QStringLiteral("-9223372036854775808") << std::numeric_limits<qint64>::min();
    QTest::newRow("overflow") << QStringLiteral("9223372036854775808") << Def;
    // Hex takes up to 16 digits as a 64-bit pattern, so all Fs read as -1. A 17th significant
    // digit gives the default.
    QTest::newRow("64-bit hex") << QStringLiteral("$FFFFFFFFFFFFFFFF") << qint64(-1);
    QTest::newRow("too many hex digits") << QStringLiteral("0x10000000000000000") << Def;
    QTest::newRow("fraction") << QStringLiteral("1.5") << Def;
    QTest::newRow("arabic digits") << QStringLiteral("\u0661\u0662") << Def;
}

void TestUnicodeIniFile::readInt64()
{
    QFETCH(QString, stored);
    QFETCH(qint64, expected);
    const QString Name = Path(QStringLiteral("n.ini"));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    // The raw text goes in through WriteString so the parser sees it unchanged. WriteInt64 then
    // writes each expected value, including the default and the extremes, and reads it back.
    Ini->WriteString(QStringLiteral("N"), QStringLiteral("Value"), stored);
    QCOMPARE(Ini->ReadInt64(QStringLiteral("N"), QStringLiteral("Value"), 4711), expected);
    Ini->WriteInt64(QStringLiteral("N"), QStringLiteral("Back"), expected);
    QCOMPARE(Ini->ReadInt64(QStringLiteral("N"), QStringLiteral("Back"), 0), expected);
}

void TestUnicodeIniFile::readIntegerAndBool()
{
    const QString Name = Path(QStringLiteral("b.ini"));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        // WriteBool stores 1 and 0, as the file text below shows.
        Ini->WriteBool(QStringLiteral("B"), QStringLiteral("On"), true);
        Ini->WriteBool(QStringLiteral("B"), QStringLiteral("Off"), false);
        Ini->WriteInteger(QStringLiteral("B"), QStringLiteral("Int"), -123);
        Ini->WriteString(QStringLiteral("B"), QStringLiteral("Two"), QStringLiteral("2"));
        Ini->WriteString(QStringLiteral("B"), QStringLiteral("Word"), QStringLiteral("true"));
        Ini->WriteString(QStringLiteral("B"), QStringLiteral("Big"), QStringLiteral("4294967296"));
        Ini->UpdateFile();
    }
    QVERIFY(FileText(Name).endsWith(
        QStringLiteral("On=1\r\nOff=0\r\nInt=-123\r\nTwo=2\r\nWord=true\r\nBig=4294967296\r\n")));
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QCOMPARE(Ini->ReadBool(QStringLiteral("B"), QStringLiteral("On"), false), true);
    QCOMPARE(Ini->ReadBool(QStringLiteral("B"), QStringLiteral("Off"), true), false);
    // A nonzero number such as 2 reads as true. The word true is not a number, so ReadBool returns
    // the default whichever default is given.
    QCOMPARE(Ini->ReadBool(QStringLiteral("B"), QStringLiteral("Two"), false), true);
    QCOMPARE(Ini->ReadBool(QStringLiteral("B"), QStringLiteral("Word"), false), false);
    QCOMPARE(Ini->ReadBool(QStringLiteral("B"), QStringLiteral("Word"), true), true);
    QCOMPARE(Ini->ReadInteger(QStringLiteral("B"), QStringLiteral("Int"), 0), -123);
    // 4294967296 is 2^32, outside int, so ReadInteger falls back to 9 while ReadInt64 reads it.
    QCOMPARE(Ini->ReadInteger(QStringLiteral("B"), QStringLiteral("Big"), 9), 9);
    QCOMPARE(Ini->ReadInt64(QStringLiteral("B"), QStringLiteral("Big"), 9), Q_INT64_C(4294967296));
}

void TestUnicodeIniFile::readInteger_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    const int Def = 4711;
    // Hex up to 8 digits is taken as a 32-bit pattern: $FFFFFFFF gives -1 and $80000000 gives
    // INT_MIN. Any hex value above $FFFFFFFF gives the default.
    QTest::newRow("32-bit pattern") << QStringLiteral("$FFFFFFFF") << -1;
    QTest::newRow("0x form") << QStringLiteral("0xFFFFFFFE") << -2;
    QTest::newRow("sign bit") << QStringLiteral("$80000000") << INT_MIN;
    QTest::newRow("negative hex") << QStringLiteral("-$1") << -1;
    QTest::newRow("small hex") << QStringLiteral("$7FFFFFFF") << INT_MAX;
    QTest::newRow("wider than 32 bits") << QStringLiteral("$100000000") << Def;
    QTest::newRow("64-bit pattern") << QStringLiteral("$FFFFFFFFFFFFFFFF") << Def;
    // Decimal must fit in int. 4294967295 gives the default even though its hex form $FFFFFFFF is
    // accepted.
    QTest::newRow("decimal beyond range") << QStringLiteral("4294967295") << Def;
    QTest::newRow("decimal max") << QStringLiteral("2147483647") << INT_MAX;
    QTest::newRow("decimal min") << QStringLiteral("-2147483648") << INT_MIN;
    QTest::newRow("word") << QStringLiteral("abc") << Def;
}

void TestUnicodeIniFile::readInteger()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    auto Ini = TUnicodeIniFile::CreateForWrite(Path(QStringLiteral("i.ini")));
    Ini->WriteString(QStringLiteral("N"), QStringLiteral("Value"), stored);
    QCOMPARE(Ini->ReadInteger(QStringLiteral("N"), QStringLiteral("Value"), 4711), expected);
}

void TestUnicodeIniFile::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    // Values that reading would change are written inside double quotes: those with leading or
    // trailing blanks, only blanks, or a quote at both ends. A pair of outer quotes is then
    // stripped back off on reading. A quote in the middle stays unquoted, and an empty value
    // writes "K=".
    QTest::newRow("plain") << QStringLiteral("/home/u/Docs") << QStringLiteral("K=/home/u/Docs");
    QTest::newRow("trailing blank") << QStringLiteral("/home/u/Docs ") << QStringLiteral("K=\"/home/u/Docs \"");
    QTest::newRow("leading blank") << QStringLiteral(" x") << QStringLiteral("K=\" x\"");
    QTest::newRow("in quotes") << QStringLiteral("\"q\"") << QStringLiteral("K=\"\"q\"\"");
    QTest::newRow("in apostrophes") << QStringLiteral("'q'") << QStringLiteral("K=\"'q'\"");
    QTest::newRow("quote inside") << QStringLiteral("a\"b") << QStringLiteral("K=a\"b");
    QTest::newRow("blanks only") << QStringLiteral("  ") << QStringLiteral("K=\"  \"");
    QTest::newRow("empty") << QString() << QStringLiteral("K=");
}

void TestUnicodeIniFile::valuesReadBackAsWritten()
{
    QFETCH(QString, value);
    QFETCH(QString, line);
    const QString Name = Path(QStringLiteral("v.ini"));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        Ini->WriteString(QStringLiteral("S"), QStringLiteral("K"), value);
        // Before saving, the read comes from memory.
        QCOMPARE(Ini->ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")), value);
    }
    // The value was saved by destruction at the end of the block.
    QVERIFY(FileText(Name).contains(QStringLiteral("\r\n") + line + QStringLiteral("\r\n")));
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QCOMPARE(Ini->ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")), value);
}

void TestUnicodeIniFile::longValues()
{
    const QString Name = Path(QStringLiteral("long.ini"));
    // 10000 non-ASCII characters must survive whole.
    const QString Ten = QString(10000, u'ü');
    QString Over;
    // The letters cycle a to z, so a cut at the wrong place would show in the comparison.
    for (int i = 0; i < 70000; ++i) {
        Over.append(QChar(u'a' + i % 26));
    }
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        Ini->WriteString(QStringLiteral("L"), QStringLiteral("Ten"), Ten);
        Ini->WriteString(QStringLiteral("L"), QStringLiteral("Over"), Over);
    }
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QCOMPARE(Ini->ReadString(QStringLiteral("L"), QStringLiteral("Ten"), {}), Ten);
    // After saving and reopening, a value longer than 65535 characters reads as its first 65535.
    QCOMPARE(Ini->ReadString(QStringLiteral("L"), QStringLiteral("Over"), {}), Over.left(65535));
}

void TestUnicodeIniFile::namesIgnoreCaseAndFirstSectionWins()
{
    const QString Name = Path(QStringLiteral("c.ini"));
    WriteBytes(Name, Utf16Le(QStringLiteral("[Unicode]\r\n[Übung]\r\nÄrger=1\r\nÄRGER=2\r\n[üBUNG]\r\nÄrger=3\r\n"
                                            "Only=second\r\n")));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    // Section and key names match without regard to case, including non-ASCII letters. The first
    // matching section and key are the ones read.
    QCOMPARE(Ini->ReadString(QStringLiteral("ÜBUNG"), QStringLiteral("ärger"), {}), QStringLiteral("1"));
    // Only appears only in the second, case-variant section. The default returned shows the lookup
    // does not fall through to it.
    QCOMPARE(Ini->ReadString(QStringLiteral(" übung "), QStringLiteral("Only"), QStringLiteral("d")),
             QStringLiteral("d"));
    // ReadSections lists each name once, spelled as first seen.
    QCOMPARE(Ini->ReadSections(), (QStringList{QStringLiteral("Unicode"), QStringLiteral("Übung")}));
    // The write changes the first matching key line in the first matching section and takes the
    // caller's spelling of the key. The duplicate key and the second section stay as they were.
    Ini->WriteString(QStringLiteral("übung"), QStringLiteral("ärger"), QStringLiteral("4"));
    Ini->UpdateFile();
    QCOMPARE(FileText(Name),
             QStringLiteral("[Unicode]\r\n[Übung]\r\närger=4\r\nÄRGER=2\r\n[üBUNG]\r\nÄrger=3\r\nOnly=second\r\n"));
}

void TestUnicodeIniFile::sectionQueries()
{
    const QString Name = Path(QStringLiteral("q.ini"));
    WriteBytes(Name, Utf16Le(QStringLiteral("[Unicode]\r\n[Empty]\r\n[H]\r\n; note=1\r\nHistory0=a\r\n"
                                            "junk line\r\nHistory1= 'b' \r\nhistory0=dup\r\n")));
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QVERIFY(Ini->SectionExists(QStringLiteral("empty")));
    QVERIFY(!Ini->SectionExists(QStringLiteral("Other")));
    QVERIFY(Ini->ValueExists(QStringLiteral("h"), QStringLiteral("HISTORY1")));
    QVERIFY(!Ini->ValueExists(QStringLiteral("h"), QStringLiteral("; note")));
    QVERIFY(!Ini->ValueExists(QStringLiteral("h"), QStringLiteral("junk line")));
    QCOMPARE(Ini->ReadSection(QStringLiteral("H")),
             (QStringList{QStringLiteral("History0"), QStringLiteral("History1")}));
    QCOMPARE(Ini->ReadSectionValues(QStringLiteral("H")),
             (QStringList{QStringLiteral("History0=a"), QStringLiteral("History1=b")}));
    QVERIFY(Ini->ReadSection(QStringLiteral("Empty")).isEmpty());
    QCOMPARE(Ini->ReadSections(),
             (QStringList{QStringLiteral("Unicode"), QStringLiteral("Empty"), QStringLiteral("H")}));
}

void TestUnicodeIniFile::writeKeepsLayout()
{
    const QString Name = Path(QStringLiteral("w.ini"));
    // The file mixes a comment, a key with blanks, a line without an equals sign and a blank line,
    // all of which must be kept.
    WriteBytes(Name, Utf16Le(QStringLiteral("[Unicode]\r\n; comment\r\n[Main]\r\nLeft=1\r\n  Top = 2 \r\n"
                                            "garbage without equals\r\n\r\n[Other]\r\nx=y\r\n")));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    Ini->WriteString(QStringLiteral("main"), QStringLiteral("top"), QStringLiteral("20"));
    Ini->WriteString(QStringLiteral("Main"), QStringLiteral("Width"), QStringLiteral("300"));
    Ini->WriteString(QStringLiteral("New"), QStringLiteral("a"), QStringLiteral("b"));
    Ini->WriteString(QStringLiteral("New"), QStringLiteral("c"), QStringLiteral("d"));
    Ini->UpdateFile();
    // An existing key is rewritten in place, with the caller's spelling and no blanks. A new key
    // goes after the section's last non-blank line, before the blank line. A new section is added
    // at the end of the file.
    QCOMPARE(FileText(Name), QStringLiteral("[Unicode]\r\n; comment\r\n[Main]\r\nLeft=1\r\ntop=20\r\n"
                                            "garbage without equals\r\nWidth=300\r\n\r\n[Other]\r\nx=y\r\n"
                                            "[New]\r\na=b\r\nc=d\r\n"));
}

void TestUnicodeIniFile::eraseSectionAndDeleteKey()
{
    const QString Name = Path(QStringLiteral("e.ini"));
    // Hist and hist are the same section in two cases, the first with a comment line. Keep2 holds
    // b and B.
    WriteBytes(Name, Utf16Le(QStringLiteral("[Unicode]\r\n[Keep]\r\na=1\r\n[Hist]\r\n; old\r\nHistory0=x\r\n"
                                            "[Keep2]\r\nb=2\r\nc=3\r\nB=4\r\n[hist]\r\nHistory1=y\r\n")));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    // EraseSection removes every section matching in any case, together with its comment lines.
    Ini->EraseSection(QStringLiteral("HIST"));
    // DeleteKey removes every matching key in the section, both b and B. A missing key or section
    // is ignored without error.
    Ini->DeleteKey(QStringLiteral("keep2"), QStringLiteral("b"));
    Ini->DeleteKey(QStringLiteral("keep2"), QStringLiteral("missing"));
    Ini->EraseSection(QStringLiteral("missing"));
    QVERIFY(!Ini->SectionExists(QStringLiteral("Hist")));
    QVERIFY(!Ini->ValueExists(QStringLiteral("Keep2"), QStringLiteral("B")));
    Ini->UpdateFile();
    QCOMPARE(FileText(Name), QStringLiteral("[Unicode]\r\n[Keep]\r\na=1\r\n[Keep2]\r\nc=3\r\n"));
}

void TestUnicodeIniFile::lineBreakInValueStaysOneLine()
{
    const QString Name = Path(QStringLiteral("nl.ini"));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        // Line breaks in a value become blanks, CRLF as two and LF as one, giving "one  [Evil]
        // key=2". This way no new section can appear in the file.
        Ini->WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("one\r\n[Evil]\nkey=2"));
    }
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QVERIFY(!Ini->SectionExists(QStringLiteral("Evil")));
    QCOMPARE(Ini->ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("one  [Evil] key=2"));
}

void TestUnicodeIniFile::badNamesRaise()
{
    auto Ini = TUnicodeIniFile::CreateForWrite(Path(QStringLiteral("bad.ini")));
    const QString V = QStringLiteral("v");
    // Raises for section names containing ] or a line break, and for key names with an equals
    // sign, only blanks, or a leading [.
    QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->WriteString(QStringLiteral("a]b"), QStringLiteral("k"), V));
    QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->WriteString(QStringLiteral("a\nb"), QStringLiteral("k"), V));
    QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->WriteString(QStringLiteral("s"), QStringLiteral("k=1"), V));
    QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->WriteString(QStringLiteral("s"), QStringLiteral(" "), V));
    QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->WriteString(QStringLiteral("s"), QStringLiteral("[k"), V));
    // The rejected writes left nothing behind: only the [Unicode] section exists.
    QVERIFY(Ini->ReadSections() == QStringList{QStringLiteral("Unicode")});
}

void TestUnicodeIniFile::changesOfTwoObjectsBothSurvive()
{
    const QString Name = Path(QStringLiteral("two.ini"));
    // Both objects load the file before either changes it.
    auto A = TUnicodeIniFile::CreateForWrite(Name);
    auto B = TUnicodeIniFile::CreateForWrite(Name);
    A->WriteString(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("10"));
    B->WriteString(QStringLiteral("History"), QStringLiteral("History0"), QStringLiteral("/tmp"));
    A->UpdateFile();
    // B saves after A without losing A's change. B then also sees A's value, as the read below
    // shows.
    B->UpdateFile();
    QCOMPARE(B->ReadString(QStringLiteral("Main"), QStringLiteral("Left"), {}), QStringLiteral("10"));
    auto R = TUnicodeIniFile::CreateForRead(Name);
    QCOMPARE(R->ReadString(QStringLiteral("Main"), QStringLiteral("Left"), {}), QStringLiteral("10"));
    QCOMPARE(R->ReadString(QStringLiteral("History"), QStringLiteral("History0"), {}), QStringLiteral("/tmp"));
}

void TestUnicodeIniFile::destructionSavesPendingChanges()
{
    const QString Name = Path(QStringLiteral("d.ini"));
    // The temporary object is destroyed at the end of the statement, and that saves the pending
    // value.
    TUnicodeIniFile::CreateForWrite(Name)->WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(TUnicodeIniFile::CreateForRead(Name)->ReadString(QStringLiteral("S"), QStringLiteral("k"), {}),
             QStringLiteral("v"));
}

void TestUnicodeIniFile::replacesFileAtomically()
{
    const QString Name = Path(QStringLiteral("atomic.ini"));
    TUnicodeIniFile::CreateForWrite(Name);
    // A mode other than the default, so the replacement can show it keeps the mode.
    QVERIFY(QFile::setPermissions(Name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    struct stat Before = {};
    QCOMPARE(::stat(QFile::encodeName(Name).constData(), &Before), 0);
    // A reader holding the old file keeps seeing it whole while the new one is written.
    QFile Old(Name);
    QVERIFY(Old.open(QIODevice::ReadOnly));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        Ini->WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        Ini->UpdateFile();
    }
    struct stat After = {};
    QCOMPARE(::stat(QFile::encodeName(Name).constData(), &After), 0);
    // The new inode shows the file was replaced, while the handle opened earlier still reads the
    // old content.
    QVERIFY(After.st_ino != Before.st_ino); // renamed into place, not rewritten
    QCOMPARE(After.st_mode & 0777, Before.st_mode & 0777);
    QCOMPARE(Old.readAll(), Utf16Le(QStringLiteral("[Unicode]\r\n")));
    // No temporary file from the replace is left in the folder.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("atomic.ini")});
}

void TestUnicodeIniFile::unwritableFileRaises()
{
    // A folder in the way of the file's folder: no user can write there, root included.
    WriteBytes(Path(QStringLiteral("plain")), "x");
    const QString Name = Path(QStringLiteral("plain/KsMon.ini"));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    Ini->WriteBool(QStringLiteral("S"), QStringLiteral("k"), true);
    try {
        Ini->UpdateFile();
        QFAIL("UpdateFile did not raise");
    } catch (const EIniFileError& E) {
        QCOMPARE(E.Message(), QStringLiteral("Unable to write to ") + Name);
    }
    // Still pending: a later attempt tries again, and still fails.
    QVERIFY_THROWS_EXCEPTION(EIniFileError, Ini->UpdateFile());
    // The failed saves left the blocking file untouched.
    QCOMPARE(ReadBytes(Path(QStringLiteral("plain"))), QByteArray("x"));
}

void TestUnicodeIniFile::linkedFileStaysLinked()
{
    // Dotfile managers keep the settings file elsewhere and link to it: saving writes through the link.
    const QString Target = Path(QStringLiteral("real.ini"));
    // The link is made before any TUnicodeIniFile opens the file, so conversion also goes through
    // the link.
    const QString Link = Path(QStringLiteral("KsMon.ini"));
    WriteBytes(Target, "[A]\nx=1\n");
    QVERIFY(QFile::link(Target, Link));
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Link);
        Ini->WriteString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
        Ini->UpdateFile();
    }
    QVERIFY(QFileInfo(Link).isSymLink());
    // The target holds both the conversion's [Unicode] line and the new key.
    QCOMPARE(FileText(Target), QStringLiteral("[Unicode]\r\n[A]\r\nx=1\r\ny=2\r\n"));
}

void TestUnicodeIniFile::hardLinkKeepsItsLink()
{
    // A rename would leave the second name with the old content: the file is written where it stands.
    const QString Name = Path(QStringLiteral("KsMon.ini"));
    const QString Other = Path(QStringLiteral("backup-of-settings.ini"));
    WriteBytes(Name, "[A]\nx=1\n");
    QCOMPARE(::link(QFile::encodeName(Name).constData(), QFile::encodeName(Other).constData()), 0);
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        Ini->WriteString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
        Ini->UpdateFile();
    }
    struct stat A
    {
    }, B{};
    QCOMPARE(::stat(QFile::encodeName(Name).constData(), &A), 0);
    QCOMPARE(::stat(QFile::encodeName(Other).constData(), &B), 0);
    // One inode with two links shows the save wrote the existing file instead of renaming a new
    // one over it.
    QCOMPARE(A.st_ino, B.st_ino);
    QCOMPARE(A.st_nlink, nlink_t(2));
    QCOMPARE(FileText(Other), QStringLiteral("[Unicode]\r\n[A]\r\nx=1\r\ny=2\r\n"));
    // Only the two names exist, so no temporary file was left.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestUnicodeIniFile::replaceKeepsPermissions()
{
    const QString Name = Path(QStringLiteral("KsMon.ini"));
    WriteBytes(Name, Utf16Le(QStringLiteral("[Unicode]\r\n[A]\r\nx=1\r\n")));
    QVERIFY(QFile::setPermissions(Name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    struct stat Before
    {};
    QCOMPARE(::stat(QFile::encodeName(Name).constData(), &Before), 0);
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        Ini->WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        Ini->UpdateFile();
    }
    struct stat After
    {};
    QCOMPARE(::stat(QFile::encodeName(Name).constData(), &After), 0);
    QVERIFY(After.st_ino != Before.st_ino); // replaced, not overwritten
    // The replacement keeps the old mode, 0640, instead of a default mode. Masking with 07777 also
    // compares the special bits.
    QCOMPARE(After.st_mode & 07777, mode_t(0640));
    QCOMPARE(FileText(Name), QStringLiteral("[Unicode]\r\n[A]\r\nx=2\r\n"));
    // No temporary file is left behind.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("KsMon.ini")});
}

void TestUnicodeIniFile::oversizeFileSaysWhy()
{
    const QString Name = Path(QStringLiteral("KsMon.ini"));
    QFile F(Name);
    QVERIFY(F.open(QIODevice::WriteOnly));
    // 65 MiB is refused on opening for writing.
    QVERIFY(F.resize(65 * 1024 * 1024)); // sparse: costs no disk
    F.close();
    try {
        TUnicodeIniFile::CreateForWrite(Name);
        QFAIL("an oversize file must not be taken for writing");
    } catch (const EIniFileError& E) {
        // Reason() holds the short cause, which Message() includes.
        QCOMPARE(E.Reason(), QStringLiteral("File too large"));
        QVERIFY(E.Message().contains(E.Reason()));
    }
    // The refused file is left at its size.
    QCOMPARE(QFileInfo(Name).size(), qint64(65 * 1024 * 1024));
}

void TestUnicodeIniFile::permissionCasesAsUser()
{
    if (!RunningAsRoot()) {
        QSKIP("already unprivileged: permissionCases runs as it is");
    }
    QTemporaryDir Tmp;
    // The folder must be enterable and readable by others, so the unprivileged run can reach it.
    QVERIFY(QFile::setPermissions(Tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    const auto Result =
        ksmon::test::RerunAsNobody(QStringLiteral("permissionCases"), Tmp.filePath(QStringLiteral("u")));
    // The rerun must exit with 0 and report permissionCases as passed; on failure its whole output
    // is shown.
    QVERIFY2(Result.ExitCode == 0, qPrintable(Result.Output));
    QVERIFY2(Result.Output.contains(QStringLiteral("PASS   : TestUnicodeIniFile::permissionCases(")),
             qPrintable(Result.Output));
}

void TestUnicodeIniFile::permissionCases_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<QString>("reason"); // empty: saved
    // A read-only folder does not stop saving a writable file: the save succeeds and leaves no
    // other file. A read-only file is refused with "Permission denied" even in a writable folder,
    // so the file's own mode counts.
    QTest::newRow("file in a read-only folder") << false << true << QString();
    QTest::newRow("read-only file") << true << false << QStringLiteral("Permission denied");
    QTest::newRow("read-only file and folder") << false << false << QStringLiteral("Permission denied");
}

void TestUnicodeIniFile::permissionCases()
{
    if (RunningAsRoot()) {
        QSKIP("root ignores file modes: permissionCasesAsUser runs this as an unprivileged user");
    }
    QFETCH(bool, folderWritable);
    QFETCH(bool, fileWritable);
    QFETCH(QString, reason);
    const QString Folder = Path(QStringLiteral("settings"));
    QVERIFY(QDir().mkdir(Folder));
    const QString Name = Folder + QStringLiteral("/KsMon.ini");
    const QByteArray Old = Utf16Le(QStringLiteral("[Unicode]\r\n[A]\r\nx=1\r\n"));
    WriteBytes(Name, Old);
    // The folder keeps its search bit so the file inside can still be opened.
    const auto ReadOnly = QFile::ReadOwner | QFile::ExeOwner;
    if (!fileWritable) {
        QVERIFY(QFile::setPermissions(Name, QFile::ReadOwner));
    }
    if (!folderWritable) {
        QVERIFY(QFile::setPermissions(Folder, ReadOnly));
    }
    QString Why;
    try {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        Ini->WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        Ini->UpdateFile();
    } catch (const EIniFileError& E) {
        Why = E.Reason();
        QVERIFY(E.Message().contains(Name));
    }
    // Write access is restored before the comparisons, which return early on failure. Without it
    // QTemporaryDir could not remove the folder.
    QFile::setPermissions(Folder, ReadOnly | QFile::WriteOwner);
    QCOMPARE(Why, reason);
    // An empty reason means the save must have gone through; otherwise the old bytes must be
    // unchanged.
    if (reason.isEmpty()) {
        QCOMPARE(FileText(Name), QStringLiteral("[Unicode]\r\n[A]\r\nx=2\r\n"));
    } else {
        QCOMPARE(ReadBytes(Name), Old);
    }
    // Whatever the row, no temporary file may be left in the folder.
    QCOMPARE(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("KsMon.ini")});
}

QTEST_GUILESS_MAIN(TestUnicodeIniFile)
#include "TestUnicodeIniFile.moc"
