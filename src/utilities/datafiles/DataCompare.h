#pragma once
// Comparison of two data files of one layout, record by record and, where
// two records differ, variable by variable.

#include <cstdint>
#include <string>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

struct CompareRequest {
    std::string FirstPath;
    std::string SecondPath;
    // The names as typed, for the report and the summary.
    std::string FirstName;
    std::string SecondName;
    // The longest report line; 0 means 60, and values below 3 count as 3.
    int32_t Limit = 0;
};

struct CompareOutcome {
    bool Ok = false;
    std::string Message; // a file that could not be read
    bool Identical = false;
    int64_t FirstRecords = 0;
    int64_t SecondRecords = 0;
    int64_t Compared = 0;
    int64_t Different = 0;
    std::string Report;  // "Comparison of a & b" and a line per different record
    std::string Summary; // the closing message
};

CompareOutcome CompareDataFiles(const CodebookTables& cb, const CompareRequest& request,
                                TaskControl& control);
