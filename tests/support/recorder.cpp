// A stand-in for the backup program in tests. It appends one record per start to the file named by
// KSMON_RECORD_FILE: its arguments, each on a line of its own, its working folder, its standard handles
// and its open descriptors, then a line "--". While the file named by KSMON_RECORD_HOLD exists, it keeps
// running (so that a test decides when the "backup" ends). It ends with the exit status KSMON_RECORD_EXIT
// (0 when unset), as a backup program that failed would.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{

std::string LinkTarget(const std::string& Path)
{
    char Buf[4096];
    const ssize_t N = readlink(Path.c_str(), Buf, sizeof Buf - 1);
    return N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string("?");
}

} // namespace

int main(int argc, char** argv)
{
    const char* Record = getenv("KSMON_RECORD_FILE");
    if (Record != nullptr) {
        FILE* F = fopen(Record, "a");
        if (F == nullptr) {
            return 3;
        }
        fprintf(F, "pid:%d\n", static_cast<int>(getpid()));
        for (int I = 1; I < argc; ++I) {
            fprintf(F, "arg:%s\n", argv[I]);
        }
        char Cwd[4096];
        fprintf(F, "cwd:%s\n", getcwd(Cwd, sizeof Cwd) != nullptr ? Cwd : "?");
        fprintf(F, "stdin:%s\n", LinkTarget("/proc/self/fd/0").c_str());
        fprintf(F, "stdout:%s\n", LinkTarget("/proc/self/fd/1").c_str());
        int Extra = 0;
        if (DIR* D = opendir("/proc/self/fd")) {
            while (dirent* E = readdir(D)) {
                const int Fd = atoi(E->d_name);
                if (E->d_name[0] != '.' && Fd > 2 && Fd != dirfd(D) && Fd != fileno(F)) {
                    ++Extra;
                }
            }
            closedir(D);
        }
        fprintf(F, "extrafds:%d\n", Extra);
        fprintf(F, "sid:%d\n", getsid(0) == getpid() ? 1 : 0);
        fprintf(F, "--\n");
        fclose(F);
    }
    if (const char* Hold = getenv("KSMON_RECORD_HOLD")) {
        struct stat St;
        const timespec Nap{0, 10L * 1000 * 1000};
        for (int I = 0; I < 6000 && stat(Hold, &St) == 0; ++I) {
            nanosleep(&Nap, nullptr);
        }
    }
    const char* Exit = getenv("KSMON_RECORD_EXIT");
    return Exit != nullptr ? atoi(Exit) : 0;
}
