#pragma once
// Date functions: a new variable derived from date fields (a sort key, the
// days between two dates, or the date as text) appended to every record of
// a study, written as a new study (or the same one, its files kept).
//
// Dates are read by one explicit rule, not by regional settings: month, day
// and year joined by "/", "-" or "." (a two-digit year is 1930-2029), the
// ISO form year-month-day, or a month name ("Jan 5, 2026", "5 January 2026").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/NumberText.h"
#include "base/TaskControl.h"
#include "study/CodebookTables.h"

std::optional<CivilDate> ReadDateText(std::string_view text);

// "yyyymmdd", or eight blanks when the field is no date.
std::string DateSortKey(std::string_view field);
// The absolute number of days between two dates; -1 when either is no date.
int64_t DayCountBetween(std::string_view first, std::string_view second);
// "Jan 5, 2026"; a field that is no date comes back as it is.
std::string ExpandDate(std::string_view field);

enum class DateFunction { SortKey, DayCount, Text };

struct DateRequest {
    DateFunction Function = DateFunction::SortKey;
    int First = 0;  // the date variable (date 1 of a day count)
    int Second = 0; // date 2 of a day count
    std::string SourceData;
    std::string NewCodebookPath;
    std::string NewDataPath;
    std::string Today; // "mm-dd-yyyy", for the kept copies
};

struct DateOutcome {
    bool Ok = false;
    std::string Message;
    int64_t Records = 0;
    std::unique_ptr<CodebookTables> NewCodebook;
};

DateOutcome AddDateVariable(const CodebookTables& cb, const DateRequest& request, TaskControl& control);
