#include "tools/kestrova/Backup.h"

#include "platform/ShellFolders.h"
#include "platform/SysError.h"
#include "storage/FileUtils.h"
#include "storage/Registry.h"
#include "tools/kestrova/FsOps.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace ksmon::kestrova
{

namespace
{

const QString Global = QStringLiteral("Global");

QString WithSlash(const QString& Dir)
{
    return AddPathDelimiter(QDir::cleanPath(Dir));
}

void Print(FILE* Stream, const QString& Text)
{
    const QByteArray Bytes = Text.toUtf8();
    std::fwrite(Bytes.constData(), 1, static_cast<size_t>(Bytes.size()), Stream);
    std::fflush(Stream);
}

QString Usage()
{
    return QStringLiteral(
        "Usage: Kestrova TASK.buj [/force] [/hide] [/status:behind] [/nosound] [/wait:N]\n"
        "                [/quiet | /prompt:error | /prompt:silent]\n"
        "       Kestrova TASK.buj /edit\n"
        "Copies the new and changed files of the task's \"Source\" folder into its \"Destination\" folder\n"
        "(section \"Global\" of the task file) and appends a report to the task's log. /edit opens the\n"
        "task file in the desktop's editor ($VISUAL or $EDITOR on a terminal).\n");
}

// Switches are known names after one '/': an absolute path is never taken for a switch.
bool SwitchName(const QString& Arg, QString& Name, QString& Value)
{
    static const QStringList Plain{QStringLiteral("force"), QStringLiteral("hide"), QStringLiteral("nosound"),
                                   QStringLiteral("quiet"), QStringLiteral("edit")};
    static const QStringList Valued{QStringLiteral("status"), QStringLiteral("wait"), QStringLiteral("prompt")};
    if (!Arg.startsWith(QLatin1Char('/')) || Arg.indexOf(QLatin1Char('/'), 1) >= 0)
        return false;
    const qsizetype Colon = Arg.indexOf(QLatin1Char(':'));
    Name = Arg.mid(1, Colon < 0 ? -1 : Colon - 1).toLower();
    Value = Colon < 0 ? QString() : Arg.mid(Colon + 1);
    return Colon < 0 ? Plain.contains(Name) : Valued.contains(Name);
}

QString ExpandLogName(QString Name, const QString& TaskFile)
{
    const QDate Today = QDate::currentDate();
    Name.replace(QStringLiteral("%date%"), Today.toString(QStringLiteral("yyyy-MM-dd")));
    Name.replace(QStringLiteral("%year%"), Today.toString(QStringLiteral("yyyy")));
    Name.replace(QStringLiteral("%month%"), Today.toString(QStringLiteral("MM")));
    Name.replace(QStringLiteral("%dom%"), Today.toString(QStringLiteral("dd")));
    Name.replace(QStringLiteral("%taskname%"), DeleteExtension(QFileInfo(TaskFile).fileName()));
    return Name;
}

// Appends Lines to the log, in the encoding the file already has (UTF-16 LE with its mark, else UTF-8), with one
// write so that runs of other tasks never cut into its lines. Returns 0 or the errno value of the failure.
int AppendToLog(const QString& LogName, const QStringList& Lines)
{
    const QByteArray Name = QFile::encodeName(LogName);
    const qsizetype Slash = Name.lastIndexOf('/');
    if (Slash > 0) {
        if (const int Error = MakePath(Name.left(Slash)))
            return Error;
    }
    bool Utf16 = false;
    if (TFd In(::open(Name.constData(), O_RDONLY | O_CLOEXEC)); In.Valid()) {
        char Mark[2] = {};
        Utf16 = ::read(In.Get(), Mark, 2) == 2 && Mark[0] == '\xFF' && Mark[1] == '\xFE';
    }
    TFd Out(::open(Name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!Out.Valid())
        return errno;
    const QString Text = Lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QByteArray Bytes;
    if (Utf16) {
        QStringEncoder Enc(QStringEncoder::Utf16LE);
        Bytes = Enc.encode(Text);
    } else {
        Bytes = Text.toUtf8();
    }
    for (qsizetype Put = 0; Put < Bytes.size();) {
        errno = 0;
        const ssize_t N = ::write(Out.Get(), Bytes.constData() + Put, static_cast<std::size_t>(Bytes.size() - Put));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return errno != 0 ? errno : ENOSPC;
        Put += N;
    }
    return Out.Close();
}

// Length of the well-formed UTF-8 sequence at P (at most N bytes) and its code point; 0 when the bytes are none.
int Utf8Sequence(const unsigned char* P, qsizetype N, char32_t& Code)
{
    const unsigned char Lead = P[0];
    int Len = 0;
    unsigned char Low = 0x80;
    unsigned char High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Len = 2;
        Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Len = 3;
        Code = Lead & 0x0F;
        Low = Lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        High = Lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Len = 4;
        Code = Lead & 0x07;
        Low = Lead == 0xF0 ? 0x90 : 0x80;
        High = Lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (N < Len || P[1] < Low || P[1] > High)
        return 0;
    for (int I = 1; I < Len; ++I) {
        if (I > 1 && (P[I] < 0x80 || P[I] > 0xBF))
            return 0;
        Code = (Code << 6) | (P[I] & 0x3F);
    }
    return Len;
}

// A file-system name as a log line shows it: UTF-8 decoded; bytes that are no UTF-8 as \xNN; control characters and
// the Unicode line and paragraph separators escaped (\n, \r, \t, \xNN, \uNNNN), so that a name can never begin a
// line of its own; a backslash doubled, so that the escapes stay unambiguous.
QString DisplayName(const QByteArray& Name)
{
    const auto* P = reinterpret_cast<const unsigned char*>(Name.constData());
    const qsizetype N = Name.size();
    QString Out;
    Out.reserve(N);
    for (qsizetype I = 0; I < N;) {
        const unsigned char C = P[I];
        if (C >= 0x20 && C < 0x7F) {
            Out += C == '\\' ? QStringLiteral("\\\\") : QString(QLatin1Char(static_cast<char>(C)));
            ++I;
            continue;
        }
        char32_t Code = C;
        const int Len = C < 0x80 ? 1 : Utf8Sequence(P + I, N - I, Code);
        if (Len == 0 || C < 0x80) {
            if (C == '\n')
                Out += QStringLiteral("\\n");
            else if (C == '\r')
                Out += QStringLiteral("\\r");
            else if (C == '\t')
                Out += QStringLiteral("\\t");
            else
                Out += QStringLiteral("\\x%1").arg(C, 2, 16, QLatin1Char('0'));
            ++I;
            continue;
        }
        if (Code <= 0x9F || Code == 0x2028 || Code == 0x2029)
            Out += QStringLiteral("\\u%1").arg(static_cast<uint>(Code), 4, 16, QLatin1Char('0'));
        else
            Out += QString::fromUcs4(&Code, 1);
        I += Len;
    }
    return Out;
}

QString DisplayName(const QString& Path)
{
    return DisplayName(QFile::encodeName(Path));
}

// Modification times compare to the millisecond. File systems that count in 100-ns units (NTFS, SMB shares) cannot
// store the nanoseconds of the source, and comparing those would copy every file on every run; a change within the
// same millisecond that keeps the size is the price.
qint64 TimeKey(const struct timespec& T)
{
    return static_cast<qint64>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

QString SectionLine(const QString& TaskFile)
{
    return QStringLiteral("%1 %2 - %3")
        .arg(QLatin1String(SectionMarker), DisplayName(TaskFile),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

QString ErrorLine(const QString& Text)
{
    return QLatin1String(ErrorMarker) + Text;
}

void OnStopSignal(int Signal)
{
    RequestStop(Signal);
}

// The copy of one tree. Every name below the roots stays in the file system's bytes; only log lines decode them.
class TTreeCopy
{
  public:
    TTreeCopy(
        TBackupResult& R, const QByteArray& SrcRoot, const QByteArray& DestRoot, const struct stat& DestId, int DestFd)
        : FResult(R)
        , FSrcRoot(DisplayName(SrcRoot))
        , FDestRoot(DisplayName(DestRoot))
        , FDestId(DestId)
        , FCopier([this](int Tag, const TCopyOutcome& Outcome) { Finished(Tag, Outcome); })
    {
        FCopier.SyncWith(DestFd);
    }

    // Copies the folder SrcFd into DestFd; Rel is their path below the roots, empty or ending in '/'.
    void Walk(int SrcFd, const std::shared_ptr<TFd>& DestFd, const QByteArray& Rel)
    {
        TSourceFolder Folder{FCopier, SrcFd};
        std::vector<QByteArray> Names;
        if (const int Error = ReadFolder(SrcFd, Names)) {
            FolderError(Rel, Error);
            return;
        }
        for (const QByteArray& Name : Names) {
            if (StopSignal() != 0)
                return;
            struct stat S = {};
            if (::fstatat(SrcFd, Name.constData(), &S, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == EACCES) {
                    // Listed but not searchable: nothing inside can be read.
                    FolderError(Rel, errno);
                    return;
                }
                if (errno != ENOENT) // a file removed since the listing is simply no longer there to back up
                    Error(QStringLiteral("Cannot read \"%1\": %2").arg(SrcName(Rel + Name), SysErrorMessage(errno)));
                continue;
            }
            if (S_ISDIR(S.st_mode))
                CopyFolder(SrcFd, DestFd, Rel, Name, S);
            else if (S_ISREG(S.st_mode))
                CopyFile(Folder, DestFd, Rel, Name, S);
            else
                ++FResult.Skipped; // links are never followed; devices, pipes and sockets are no files to back up
        }
    }

    // Puts the waiting copies in place, or drops them when the run was asked to stop.
    void Finish()
    {
        if (StopSignal() != 0)
            FCopier.Discard();
        else
            FCopier.Flush();
    }

  private:
    void CopyFolder(int SrcFd,
                    const std::shared_ptr<TFd>& DestFd,
                    const QByteArray& Rel,
                    const QByteArray& Name,
                    const struct stat& S)
    {
        if (S.st_dev == FDestId.st_dev && S.st_ino == FDestId.st_ino)
            return; // the destination appeared inside the source after the run began: never copy it into itself
        const QByteArray Sub = Rel + Name + '/';
        TFd SrcSub;
        if (const int Err = OpenFolderAt(SrcFd, Name, SrcSub)) {
            FolderError(Rel + Name, Err);
            return;
        }
        auto DestSub = std::make_shared<TFd>();
        int Err = OpenFolderAt(DestFd->Get(), Name, *DestSub);
        if (Err == ENOENT) {
            if (::mkdirat(DestFd->Get(), Name.constData(), 0777) != 0 && errno != EEXIST) {
                Error(QStringLiteral("Cannot create folder \"%1\": %2")
                          .arg(DestName(Rel + Name), SysErrorMessage(errno)));
                return;
            }
            Err = OpenFolderAt(DestFd->Get(), Name, *DestSub);
        }
        if (Err == ENOTDIR) {
            struct stat D = {};
            if (::fstatat(DestFd->Get(), Name.constData(), &D, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(D.st_mode))
                Error(QStringLiteral("Destination \"%1\" is a symbolic link, not followed").arg(DestName(Rel + Name)));
            else
                Error(QStringLiteral("Destination \"%1\" is no folder").arg(DestName(Rel + Name)));
            return;
        }
        if (Err != 0) {
            Error(QStringLiteral("Cannot open folder \"%1\": %2").arg(DestName(Rel + Name), SysErrorMessage(Err)));
            return;
        }
        Walk(SrcSub.Get(), DestSub, Sub);
    }

    // The source folder of a walk, watched for writes from its first copy on.
    struct TSourceFolder
    {
        TSourceFolder(TFileCopier& C, int F)
            : Copier(C)
            , Fd(F)
        {}
        TSourceFolder(const TSourceFolder&) = delete;
        TSourceFolder& operator=(const TSourceFolder&) = delete;
        ~TSourceFolder()
        {
            if (Watched)
                Copier.UnwatchFolder(Watch);
        }
        int WatchNow()
        {
            if (!Watched)
                Watch = Copier.WatchFolder(Fd);
            Watched = true;
            return Watch;
        }

        TFileCopier& Copier;
        int Fd;
        int Watch = -1;
        bool Watched = false;
    };

    void CopyFile(TSourceFolder& Src,
                  const std::shared_ptr<TFd>& DestFd,
                  const QByteArray& Rel,
                  const QByteArray& Name,
                  const struct stat& S)
    {
        struct stat D = {};
        bool Replaces = false;
        if (::fstatat(DestFd->Get(), Name.constData(), &D, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(D.st_mode)) {
                Error(QStringLiteral("Destination \"%1\" is a symbolic link, not replaced").arg(DestName(Rel + Name)));
                return;
            }
            if (!S_ISREG(D.st_mode)) {
                Error(QStringLiteral("Destination \"%1\" is no file").arg(DestName(Rel + Name)));
                return;
            }
            if (D.st_size == S.st_size && TimeKey(D.st_mtim) == TimeKey(S.st_mtim)) {
                ++FResult.Unchanged;
                return;
            }
            Replaces = true;
        } else if (errno != ENOENT) {
            Error(QStringLiteral("Cannot read \"%1\": %2").arg(DestName(Rel + Name), SysErrorMessage(errno)));
            return;
        }
        // The report line waits in its place until the copy is done, so the log keeps the order of the walk.
        const int Tag = static_cast<int>(FResult.Lines.size());
        FResult.Lines.append(QString());
        FInFlight.emplace(Tag, Rel + Name);
        FCopier.Copy(Src.Fd, Src.WatchNow(), Name, DestFd, Replaces, Tag);
    }

    void Finished(int Tag, const TCopyOutcome& Outcome)
    {
        // What a failed step reports, and whether it names the source or the copy.
        struct TStepText
        {
            TCopyStep Step;
            const char* Pattern;
            bool OfSource;
        };
        static constexpr TStepText Texts[] = {
            {csOpen, "Error opening \"%1\": %2", true},
            {csRead, "Error reading from \"%1\": %2", true},
            {csChanged, "\"%1\" changed while it was copied; not copied this time", true},
            {csCreate, "Error creating \"%1\": %2", false},
            {csWrite, "Error writing to \"%1\": %2", false},
            {csTimes, "Error setting timestamps of \"%1\": %2", false},
            {csMode, "Error setting attributes of \"%1\": %2", false},
            {csReplace, "Error replacing \"%1\": %2", false},
        };
        if (Tag < 0) {
            Error(QStringLiteral("Error writing to \"%1\": %2 (a copy made in this run may be damaged)")
                      .arg(FDestRoot, SysErrorMessage(Outcome.Error)));
            return;
        }
        const auto It = FInFlight.find(Tag);
        const QByteArray Path = It->second;
        FInFlight.erase(It);
        QString& Line = FResult.Lines[Tag];
        if (Outcome.Step == csDone) {
            ++FResult.Copied;
            Line = QStringLiteral("  Copied: ") + DestName(Path);
        } else if (Outcome.Step == csNoFile) {
            ++FResult.Skipped;                  // it became a link or a special file since it was listed
        } else if (Outcome.Step != csStopped) { // a stopped copy is left for the next run, the stop reported once
            const TStepText* Text = std::find_if(std::begin(Texts), std::end(Texts),
                                                 [&](const TStepText& T) { return T.Step == Outcome.Step; });
            QString Message = QString::fromLatin1(Text->Pattern).arg(Text->OfSource ? SrcName(Path) : DestName(Path));
            if (Outcome.Step != csChanged)
                Message = Message.arg(SysErrorMessage(Outcome.Error));
            ++FResult.Errors;
            Line = ErrorLine(Message);
        }
    }

    void FolderError(const QByteArray& Rel, int Err)
    {
        QByteArray Path = Rel;
        if (Path.endsWith('/'))
            Path.chop(1);
        Error(QStringLiteral("Cannot read folder \"%1\": %2").arg(SrcName(Path), SysErrorMessage(Err)));
    }

    void Error(const QString& Text)
    {
        ++FResult.Errors;
        FResult.Lines.append(ErrorLine(Text));
    }

    QString SrcName(const QByteArray& Rel) const
    {
        return Rel.isEmpty() ? FSrcRoot : FSrcRoot + QLatin1Char('/') + DisplayName(Rel);
    }
    QString DestName(const QByteArray& Rel) const
    {
        return Rel.isEmpty() ? FDestRoot : FDestRoot + QLatin1Char('/') + DisplayName(Rel);
    }

    TBackupResult& FResult;
    QString FSrcRoot; // as log lines show them
    QString FDestRoot;
    struct stat FDestId;
    TFileCopier FCopier;
    std::map<int, QByteArray> FInFlight; // copies begun and not yet reported: report line -> path below the roots
};

int EditTask(const QString& TaskFile)
{
    if (!QFileInfo(TaskFile).isFile()) {
        Print(stderr, QStringLiteral("Kestrova: task file not found: %1\n").arg(TaskFile));
        return 2;
    }
    QString Editor = qEnvironmentVariable("VISUAL");
    if (Editor.isEmpty())
        Editor = qEnvironmentVariable("EDITOR");
    // The editor setting may carry arguments ("code -w"); it is split into an argv, never given to a shell.
    QStringList EditorArgv = QProcess::splitCommand(Editor);
    if (!EditorArgv.isEmpty() && isatty(STDIN_FILENO)) {
        QProcess P;
        P.setProcessChannelMode(QProcess::ForwardedChannels);
        P.setInputChannelMode(QProcess::ForwardedInputChannel);
        const QString Program = EditorArgv.takeFirst();
        P.start(Program, EditorArgv << TaskFile);
        if (P.waitForStarted(-1)) {
            P.waitForFinished(-1);
            return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : 1;
        }
        EditorArgv.clear();
        EditorArgv = QProcess::splitCommand(Editor);
    }
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {TaskFile}))
        return 0;
    if (!EditorArgv.isEmpty()) {
        const QString Program = EditorArgv.takeFirst();
        if (QProcess::startDetached(Program, EditorArgv << TaskFile))
            return 0;
    }
    Print(
        stderr,
        QStringLiteral("Kestrova: no editor could be started for %1 (install xdg-open or set EDITOR)\n").arg(TaskFile));
    return 1;
}

} // namespace

QString SettingsFolder()
{
    const QString AppData = GetSpecialFolder(sfAppData);
    const QString IniPath = ReadRegistryString(rrCurrentUser, QLatin1String(KestrovaRegKey), QStringLiteral("IniPath"));
    if (!IniPath.isEmpty())
        return WithSlash(QDir::isAbsolutePath(IniPath) ? IniPath : AddPath(AppData, IniPath));
    return WithSlash(AddPath(AppData, QStringLiteral("Kestrova6")));
}

QString LogFolder(const QString& SettingsDir)
{
    const auto Ini = TUnicodeIniFile::CreateForRead(SettingsDir + QStringLiteral("Kestrova.ini"));
    const QString ProtDir = Ini->ReadString(QStringLiteral("Config"), QStringLiteral("ProtDir"), QString());
    return ProtDir.isEmpty() ? SettingsDir : WithSlash(ProtDir);
}

QString TaskLogName(const QString& TaskFile, const QString& SettingsDir)
{
    const QString DefaultLog = SettingsDir + QStringLiteral("Kestrova.log");
    if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile())
        return DefaultLog;
    const auto Task = TUnicodeIniFile::CreateForRead(TaskFile);
    const QString Name = Task->ReadString(Global, QStringLiteral("LogName"), QString());
    if (Name.isEmpty())
        return DefaultLog;
    return AddPath(LogFolder(SettingsDir), ExpandLogName(Name, TaskFile));
}

TBackupResult CopyTree(const QString& Source, const QString& Destination)
{
    TBackupResult R;
    const auto Fail = [&R](const QString& Text) {
        ++R.Errors;
        R.Lines.append(ErrorLine(Text));
        return R;
    };
    const QString SrcShown = DisplayName(Source);
    const QString DestShown = DisplayName(Destination);
    if (Source.isEmpty())
        return Fail(QStringLiteral("Source folder not found: \"\""));
    const QByteArray SrcPath = QFile::encodeName(QDir::cleanPath(Source));
    TFd SrcFd;
    struct stat SrcId = {};
    if (const int Error = OpenFolder(SrcPath, SrcFd)) {
        if (Error == ENOENT || Error == ENOTDIR)
            return Fail(QStringLiteral("Source folder not found: \"%1\"").arg(SrcShown));
        return Fail(QStringLiteral("Cannot read folder \"%1\": %2").arg(SrcShown, SysErrorMessage(Error)));
    }
    if (::fstat(SrcFd.Get(), &SrcId) != 0)
        return Fail(QStringLiteral("Cannot read folder \"%1\": %2").arg(SrcShown, SysErrorMessage(errno)));
    if (Destination.isEmpty())
        return Fail(QStringLiteral("No destination folder given"));

    // Overlap is judged before anything is made, on the destination or, while it does not exist yet, on the nearest
    // folder above it that does. A destination inside the source would back itself up on every run (and set off
    // the monitor watching the source again); a source inside the destination would overwrite its own files.
    const QByteArray DestPath = QFile::encodeName(QDir::cleanPath(Destination));
    QByteArray Existing = DestPath;
    struct stat ExistingId = {};
    int StatError = 0;
    while ((StatError = ::stat(Existing.constData(), &ExistingId) == 0 ? 0 : errno) == ENOENT) {
        const qsizetype Slash = Existing.lastIndexOf('/');
        if (Slash < 0 || Existing == "/")
            break;
        Existing = Slash == 0 ? QByteArray("/") : Existing.left(Slash);
    }
    const bool DestExists = StatError == 0 && Existing == DestPath;
    if (DestExists && !S_ISDIR(ExistingId.st_mode))
        return Fail(QStringLiteral("Destination \"%1\" is no folder").arg(DestShown));
    if (TFd Near; StatError == 0 && OpenFolder(Existing, Near) == 0) {
        if (DestExists && ExistingId.st_dev == SrcId.st_dev && ExistingId.st_ino == SrcId.st_ino)
            return Fail(QStringLiteral("Source and destination are the same folder: \"%1\"").arg(SrcShown));
        if (IsSameOrBelow(Near.Get(), SrcId))
            return Fail(QStringLiteral("Destination \"%1\" lies inside the source \"%2\"; nothing copied")
                            .arg(DestShown, SrcShown));
        if (DestExists && IsSameOrBelow(SrcFd.Get(), ExistingId))
            return Fail(QStringLiteral("Source \"%1\" lies inside the destination \"%2\"; nothing copied")
                            .arg(SrcShown, DestShown));
    }
    if (const int Error = MakePath(DestPath))
        return Fail(
            QStringLiteral("Cannot create destination folder \"%1\": %2").arg(DestShown, SysErrorMessage(Error)));
    auto DestFd = std::make_shared<TFd>();
    struct stat DestId = {};
    if (const int Error = OpenFolder(DestPath, *DestFd); Error != 0 || ::fstat(DestFd->Get(), &DestId) != 0)
        return Fail(QStringLiteral("Cannot open folder \"%1\": %2")
                        .arg(DestShown, SysErrorMessage(Error != 0 ? Error : errno)));

    TTreeCopy Copy(R, SrcPath, DestPath, DestId, DestFd->Get());
    Copy.Walk(SrcFd.Get(), DestFd, QByteArray());
    Copy.Finish();
    R.Lines.removeIf([](const QString& Line) { return Line.isNull(); }); // places of copies that never came
    if (const int Signal = StopSignal())
        Fail(QStringLiteral("Stopped by signal %1 (%2); what was not copied is left for the next run")
                 .arg(Signal)
                 .arg(QString::fromLocal8Bit(::strsignal(Signal))));
    return R;
}

int Run(const QStringList& Args)
{
    QString TaskFile;
    bool Edit = false;
    bool Quiet = false;
    for (const QString& Arg : Args) {
        QString Name;
        QString Value;
        if (SwitchName(Arg, Name, Value)) {
            Edit = Edit || Name == QLatin1String("edit");
            Quiet = Quiet || Name == QLatin1String("quiet") ||
                    (Name == QLatin1String("prompt") && Value == QLatin1String("silent"));
            // /force, /hide, /status, /nosound, /wait and /prompt:error ask for no window or sound; this program has
            // neither, so they need no further action.
        } else if (TaskFile.isEmpty() && !Arg.isEmpty()) {
            TaskFile = Arg;
        } else {
            Print(stderr, QStringLiteral("Kestrova: unexpected argument: %1\n").arg(Arg));
            Print(stderr, Usage());
            return 2;
        }
    }
    if (TaskFile.isEmpty()) {
        Print(stderr, Usage());
        return 2;
    }
    TaskFile = QFileInfo(TaskFile).absoluteFilePath();
    if (Edit)
        return EditTask(TaskFile);

    const QString SettingsDir = SettingsFolder();
    QDir().mkpath(SettingsDir);
    const QString LogName = TaskLogName(TaskFile, SettingsDir);
    QStringList Lines{QString(), SectionLine(TaskFile)};
    TBackupResult R;
    int Status = 0;
    if (!QFileInfo(TaskFile).isFile()) {
        R.Errors = 1;
        R.Lines.append(ErrorLine(QStringLiteral("Task file not found: \"%1\"").arg(DisplayName(TaskFile))));
        Status = 2;
    } else {
        // Relative folders in the task are taken relative to the task file's folder.
        const auto Task = TUnicodeIniFile::CreateForRead(TaskFile);
        const QDir TaskDir = QFileInfo(TaskFile).absoluteDir();
        const auto Folder = [&](const char* Key) {
            const QString Value = Task->ReadString(Global, QLatin1String(Key), QString());
            return Value.isEmpty() ? Value : QDir::cleanPath(TaskDir.absoluteFilePath(Value));
        };
        const QString Source = Folder("Source");
        const QString Destination = Folder("Destination");
        Lines.append(QStringLiteral("  Source: ") + DisplayName(Source));
        Lines.append(QStringLiteral("  Destination: ") + DisplayName(Destination));
        for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction Action = {};
            Action.sa_handler = OnStopSignal; // no SA_RESTART: a waiting call returns, and the copy stops sooner
            ::sigaction(Signal, &Action, nullptr);
        }
        R = CopyTree(Source, Destination);
        Status = R.Errors > 0 ? 1 : 0;
    }
    Lines += R.Lines;
    const QString Summary =
        QStringLiteral("%1 files copied, %2 unchanged, %3 skipped (links, special files), %4 errors")
            .arg(R.Copied)
            .arg(R.Unchanged)
            .arg(R.Skipped)
            .arg(R.Errors);
    Lines.append(QStringLiteral("  ") + Summary);

    for (const QString& L : R.Lines) {
        if (L.startsWith(QLatin1String(ErrorMarker)))
            Print(stderr, QStringLiteral("Kestrova: ") + L.mid(6) + QLatin1Char('\n'));
    }
    const int LogError = AppendToLog(LogName, Lines);
    const QString LogShown = DisplayName(LogName);
    if (LogError != 0) {
        Print(stderr,
              QStringLiteral("Kestrova: cannot write the log %1: %2\n").arg(LogShown, SysErrorMessage(LogError)));
        Status = Status ? Status : 3;
    }
    if (!Quiet) {
        Print(stdout,
              Summary + QLatin1Char('\n') +
                  (LogError != 0
                       ? QStringLiteral("Log could not be written: %1: %2\n").arg(LogShown, SysErrorMessage(LogError))
                       : QStringLiteral("Log: %1\n").arg(LogShown)));
    }
    return Status;
}

} // namespace ksmon::kestrova
