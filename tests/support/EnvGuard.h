#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace ksmon::test
{

// Sets (or, with Unset, removes) an environment variable for one test and restores it when the guard goes, also
// when an assertion ends the test early, so that tests steer the program through its environment without leaking
// into the next test.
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

} // namespace ksmon::test
