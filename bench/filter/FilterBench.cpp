// bench_filter: nanoseconds per MatchesFilter over generated file names, next to glibc fnmatch and a raw
// QRegularExpression on the same names and masks, in one run.
//
// usage: bench_filter [-n names] [-r passes] [-s seed]
// Every method's answers are checked name by name against fnmatch (C locale, FNM_CASEFOLD); the table shows
// the disagreements.

#include "filter/TextFilter.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fnmatch.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// xorshift64: the same names on every run for a given seed.
class TRandom
{
  public:
    explicit TRandom(std::uint64_t Seed)
        : FState(Seed | 1)
    {}
    std::uint64_t Next()
    {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        // The state itself is the output, so one seed always gives the same sequence.
        return FState;
    }
    // N must not be zero.
    std::size_t Below(std::size_t N) { return static_cast<std::size_t>(Next() % N); }

  private:
    std::uint64_t FState;
};

// Names as they come from a user's documents folder: office files with their lock files, photos, sources,
// temporaries, names in several scripts and, rarely, a name in Latin-1 that is not valid UTF-8.
std::string MakeName(TRandom& Rng)
{
    static const char* const Stems[] = {"Quarterly report",
                                        "report-final",
                                        "Budget 2025",
                                        "Angebot Müller",
                                        "Rechnung_0815",
                                        "notes",
                                        "IMG_20250301",
                                        "DSC",
                                        "Bildschirmfoto vom 2025-03-01 10-22-31",
                                        "main",
                                        "helpers",
                                        "README",
                                        "ChangeLog",
                                        "Sicherung",
                                        "Präsentation",
                                        "Übersicht Q3",
                                        "Отчёт",
                                        "会議資料",
                                        "copy of plan (2)",
                                        "dataset",
                                        "export",
                                        "Kundenliste",
                                        "Vertrag_v3",
                                        "draft",
                                        "Protokoll",
                                        "scan",
                                        "archive",
                                        "index",
                                        "settings"};
    struct TExt
    {
        const char* Ext;
        int Weight; // out of 1000
    };
    // The weights add up to exactly 1000, so every Pick from 0 to 999 lands on one entry. An empty
    // extension gives names without a dot suffix.
    static const TExt Exts[] = {
        {".docx", 90}, {".xlsx", 70}, {".tmp", 30},     {".pdf", 90},     {".txt", 70},  {".jpg", 110}, {".JPG", 30},
        {".png", 60},  {".cpp", 50},  {".h", 40},       {".md", 30},      {".log", 40},  {".zip", 20},  {".tar.gz", 10},
        {".pptx", 25}, {".odt", 15},  {".DOCX", 5},     {".docx.bak", 5}, {".xlsx~", 5}, {"", 40},      {".json", 50},
        {".py", 40},   {".mp4", 20},  {".tmp.part", 5}, {".ods", 10},     {".csv", 20},  {".html", 20}};
    const std::size_t StemCount = sizeof Stems / sizeof *Stems;
    std::string Name;
    // Kind gives 3% Office lock-file names ("~$"), 3% hidden dot names and 0.5% names with a
    // Latin-1 byte.
    const std::size_t Kind = Rng.Below(1000);
    if (Kind < 30) {
        Name += "~$";
    } else if (Kind < 60) {
        Name += ".";
    } else if (Kind < 65) {
        Name += "Entw\xfcrfe "; // Latin-1 "ü"
    }
    Name += Stems[Rng.Below(StemCount)];
    // Two cases out of four add a suffix: a quarter of the names get "_" and a number below 10000,
    // a quarter get " (1)" to " (9)", and half get none.
    switch (Rng.Below(4)) {
    case 0:
        Name += "_" + std::to_string(Rng.Below(10000));
        break;
    case 1:
        Name += " (" + std::to_string(Rng.Below(9) + 1) + ")";
        break;
    default:
        break;
    }
    // One name in 50 gets six more stems, which makes a long name.
    if (Rng.Below(50) == 0) {
        for (int I = 0; I < 6; ++I) {
            Name += std::string(" ") + Stems[Rng.Below(StemCount)];
        }
    }
    int Pick = static_cast<int>(Rng.Below(1000));
    // The weights are subtracted until Pick goes below zero. For a Pick of 100, ".docx" leaves 10
    // and ".xlsx" takes it to -60, so ".xlsx" is chosen.
    for (const TExt& E : Exts) {
        Pick -= E.Weight;
        if (Pick < 0) {
            Name += E.Ext;
            break;
        }
    }
    return Name;
}

// A mask list as one anchored alternation; the masks here use only '*', '?' and literal characters.
QString MasksToExpression(const QStringList& Masks)
{
    QStringList Parts;
    for (const QString& Mask : Masks) {
        QString Part;
        for (const QChar C : Mask) {
            if (C == QLatin1Char('*')) {
                Part += QStringLiteral(".*");
            } else if (C == QLatin1Char('?')) {
                Part += QLatin1Char('.');
            } else {
                Part += QRegularExpression::escape(QString(C));
            }
        }
        Parts << Part;
    }
    // (?s) lets '.' also match line breaks, as '*' does in a mask, and \A...\z makes each mask
    // match the whole name. "*.docx" becomes ".*\.docx".
    return QStringLiteral("(?s)\\A(?:") + Parts.join(QLatin1Char('|')) + QStringLiteral(")\\z");
}

struct TResult
{
    double MedianNs;
    double BestNs;
    long Matched;
    long Disagreements;
};

// Runs Decide over all names Passes times; the answers of the first pass are compared with Reference.
TResult Measure(std::size_t Count,
                int Passes,
                const std::function<bool(std::size_t)>& Decide,
                const std::vector<char>* Reference,
                std::vector<char>* Answers)
{
    // Local is overwritten on each pass, so Reference is compared with, and Answers receives, the
    // last pass's answers.
    std::vector<char> Local(Count);
    std::vector<double> PerName;
    long Matched = 0;
    for (int Pass = 0; Pass < Passes; ++Pass) {
        long PassMatched = 0;
        const auto Start = std::chrono::steady_clock::now();
        for (std::size_t I = 0; I < Count; ++I) {
            const bool M = Decide(I);
            PassMatched += M ? 1 : 0;
            Local[I] = M ? 1 : 0;
        }
        const auto Ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
        // Each pass gives one figure: its total time divided by the number of names.
        PerName.push_back(Ns / static_cast<double>(Count));
        Matched = PassMatched;
    }
    std::sort(PerName.begin(), PerName.end());
    long Disagreements = 0;
    if (Reference) {
        for (std::size_t I = 0; I < Count; ++I) {
            Disagreements += Local[I] != (*Reference)[I];
        }
    }
    if (Answers) {
        *Answers = Local;
    }
    // After sorting, the middle entry is the median and the first is the best pass. With 5 passes
    // the median is entry 2; with 4 passes it is entry 2, the upper of the two middle ones.
    return {PerName[PerName.size() / 2], PerName.front(), Matched, Disagreements};
}

void PrintRow(const char* Set, const char* Method, const TResult& R)
{
    // A table row whose column widths match the header printed in main.
    std::printf("| %-8s | %-40s | %10.0f | %8.0f | %8ld | %13ld |\n", Set, Method, R.MedianNs, R.BestNs, R.Matched,
                R.Disagreements);
}

} // namespace

int main(int argc, char** argv)
{
    long Count = 100000;
    int Passes = 5;
    std::uint64_t Seed = 88172645463325252ULL;
    int Opt;
    while ((Opt = getopt(argc, argv, "n:r:s:")) != -1) {
        if (Opt == 'n') {
            Count = std::strtol(optarg, nullptr, 10);
        } else if (Opt == 'r') {
            Passes = std::atoi(optarg);
        } else if (Opt == 's') {
            Seed = std::strtoull(optarg, nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [-n names] [-r passes] [-s seed]\n", argv[0]);
            return 2;
        }
    }
    // strtol and atoi give 0 for text that is not a number, and so do negative values here; both
    // counts are raised to at least 1.
    Count = std::max(Count, 1L);
    Passes = std::max(Passes, 1);

    TRandom Rng(Seed);
    std::vector<std::string> Bytes;
    std::vector<QString> Names;
    std::size_t TotalLength = 0;
    long NotUtf8 = 0;
    for (long I = 0; I < Count; ++I) {
        Bytes.push_back(MakeName(Rng));
        // Each name is decoded as a file name would be, while the raw bytes are kept for fnmatch.
        Names.push_back(QFile::decodeName(QByteArray::fromStdString(Bytes.back())));
        TotalLength += static_cast<std::size_t>(Names.back().size());
        // A name whose UTF-8 encoding does not give back its bytes is counted as not valid UTF-8,
        // as with the Latin-1 prefix.
        NotUtf8 += Names.back().toStdString() != Bytes.back();
    }
    const auto N = static_cast<std::size_t>(Count);
    std::printf("%ld names (%ld not valid UTF-8), mean length %.1f characters, %d passes; ns per name: median of "
                "passes and best pass\n\n",
                Count, NotUtf8, static_cast<double>(TotalLength) / static_cast<double>(N), Passes);
    std::printf("| masks    | method                                   | ns median  | ns best  | matched  | "
                "vs fnmatch C |\n");
    std::printf("|----------|------------------------------------------|-----------:|---------:|---------:|---------"
                "----:|\n");

    struct TSet
    {
        const char* Label;
        const char* Masks;
    };
    const TSet Sets[] = {
        {"4masks", "*.docx|*.xlsx|~$*|*.tmp"},
        {"16masks", "*.docx|*.xlsx|~$*|*.tmp|*.pptx|*.odt|*.ods|*.pdf|*.bak|*~|.#*|*.swp|*.part|*.crdownload|"
                    "Thumbs.db|.DS_Store"},
    };
    int Status = 0;
    for (const TSet& Set : Sets) {
        const QString List = QString::fromUtf8(Set.Masks);
        // The same '|'-separated list is given whole to TTextFilter and split into masks for
        // fnmatch and the expression.
        const QStringList Masks = List.split(QLatin1Char('|'));
        std::vector<std::string> ByteMasks;
        for (const QString& Mask : Masks) {
            ByteMasks.push_back(Mask.toStdString());
        }

        // A name matches when any mask matches its raw bytes, ignoring case.
        auto Fnmatch = [&](std::size_t I) {
            for (const std::string& Mask : ByteMasks) {
                if (fnmatch(Mask.c_str(), Bytes[I].c_str(), FNM_CASEFOLD) == 0) {
                    return true;
                }
            }
            return false;
        };
        // fnmatch depends on the locale, so the C locale is set for the reference run and set
        // again after the optional C.UTF-8 run.
        std::setlocale(LC_ALL, "C");
        std::vector<char> Reference;
        const TResult FnmatchC = Measure(N, Passes, Fnmatch, nullptr, &Reference);
        TResult FnmatchUtf8 = {0, 0, 0, 0}; // stays empty where the locale is missing
        const bool HaveUtf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
        if (HaveUtf8) {
            FnmatchUtf8 = Measure(N, Passes, Fnmatch, &Reference, nullptr);
        }
        std::setlocale(LC_ALL, "C");

        ksmon::TTextFilter Include;
        Include.SetFilter(List);
        Include.SetMode(ksmon::fmInclude);
        // The exclude filter is a copy of the include filter with only its mode changed, so its
        // expected answers are the reference answers inverted.
        ksmon::TTextFilter Exclude = Include;
        Exclude.SetMode(ksmon::fmExclude);
        const TResult OursInclude = Measure(
            N, Passes, [&](std::size_t I) { return Include.MatchesFilter(Names[I]); }, &Reference, nullptr);
        std::vector<char> Inverted(Reference.size());
        std::transform(Reference.begin(), Reference.end(), Inverted.begin(), [](char C) { return char(!C); });
        const TResult OursExclude = Measure(
            N, Passes, [&](std::size_t I) { return Exclude.MatchesFilter(Names[I]); }, &Inverted, nullptr);

        const QString Expression = MasksToExpression(Masks);
        // Case-insensitive to match FNM_CASEFOLD. optimize compiles the pattern at once, so its
        // compile time is not counted in the first pass.
        QRegularExpression Raw(Expression, QRegularExpression::CaseInsensitiveOption);
        Raw.optimize();
        const TResult RawRegex = Measure(
            N, Passes, [&](std::size_t I) { return Raw.match(Names[I]).hasMatch(); }, &Reference, nullptr);
        ksmon::TTextFilter RegexFilter(true);
        RegexFilter.SetRegular(true);
        // The same anchored expression is given to TTextFilter as a regular expression, so the
        // cost the filter adds to a raw match can be read off the table.
        RegexFilter.SetFilter(Expression);
        RegexFilter.SetMode(ksmon::fmInclude);
        const TResult OursRegex = Measure(
            N, Passes, [&](std::size_t I) { return RegexFilter.MatchesFilter(Names[I]); }, &Reference, nullptr);

        PrintRow(Set.Label, "TTextFilter masks, fmInclude", OursInclude);
        PrintRow(Set.Label, "TTextFilter masks, fmExclude (inverted)", OursExclude);
        PrintRow(Set.Label, "fnmatch FNM_CASEFOLD, C locale", FnmatchC);
        if (HaveUtf8) {
            PrintRow(Set.Label, "fnmatch FNM_CASEFOLD, C.UTF-8", FnmatchUtf8);
        }
        PrintRow(Set.Label, "QRegularExpression (JIT), raw match", RawRegex);
        PrintRow(Set.Label, "TTextFilter expression, fmInclude", OursRegex);
        // The C-locale fnmatch run is the reference and cannot disagree with itself, so it is left
        // out. Where C.UTF-8 is missing, FnmatchUtf8 keeps zero disagreements. The cast gives
        // every element of the braced list the same pointer type.
        for (const TResult* R :
             {&OursInclude, &OursExclude, static_cast<const TResult*>(&FnmatchUtf8), &RawRegex, &OursRegex}) {
            Status |= R->Disagreements != 0;
        }
    }
    std::printf("\nexpression for the regex rows: the masks as one anchored alternation, case-insensitive\n");
    if (Status) {
        std::printf("DISAGREEMENT with fnmatch: see the last column\n");
    }
    // Exit status 1 when any method disagreed with the reference in either mask set, 0 otherwise.
    return Status;
}
