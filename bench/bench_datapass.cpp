// Times the data preparation pass over a generated study of 1,000,000
// records by 40 variables (RECODE, COMPUTE and SELECT IF), then one SORT.
//
//   bench_datapass [folder] [records] [sort memory budget in bytes]
//
// The folder (default: a new folder under /tmp) receives the study and the
// work files. Run under /usr/bin/time -v for the peak memory of the process.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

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

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Generate(const std::string& stem, long records) {
    std::ofstream cod(stem + ".cod", std::ios::binary);
    cod << "Version: 12.0\r\nLast Modified: 01-02-2026\r\n";
    int column = 1;
    for (int v = 1; v <= kVariables; ++v) {
        bool text = v % 10 == 0;
        std::string format = text ? "A8" : (v % 3 == 0 ? "N6.2" : "N5");
        cod << "\r\nName = X" << v << "\r\nFormat = " << format
            << "\r\nStartingColumn =" << PrintNumber(column) << "\r\nQuestion = Item " << v
            << "\r\nResponse = \r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\n"
            << "AutoAdvance = 0 \r\n";
        column += text ? 8 : (v % 3 == 0 ? 6 : 5);
    }
    std::ofstream dat(stem + ".dat", std::ios::binary);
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
                std::snprintf(field, sizeof field, "%6.2f", static_cast<double>(gen() % 100000) / 100);
                line += field;
            } else if (gen() % 50 == 0) {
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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        char pattern[] = "/tmp/orvalis-bench-XXXXXX";
        folder = mkdtemp(pattern);
    }
    long records = argc > 2 ? std::atol(argv[2]) : 1000000;
    Settings().ProjectPath = folder;
    SettingsFile().LoginName = "bench";
    DataPass().FixedSeedGiven = true;
    if (argc > 3) DataPass().SortMemoryBudget = static_cast<size_t>(std::atol(argv[3]));

    auto start = std::chrono::steady_clock::now();
    Generate(folder + "/Big", records);
    std::printf("generated %ld records x %d variables in %.2f s (peak %ld kB)\n", records, kVariables,
                Seconds(start), PeakKilobytes());

    const std::string pass = "STUDY Big\n"
                             "RECODE X1 X2 (LO-49=1)(50-HI=2)\n"
                             "COMPUTE X3 = X4 * 2 + X5 / 3\n"
                             "IF X7 > 20 THEN SELECT\n"
                             "FREQUENCIES X1 X2 X3 X6 X9 X10\n";
    if (!Compile(pass)) return 1;
    RunContext run(Procedure(), Codebook(), Settings(), SettingsFile().LoginName);
    start = std::chrono::steady_clock::now();
    PrepareProcedureData(run);
    double passSeconds = Seconds(start);
    if (Procedure().ProcedureType == -1) {
        std::fprintf(stderr, "pass failed: %s\n", Errors().ErrorMessage.c_str());
        return 1;
    }
    std::printf("pass (RECODE, COMPUTE, SELECT IF): %.2f s, %.0f records/s, %lld written (peak %ld kB)\n",
                passSeconds, records / passSeconds, static_cast<long long>(DataPass().WrittenCount),
                PeakKilobytes());

    if (!Compile("STUDY Big\nSORT (A) X1 X10\nLIST\n")) return 1;
    start = std::chrono::steady_clock::now();
    PrepareProcedureData(run);
    double sortSeconds = Seconds(start);
    if (Procedure().ProcedureType == -1) {
        std::fprintf(stderr, "sort failed: %s\n", Errors().ErrorMessage.c_str());
        return 1;
    }
    std::printf("SORT by two keys: %.2f s, %.0f records/s (peak %ld kB)\n", sortSeconds,
                records / sortSeconds, PeakKilobytes());
    std::printf("files in %s\n", folder.c_str());
    return 0;
}
