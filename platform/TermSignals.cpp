#include "platform/TermSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace ksmon
{

namespace
{

int Pipe[2] = {-1, -1};

extern "C" void OnTermSignal(int Signal)
{
    // Only async-signal-safe calls here: write(2), with errno kept for the code the signal interrupted.
    const int Saved = errno;
    const auto Byte = static_cast<unsigned char>(Signal);
    if (::write(Pipe[1], &Byte, 1) < 0) {
        // The pipe is full: signals are already waiting to be read, one more adds nothing.
    }
    errno = Saved;
}

} // namespace

int TermSignalFd()
{
    if (Pipe[0] >= 0) {
        return Pipe[0];
    }
    if (::pipe2(Pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        Pipe[0] = Pipe[1] = -1;
        return -1;
    }
    struct sigaction Action
    {};
    Action.sa_handler = OnTermSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(Signal, &Action, nullptr);
    }
    return Pipe[0];
}

int ReadTermSignal()
{
    unsigned char Byte = 0;
    return Pipe[0] >= 0 && ::read(Pipe[0], &Byte, 1) == 1 ? Byte : 0;
}

} // namespace ksmon
