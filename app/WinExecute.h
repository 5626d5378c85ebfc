#pragma once

#include "core/Errors.h"
#include "platform/ProcessSpawn.h"

#include <QString>
#include <QStringList>

namespace ksmon
{

// A program could not be started; the message is the system's error text.
class EProcessError final : public EKsError
{
  public:
    EProcessError(const QString& Msg, int Code)
        : EKsError(Msg)
        , FErrorCode(Code)
    {}
    int ErrorCode() const noexcept { return FErrorCode; }

  private:
    int FErrorCode;
};

// A command to start: the text that is shown (quoted as a command line) and the argument vector that is
// really started, so that no blank or quote in a path can change what runs.
struct TCommandLine
{
    QString Text;
    QStringList Argv;
};

// Empty for an empty text; the text in double quotes, inner quotes doubled, when Chars is empty or one of
// Chars occurs in it; otherwise the text unchanged.
QString QuoteIfNeeded(const QString& Text, const QString& Chars);

// Starts the command with WorkDir as its folder (the current one when empty). Raises EProcessError.
TProcessHandle StartProcess(const TCommandLine& Cmd, const QString& WorkDir);

// True for a null handle or a process that ends within 50 ms; false while it runs or when the wait fails.
bool ProcessEnded(TProcessHandle& Handle);

// Starts Argv[0] with the arguments Argv[1..], not waited for (it is reaped once it has ended). False when it
// could not be started.
bool StartDetached(const QStringList& Argv);

} // namespace ksmon
