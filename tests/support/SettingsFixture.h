#pragma once

#include "storage/FileUtils.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace ksmon::test
{

// The test home's configuration folder (tests run in a temporary home).
inline QString ConfigHome()
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
}

// The monitor's settings file in the test's home, with a watched folder and a task file per task (the task
// files' names hold a blank and a dollar sign, which no command line may split or expand). The file goes with the
// fixture.
struct TSettingsFixture
{
    QTemporaryDir Tmp;
    QString IniName;
    QStringList Dirs;
    QStringList TaskFiles;

    explicit TSettingsFixture(int Tasks, quint32 Interval = 30)
    {
        const QString Folder = ConfigHome() + QStringLiteral("/Kestrova6");
        QDir().mkpath(Folder);
        IniName = Folder + QStringLiteral("/KsMon.ini");
        QFile::remove(IniName);
        QDir().rmdir(IniName);
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        Ini->WriteInteger("Config", "Interval", static_cast<int>(Interval));
        Ini->WriteInteger("Config", "Count", Tasks);
        for (int I = 0; I < Tasks; ++I) {
            const QString Dir = Tmp.filePath(QStringLiteral("watched %1").arg(I + 1));
            QDir().mkpath(Dir);
            const QString TaskFile = Tmp.filePath(QStringLiteral("task $%1.buj").arg(I + 1));
            WriteTestFile(TaskFile, "[Global]\n");
            const QString Section = QStringLiteral("Monitor%1").arg(I, 2, 10, QLatin1Char('0'));
            Ini->WriteString(Section, "Directory", Dir);
            Ini->WriteString(Section, "BackupTask", TaskFile);
            Ini->WriteInteger(Section, "Watches", 17);
            Dirs << Dir;
            TaskFiles << TaskFile;
        }
        Ini->UpdateFile();
    }
    ~TSettingsFixture()
    {
        QFile::remove(IniName);
        QDir().rmdir(IniName);
    }
    TSettingsFixture(const TSettingsFixture&) = delete;
    TSettingsFixture& operator=(const TSettingsFixture&) = delete;
};

} // namespace ksmon::test
