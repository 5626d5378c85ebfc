#pragma once

#include "storage/FileUtils.h"
#include "storage/Registry.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

namespace ksmon::test
{

// Points what the program reads of its environment (configuration folders, PATH, the current directory) into a
// fresh temporary folder for the life of the object, and puts everything back afterwards:
//   config/  XDG_CONFIG_HOME (the user's hive, ~/.config)     etc/  XDG_CONFIG_DIRS (the machine hive)
//   bin/     PATH                                              cwd/  the current directory
class TTestEnv
{
  public:
    TTestEnv()
    {
        for (const char* Name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "PATH"}) {
            FSaved.emplace_back(Name, qgetenv(Name));
        }
        FOldCurrent = QDir::currentPath();
        for (const char* Sub : {"config", "etc", "bin", "cwd"}) {
            QDir().mkpath(Path(QLatin1String(Sub)));
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Path(QStringLiteral("etc"))));
        qputenv("PATH", QFile::encodeName(Path(QStringLiteral("bin"))));
        QDir::setCurrent(Path(QStringLiteral("cwd")));
    }
    ~TTestEnv()
    {
        QDir::setCurrent(FOldCurrent);
        for (const auto& [Name, Value] : FSaved) {
            qputenv(Name, Value);
        }
    }
    TTestEnv(const TTestEnv&) = delete;
    TTestEnv& operator=(const TTestEnv&) = delete;

    QString Path(const QString& Rel) const { return FDir.filePath(Rel); }
    // The default settings folder of the program in this environment.
    QString AppPath() const { return Path(QStringLiteral("config/Kestrova6/")); }

    // Writes a value into a hive.
    void SetRegistry(TRegistryRoot Root, const QString& Name, const QString& Value) const
    {
        const QString Hive = Path(Root == rrCurrentUser ? QStringLiteral("config/") : QStringLiteral("etc/")) +
                             QLatin1String(RegistryFileName);
        auto Ini = TUnicodeIniFile::CreateForWrite(Hive);
        Ini->WriteString(QLatin1String(KestrovaRegKey), Name, Value);
        Ini->UpdateFile();
    }

    // Creates a small program that ends at once; true when it is there.
    static bool MakeProgram(const QString& Name)
    {
        return WriteTestFile(Name, "#!/bin/sh\nexit 0\n") &&
               QFile::setPermissions(Name, QFile::permissions(Name) | QFile::ExeOwner | QFile::ExeUser);
    }

  private:
    QTemporaryDir FDir;
    QString FOldCurrent;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

} // namespace ksmon::test
