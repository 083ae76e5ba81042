/*
 * Turns lines of three fields (variable, statistic, output format) into statements, runs them over
 * a fixed-column data file grouped by consecutive equal keys, and writes a new data file with its
 * codebook. RunAggregation parses first, then makes one main pass: records feed one accumulator
 * per distinct variable, and a change of key closes the group, writes its rows and resets the
 * accumulators. Result columns and codebook entries both follow statement order and must stay in
 * step. In the compositional kind a second reader trails the first by one group to copy its
 * records. Both outputs are committed together at the end.
 */
#include "utilities/datafiles/Aggregation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/AggregateStatistics.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

// Compared with a running variable number, not with the number of statements, so in the
// compositional kind the input's own variables use up part of it.
constexpr int kMaxNewVariables = 2000;

// Runs of blanks, tabs and commas count as one separator, so "3,, 5 N8.2" gives three fields and
// no field is ever empty. The views point into `scratch`: they hold only until it is changed or
// the next line is split.
std::vector<std::string_view> SplitFields(std::string_view line, std::string& scratch) {
    scratch.assign(line);
    std::replace(scratch.begin(), scratch.end(), '\t', ' ');
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < scratch.size()) {
        while (i < scratch.size() && (scratch[i] == ' ' || scratch[i] == ','))
            ++i;
        const size_t start = i;
        while (i < scratch.size() && scratch[i] != ' ' && scratch[i] != ',')
            ++i;
        if (i > start) fields.emplace_back(scratch.data() + start, i - start);
    }
    return fields;
}

// A variable without a name still gets a distinct one: an empty base with the mean of variable 3
// gives "Mean_V3", while the base "AGE" gives "AGE_Mean".
std::string StatementName(const std::string& base, int statistic, int variable) {
    const std::string stat(StatisticName(statistic));
    if (base.empty()) return stat + "_V" + IntegerText(variable);
    return base + "_" + stat;
}

} // namespace

// Stops at the first bad line and leaves Ok unset, with Message and Caret for the caller. Blank
// lines are not skipped: they split into no fields and fail, so an empty text fails too and
// success means at least one statement.
AggregateStatements ParseAggregateStatements(std::string_view text, const CodebookTables& input,
                                             int groupingVariable, AggregateKind kind) {
    AggregateStatements out;
    const int varCount = input.VarCount;
    if (groupingVariable < 1 || groupingVariable > varCount) {
        out.Message = "Invalid grouping variable";
        return out;
    }
    std::string all(text);
    // With the last line closed too, the search in the loop finds an end for every line and the
    // final statement is not lost.
    if (all.size() < 2 || all.compare(all.size() - 2, 2, "\r\n") != 0) all += "\r\n";
    // The number is raised before it is tested, so the first statement counts as 3 in the other
    // kind, which leaves room for 1998 statements; the compositional kind has room for 1999 less
    // the input's variables.
    int nextVariable = kind == AggregateKind::Compositional ? varCount + 1 : 2;
    size_t position = 0;
    std::string scratch;
    while (position < all.size()) {
        const size_t end = all.find("\r\n", position);
        if (end == std::string::npos) break;
        ++nextVariable;
        if (nextVariable > kMaxNewVariables) {
            out.Message = "Variable limit reached.";
            out.Caret = position;
            return out;
        }
        const std::string_view line(all.data() + position, end - position);
        // Moved on before the line is checked, so a caret set by `fail` stands just after the
        // faulty line, while the variable limit above puts it at the line's start.
        position = end + 2;
        const auto fail = [&](std::string message) {
            out.Message = std::move(message);
            out.Caret = position;
            return out;
        };
        const std::vector<std::string_view> fields = SplitFields(line, scratch);
        if (fields.size() != 3) return fail("Invalid aggregate statement.");
        AggregateStatement statement;
        const double v = Val(fields[0]);
        // Tested before the cast, so the number is a valid index into the one-based codebook
        // tables. A fraction is cut off: "2.7" means variable 2 where there are at least 3
        // variables.
        if (v < 1 || v > varCount) return fail("Invalid variable number");
        statement.Variable = static_cast<int>(v);
        const double s = Val(fields[1]);
        const std::string& format = input.VarFormats[static_cast<size_t>(statement.Variable)];
        const bool numeric = !format.empty() && format[0] == 'N';
        // Counting records needs no numbers, so an alpha grouping variable is accepted with the
        // valid cases statistic and with no other. The comparison is exact, and the range of `s`
        // is checked only afterwards.
        if (!(statement.Variable == groupingVariable && s == static_cast<double>(kStatValidCases)) &&
            !numeric)
            return fail("Variable " + IntegerText(statement.Variable) + " is alpha format.");
        if (s < 1 || s > kStatisticCount) return fail("Invalid statistic number.");
        statement.Statistic = static_cast<int>(s);
        const size_t vi = static_cast<size_t>(statement.Variable);
        statement.Name = StatementName(input.VarNames[vi], statement.Statistic, statement.Variable);
        statement.Question = StatementName(input.VarQuestions[vi], statement.Statistic, statement.Variable);
        std::string newFormat = UpperCase(fields[2]);
        // The letter may be left out: "8.2" is taken as "N8.2".
        if (newFormat.empty() || newFormat[0] != 'N') newFormat = "N" + newFormat;
        // The whole part of the number is the width: "N8.2" reads as 8.2 and gives 8. The decimals
        // are taken separately from the text after the point.
        const double width = Int(Val(std::string_view(newFormat).substr(1)));
        if (width < 1 || width > 24) return fail("Invalid variable format.");
        statement.Width = static_cast<int>(width);
        const size_t point = newFormat.find('.');
        // No point, or a point with nothing after it ("N8."), leaves the decimals open; -1 tells
        // FormatResult to use as many as the shortest text of the value has.
        if (point == std::string::npos || point + 1 == newFormat.size()) {
            statement.Decimals = -1;
        } else {
            const std::optional<int16_t> d = CInt(Val(std::string_view(newFormat).substr(point + 1)));
            // The width must hold the decimals and the point: N3.2 passes because 3 is not below 2
            // + 1, N2.2 fails. An empty `d` is a number that CInt could not convert.
            if (!d || *d < 0 || statement.Width < *d + 1) return fail("Invalid variable format.");
            statement.Decimals = *d;
        }
        // Rebuilt from the checked numbers rather than copied, so the codebook states exactly the
        // width and decimals that the rows are written with.
        statement.Format = "N" + IntegerText(statement.Width);
        if (statement.Decimals >= 0) statement.Format += "." + IntegerText(statement.Decimals);
        out.Statements.push_back(std::move(statement));
    }
    out.Ok = true;
    // The length of the text with any added line end, which can be two more than the caller's
    // text; RunAggregation therefore sets its own caret.
    out.Caret = all.size();
    return out;
}

namespace {

// CutField, here where it runs for every field of every record.
inline std::string_view Cut(std::string_view record, DataField field) {
    // Columns count from 1, and a start below 1 is read as 1. A record that ends inside the field
    // gives a shorter view, one that ends before it an empty view, which is then counted as
    // invalid.
    const size_t from = field.start > 1 ? static_cast<size_t>(field.start - 1) : 0;
    if (from >= record.size() || field.width <= 0) return {};
    return record.substr(from, static_cast<size_t>(field.width));
}

// Keys are a few bytes: compared here rather than by a library call.
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// One variable's values in the group being read, shared by every statement
// on that variable (read once, its statistics computed once). The values
// themselves are kept only for the statistics that need them all.
struct VariableValues {
    int Variable = 0;
    DataField Field;
    // Must be the scale that Moments was built with, since the units handed over by Read are
    // counted in 10^-Scale.
    int Scale = 0;          // the decimals of the variable's format
    bool Stored = false;    // for the median, the mode, the skewness or the kurtosis
    bool WithOrder = false; // for the median or the mode
    // Reads the variable's field of a record into the group.
    void (*Read)(VariableValues&, std::string_view) = nullptr;
    // Takes in every valid value, also when Stored: the kept values serve only the four statistics
    // that these sums cannot give.
    AggregateMoments Moments;
    std::vector<double> Values; // when Stored, the group's valid values in reading order
    int64_t Invalid = 0;
    AggregateGroupStatistics Statistics;
};

// Puts one reading into the group's sums, so that both kinds of reader share the same bookkeeping.
[[gnu::always_inline]] inline void Take(VariableValues& w, AggregateReading reading, int64_t units,
                                        double value) {
    switch (reading) {
    case AggregateReading::Units:
        w.Moments.AddUnits(units);
        // Gives the stored number the value the field shows: 1250 units at scale 2 become 12.5.
        // Units stay below 2^40 and the power of ten is exact, so the single division rounds
        // correctly.
        if (w.Stored) w.Values.push_back(static_cast<double>(units) / kAggregateTens[w.Scale]);
        break;
    case AggregateReading::Other:
        w.Moments.AddOther(value);
        if (w.Stored) w.Values.push_back(value);
        break;
    case AggregateReading::Invalid:
        ++w.Invalid;
        break;
    }
}

// Works for fields of any width, choosing the word-wise or the general reading at run time from
// the field's size and the variable's scale.
void ReadAnyField(VariableValues& w, std::string_view field) {
    int64_t units = 0;
    double value = 0;
    const AggregateReading reading = AggregateFormattedUnits(field, w.Scale, units, value);
    Take(w, reading, units, value);
}

// The template arguments are only the expected shape. A field cut short by the end of its record,
// or written in another form, still falls back to the general reading inside AggregateFixedUnits.
template <size_t Width, int Decimals> void ReadFixedField(VariableValues& w, std::string_view field) {
    int64_t units = 0;
    double value = 0;
    const AggregateReading reading = AggregateFixedUnits<Width, Decimals>(field, units, value);
    Take(w, reading, units, value);
}

// The reader for fields of `Width` bytes and 0..6 decimals.
using FieldReader = void (*)(VariableValues&, std::string_view);
// A fixed reader needs room for a digit, the point and the decimals: width 4 with 2 decimals has
// one, width 4 with 3 does not. The `if constexpr` keeps such pairs from being instantiated, where
// the static_assert of AggregateFixedUnits would stop the build.
template <size_t Width, int Decimals> constexpr FieldReader FixedReader() {
    if constexpr (Decimals + 2 <= static_cast<int>(Width))
        return &ReadFixedField<Width, Decimals>;
    else
        return &ReadAnyField;
}
template <size_t Width> constexpr std::array<FieldReader, 7> FixedReaders() {
    return {FixedReader<Width, 0>(), FixedReader<Width, 1>(), FixedReader<Width, 2>(),
            FixedReader<Width, 3>(), FixedReader<Width, 4>(), FixedReader<Width, 5>(),
            FixedReader<Width, 6>()};
}
// Rows are the widths 4 to 8 and columns the decimals 0 to 6, so N6.2 is entry [2][2]. ReaderFor's
// bounds must change together with this table.
constexpr std::array<std::array<FieldReader, 7>, 5> kFixedReaders = {
    FixedReaders<4>(), FixedReaders<5>(), FixedReaders<6>(), FixedReaders<7>(), FixedReaders<8>()};

// Fields 4 to 8 bytes wide with up to 6 decimals, the common numeric
// formats, are read by code made for their width and decimals.
FieldReader ReaderFor(int width, int decimals) {
    if (width >= 4 && width <= 8 && decimals >= 0 && decimals <= 6)
        return kFixedReaders[static_cast<size_t>(width - 4)][static_cast<size_t>(decimals)];
    return &ReadAnyField;
}

} // namespace

// Proposes a format for a result. Statistics that are themselves values of the variable, or
// differences of them, keep its format; the others get room according to `precision`. An unknown
// statistic gives an empty text.
std::string SuggestedAggregateFormat(int statistic, std::string_view variableFormat, int precision) {
    const std::string p = IntegerText(precision);
    switch (statistic) {
    case kStatMinimum:
    case kStatMaximum:
    case kStatRange:
    case kStatMode:
        return std::string(variableFormat);
    case kStatSum:
    case kStatBiasedVariance:
    case kStatUnbiasedVariance:
    case kStatUnbiasedSd:
        return "N16";
    case kStatMean:
    case kStatMedian:
    case kStatBiasedSd:
    case kStatStandardError:
    case kStatCi95Range:
    case kStatCi99Range: {
        // A format that already has decimals is kept as it is. A whole-number format gets room for
        // the point and the decimals: N3 with precision 2 becomes N6.2.
        if (variableFormat.find('.') != std::string_view::npos) return std::string(variableFormat);
        const int width = variableFormat.empty() ? 0 : static_cast<int>(Val(variableFormat.substr(1)));
        return "N" + IntegerText(width + 1 + precision) + "." + p;
    }
    case kStatSkewness:
    case kStatKurtosis:
        // Leaves three characters for a sign, one digit and the point: precision 2 gives N5.2,
        // which holds "-1.23".
        return "N" + IntegerText(precision + 3) + "." + p;
    case kStatValidCases:
        return "N6";
    case kStatResponsePercent:
        // Leaves room for three digits and the point, so 100 percent fits: precision 2 gives N6.2
        // for "100.00".
        return "N" + IntegerText(precision + 4) + "." + p;
    default:
        return std::string();
    }
}

// Each failure returns at once with a message and without Ok. The steps are ordered so that faulty
// statements are found before any file is opened, and nothing is committed until the whole input
// has been read and both outputs are written.
AggregateOutcome RunAggregation(const CodebookTables& input, const AggregateRequest& request,
                                TaskControl& control) {
    AggregateOutcome out;
    const AggregateStatements parsed =
        ParseAggregateStatements(request.StatementText, input, request.GroupingVariable, request.Kind);
    if (!parsed.Ok) {
        out.Message = parsed.Message;
        out.Caret = parsed.Caret;
        return out;
    }
    // From here on the statements are good, so the caret rests at the end of the caller's own text
    // whatever else fails.
    out.Caret = request.StatementText.size();
    const std::vector<AggregateStatement>& statements = parsed.Statements;
    const std::vector<FieldLayout> layout = LayoutOf(input);
    // The layout counts from 0 and variables from 1. The parser has already refused a grouping
    // variable out of range, so the index is valid.
    const FieldLayout grouping = layout[static_cast<size_t>(request.GroupingVariable - 1)];
    const int32_t maxGroups = std::max(request.MaxGroups, kMinimumAggregateGroups);
    const std::string codebookPath = CodebookPathOf(request.NewCodebookPath);

    // Tested before any writer is opened: the input is still being read while the new data file is
    // written.
    if (SameFile(request.InputDataPath, request.NewDataPath)) {
        out.Message = "The new data file must not be the data file being aggregated.";
        return out;
    }

    DataFileReader reader;
    if (!reader.Open(request.InputDataPath)) {
        out.Message = FileProblemMessage("Cannot read", request.InputDataPath, reader.ErrorMessage());
        return out;
    }
    const DataField keyField{grouping.Start, grouping.Width};
    std::vector<VariableValues> work;
    // For each statement: its variable's entry of `work`, or none for the
    // group's record count.
    std::vector<std::optional<size_t>> source(statements.size());
    // Statements on the same variable share one entry, so a field is read once per record however
    // many statistics are asked of it. `source` keeps indexes, because growing `work` can move its
    // entries.
    for (size_t k = 0; k < statements.size(); ++k) {
        const AggregateStatement& st = statements[k];
        // Left without a source, this statement reports the number of records in the group,
        // including those whose key is blank.
        if (st.Variable == request.GroupingVariable && st.Statistic == kStatValidCases) continue;
        auto found = std::find_if(work.begin(), work.end(),
                                  [&](const VariableValues& w) { return w.Variable == st.Variable; });
        if (found == work.end()) {
            const FieldLayout& f = layout[static_cast<size_t>(st.Variable - 1)];
            work.push_back(VariableValues{});
            work.back().Variable = st.Variable;
            work.back().Field = DataField{f.Start, f.Width};
            const std::string& format = input.VarFormats[static_cast<size_t>(st.Variable)];
            const size_t point = format.find('.');
            // Only a hint for reading fields as the format writes them: every
            // field is checked against it, and an odd format reads as any text.
            const double decimals = point == std::string::npos ? 0 : Val(format.substr(point + 1));
            // Any other count of decimals leaves the scale at 0, since kAggregateTens has entries
            // only for 0 to 15. Values with decimals are then still read, but as other numbers
            // rather than units.
            if (decimals >= 0 && decimals <= 15) work.back().Scale = static_cast<int>(decimals);
            work.back().Moments = AggregateMoments(work.back().Scale);
            work.back().Read = ReaderFor(f.Width, work.back().Scale);
            // The push_back may have moved the vector, so the old iterator cannot be used any
            // more.
            found = work.end() - 1;
        }
        // The flags are only ever raised, so a later statement that needs less cannot undo what an
        // earlier one asked for.
        if (st.Statistic == kStatMedian || st.Statistic == kStatMode) found->WithOrder = true;
        if (found->WithOrder || st.Statistic == kStatSkewness || st.Statistic == kStatKurtosis)
            found->Stored = true;
        source[k] = static_cast<size_t>(found - work.begin());
    }
    reader.SetStopFlag(nullptr);
    reader.SetStopHook([&control] { return control.StopRequested(); });
    reader.SetProgressHook(
        [&control](const DataFileProgress& p) {
            control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
        },
        16384);

    // The second reader walks the same records behind the first, for the
    // compositional copy of each finished group.
    DataFileReader copier;
    // The width each copied record is brought to, and hence the column after which the results
    // begin.
    const int32_t recordLength = RecordLengthOf(input);
    if (request.Kind == AggregateKind::Compositional && !copier.Open(request.InputDataPath)) {
        out.Message = FileProblemMessage("Cannot read", request.InputDataPath, copier.ErrorMessage());
        return out;
    }

    SafeFileWriter data;
    if (FileResult opened = data.Open(request.NewDataPath); !opened) {
        out.Message = FileProblemMessage("Cannot write", request.NewDataPath, opened.Message);
        return out;
    }

    // Kept per statement for the whole run, so an overflow in many groups still ends as a single
    // note.
    std::vector<bool> overflowed(statements.size(), false);
    std::string line;
    std::string key;
    bool haveGroup = false;
    int64_t groupSize = 0;
    // Holds the last write's outcome, which tells a failed write from other ends of the loop. The
    // last group is finished only if it reads as success, also before the first write.
    FileResult writeState;

    // Closes the current group: computes the statistics, builds one text of all results, writes
    // the rows and clears the accumulators. It uses `key` and `groupSize`, so it must run before
    // they take on the next group. False means a failed write, reported in `writeState`, or no
    // record from the copier.
    const auto finishGroup = [&]() -> bool {
        std::string results;
        for (VariableValues& w : work) {
            w.Statistics = w.Moments.Statistics(w.Invalid);
            if (w.Stored) {
                // Sorted in place for the median and the mode; emptied for the
                // next group, which reuses the room.
                const AggregateGroupStatistics all = ComputeStatistics(w.Values, w.Invalid, w.WithOrder);
                // Only these four are taken from the stored values, as the sums leave them blank.
                // The others keep the figures from the sums, so they do not depend on whether
                // another statement had the values stored.
                for (int k : {kStatMedian, kStatMode, kStatSkewness, kStatKurtosis})
                    w.Statistics.Values[static_cast<size_t>(k)] = all.Values[static_cast<size_t>(k)];
                w.Values.clear();
            }
            // The record that closed this group is added right afterwards as the first of the
            // next, so nothing may remain here. Clear keeps the scale.
            w.Moments.Clear();
            w.Invalid = 0;
        }
        for (size_t k = 0; k < statements.size(); ++k) {
            const AggregateStatement& st = statements[k];
            double value = 0;
            bool blank = false;
            if (!source[k]) {
                value = static_cast<double>(groupSize);
            } else {
                value = work[*source[k]].Statistics.Values[static_cast<size_t>(st.Statistic)];
                // An exact comparison works because the marker is a constant put in place of a
                // result, not the outcome of a calculation.
                blank = value == kMissingStatistic;
            }
            if (blank) {
                // The blanks keep the columns of the results behind this one in place.
                results.append(static_cast<size_t>(st.Width), ' ');
            } else {
                bool overflow = false;
                results += FormatResult(value, st.Width, st.Decimals, &overflow);
                if (overflow) overflowed[k] = true;
            }
        }
        // One row stands for the whole group: the key followed by the results.
        if (request.Kind == AggregateKind::True) {
            // The key as wide as its field, also from a record that ends early.
            line = FitRecord(key, static_cast<size_t>(std::max(grouping.Width, 0)));
            line += results;
            line += "\r\n";
            writeState = data.Write(line);
            if (!writeState) return false;
        } else {
            // Reads exactly as many records as the group had, which keeps the copier in step:
            // after groups of 3 and 2 records it has read 5, and the next group starts at the
            // sixth. Every record of the group gets the same results.
            for (int64_t i = 0; i < groupSize; ++i) {
                if (!copier.Next()) return false;
                // Brought to the full record length first, so that the results start in the same
                // column even after a short record.
                line = FitRecord(copier.Record(), static_cast<size_t>(recordLength));
                line += results;
                line += "\r\n";
                writeState = data.Write(line);
                if (!writeState) return false;
            }
        }
        ++out.Groups;
        return true;
    };

    // Keys of the groups so far: a key that comes back means the file is not
    // in order, and that value's records are split over several groups.
    std::unordered_set<std::string> keysSeen;
    // Groups are runs of neighbouring records with the same key. Keys are compared byte by byte,
    // so "01" and " 1" are different groups.
    while (reader.Next()) {
        const std::string_view record = reader.Record();
        const std::string_view thisKey = Cut(record, keyField);
        // A first record always starts a group, whatever its key.
        if (!haveGroup || !SameText(thisKey, key)) {
            if (haveGroup && !finishGroup()) break;
            // `Groups` counts finished groups, so this asks whether one more may begin: with a
            // limit of 5000 the run ends at the first record of group 5001, before anything is
            // committed.
            if (out.Groups + 1 > maxGroups) {
                out.Message = "Too many groups (Max.=" + IntegerText(maxGroups) + ")";
                return out;
            }
            if (haveGroup) keysSeen.insert(key);
            // The old key went in just before, so for keys A, A, B, A the last record finds A and
            // counts one returning group. The count is raised only for keys seen before, and its
            // old value is 0 just once, which saves the first such key.
            if (keysSeen.count(std::string(thisKey)) != 0 && out.ReturningGroups++ == 0)
                out.FirstReturningKey.assign(thisKey);
            // Copied, because the view belongs to the current record while the key is needed until
            // the group is finished.
            key.assign(thisKey);
            haveGroup = true;
            groupSize = 0;
        }
        ++groupSize;
        ++out.Records;
        for (VariableValues& w : work)
            w.Read(w, Cut(record, w.Field));
    }
    // Next also ends the loop on a stop or a read error. Both are tested before the last group is
    // finished, so a group read only in part is not written.
    if (reader.Stopped()) {
        out.Message = "Stopped.";
        return out;
    }
    if (reader.Failed()) {
        out.Message = FileProblemMessage("Cannot read", request.InputDataPath, reader.ErrorMessage());
        return out;
    }
    // No change of key follows the last group, so it is finished here. An input without records
    // has no group and gives no rows.
    if (writeState && haveGroup) finishGroup();
    if (!writeState) {
        out.Message = FileProblemMessage("Cannot write", request.NewDataPath, writeState.Message);
        return out;
    }
    if (request.Kind == AggregateKind::Compositional && copier.Failed()) {
        out.Message = FileProblemMessage("Cannot read", request.InputDataPath, copier.ErrorMessage());
        return out;
    }

    // The new codebook.
    auto cb = std::make_unique<CodebookTables>();
    int32_t nextColumn = 1;
    if (request.Kind == AggregateKind::True) {
        const size_t g = static_cast<size_t>(request.GroupingVariable);
        // The key becomes variable 1, with its description taken over from the input; the tables
        // count from 1.
        cb->VarCount = 1;
        cb->VarNames[1] = input.VarNames[g];
        cb->VarQuestions[1] = input.VarQuestions[g];
        cb->VarFormats[1] = input.VarFormats[g];
        cb->VarResponses[1] = input.VarResponses[g];
        cb->VarMissingAllowedFlags[1] = input.VarMissingAllowedFlags[g];
        cb->VarCapsLockFlags[1] = input.VarCapsLockFlags[g];
        cb->VarAutoAdvanceFlags[1] = input.VarAutoAdvanceFlags[g];
        cb->VarStartColumns[1] = 1;
        // The key fills columns 1 to its width: after a key 4 wide the first result starts in
        // column 5.
        nextColumn = grouping.Width + 1;
    } else {
        *cb = input;
        // New fields follow the highest column of the record, where the copy
        // put them.
        nextColumn = recordLength + 1;
    }
    // Goes through the statements in the order in which finishGroup appended their results, so the
    // columns match the rows. Starting at column 5, widths 8 and 6 give starts 5 and 13 and leave
    // 19 as the next free column.
    for (const AggregateStatement& st : statements) {
        const size_t i = static_cast<size_t>(++cb->VarCount);
        cb->VarNames[i] = st.Name;
        cb->VarQuestions[i] = st.Question;
        cb->VarFormats[i] = st.Format;
        cb->VarResponses[i].clear();
        cb->VarStartColumns[i] = nextColumn;
        // A result can be all blanks, when it cannot be computed or does not fit, so missing
        // values are allowed in these fields.
        cb->VarMissingAllowedFlags[i] = -1;
        cb->VarCapsLockFlags[i] = 0;
        cb->VarAutoAdvanceFlags[i] = 0;
        nextColumn += st.Width;
    }
    cb->NextFreeColumn = nextColumn;

    SafeFileWriter codebook;
    FileResult written = codebook.Open(codebookPath);
    if (written) written = codebook.Write(CodebookFileText(*cb));
    if (!written) {
        out.Message = FileProblemMessage("Cannot write", codebookPath, written.Message);
        return out;
    }
    std::vector<std::string> kept;
    // Both files are committed in one call, so this comes only after the codebook has been written
    // without error.
    if (!CommitStudyFiles(codebookPath, {&data, &codebook}, "", kept, out.Message)) return out;
    for (size_t k = 0; k < statements.size(); ++k)
        if (overflowed[k])
            out.OverflowNotes.push_back("Field Overflow in Equation " +
                                        IntegerText(static_cast<int64_t>(k + 1)) + " - Result Is Blank");
    // Groups that come back do not fail the run: the rows stand and the note explains them. For
    // keys A, A, B, A it reports 3 groups, 1 of them for a value seen before.
    if (out.ReturningGroups > 0) {
        std::string shown(TrimBlanks(out.FirstReturningKey));
        shown = shown.empty() ? "(blank)" : "\"" + shown + "\"";
        out.OrderNote = "The data file is not in order of the grouping variable: " + shown +
                        " comes back after other values, so its records form more than one group (" +
                        IntegerText(out.Groups) + " groups in all, " + IntegerText(out.ReturningGroups) +
                        " of them for a value seen before).\r\nSort the data file by the grouping variable "
                        "to have one group per value.";
    }
    out.NewCodebook = std::move(cb);
    // Set only after the commit, so Ok means that both new files are in place.
    out.Ok = true;
    control.ReportProgress(1, 1);
    return out;
}
