// True aggregation of the peer benchmark study by Q01 (records sorted on it):
// mean, SD, minimum and maximum of N01-N08, as the Aggregate dialog runs it.
//
//   bench_aggregate CODEBOOK DATAFILE NEWSTUDY
//
// Writes NEWSTUDY.dat and NEWSTUDY.cod; prints the groups and records.
#include <cstdio>
#include <memory>
#include <string>

#include "utilities/datafiles/Aggregation.h"
#include "utilities/datafiles/UtilityFiles.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_aggregate CODEBOOK DATAFILE NEWSTUDY\n");
        return 2;
    }
    auto input = std::make_unique<CodebookTables>();
    std::string message;
    if (!LoadCodebook(argv[1], *input, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    AggregateRequest request;
    request.InputDataPath = argv[2];
    request.NewDataPath = std::string(argv[3]) + ".dat";
    request.NewCodebookPath = argv[3];
    request.GroupingVariable = 1;  // Q01
    for (int v = 31; v <= 38; ++v) // N01-N08
        for (const char* statistic : {"5 N12.4", "14 N12.4", "1 N8.2", "2 N8.2"})
            request.StatementText += std::to_string(v) + " " + statistic + "\r\n";
    TaskControl control;
    const AggregateOutcome out = RunAggregation(*input, request, control);
    if (!out.Ok) {
        std::fprintf(stderr, "%s\n", out.Message.c_str());
        return 1;
    }
    std::printf("%lld groups of %lld records\n", static_cast<long long>(out.Groups),
                static_cast<long long>(out.Records));
    return 0;
}
