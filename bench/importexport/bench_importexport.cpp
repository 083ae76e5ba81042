// Exports a study as CSV or .xlsx, or imports one into a new study, for the
// timing script importexport.sh.
//
//   bench_importexport export-csv|export-xlsx STUDY.cod STUDY.dat OUTFILE
//   bench_importexport import-csv|import-xlsx|import-db INFILE NEW.cod NEW.dat [STOP_AFTER_MS]
//   bench_importexport import-responses INFILE STUDY.cod STUDY.dat [STOP_AFTER_MS]
//
// (The response import appends the answers of a response file to a study's
// data file, truncating answers that are too long for their fields.)
//
// With STOP_AFTER_MS the import is asked to stop after that many
// milliseconds; the time from then to its end is printed after its message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/Paths.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/ResponseImport.h"
#include "utilities/importexport/Spreadsheet.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(
            stderr,
            "usage: %s export-csv|export-xlsx|import-csv|import-xlsx|import-db|import-responses A B C [MS]\n",
            argv[0]);
        return 2;
    }
    const std::string job = argv[1];
    ConverterSettings settings;
    settings.ProjectPath = ParentFolder(argv[3]);
    settings.ImportNameLength = 8;
    ConverterRequest request;
    TaskControl control;
    ConverterOutcome outcome;
    if (job.rfind("export", 0) == 0) {
        request.Codebook = argv[2];
        request.Data = argv[3];
        request.External = argv[4];
        outcome = job == "export-csv" ? ExportDelimited(',', request, settings, control)
                                      : ExportSpreadsheet(request, settings, control);
    } else {
        request.External = argv[2];
        request.Codebook = argv[3];
        request.Data = argv[4];
        using Clock = std::chrono::steady_clock;
        Clock::time_point asked{};
        std::thread stopper;
        if (argc == 6)
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[5])));
                asked = Clock::now();
                control.RequestStop();
            });
        if (job == "import-responses") {
            ResponseImportRequest responses;
            responses.External = request.External;
            responses.Codebook = request.Codebook;
            responses.Data = request.Data;
            responses.AppendData = true;
            settings.RespondentIDVarName = "ID";
            outcome = ImportResponses(
                responses, settings, [](const std::string&) { return false; }, control);
        } else {
            outcome = job == "import-csv"  ? ImportDelimited(',', request, settings, control)
                      : job == "import-db" ? ImportDatabase(request, settings, control)
                                           : ImportSpreadsheet(request, settings, control);
        }
        const Clock::time_point ended = Clock::now();
        if (stopper.joinable()) {
            stopper.join();
            if (control.StopRequested() && asked <= ended)
                std::printf("stop heard after %.3f s\n",
                            std::chrono::duration<double>(ended - asked).count());
        }
    }
    std::printf("%s\n", outcome.Message.c_str());
    return outcome.ErrorFlag == 0 ? 0 : 1;
}
