#pragma once
// The LIST procedure: the records of the procedure's data file in the
// results document, as a table of the listed variables or, for the default
// variable list, one page per record with a line per variable.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/frequencies/ListingOptions.h"

struct CodebookTables;
class RunContext;

// Lists the records of the run's procedure into the user's results file.
// A stop request ends it early and drops the unfinished document; a data
// file that cannot be read is reported to the run's error sink.
void RunDataListing(RunContext& run);

// Value labels of one variable as the default listing looks them up: the
// items of its response list (cut before a ";", code before the first "=",
// label after it); nothing is looked up in a list of more than 3000 items.
class ValueLabelTable {
public:
    ValueLabelTable(std::string_view responses, std::string_view format);
    // The label of the first item whose code matches the trimmed value
    // (text codes by their text, numeric codes by their number), or the
    // trimmed value itself.
    std::string Lookup(std::string_view value) const;

private:
    struct Item {
        std::string code;
        std::string label;
    };
    std::vector<Item> items_;
    bool text_ = false;
    bool tooMany_ = false;
};

// The lines the default listing writes for one record (before wrapping):
// each variable, or run of variables with the same question text, as its
// heading and " --- " with its value (or value label); a variable without a
// value only with PM=Y.
std::vector<std::string> DefaultListingLines(std::string_view record, const CodebookTables& codebook,
                                             int variableCount, const std::vector<std::string>& headings,
                                             const std::vector<ValueLabelTable>& labels, bool printMissing);
