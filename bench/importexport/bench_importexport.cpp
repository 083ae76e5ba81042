// Exports a study as CSV or .xlsx, or imports one into a new study, for the
// timing script importexport.sh.
//
//   bench_importexport export-csv|export-xlsx STUDY.cod STUDY.dat OUTFILE
//   bench_importexport import-csv|import-xlsx INFILE NEW.cod NEW.dat
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Paths.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s export-csv|export-xlsx|import-csv|import-xlsx A B C\n", argv[0]);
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
        outcome = job == "import-csv" ? ImportDelimited(',', request, settings, control)
                                      : ImportSpreadsheet(request, settings, control);
    }
    std::printf("%s\n", outcome.Message.c_str());
    return outcome.ErrorFlag == 0 ? 0 : 1;
}
