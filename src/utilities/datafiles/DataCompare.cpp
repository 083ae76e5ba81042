/*
 * Compares two data files in step, the nth record of one with the nth of the other, and builds a
 * report and a closing summary. Records that are equal as a whole are passed over quickly; the
 * others are cut into fields by the codebook's layout to name the variables that differ. There is
 * no matching by key, so a record inserted in one file shifts all the pairs after it. Both readers
 * are asked for a stop or a read error only after the loops, and Ok is set after that.
 */
#include "utilities/datafiles/DataCompare.h"

#include <algorithm>

#include "base/NumberText.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

// The report line of one pair of differing records, or empty when no
// variable's field differs.
std::string PairLine(int64_t pair, std::string_view a, std::string_view b,
                     const std::vector<FieldLayout>& layout, size_t limit) {
    // Two versions of the line grow side by side: one with the values of both files, and a shorter
    // one with the variable numbers alone. With a limit of 20, "Rec. 12 : V3/07/08 V9/1/2" has 25
    // characters, so "Rec. 12 : V3 V9" is returned instead.
    const std::string head = "Rec. " + IntegerText(pair) + " :";
    std::string detail = head;
    std::string names = head;
    bool any = false;
    for (size_t v = 0; v < layout.size(); ++v) {
        const DataField field{layout[v].Start, layout[v].Width};
        const std::string_view fa = CutField(a, field);
        const std::string_view fb = CutField(b, field);
        if (fa == fb) continue;
        any = true;
        const std::string number = IntegerText(static_cast<int64_t>(v + 1));
        // Once the detailed line has passed the limit it stops growing, but it stays too long, and
        // that is what makes the final choice fall on the names.
        if (detail.size() <= limit) {
            detail += " V" + number + "/";
            detail += fa;
            detail += "/";
            detail += fb;
        }
        names += " V" + number;
        if (names.size() > limit) {
            // Cut at the last blank that leaves room for "...".
            size_t cut = std::string::npos;
            // With a limit of 60 the search starts at p = 58, so at most 57 characters are kept
            // and the dots bring the line to 60. With a limit of 3 the loop does not run and the
            // line is just "...".
            for (size_t p = std::min(limit - 2, names.size()); p >= 2; --p)
                if (names[p - 1] == ' ') {
                    cut = p - 1;
                    break;
                }
            return cut == std::string::npos ? "..." : names.substr(0, cut) + "...";
        }
    }
    if (!any) return {};
    return detail.size() <= limit ? detail : names;
}

} // namespace

CompareOutcome CompareDataFiles(const CodebookTables& cb, const CompareRequest& request,
                                TaskControl& control) {
    CompareOutcome out;
    // The lower bound of 3 leaves room for the dots and keeps the unsigned `limit - 2` in PairLine
    // from wrapping round. Negative limits become 3 too.
    const size_t limit = static_cast<size_t>(request.Limit == 0 ? 60 : std::max(request.Limit, 3));
    const std::vector<FieldLayout> layout = LayoutOf(cb);
    DataFileReader first;
    DataFileReader second;
    if (!first.Open(request.FirstPath)) {
        out.Message = FileProblemMessage("Cannot read", request.FirstPath, first.ErrorMessage());
        return out;
    }
    if (!second.Open(request.SecondPath)) {
        out.Message = FileProblemMessage("Cannot read", request.SecondPath, second.ErrorMessage());
        return out;
    }
    // Both readers need the stop hook, because after the shorter file ends the other is read on
    // alone. Progress is reported from the first file only.
    first.SetStopHook([&control] { return control.StopRequested(); });
    second.SetStopHook([&control] { return control.StopRequested(); });
    first.SetProgressHook([&control](const DataFileProgress& p) {
        control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
    });
    out.Report = "Comparison of " + request.FirstName + " & " + request.SecondName + "\r\n\r\n";
    bool haveFirst = first.Next();
    bool haveSecond = second.Next();
    while (haveFirst && haveSecond) {
        ++out.FirstRecords;
        ++out.SecondRecords;
        ++out.Compared;
        // Records can differ in columns that no variable covers. PairLine then returns an empty
        // line and the pair is not counted as different.
        if (first.Record() != second.Record()) {
            const std::string line = PairLine(out.Compared, first.Record(), second.Record(), layout, limit);
            if (!line.empty()) {
                out.Report += line + "\r\n";
                ++out.Different;
            }
        }
        haveFirst = first.Next();
        haveSecond = second.Next();
    }
    // What is left of the longer file is counted, not compared.
    for (; haveFirst; haveFirst = first.Next())
        ++out.FirstRecords;
    for (; haveSecond; haveSecond = second.Next())
        ++out.SecondRecords;
    // Next() returns false for a stop or a read error as well as for the end of the file, so the
    // counts mean nothing until both readers have been asked.
    for (DataFileReader* r : {&first, &second}) {
        if (r->Stopped()) {
            out.Message = "Stopped.";
            return out;
        }
        if (r->Failed()) {
            out.Message = FileProblemMessage(
                "Cannot read", r == &first ? request.FirstPath : request.SecondPath, r->ErrorMessage());
            return out;
        }
    }
    out.Identical = out.Different == 0 && out.FirstRecords == out.SecondRecords;
    if (out.Identical) {
        out.Summary = "Data files are identical.\r\n\r\nBoth data files contain " +
                      IntegerText(out.Compared) + " records.";
    } else {
        out.Summary = "Data files are different.\r\n\r\n";
        // With no differing pair, the files can only differ in their number of records, so the two
        // counts are given. When pairs do differ, the counts are left out even if they are
        // unequal.
        if (out.Different > 0) {
            out.Summary += IntegerText(out.Different) + " records are different.\r\n\r\n";
        } else {
            out.Summary += "Number of records in " + request.FirstName + " = " +
                           IntegerText(out.FirstRecords) + "\r\nNumber of records in " + request.SecondName +
                           " = " + IntegerText(out.SecondRecords) + "\r\n\r\n";
        }
    }
    out.Ok = true;
    return out;
}
