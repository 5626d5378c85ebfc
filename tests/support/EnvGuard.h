#pragma once

#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtGlobal>

// Helpers of the platform and i18n tests.

// Writes a file (and its folder) with exactly these bytes; a failure fails the calling test.
inline void WriteTestFile(const QString& Name, const QByteArray& Bytes)
{
    QVERIFY(ksmon::test::WriteTestFile(Name, Bytes));
}

// Sets (or, with Unset, removes) an environment variable for one test and restores it when the test ends, so
// every test of the platform and i18n folders steers the services through the environment without leaking.
class TEnvGuard final
{
  public:
    TEnvGuard(const char* Name, const QByteArray& Value)
        : FName(Name)
        , FWasSet(qEnvironmentVariableIsSet(Name))
        , FOld(qgetenv(Name))
    {
        qputenv(Name, Value);
    }
    struct TUnset
    {};
    TEnvGuard(const char* Name, TUnset)
        : FName(Name)
        , FWasSet(qEnvironmentVariableIsSet(Name))
        , FOld(qgetenv(Name))
    {
        qunsetenv(Name);
    }
    ~TEnvGuard()
    {
        if (FWasSet) {
            qputenv(FName, FOld);
        } else {
            qunsetenv(FName);
        }
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

  private:
    const char* FName;
    bool FWasSet;
    QByteArray FOld;
};
