#include "platform/ProcessSpawn.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace ksmon
{

namespace
{

int OpenPidFd(int Pid)
{
    // glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.
    return static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
}

// The attributes and file actions of one start, released on every way out.
struct TSpawnActions
{
    posix_spawn_file_actions_t Actions{};
    posix_spawnattr_t Attr{};
    bool ActionsReady = false;
    bool AttrReady = false;
    ~TSpawnActions()
    {
        if (ActionsReady) {
            posix_spawn_file_actions_destroy(&Actions);
        }
        if (AttrReady) {
            posix_spawnattr_destroy(&Attr);
        }
    }
};

// Children that were let go while they still ran: they are reaped once they have ended, so that a monitor
// running for weeks collects no zombies. GUI thread only, as every handle.
std::vector<pid_t>& LetGo()
{
    static std::vector<pid_t> Pids;
    return Pids;
}

void ReapLetGo()
{
    auto& Pids = LetGo();
    for (auto It = Pids.begin(); It != Pids.end();) {
        int Status = 0;
        const pid_t Reaped = waitpid(*It, &Status, WNOHANG);
        if (Reaped == *It || (Reaped < 0 && errno == ECHILD)) {
            It = Pids.erase(It);
        } else {
            ++It;
        }
    }
}

} // namespace

TProcessHandle::TProcessHandle(int Pid, int PidFd)
    : FPid(Pid)
    , FPidFd(PidFd)
{}

TProcessHandle::~TProcessHandle()
{
    Close();
}

TProcessHandle::TProcessHandle(TProcessHandle&& Other) noexcept
    : FPid(std::exchange(Other.FPid, 0))
    , FPidFd(std::exchange(Other.FPidFd, -1))
    , FReaped(std::exchange(Other.FReaped, false))
    , FExit(std::exchange(Other.FExit, TProcessExit{}))
{}

TProcessHandle& TProcessHandle::operator=(TProcessHandle&& Other) noexcept
{
    if (this != &Other) {
        Close();
        FPid = std::exchange(Other.FPid, 0);
        FPidFd = std::exchange(Other.FPidFd, -1);
        FReaped = std::exchange(Other.FReaped, false);
        FExit = std::exchange(Other.FExit, TProcessExit{});
    }
    return *this;
}

bool TProcessHandle::TryReap()
{
    int Status = 0;
    pid_t Reaped;
    do {
        Reaped = waitpid(FPid, &Status, WNOHANG);
    } while (Reaped < 0 && errno == EINTR);
    if (Reaped == FPid) {
        FReaped = true;
        FExit.Known = WIFEXITED(Status) || WIFSIGNALED(Status);
        FExit.Signaled = WIFSIGNALED(Status);
        FExit.Code = WIFSIGNALED(Status) ? WTERMSIG(Status) : WEXITSTATUS(Status);
    } else if (Reaped < 0 && errno == ECHILD) {
        // Somebody else reaped it (a SIGCHLD handler of a library): it has ended, how is not known.
        FReaped = true;
    }
    return FReaped;
}

bool TProcessHandle::WaitEnded(int TimeoutMs)
{
    ReapLetGo();
    if (FPid <= 0 || FReaped) {
        return true;
    }
    if (FPidFd < 0) {
        // Followed by its pid alone: look now and, within the time given, again every few milliseconds.
        QElapsedTimer Clock;
        Clock.start();
        while (!TryReap() && Clock.elapsed() < TimeoutMs) {
            const timespec Nap{0, 5L * 1000 * 1000};
            nanosleep(&Nap, nullptr);
        }
        return FReaped;
    }
    pollfd Pfd{FPidFd, POLLIN, 0};
    int Ready;
    do {
        Ready = poll(&Pfd, 1, TimeoutMs);
    } while (Ready < 0 && errno == EINTR);
    if (Ready <= 0) {
        return false;
    }
    return TryReap();
}

void TProcessHandle::Close() noexcept
{
    if (FPid > 0 && !FReaped) {
        // A process that has already ended is reaped now; one that still runs is reaped later.
        int Status = 0;
        if (waitpid(FPid, &Status, WNOHANG) == 0) {
            LetGo().push_back(FPid);
        }
    }
    if (FPidFd >= 0) {
        ::close(FPidFd);
    }
    FPid = 0;
    FPidFd = -1;
    FReaped = false;
    FExit = TProcessExit{};
}

TProcessHandle SpawnProcess(const QStringList& Argv, const QString& WorkDir, int& ErrorCode)
{
    ErrorCode = 0;
    ReapLetGo();
    if (Argv.isEmpty() || Argv.first().isEmpty()) {
        ErrorCode = ENOENT;
        return {};
    }
    std::vector<QByteArray> Encoded;
    Encoded.reserve(static_cast<size_t>(Argv.size()));
    for (const QString& Arg : Argv) {
        Encoded.push_back(QFile::encodeName(Arg));
    }
    std::vector<char*> Args;
    Args.reserve(Encoded.size() + 1);
    for (QByteArray& Arg : Encoded) {
        Args.push_back(Arg.data());
    }
    Args.push_back(nullptr);

    TSpawnActions S;
    if ((ErrorCode = posix_spawn_file_actions_init(&S.Actions)) != 0) {
        return {};
    }
    S.ActionsReady = true;
    // Descriptors are closed first: the child then has room to open /dev/null even when the monitor's
    // descriptor table is full.
    if ((ErrorCode = posix_spawn_file_actions_addclosefrom_np(&S.Actions, 3)) != 0) {
        return {};
    }
    for (int Fd = 0; Fd <= 2; ++Fd) {
        if ((ErrorCode = posix_spawn_file_actions_addopen(&S.Actions, Fd, "/dev/null", Fd == 0 ? O_RDONLY : O_WRONLY,
                                                          0)) != 0) {
            return {};
        }
    }
    const QByteArray Dir = QFile::encodeName(WorkDir);
    if (!WorkDir.isEmpty() && (ErrorCode = posix_spawn_file_actions_addchdir_np(&S.Actions, Dir.constData())) != 0) {
        return {};
    }
    if ((ErrorCode = posix_spawnattr_init(&S.Attr)) != 0) {
        return {};
    }
    S.AttrReady = true;
    sigset_t Empty;
    sigemptyset(&Empty);
    sigset_t Defaults;
    sigfillset(&Defaults);
    posix_spawnattr_setsigmask(&S.Attr, &Empty);
    posix_spawnattr_setsigdefault(&S.Attr, &Defaults);
    posix_spawnattr_setflags(&S.Attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t Pid = 0;
    if ((ErrorCode = posix_spawn(&Pid, Args.front(), &S.Actions, &S.Attr, Args.data(), environ)) != 0) {
        return {};
    }
    // Without a pidfd (no descriptor left, a kernel before 5.3) the child is followed by its pid: it is our
    // child, so the pid cannot be taken by another process before we reap it.
    const int PidFd = OpenPidFd(Pid);
    if (PidFd >= 0) {
        fcntl(PidFd, F_SETFD, FD_CLOEXEC);
    }
    return TProcessHandle(Pid, PidFd);
}

} // namespace ksmon
