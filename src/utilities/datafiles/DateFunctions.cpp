/*
 * Reads dates out of text fields and appends one derived variable to every record of a study. A
 * field is split into runs of digits and letters, matched against the accepted date forms and
 * checked against the calendar; the sort key, the day count and the written date all rest on that
 * one reading. Adding a variable writes the widened records first, then a codebook extended to
 * match, and commits both together at the end. The width of the new field is fixed in one place
 * and its format in another, and the two must agree.
 */
#include "utilities/datafiles/DateFunctions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/Encoding.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The Gregorian rule: 2000 was a leap year, 1900 was not.
bool Leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// All date forms end here, so callers may pass on a month of 0 for an unknown name and have it
// refused. The month is tested before it is used as an index. 29 February 2024 passes, 29 February
// 2023 does not.
std::optional<CivilDate> Checked(int year, int month, int day) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    const int last = kDays[month - 1] + (month == 2 && Leap(year) ? 1 : 0);
    if (day > last) return std::nullopt;
    return CivilDate{year, month, day};
}

// The number of digits decides, not the value: "29" becomes 2029 and "30" becomes 1930, while
// "0029" stays 29 and is then refused by Checked.
int FullYear(int year, size_t digits) {
    if (digits == 2) return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

// The parts of a text: runs of digits and runs of letters.
struct Part {
    std::string text;
    bool number = false;
};

// "1/5/2026" gives the parts 1, 5 and 2026 and the separators "//". A change from digits to
// letters also ends a part, so "5Jan2026" gives three. Blanks are not collected, which lets "1 / 5
// / 2026" read the same. Separators are appended, so the caller passes in an empty string.
std::vector<Part> Parts(std::string_view text, std::string& separators) {
    std::vector<Part> parts;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c) || std::isalpha(c)) {
            const bool number = std::isdigit(c) != 0;
            size_t j = i;
            while (j < text.size() && (number ? std::isdigit(static_cast<unsigned char>(text[j]))
                                              : std::isalpha(static_cast<unsigned char>(text[j]))))
                ++j;
            parts.push_back(Part{std::string(text.substr(i, j - i)), number});
            i = j;
        } else {
            if (c != ' ') separators += static_cast<char>(c);
            ++i;
        }
    }
    return parts;
}

// Only the first three letters count, in either case, so "Sep", "sept" and "September" all give 9.
// The result is 0 when no month matches.
int MonthOf(const std::string& word) {
    if (word.size() < 3) return 0;
    const std::string upper = UpperCase(word);
    for (size_t m = 0; m < kMonths.size(); ++m)
        if (upper.compare(0, 3, kMonths[m]) == 0) return static_cast<int>(m) + 1;
    return 0;
}

} // namespace

std::optional<CivilDate> ReadDateText(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty()) return std::nullopt;
    std::string separators;
    const std::vector<Part> parts = Parts(text, separators);
    if (parts.size() != 3) return std::nullopt;
    const auto number = [&](size_t i) { return std::stoi(parts[i].text); };
    if (parts[0].number && parts[1].number && parts[2].number) {
        // Both separators must be the same character, so "1/5-2026" is no date, and neither is "1
        // 5 2026", where none was collected.
        if (separators.size() != 2 || separators[0] != separators[1] ||
            std::string_view("/-.").find(separators[0]) == std::string_view::npos)
            return std::nullopt;
        for (const Part& p : parts)
            if (p.text.size() > 4) return std::nullopt;
        // Four leading digits mean that the year comes first: "2026-01-05" is 5 January. This has
        // to be tested before the month-first reading, in which "1/5/26" is the same day.
        if (parts[0].text.size() == 4) return Checked(number(0), number(1), number(2));
        if (parts[2].text.size() != 2 && parts[2].text.size() != 4) return std::nullopt;
        return Checked(FullYear(number(2), parts[2].text.size()), number(0), number(1));
    }
    // "Jan 5, 2026" or "5 January 2026".
    if (!parts[0].number && parts[1].number && parts[2].number)
        return Checked(FullYear(number(2), parts[2].text.size()), MonthOf(parts[0].text), number(1));
    // The month's name settles the order, so separators are not looked at in the two forms with a
    // name; "5-Jan-26" reads as 5 January 2026.
    if (parts[0].number && !parts[1].number && parts[2].number)
        return Checked(FullYear(number(2), parts[2].text.size()), MonthOf(parts[1].text), number(0));
    return std::nullopt;
}

// Year first and zeros in front make the order of the texts the order of the dates: "1/5/2026"
// gives "20260105". The blanks of an unreadable date sort before any digit.
std::string DateSortKey(std::string_view field) {
    const std::optional<CivilDate> date = ReadDateText(field);
    if (!date) return std::string(8, ' ');
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date->year, date->month, date->day);
    return buffer;
}

int64_t DayCountBetween(std::string_view first, std::string_view second) {
    const std::optional<CivilDate> a = ReadDateText(first);
    const std::optional<CivilDate> b = ReadDateText(second);
    if (!a || !b) return -1;
    // The sign is dropped, so the order of the two dates does not matter and -1 remains free to
    // mean that one could not be read.
    const int64_t days = DateSerial(*a) - DateSerial(*b);
    return days < 0 ? -days : days;
}

std::string ExpandDate(std::string_view field) {
    const std::optional<CivilDate> date = ReadDateText(field);
    if (!date) return std::string(field);
    return std::string(kMonthNames[static_cast<size_t>(date->month - 1)]) + " " + IntegerText(date->day) +
           ", " + IntegerText(date->year);
}

DateOutcome AddDateVariable(const CodebookTables& cb, const DateRequest& request, TaskControl& control) {
    DateOutcome out;
    const bool two = request.Function == DateFunction::DayCount;
    if (request.First < 1 || request.First > cb.VarCount ||
        (two && (request.Second < 1 || request.Second > cb.VarCount))) {
        out.Message = two ? "Select two variables." : "Select a variable.";
        return out;
    }
    // The new variable takes the slot after the last one, so the limit is tested before any file
    // is opened.
    if (cb.VarCount >= 2000) {
        out.Message = "The codebook holds 2000 variables and has no room for another.";
        return out;
    }
    // The layout is indexed from 0 and the variable numbers in the request from 1, hence the `- 1`
    // here and none where the codebook tables are indexed below.
    const std::vector<FieldLayout> layout = LayoutOf(cb);
    const FieldLayout first = layout[static_cast<size_t>(request.First - 1)];
    const FieldLayout second = two ? layout[static_cast<size_t>(request.Second - 1)] : FieldLayout{};
    // These widths must match the formats given to the new variable further down: N8 for the key,
    // N5 for the days, A20 for the text. If they differed, the codebook would describe other
    // columns than the records have.
    const size_t width = request.Function == DateFunction::SortKey ? 8 : two ? 5 : 20;
    const int32_t recordLength = RecordLengthOf(cb);
    const std::string codebookPath = CodebookPathOf(request.NewCodebookPath);

    DataFileReader reader;
    if (!reader.Open(request.SourceData)) {
        out.Message = FileProblemMessage("Cannot read", request.SourceData, reader.ErrorMessage());
        return out;
    }
    reader.SetStopHook([&control] { return control.StopRequested(); });
    SafeFileWriter data;
    if (FileResult opened = data.Open(request.NewDataPath); !opened) {
        out.Message = FileProblemMessage("Cannot write", request.NewDataPath, opened.Message);
        return out;
    }
    std::string line;
    FileResult state;
    while (reader.Next()) {
        // The new field stands where the new codebook says, whatever the
        // line's own length.
        line = FitRecord(reader.Record(), static_cast<size_t>(recordLength));
        const std::string_view date1 = CutField(reader.Record(), DataField{first.Start, first.Width});
        std::string value;
        if (request.Function == DateFunction::SortKey) {
            value = DateSortKey(date1);
        } else if (two) {
            const int64_t days =
                DayCountBetween(date1, CutField(reader.Record(), DataField{second.Start, second.Width}));
            // Counts are set to the right: 31 becomes three blanks and "31", and an unreadable
            // date shows as "-1" in the last two columns. The largest count that fits is 99999.
            value = IntegerText(days);
            // A count too wide for its field is left blank.
            value = value.size() <= width ? std::string(width - value.size(), ' ') + value
                                          : std::string(width, ' ');
        } else {
            value = ExpandDate(date1);
        }
        line += FitRecord(value, width);
        line += "\r\n";
        if (!(state = data.Write(line))) break;
        ++out.Records;
    }
    // The read loop ends in the same way for the end of the file, a stop, a read error and a
    // failed write. Each is sorted out here, before the codebook is written and anything is
    // committed.
    if (reader.Stopped()) {
        out.Message = "Stopped.";
        return out;
    }
    if (reader.Failed() || !state) {
        out.Message = reader.Failed()
                          ? FileProblemMessage("Cannot read", request.SourceData, reader.ErrorMessage())
                          : FileProblemMessage("Cannot write", request.NewDataPath, state.Message);
        return out;
    }
    auto newCb = std::make_unique<CodebookTables>(cb);
    // The tables count from 1, so the raised count is itself the index of the new variable.
    const size_t v = static_cast<size_t>(++newCb->VarCount);
    const std::string& name1 = cb.VarNames[static_cast<size_t>(request.First)];
    switch (request.Function) {
    case DateFunction::SortKey:
        newCb->VarNames[v] = "Key_" + name1;
        newCb->VarFormats[v] = "N8";
        newCb->VarQuestions[v] = "Sort Key";
        break;
    case DateFunction::DayCount:
        newCb->VarNames[v] = "Days_" + name1 + "-" + cb.VarNames[static_cast<size_t>(request.Second)];
        newCb->VarFormats[v] = "N5";
        newCb->VarQuestions[v] = "Days";
        break;
    case DateFunction::Text:
        newCb->VarNames[v] = "Date_" + name1;
        newCb->VarFormats[v] = "A20";
        newCb->VarQuestions[v] = "Date";
        break;
    }
    newCb->VarResponses[v] = "^^";
    newCb->VarMissingAllowedFlags[v] = 1;
    newCb->VarCapsLockFlags[v] = 0;
    newCb->VarAutoAdvanceFlags[v] = 0;
    // This matches the loop above, which fits each record to recordLength before adding the field.
    // With a record length of 83, a sort key takes columns 84 to 91 and the next free column is
    // 92.
    newCb->VarStartColumns[v] = recordLength + 1;
    newCb->NextFreeColumn = recordLength + 1 + static_cast<int32_t>(width);

    SafeFileWriter codebook;
    state = codebook.Open(codebookPath);
    if (state) state = codebook.Write(CodebookFileText(*newCb));
    if (!state) {
        out.Message = FileProblemMessage("Cannot write", codebookPath, state.Message);
        return out;
    }
    std::vector<std::string> kept;
    // Both files are handed over together and only when each is completely written, so a failure
    // up to this point commits neither the data nor the codebook.
    if (!CommitStudyFiles(codebookPath, {&data, &codebook}, request.Today, kept, out.Message)) return out;
    out.NewCodebook = std::move(newCb);
    out.Ok = true;
    return out;
}
