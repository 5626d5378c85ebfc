#pragma once

namespace ksmon
{

// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) turned into readable data: each one that
// arrives writes its number, one byte, to a pipe. The handler does nothing else, so it is safe in any state of the
// program; the GUI thread watches the pipe's read end (a QSocketNotifier) and ends the program in an orderly way.
// Returns the read end (non-blocking, close-on-exec), the same on every call; -1 when the pipe cannot be made.
int TermSignalFd();

// Reads one signal number from the pipe; 0 when none is waiting.
int ReadTermSignal();

} // namespace ksmon
