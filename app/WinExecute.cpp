/*
 * Wraps SpawnProcess to quote text for the shown command line, to start a command and turn a
 * failure into EProcessError, to poll a running process, and to start a process that is not waited
 * for.
 */
#include "app/WinExecute.h"

#include "platform/SysError.h"

namespace ksmon
{

QString QuoteIfNeeded(const QString& Text, const QString& Chars)
{
    if (Text.isEmpty()) {
        return Text;
    }
    // An empty Chars means that any non-empty text is quoted.
    bool Quote = Chars.isEmpty();
    for (qsizetype I = 0; !Quote && I < Chars.size(); ++I) {
        Quote = Text.contains(Chars.at(I));
    }
    if (!Quote) {
        return Text;
    }
    QString Inner = Text;
    // Inner quotes are doubled, so a"b becomes "a""b".
    Inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + Inner + QLatin1Char('"');
}

TProcessHandle StartProcess(const TCommandLine& Cmd, const QString& WorkDir)
{
    int Error = 0;
    TProcessHandle Handle = SpawnProcess(Cmd.Argv, WorkDir, Error);
    if (Error != 0) {
        // The error code is kept in the exception next to the system's message for it.
        throw EProcessError(SysErrorMessage(Error), Error);
    }
    return Handle;
}

bool ProcessEnded(TProcessHandle& Handle)
{
    return Handle.WaitEnded(50);
}

bool StartDetached(const QStringList& Argv)
{
    int Error = 0;
    TProcessHandle Handle = SpawnProcess(Argv, QString(), Error);
    return Error == 0;
}

} // namespace ksmon
