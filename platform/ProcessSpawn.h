#pragma once

#include <QString>
#include <QStringList>

namespace ksmon
{

// A started child process, held by a pidfd. Closing the handle never ends the process: a started backup
// program keeps running when the monitor lets go of it or ends. Move-only; owned by whoever started the
// process. GUI thread only.
class TProcessHandle final
{
  public:
    TProcessHandle() = default;
    TProcessHandle(int Pid, int PidFd);
    ~TProcessHandle();
    TProcessHandle(TProcessHandle&& Other) noexcept;
    TProcessHandle& operator=(TProcessHandle&& Other) noexcept;
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    bool IsNull() const noexcept { return FPidFd < 0; }
    int Pid() const noexcept { return FPid; }
    // Waits at most TimeoutMs for the process to end. True when it has ended (it is then reaped, so no zombie
    // is left behind); false while it runs or when the wait itself fails.
    bool WaitEnded(int TimeoutMs);
    // Lets go of the process; a null handle stays null. A process that still runs goes on; it is reaped after
    // it has ended, at a later start or wait of any handle.
    void Close() noexcept;

  private:
    int FPid = 0;
    int FPidFd = -1;
    bool FReaped = false;
};

// Starts Argv[0] with the arguments Argv[1..] directly (no shell, no PATH search: Argv[0] is a path), in
// WorkDir or, when it is empty, in the current directory. The child gets /dev/null as its standard handles,
// inherits no other descriptor and runs in a session of its own, so that it outlives the monitor and a
// terminal's signals. Returns a null handle and sets ErrorCode to the errno value on failure.
TProcessHandle SpawnProcess(const QStringList& Argv, const QString& WorkDir, int& ErrorCode);

} // namespace ksmon
