// Times the data preparation pass over a generated study of 1,000,000
// records by 40 variables (RECODE, COMPUTE and SELECT IF), then one SORT.
//
//   bench_datapass [folder] [records] [sort memory budget in bytes]
//                  [--job pass|sort|both] [--repeat N] [--regenerate]
//
// The folder (default: a new folder under /tmp) receives the study Big and
// the work files. A study of the right size already there is used as it is
// (--regenerate writes it anew). Each job runs --repeat times; the times of
// every run are printed, then their median. Run under /usr/bin/time -v for the
// peak memory of the process.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedure/RunContext.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

constexpr int kVariables = 40;
// Of the 40 variables, 4 are text of 8 columns, 12 are N6.2 of 6 and 24 are N5 of 5: 32 + 72 + 120
// = 224. The reuse check in main relies on this number, so it must follow any change to the
// formats in Generate.
constexpr long kRecordLength = 226; // 224 columns and CR LF

// The highest use since the process began. It never falls, so the figure printed for a later run
// includes the earlier ones.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the codebook and then the data. Both loops choose a variable's kind by the same tests on
// v, and they must stay in step, or the columns in the codebook would not fit the records.
void Generate(const std::string& stem, long records) {
    std::ofstream cod(stem + ".cod", std::ios::binary);
    cod << "Version: 12.0\r\nLast Modified: 01-02-2026\r\n";
    int column = 1;
    for (int v = 1; v <= kVariables; ++v) {
        // Text is tested first, so X30, which both 10 and 3 divide, is text.
        bool text = v % 10 == 0;
        std::string format = text ? "A8" : (v % 3 == 0 ? "N6.2" : "N5");
        cod << "\r\nName = X" << v << "\r\nFormat = " << format
            << "\r\nStartingColumn =" << PrintNumber(column) << "\r\nQuestion = Item " << v
            << "\r\nResponse = \r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\n"
            << "AutoAdvance = 0 \r\n";
        // Columns count from 1: X1 starts at 1, X2 at 6, X3 at 11 and X4, after the six columns of
        // X3, at 17.
        column += text ? 8 : (v % 3 == 0 ? 6 : 5);
    }
    std::ofstream dat(stem + ".dat", std::ios::binary);
    // A fixed seed, so the same number of records gives the same data each time.
    std::mt19937 gen(7);
    std::string line;
    char field[32];
    for (long r = 0; r < records; ++r) {
        line.clear();
        for (int v = 1; v <= kVariables; ++v) {
            if (v % 10 == 0) {
                for (int k = 0; k < 8; ++k)
                    line += static_cast<char>('A' + gen() % 26);
            } else if (v % 3 == 0) {
                // The values run from 0.00 to 999.99, so the widest just fills the six columns.
                std::snprintf(field, sizeof field, "%6.2f", static_cast<double>(gen() % 100000) / 100);
                line += field;
            } else if (gen() % 50 == 0) {
                // About one N5 value in fifty is blank; five spaces keep the later columns in
                // place.
                line += "     ";
            } else {
                std::snprintf(field, sizeof field, "%5u", static_cast<unsigned>(gen() % 100));
                line += field;
            }
        }
        line += "\r\n";
        dat << line;
    }
}

// -1 stands for a file that cannot be looked up, which keeps it apart from an empty one.
long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loads the text into the shared procedure state and compiles it as the first procedure. The pass
// counters are set back to 0 each time, since that state is kept from one repeat to the next. A
// flag still 0 afterwards means success.
bool Compile(const std::string& text) {
    ProcedureState& s = Procedure();
    s.CurrentProcedure = 1;
    ExtractProcedure(text);
    s.SyntaxTestPass = 0;
    s.PassCount = 0;
    int flag = 0;
    int64_t position = 0;
    std::string message;
    CompileProcedure(flag, position, message);
    if (flag != 0) std::fprintf(stderr, "compile failed: %s\n", message.c_str());
    return flag == 0;
}

// Takes a copy, so the sorting leaves the caller's order alone. With four times it averages the
// second and third. The list must not be empty, which a repeat count of at least 1 ensures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Compiles and prepares `procedure` `repeat` times; false when it fails.
bool TimeJob(const char* label, const std::string& procedure, int repeat, long records) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        if (!Compile(procedure)) return false;
        RunContext run(Procedure(), Codebook(), Settings(), SettingsFile().LoginName);
        // The clock starts after the compiling and the making of the run context, so only the data
        // preparation is timed.
        auto start = std::chrono::steady_clock::now();
        PrepareProcedureData(run);
        double seconds = Seconds(start);
        // The preparation reports failure through the shared state: a procedure type of -1, with
        // the reason in Errors().
        if (Procedure().ProcedureType == -1) {
            std::fprintf(stderr, "%s failed: %s\n", label, Errors().ErrorMessage.c_str());
            return false;
        }
        times.push_back(seconds);
        // The rate is based on the records in the study, not on those written, so a SELECT IF that
        // drops records does not lower it.
        std::printf("%s: %.3f s, %.0f records/s, %lld written (peak %ld kB)\n", label, seconds,
                    static_cast<double>(records) / seconds, static_cast<long long>(DataPass().WrittenCount),
                    PeakKilobytes());
    }
    std::printf("%s median of %d: %.3f s\n", label, repeat, Median(times));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string job = "both";
    int repeat = 1;
    bool regenerate = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--job") == 0 && i + 1 < argc)
            job = argv[++i];
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--regenerate") == 0)
            regenerate = true;
        else
            positional.push_back(argv[i]);
    }
    std::string folder;
    if (!positional.empty()) {
        folder = positional[0];
    } else {
        // mkdtemp writes the folder's real name over the X characters, so the pattern has to be an
        // array that can be changed, not a pointer to a literal.
        char pattern[] = "/tmp/orvalis-bench-XXXXXX";
        folder = mkdtemp(pattern);
    }
    long records = positional.size() > 1 ? std::atol(positional[1].c_str()) : 1000000;
    // The procedures below name the study just Big, so the project folder is set to the one that
    // holds it.
    Settings().ProjectPath = folder;
    SettingsFile().LoginName = "bench";
    DataPass().FixedSeedGiven = true;
    if (positional.size() > 2)
        DataPass().SortMemoryBudget = static_cast<size_t>(std::atol(positional[2].c_str()));

    const std::string stem = folder + "/Big";
    // Only the size of the data is compared: 1,000,000 records need exactly 226,000,000 bytes. A
    // change to Generate that keeps the record length is therefore not noticed and needs
    // --regenerate.
    if (regenerate || FileSize(stem + ".dat") != records * kRecordLength || FileSize(stem + ".cod") <= 0) {
        auto start = std::chrono::steady_clock::now();
        Generate(stem, records);
        std::printf("generated %ld records x %d variables in %.2f s (peak %ld kB)\n", records, kVariables,
                    Seconds(start), PeakKilobytes());
    } else {
        std::printf("using %s.dat (%ld records)\n", stem.c_str(), records);
    }

    if (job == "pass" || job == "both") {
        // The variables fit the generated data. X1 and X2 hold 0 to 99 or blank, so 37 is recoded
        // to 1 and 62 to 2. X7 has the same range, and 79 of its 100 values are above 20.
        const std::string pass = "STUDY Big\n"
                                 "RECODE X1 X2 (LO-49=1)(50-HI=2)\n"
                                 "COMPUTE X3 = X4 * 2 + X5 / 3\n"
                                 "IF X7 > 20 THEN SELECT\n"
                                 "FREQUENCIES X1 X2 X3 X6 X9 X10\n";
        // A failed pass ends the program, so the sort does not run after it.
        if (!TimeJob("pass (RECODE, COMPUTE, SELECT IF)", pass, repeat, records)) return 1;
    }
    if (job == "sort" || job == "both") {
        // X1 has only 100 different values besides blank, so in a large study many records tie on
        // it and the text in X10 decides their order.
        if (!TimeJob("SORT by two keys", "STUDY Big\nSORT (A) X1 X10\nLIST\n", repeat, records)) return 1;
    }
    // The files stay, so a later run given this folder and the same number of records can use them
    // again.
    std::printf("files in %s\n", folder.c_str());
    return 0;
}
