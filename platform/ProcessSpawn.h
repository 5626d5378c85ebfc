#pragma once

#include <QString>
#include <QStringList>

namespace ksmon
{

// How a child process ended.
struct TProcessExit
{
    bool Known = false; // false while it runs, or when somebody else reaped it
    bool Signaled = false;
    int Code = 0; // the exit status, or the number of the signal that ended it
    bool Failed() const noexcept { return Known && (Signaled || Code != 0); }
};

// A started child process, held by a pidfd (or by its pid alone where no pidfd could be had). Closing the
// handle never ends the process: a started backup program keeps running when the monitor lets go of it or
// ends. Move-only; owned by whoever started the process. GUI thread only.
class TProcessHandle final
{
  public:
    TProcessHandle() = default;
    // PidFd may be -1: the process is then followed by its pid, which stays ours until we reap it.
    TProcessHandle(int Pid, int PidFd);
    ~TProcessHandle();
    TProcessHandle(TProcessHandle&& Other) noexcept;
    TProcessHandle& operator=(TProcessHandle&& Other) noexcept;
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    bool IsNull() const noexcept { return FPid <= 0; }
    int Pid() const noexcept { return FPid; }
    // Waits at most TimeoutMs for the process to end. True when it has ended (it is then reaped, so no zombie
    // is left behind); false while it runs or when the wait itself fails.
    bool WaitEnded(int TimeoutMs);
    // How the process ended, once WaitEnded has seen it end.
    const TProcessExit& Exit() const noexcept { return FExit; }
    // Lets go of the process; a null handle stays null. A process that still runs goes on; it is reaped after
    // it has ended, at a later start or wait of any handle.
    void Close() noexcept;

  private:
    bool TryReap();

    int FPid = 0;
    int FPidFd = -1;
    bool FReaped = false;
    TProcessExit FExit;
};

// Starts Argv[0] with the arguments Argv[1..] directly (no shell, no PATH search: Argv[0] is a path), in
// WorkDir or, when it is empty, in the current directory. The child gets /dev/null as its standard handles,
// inherits no other descriptor and runs in a session of its own, so that it outlives the monitor and a
// terminal's signals. Returns a null handle and sets ErrorCode to the errno value on failure. A process that
// started but could not be given a pidfd (no descriptor left, an old kernel) is still followed by its pid.
TProcessHandle SpawnProcess(const QStringList& Argv, const QString& WorkDir, int& ErrorCode);

} // namespace ksmon
