// bench_kestrova: a first and an incremental backup by Kestrova, side by side with rsync -a and cp -a on the same
// generated trees, in one run: 100,000 small files, and 10 large ones of 1 GB together.
//
// usage: bench_kestrova [-r runs, 6] [-n small files] [-l large files] [-m MiB per large file] [-d base folder]
//                       [-k Kestrova] [-t small|large] [--no-fsync-peer]
//
// Each run times, per tree and tool, a first backup into an empty destination, then changes 1 % of the source
// files (at least one) and times an incremental backup of each tool into its own destination. cp -a has no
// incremental mode and runs only first backups; "rsync -a --fsync" syncs every file it writes, as Kestrova
// syncs every copy that replaces an old one, and runs only incremental backups (its destination is made by an
// untimed rsync -a). The table gives the medians of the runs and the ratios the goals speak of.
//
// Page cache: runs are warm and side by side. The source trees are read once when they are generated and stay
// cached; nothing drops the system's caches (other programs share the machine). Before every timed command the
// file system of the work folder is synced, untimed, so that no command pays for the write-back of another one's
// data. Tools take turns in the order they run in; the untimed starting point of "rsync -a --fsync" runs first, as
// the first command after the last run's trees were removed pays for that.
//
// Everything lives in a temporary folder below the base folder (default $TMPDIR or /tmp), removed at the end.

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace
{

struct TOptions
{
    int Runs = 6;
    int SmallFiles = 100000;
    int LargeFiles = 10;
    long long LargeMiB = 100;
    std::string Base;
    std::string Kestrova = KESTROVA_EXE;
    bool Small = true;
    bool Large = true;
    bool FsyncPeer = true;
};

std::string GWork;                    // the temporary folder, removed on the way out
volatile std::sig_atomic_t GStop = 0; // interrupted

void Remove(const std::string& Path);

[[noreturn]] void Die(const std::string& Text)
{
    std::fprintf(stderr, "bench_kestrova: %s\n", Text.c_str());
    const std::string Work = std::exchange(GWork, std::string());
    if (!Work.empty()) {
        Remove(Work);
    }
    std::exit(1);
}

void MakeDir(const std::string& Path)
{
    if (::mkdir(Path.c_str(), 0755) != 0 && errno != EEXIST) {
        Die("cannot create " + Path + ": " + std::strerror(errno));
    }
}

void WriteFile(const std::string& Path, const std::vector<char>& Data, size_t Size)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) {
        Die("cannot write " + Path + ": " + std::strerror(errno));
    }
    for (size_t Put = 0; Put < Size;) {
        const ssize_t N =
            ::write(Fd, Data.data() + Put % Data.size(), std::min(Size - Put, Data.size() - Put % Data.size()));
        if (N <= 0) {
            Die("cannot write " + Path + ": " + std::strerror(errno));
        }
        Put += static_cast<size_t>(N);
    }
    ::close(Fd);
}

// Runs a command to its end; returns the wall time in seconds. Its standard output goes to /dev/null.
double Spawn(const std::vector<std::string>& Args, const std::vector<std::string>& Env = {})
{
    std::vector<char*> Argv;
    Argv.reserve(Args.size());
    for (const std::string& A : Args) {
        Argv.push_back(const_cast<char*>(A.c_str()));
    }
    Argv.push_back(nullptr);
    // A variable given here replaces the inherited one: the program would read the first of two.
    const auto Given = [&Env](const std::string& Entry) {
        const std::string Name = Entry.substr(0, Entry.find('=') + 1);
        return std::any_of(Env.begin(), Env.end(), [&Name](const std::string& E) { return E.rfind(Name, 0) == 0; });
    };
    std::vector<std::string> EnvText;
    for (char** E = environ; *E != nullptr; ++E) {
        if (!Given(*E)) {
            EnvText.emplace_back(*E);
        }
    }
    EnvText.insert(EnvText.end(), Env.begin(), Env.end());
    std::vector<char*> Envp;
    Envp.reserve(EnvText.size());
    for (const std::string& E : EnvText) {
        Envp.push_back(const_cast<char*>(E.c_str()));
    }
    Envp.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t Pid = 0;
    const auto Start = std::chrono::steady_clock::now();
    const int Error = ::posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
        Die(Args[0] + ": " + std::strerror(Error));
    }
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    if (GStop != 0) {
        Die("interrupted");
    }
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        std::string Line;
        for (const std::string& A : Args) {
            Line += A + ' ';
        }
        Die("failed (status " + std::to_string(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1) + "): " + Line);
    }
    return Seconds;
}

void Remove(const std::string& Path)
{
    Spawn({"rm", "-rf", "--", Path});
}

// Flushes what earlier commands left dirty, so that the next timed command starts from a clean page cache state.
void SyncWorkFolder(const std::string& Work)
{
    const int Fd = ::open(Work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd >= 0) {
        ::syncfs(Fd);
        ::close(Fd);
    }
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? NAN : (V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2);
}

// A generated source tree: its files, so that a run can change some of them.
struct TTree
{
    TTree(const std::string& Work, const char* TreeName, size_t Pool, std::mt19937_64& R)
        : Name(TreeName)
        , Source(Work + "/" + TreeName)
        , Data(Pool)
        , Random(R)
    {
        MakeDir(Source);
        for (char& C : Data) {
            C = static_cast<char>(Random());
        }
    }

    // Writes a file of random content (a window into the pool at a random place).
    void Add(const std::string& File, size_t Size)
    {
        std::rotate(Data.begin(), Data.begin() + static_cast<long>(Random() % Data.size()), Data.end());
        WriteFile(File, Data, Size);
        Files.push_back(File);
        Sizes.push_back(Size);
        Bytes += static_cast<long long>(Size);
    }

    std::string Name;
    std::string Source;
    std::vector<std::string> Files;
    std::vector<size_t> Sizes;
    long long Bytes = 0;
    std::vector<char> Data;
    std::mt19937_64& Random;
};

// Small files in 10 x 10 folders, sizes spread evenly on a log scale from 64 bytes to 16 KiB.
TTree MakeSmallTree(const std::string& Work, int Count, std::mt19937_64& Random)
{
    TTree T(Work, "small", size_t{64} * 1024, Random);
    std::uniform_real_distribution<double> LogSize(std::log(64.0), std::log(16384.0));
    for (int I = 0; I < Count; ++I) {
        const std::string Dir = T.Source + "/d" + std::to_string(I % 10) + "/e" + std::to_string(I / 10 % 10);
        if (I < 100) {
            MakeDir(T.Source + "/d" + std::to_string(I % 10));
            MakeDir(Dir);
        }
        T.Add(Dir + "/file-" + std::to_string(I) + ".dat", static_cast<size_t>(std::exp(LogSize(Random))));
    }
    return T;
}

TTree MakeLargeTree(const std::string& Work, int Count, long long MiB, std::mt19937_64& Random)
{
    TTree T(Work, "large", size_t{8} * 1024 * 1024 + 4096, Random);
    for (int I = 0; I < Count; ++I) {
        T.Add(T.Source + "/large-" + std::to_string(I) + ".bin", static_cast<size_t>(MiB * 1024 * 1024));
    }
    return T;
}

// Changes 1 % of the files (at least one), a different set in each run: new content in the first 4 KiB, a new
// modification time, the same size.
void ChangeFiles(const TTree& T, int Run, std::mt19937_64& Random)
{
    const size_t Step = 100;
    const size_t Count = std::max<size_t>(1, T.Files.size() / Step);
    std::vector<char> Block(4096);
    for (size_t K = 0; K < Count; ++K) {
        const size_t I = (K * Step + static_cast<size_t>(Run) * 7) % T.Files.size();
        for (char& C : Block) {
            C = static_cast<char>(Random());
        }
        const int Fd = ::open(T.Files[I].c_str(), O_WRONLY | O_CLOEXEC);
        if (Fd < 0 || ::pwrite(Fd, Block.data(), std::min(Block.size(), T.Sizes[I]), 0) < 0) {
            Die("cannot change " + T.Files[I]);
        }
        ::close(Fd);
    }
}

struct TTool
{
    std::string Name;
    bool First;
    bool Incremental;
};

class TBench
{
  public:
    TBench(const TOptions& O, std::string Work)
        : FOptions(O)
        , FWork(std::move(Work))
    {}

    // Times one backup of Tree by Tool into Dest.
    double Backup(const std::string& Tool, const TTree& Tree, const std::string& Dest)
    {
        SyncWorkFolder(FWork);
        if (Tool == "Kestrova") {
            const std::string Task = FWork + "/" + Tree.Name + ".buj";
            const std::string Text = "[Global]\nSource=" + Tree.Source + "\nDestination=" + Dest + "\n";
            std::vector<char> Data(Text.begin(), Text.end());
            WriteFile(Task, Data, Data.size());
            Remove(FWork + "/config"); // the log: a fresh one for each run
            MakeDir(FWork + "/config");
            SyncWorkFolder(FWork);
            return Spawn({FOptions.Kestrova, Task, "/quiet"}, {"XDG_CONFIG_HOME=" + FWork + "/config"});
        }
        if (Tool == "cp -a") {
            return Spawn({"cp", "-a", Tree.Source, Dest});
        }
        if (Tool == "rsync -a --fsync") {
            return Spawn({"rsync", "-a", "--fsync", Tree.Source + "/", Dest + "/"});
        }
        return Spawn({"rsync", "-a", Tree.Source + "/", Dest + "/"});
    }

    std::string Dest(const std::string& Tool, const TTree& Tree) const
    {
        std::string Slug;
        for (char C : Tool) {
            Slug += std::isalnum(static_cast<unsigned char>(C)) ? C : '-';
        }
        return FWork + "/to-" + Tree.Name + "-" + Slug;
    }

    const TOptions& FOptions;
    std::string FWork;
};

std::string Figure(const std::vector<double>& V)
{
    if (V.empty()) {
        return "-";
    }
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%.2f s", Median(V));
    return Text;
}

TOptions ParseOptions(int Argc, char** Argv)
{
    TOptions O;
    const char* Tmp = std::getenv("TMPDIR");
    O.Base = Tmp != nullptr && *Tmp != '\0' ? Tmp : "/tmp";
    for (int I = 1; I < Argc; ++I) {
        const std::string A = Argv[I];
        const auto Value = [&]() -> std::string {
            if (I + 1 >= Argc) {
                Die("missing value after " + A);
            }
            return Argv[++I];
        };
        if (A == "-r") {
            O.Runs = std::max(1, std::atoi(Value().c_str()));
        } else if (A == "-n") {
            O.SmallFiles = std::max(100, std::atoi(Value().c_str()));
        } else if (A == "-l") {
            O.LargeFiles = std::max(1, std::atoi(Value().c_str()));
        } else if (A == "-m") {
            O.LargeMiB = std::max(1LL, std::atoll(Value().c_str()));
        } else if (A == "-d") {
            O.Base = Value();
        } else if (A == "-k") {
            O.Kestrova = Value();
        } else if (A == "-t") {
            const std::string T = Value();
            O.Small = T == "small";
            O.Large = T == "large";
        } else if (A == "--no-fsync-peer") {
            O.FsyncPeer = false;
        } else {
            Die("usage: bench_kestrova [-r runs] [-n small files] [-l large files] [-m MiB per large file] "
                "[-d base folder] [-k Kestrova] [-t small|large] [--no-fsync-peer]");
        }
    }
    return O;
}

void OnStop(int)
{
    GStop = 1;
}

} // namespace

int main(int Argc, char** Argv)
{
    const TOptions O = ParseOptions(Argc, Argv);
    const std::vector<TTool> Tools{{"Kestrova", true, true},
                                   {"rsync -a", true, true},
                                   {"rsync -a --fsync", false, O.FsyncPeer},
                                   {"cp -a", true, false}};
    // Room for the sources and one copy per tool (small files rounded up to whole blocks), with a tenth to spare.
    const long long Sources =
        (O.Small ? O.SmallFiles * 12LL * 1024 : 0) + (O.Large ? (O.LargeFiles * O.LargeMiB) << 20 : 0);
    const long long Need = Sources * (O.FsyncPeer ? 5 : 4) * 11 / 10;
    struct statvfs Fs = {};
    if (::statvfs(O.Base.c_str(), &Fs) != 0) {
        Die("cannot look at " + O.Base + ": " + std::strerror(errno));
    }
    const long long Free = static_cast<long long>(Fs.f_bavail) * static_cast<long long>(Fs.f_frsize);
    if (Free < Need) {
        Die("needs about " + std::to_string(Need >> 20) + " MiB free below " + O.Base + ", has " +
            std::to_string(Free >> 20) + " MiB (try -d, -n, -l or -m)");
    }

    for (const char* Program : {"rsync", "cp", "rm"}) {
        if (std::system((std::string("command -v ") + Program + " >/dev/null").c_str()) != 0) {
            Die(std::string(Program) + " is missing (tools/deps.sh bench installs what the benchmark needs)");
        }
    }
    if (::access(O.Kestrova.c_str(), X_OK) != 0) {
        Die(O.Kestrova + " cannot be run: " + std::strerror(errno));
    }

    std::string Template = O.Base + "/bench-kestrova-XXXXXX";
    if (::mkdtemp(Template.data()) == nullptr) {
        Die("cannot create a folder below " + O.Base + ": " + std::strerror(errno));
    }
    GWork = Template;
    struct sigaction Action = {};
    Action.sa_handler = OnStop;
    ::sigaction(SIGINT, &Action, nullptr);
    ::sigaction(SIGTERM, &Action, nullptr);
    TBench Bench(O, GWork);
    std::mt19937_64 Random(20240611);

    std::vector<TTree> Trees;
    std::fprintf(stderr, "generating in %s ...\n", GWork.c_str());
    if (O.Small) {
        Trees.push_back(MakeSmallTree(GWork, O.SmallFiles, Random));
    }
    if (O.Large) {
        Trees.push_back(MakeLargeTree(GWork, O.LargeFiles, O.LargeMiB, Random));
    }

    // Times[tree][tool][0: first, 1: incremental]
    using TTimes = std::array<std::vector<double>, 2>;
    std::vector<std::vector<TTimes>> Times(Trees.size(), std::vector<TTimes>(Tools.size()));
    for (int Run = 0; Run < O.Runs; ++Run) {
        for (size_t T = 0; T < Trees.size(); ++T) {
            const TTree& Tree = Trees[T];
            // Removing the last run's trees keeps the file system busy for a while after: the untimed starting
            // points go first, and the timed tools take turns in each place (runs a multiple of 3 share evenly).
            const auto Rotated = [&](bool (*Takes)(const TTool&)) {
                std::vector<size_t> Chosen;
                for (size_t K = 0; K < Tools.size(); ++K) {
                    if (Takes(Tools[K])) {
                        Chosen.push_back(K);
                    }
                }
                std::rotate(Chosen.begin(), Chosen.begin() + Run % static_cast<int>(Chosen.size()), Chosen.end());
                return Chosen;
            };
            for (const TTool& Tool : Tools) {
                Remove(Bench.Dest(Tool.Name, Tree));
            }
            for (size_t K = 0; K < Tools.size(); ++K) {
                if (!Tools[K].First && Tools[K].Incremental) {
                    Bench.Backup("rsync -a", Tree, Bench.Dest(Tools[K].Name, Tree));
                }
            }
            for (size_t K : Rotated([](const TTool& Tool) { return Tool.First; })) {
                Times[T][K][0].push_back(Bench.Backup(Tools[K].Name, Tree, Bench.Dest(Tools[K].Name, Tree)));
                std::fprintf(stderr, "  %s, first: %.2f s\n", Tools[K].Name.c_str(), Times[T][K][0].back());
            }
            ChangeFiles(Tree, Run, Random);
            for (size_t K : Rotated([](const TTool& Tool) { return Tool.Incremental; })) {
                Times[T][K][1].push_back(Bench.Backup(Tools[K].Name, Tree, Bench.Dest(Tools[K].Name, Tree)));
                std::fprintf(stderr, "  %s, incremental: %.2f s\n", Tools[K].Name.c_str(), Times[T][K][1].back());
            }
            std::fprintf(stderr, "run %d/%d, %s tree done\n", Run + 1, O.Runs, Tree.Name.c_str());
        }
    }

    std::printf("Kestrova %s\nbackups of generated trees in %s; medians of %d warm runs\n\n", O.Kestrova.c_str(),
                O.Base.c_str(), O.Runs);
    std::printf("%-32s %-12s", "tree", "backup");
    for (const TTool& Tool : Tools) {
        std::printf(" %17s", Tool.Name.c_str());
    }
    std::printf("   %s\n", "Kestrova's ratio of the medians (goal), lowest and highest of the runs");
    for (size_t T = 0; T < Trees.size(); ++T) {
        char Label[64];
        std::snprintf(Label, sizeof(Label), "%zu %s files, %lld MiB", Trees[T].Files.size(), Trees[T].Name.c_str(),
                      Trees[T].Bytes >> 20);
        for (int Kind = 0; Kind < 2; ++Kind) {
            std::printf("%-32s %-12s", Label, Kind == 0 ? "first" : "incremental");
            for (size_t K = 0; K < Tools.size(); ++K) {
                std::printf(" %17s", Figure(Times[T][K][Kind]).c_str());
            }
            const size_t Peer = Kind == 0 ? 3 : 1; // cp -a for first backups, rsync -a for incremental ones
            std::vector<double> Ratios;
            for (size_t Run = 0; Run < Times[T][0][Kind].size(); ++Run) {
                Ratios.push_back(Times[T][0][Kind][Run] / Times[T][Peer][Kind][Run]);
            }
            std::printf("   %.2f x %s (<= %.1f), runs %.2f to %.2f\n",
                        Median(Times[T][0][Kind]) / Median(Times[T][Peer][Kind]), Tools[Peer].Name.c_str(),
                        Kind == 0 ? 1.2 : 1.5, *std::min_element(Ratios.begin(), Ratios.end()),
                        *std::max_element(Ratios.begin(), Ratios.end()));
        }
    }
    Remove(std::exchange(GWork, std::string()));
    return 0;
}
