#include "tools/kestrova/Backup.h"

#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"
#include "storage/Registry.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#include <cstdio>
#include <unistd.h>

namespace ksmon::kestrova
{

namespace
{

constexpr int CopyBlockSize = 256 * 1024;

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

// Appends Lines to the log, in the encoding the file already has (UTF-16 LE with its mark, else UTF-8).
bool AppendToLog(const QString& LogName, const QStringList& Lines, QString& Error)
{
    QDir().mkpath(QFileInfo(LogName).absolutePath());
    QFile F(LogName);
    bool Utf16 = false;
    if (F.open(QIODevice::ReadOnly)) {
        Utf16 = F.read(2) == QByteArray("\xFF\xFE", 2);
        F.close();
    }
    if (!F.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Error = F.errorString();
        return false;
    }
    const QString Text = Lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QByteArray Bytes;
    if (Utf16) {
        QStringEncoder Enc(QStringEncoder::Utf16LE);
        Bytes = Enc.encode(Text);
    } else {
        Bytes = Text.toUtf8();
    }
    if (F.write(Bytes) != Bytes.size() || !F.flush()) {
        Error = F.errorString();
        return false;
    }
    F.close();
    return true;
}

QString SectionLine(const QString& TaskFile)
{
    return QStringLiteral("%1 %2 - %3")
        .arg(QLatin1String(SectionMarker), TaskFile,
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

QString ErrorLine(const QString& Text)
{
    return QLatin1String(ErrorMarker) + Text;
}

class TTreeCopy
{
  public:
    TTreeCopy(TBackupResult& R, const QString& Dest)
        : FResult(R)
        , FDest(Dest)
    {}

    // Source and destination folders of the walk, both canonical and without trailing '/'.
    void Walk(const QString& SrcDir, const QString& DestDir)
    {
        const QFileInfo Info(SrcDir);
        if (!Info.isReadable() || !Info.isExecutable()) {
            Error(QStringLiteral("Cannot read folder \"%1\"").arg(SrcDir));
            return;
        }
        const QFileInfoList Entries = QDir(SrcDir).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& E : Entries) {
            const QString Target = DestDir + QLatin1Char('/') + E.fileName();
            if (E.isSymLink()) {
                ++FResult.Skipped;
            } else if (E.isDir()) {
                if (E.absoluteFilePath() == FDest)
                    continue; // the destination lies inside the source: never copy it into itself
                if (!E.isReadable() || !E.isExecutable()) {
                    Error(QStringLiteral("Cannot read folder \"%1\"").arg(E.absoluteFilePath()));
                    continue;
                }
                if (!QDir().mkpath(Target)) {
                    Error(QStringLiteral("Cannot create folder \"%1\"").arg(Target));
                    continue;
                }
                Walk(E.absoluteFilePath(), Target);
            } else if (E.isFile()) {
                CopyFile(E, Target);
            } else {
                ++FResult.Skipped; // devices, pipes and sockets are no files to back up
            }
        }
    }

  private:
    void CopyFile(const QFileInfo& Src, const QString& Target)
    {
        const QFileInfo Dst(Target);
        if (Dst.isSymLink()) {
            Error(QStringLiteral("Destination \"%1\" is a symbolic link, not replaced").arg(Target));
            return;
        }
        if (Dst.exists() && !Dst.isFile()) {
            Error(QStringLiteral("Destination \"%1\" is no file").arg(Target));
            return;
        }
        if (Dst.exists() && Dst.size() == Src.size() &&
            Dst.lastModified().toMSecsSinceEpoch() == Src.lastModified().toMSecsSinceEpoch()) {
            ++FResult.Unchanged;
            return;
        }
        try {
            CopyFileWithTimestamp(Src.absoluteFilePath(), Target, -1, CopyBlockSize);
            ++FResult.Copied;
            FResult.Lines.append(QStringLiteral("  Copied: ") + Target);
        } catch (const EKsError& E) {
            Error(E.Message());
        }
    }

    void Error(const QString& Text)
    {
        ++FResult.Errors;
        FResult.Lines.append(ErrorLine(Text));
    }

    TBackupResult& FResult;
    QString FDest;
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
    const QFileInfo Src(Source);
    if (Source.isEmpty() || !Src.isDir())
        return Fail(QStringLiteral("Source folder not found: \"%1\"").arg(Source));
    const QFileInfo Dst(Destination);
    if (Destination.isEmpty())
        return Fail(QStringLiteral("No destination folder given"));
    if (Dst.exists() && !Dst.isDir())
        return Fail(QStringLiteral("Destination \"%1\" is no folder").arg(Destination));
    if (!QDir().mkpath(Destination))
        return Fail(QStringLiteral("Cannot create destination folder \"%1\"").arg(Destination));
    const QString SrcDir = Src.canonicalFilePath();
    const QString DestDir = QFileInfo(Destination).canonicalFilePath();
    if (SrcDir == DestDir)
        return Fail(QStringLiteral("Source and destination are the same folder: \"%1\"").arg(SrcDir));
    TTreeCopy Copy(R, DestDir);
    Copy.Walk(SrcDir, DestDir);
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
        R.Lines.append(ErrorLine(QStringLiteral("Task file not found: \"%1\"").arg(TaskFile)));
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
        Lines.append(QStringLiteral("  Source: ") + Source);
        Lines.append(QStringLiteral("  Destination: ") + Destination);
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
    QString LogError;
    if (!AppendToLog(LogName, Lines, LogError)) {
        Print(stderr, QStringLiteral("Kestrova: cannot write the log %1: %2\n").arg(LogName, LogError));
        Status = Status ? Status : 3;
    }
    if (!Quiet)
        Print(stdout, Summary + QStringLiteral("\nLog: ") + LogName + QLatin1Char('\n'));
    return Status;
}

} // namespace ksmon::kestrova
