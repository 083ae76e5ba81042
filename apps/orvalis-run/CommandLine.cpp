/*
 * Turns the program's arguments into BatchOptions or a one-line error, and holds the help text.
 * ParseCommandLine goes through the arguments from left to right and lets TakeValue fetch the
 * value of an option that needs one. Parsing stops at the first error, but the options read before
 * it stay in the result. The caller therefore has to look at Error before it uses them for a run.
 */
#include "orvalis-run/CommandLine.h"

#include "analysis/run/RunDialogModel.h"

namespace {

// Accepts both "--page=3" and "--page 3". The first form leaves i alone; the second moves i onto
// the value, so that the caller's loop steps past it. The next argument is taken as it is, even
// when it starts with a dash. "--output=" succeeds with an empty value, which leaves the default
// output name in force.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
               std::string& error) {
    const std::string& arg = args[i];
    const std::string prefix = name + "=";
    if (arg.rfind(prefix, 0) == 0) {
        value = arg.substr(prefix.size());
        return true;
    }
    if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

} // namespace

// When an option is repeated the last one counts, so "-y -n" ends with MergeAnswer false. Help
// given before a bad option is still set on return, and main tests it ahead of Error; help given
// after the bad option is not reached.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    BatchOptions& o = parsed.Options;
    std::string& error = parsed.Error;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // A lone "-" is a file name, and after "--" so is an argument like "-x". An empty argument
        // also lands here but leaves ProcedureFile empty, so the check after the loop still finds
        // it missing.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!o.ProcedureFile.empty()) {
                error = "only one procedure file may be given";
                return parsed;
            }
            o.ProcedureFile = arg;
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            o.Help = true;
        } else if (arg == "--version") {
            o.Version = true;
        } else if (arg == "--check") {
            o.Check = true;
        } else if (arg == "-y" || arg == "--yes") {
            o.MergeAnswer = true;
        } else if (arg == "-n" || arg == "--no") {
            o.MergeAnswer = false;
        } else if (arg == "-o" || arg.rfind("--output", 0) == 0) {
            if (!TakeValue(args, i, arg == "-o" ? "-o" : "--output", value, error)) return parsed;
            o.OutputFile = value;
        } else if (arg.rfind("--procedures", 0) == 0) {
            if (!TakeValue(args, i, "--procedures", value, error)) return parsed;
            o.Procedures = value;
        } else if (arg.rfind("--page", 0) == 0) {
            if (!TakeValue(args, i, "--page", value, error)) return parsed;
            const std::optional<int> page = DialogNumber(value);
            // A value without a digit, such as "abc" or the empty one from "--page=", is refused
            // whatever DialogNumber makes of it.
            if (value.find_first_of("0123456789") == std::string::npos || !page) {
                error = "--page needs a page number";
                return parsed;
            }
            o.Page = *page;
        } else if (arg.rfind("--survey", 0) == 0) {
            if (!TakeValue(args, i, "--survey", value, error)) return parsed;
            o.SurveyCodebook = value;
        } else if (arg.rfind("--server-profile", 0) == 0) {
            if (!TakeValue(args, i, "--server-profile", value, error)) return parsed;
            o.ServerProfile = value;
        } else {
            error = "unknown option " + arg;
            return parsed;
        }
    }
    // Help, version and a survey need no procedure file; main handles these before it comes to
    // RunBatch.
    if (!o.Help && !o.Version && o.ProcedureFile.empty() && o.SurveyCodebook.empty())
        error = "no procedure file given";
    return parsed;
}

// The defaults and exit statuses are written out by hand here, so a change to BatchOptions or
// BatchExit has to be repeated in this text.
std::string UsageText() {
    return "Usage: orvalis-run [options] PROCEDURE_FILE\n"
           "Runs the procedures of a procedure file and writes their results into one\n"
           "results document (RTF).\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE     the results document (\".rtf\" is added when missing);\n"
           "                        default: beside the procedure file, with its name\n"
           "  --procedures RANGE    the procedures to run: N, A- (A to the last) or A-B;\n"
           "                        default: all\n"
           "  --check               test the syntax of the procedures only\n"
           "  --page N              number the result pages from N\n"
           "  -y, --yes             merge saved variables when a procedure asks\n"
           "  -n, --no              do not merge them when asked (the default)\n"
           "  --survey CODEBOOK     make the study's Internet survey from its survey\n"
           "                        script (pages beside the codebook), no procedures\n"
           "  --server-profile REC  a server profile record used besides the stored ones\n"
           "  -h, --help            show this help\n"
           "  --version             show the version\n"
           "\n"
           "Exit status: 0 done, 1 the command line or a file is wrong, 2 a syntax error,\n"
           "3 a procedure could not be run or its results not written, 130 interrupted.\n";
}
