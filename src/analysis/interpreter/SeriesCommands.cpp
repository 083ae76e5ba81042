// Commands that work across records: LAG, DIFFERENCE, RSUM, NORMALIZE,
// WEIGHT and DUMMY, with the pre-passes of DUMMY and NORMALIZE.

#include <cerrno>
#include <cmath>
#include <cstring>

#include "analysis/interpreter/DataPassState.h"

#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/TextFunctions.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"

namespace {

using compiler_text::Trim;

// Turns the layout's kNoDecimals marker into -1, the form in which the steps below hand the
// decimal count to StoreFieldNumber.
int DecimalsFor(int v) {
    int d = DataPass().FieldLayout[static_cast<size_t>(v)].decimals;
    return d == kNoDecimals ? -1 : d;
}

bool WriteCurrent(std::string& error) {
    return WriteOutputRecord(error);
}

// Each record gets the values the series variables had span records earlier. LagQueue holds the
// original values of the last span records, oldest at the front. With span 2 and values 5, 6, 7, 8
// the records go out with blank, blank, 5, 6, and 7 and 8 stay queued for FlushLagQueue.
bool LagStep(std::string& error) {
    DataPassState& d = DataPass();
    double spanValue = Val(d.SeriesArgument);
    // Rejecting spans below 1 also ensures that the queue is not empty when front() is read
    // further down. A fractional span such as 2.7 passes and is cut to 2.
    if (spanValue < 1) {
        error = "The LAG span must be at least 1.";
        return false;
    }
    size_t span = static_cast<size_t>(spanValue);
    // The original values must be gathered before the fields are overwritten, since they are what
    // a later record needs.
    std::vector<std::string> values;
    for (int i = 1; i <= d.SeriesVariableCount; ++i)
        values.push_back(WorkListField(d.SeriesVariables[static_cast<size_t>(i)]));
    if (d.LagQueue.size() < span) {
        d.LagQueue.push_back(std::move(values));
        for (int i = 1; i <= d.SeriesVariableCount; ++i)
            WorkListField(d.SeriesVariables[static_cast<size_t>(i)]) = " ";
        return WriteCurrent(error);
    }
    // This is a reference into the queue, so its values have to be copied into the fields before
    // the erase below destroys the entry.
    const std::vector<std::string>& oldest = d.LagQueue.front();
    for (int i = 1; i <= d.SeriesVariableCount; ++i)
        WorkListField(d.SeriesVariables[static_cast<size_t>(i)]) = oldest[static_cast<size_t>(i - 1)];
    d.LagQueue.erase(d.LagQueue.begin());
    d.LagQueue.push_back(std::move(values));
    return WriteCurrent(error);
}

// Where variable v's field lies in a work record (0-based), or -1 when the
// work study does not carry it.
int WorkOffset(int v) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    if (v < 0 || v >= kFieldLayoutSize || d.VariableNumberMap[static_cast<size_t>(v)] == 0) return -1;
    // The offset is the sum of the widths of the variables placed earlier in the work record. With
    // widths 3, 2 and 4 the third variable lies at offset 5. A zero in VarOriginalNumbers ends the
    // list.
    int offset = 0;
    for (int i = 1; i <= 2000; ++i) {
        int u = s.VarOriginalNumbers[static_cast<size_t>(i)];
        if (u == 0) return -1;
        if (u == v) return offset;
        offset += d.FieldLayout[static_cast<size_t>(u)].width;
    }
    return -1;
}

// Queued records are work records, so the difference and the written line
// use the same layout whatever the study's columns are.
bool DifferenceStep(std::string& error) {
    // The difference is the current value minus the value span records earlier, and it goes into
    // the earlier record, which is then written. With span 1 and values 5, 8, 12 the first record
    // goes out with 3 and the second with 4. The first span records are merely queued, so this
    // step writes span lines fewer than it reads.
    DataPassState& d = DataPass();
    double spanValue = Val(d.SeriesArgument);
    if (spanValue < 1) {
        error = "The DIFFERENCE span must be at least 1.";
        return false;
    }
    size_t span = static_cast<size_t>(spanValue);
    if (d.DifferenceQueue.size() < span) {
        d.DifferenceQueue.push_back(BuildOutputRecord());
        return true;
    }
    std::string& oldest = d.DifferenceQueue.front();
    for (int i = 1; i <= d.SeriesVariableCount; ++i) {
        int v = d.SeriesVariables[static_cast<size_t>(i)];
        int offset = WorkOffset(v);
        // A variable that the work record does not carry, or whose field would run past the end of
        // the queued line, is left as it is.
        if (offset < 0) continue;
        size_t w = static_cast<size_t>(d.FieldLayout[static_cast<size_t>(v)].width);
        if (static_cast<size_t>(offset) + w > oldest.size()) continue;
        std::string old = oldest.substr(static_cast<size_t>(offset), w);
        std::string& current = WorkListField(v);
        // The live field serves as scratch space for formatting the difference. Its own value must
        // be put back afterwards, because the current record is queued below and later records are
        // compared with it.
        const std::string saved = current;
        std::string result;
        // A blank on either side gives a blank difference, so a missing value is not counted as
        // zero.
        if (current == std::string(w, ' ') || compiler_text::IsAllBlanks(current) ||
            compiler_text::IsAllBlanks(old)) {
            result = std::string(w, ' ');
        } else {
            double difference = Val(current) - Val(old);
            if (!std::isfinite(difference)) {
                error = "Overflow";
                return false;
            }
            StoreFieldNumber(difference, v, DecimalsFor(v));
            result = current;
        }
        // The replacement must be exactly w characters long, or the fields after it would shift.
        // Shorter results are right-aligned, and one that does not fit becomes blank instead of
        // being cut.
        if (result.size() > w)
            result = std::string(w, ' ');
        else
            result = std::string(w - result.size(), ' ') + result;
        oldest.replace(static_cast<size_t>(offset), w, result);
        current = saved;
    }
    if (!WriteWorkRecord(oldest, error)) return false;
    d.DifferenceQueue.erase(d.DifferenceQueue.begin());
    d.DifferenceQueue.push_back(BuildOutputRecord());
    return true;
}

// Replaces each series variable by its total so far. The total is kept as a double in RunningSums
// between records and the field gets a formatted copy, so rounding to the field's decimals does
// not build up. Blank fields are not skipped, so they too receive the running total.
bool RsumStep(std::string& error) {
    DataPassState& d = DataPass();
    for (int i = 1; i <= d.SeriesVariableCount; ++i) {
        int v = d.SeriesVariables[static_cast<size_t>(i)];
        double& sum = d.RunningSums[static_cast<size_t>(i)];
        sum += Val(WorkListField(v));
        if (!std::isfinite(sum)) {
            error = "Overflow";
            return false;
        }
        StoreFieldNumber(sum, v, DecimalsFor(v));
    }
    return WriteCurrent(error);
}

// Uses the means and deviations that RunNormalizePrepass worked out, so that pass has to be
// complete first. With mean 10 and deviation 2, a value of 13 becomes 1.5. Blank fields stay
// blank.
bool NormalizeStep(std::string& error) {
    DataPassState& d = DataPass();
    for (int i = 1; i <= d.SeriesVariableCount; ++i) {
        int v = d.SeriesVariables[static_cast<size_t>(i)];
        if (compiler_text::IsAllBlanks(WorkListField(v))) continue;
        double z = (Val(WorkListField(v)) - d.NormalizeMeans[static_cast<size_t>(i)]) /
                   d.NormalizeDeviations[static_cast<size_t>(i)];
        if (!std::isfinite(z)) {
            error = "Overflow";
            return false;
        }
        StoreFieldNumber(z, v, DecimalsFor(v));
    }
    return WriteCurrent(error);
}

// Writes the current record as many times as its weight says, possibly not at all. The weight is
// the variable's own value when there is no specification, otherwise it is looked up in a list
// such as (1=0.5)(2=2.3). A value missing from the list drops the record without an error.
bool WeightStep(std::string& error) {
    DataPassState& d = DataPass();
    int v = d.SeriesVariables[1];
    const std::string line = BuildOutputRecord();
    std::string spec = d.WeightSpec;
    RemoveSpaces(spec);
    const std::string& value = WorkListField(v);
    float w = 0;
    if (d.WeightWithoutSpec || spec.empty()) {
        w = ToSingle(Val(value));
    } else if (d.FieldLayout[static_cast<size_t>(v)].numeric == 1) {
        bool found = false;
        for (size_t open = spec.find('('); open != std::string::npos; open = spec.find('(', open + 1)) {
            // Numeric values are compared as numbers, so 01 in the data finds (1=...). The first
            // matching entry wins.
            if (Val(spec.substr(open + 1)) == Val(value)) {
                size_t eq = spec.find('=', open);
                size_t close = eq == std::string::npos ? std::string::npos : spec.find(')', eq);
                // An entry without an equals sign weighs 0. If the closing bracket is missing, the
                // length comes out far larger than the text and substr takes everything to the
                // end.
                w = eq == std::string::npos ? 0 : ToSingle(Val(spec.substr(eq + 1, close - eq - 1)));
                found = true;
                break;
            }
        }
        if (!found) return true;
    } else {
        // Text values are matched with the bracket and the equals sign included, so that A does
        // not match an entry for AB.
        size_t at = spec.find("(" + Trim(value) + "=");
        if (at == std::string::npos) return true;
        size_t eq = spec.find('=', at);
        size_t close = spec.find(')', eq);
        w = ToSingle(
            Val(spec.substr(eq + 1, close == std::string::npos ? std::string::npos : close - eq - 1)));
    }
    // The fraction of the weight is settled by chance. A weight of 2.3 gives 3 copies when r is
    // below 0.3 and 2 otherwise, which averages 2.3 if r is spread evenly from 0 to 1. One number
    // is drawn for every weighted record, even when the weight is whole.
    double r = Platform().random->Next();
    if (w - std::floor(w) > r) w += 1;
    // A negative weight ends up at zero or below here, so the loop writes nothing.
    double copies = Fix(w);
    for (double k = 0; k < copies; ++k)
        if (!WriteWorkRecord(line, error)) return false;
    return true;
}

// Shared by the pre-pass and DummyStep, so both agree on which values are equal. Numeric variables
// treat 1 and 01 as the same value, while others are compared as trimmed text.
bool DummyMatches(const std::string& a, const std::string& b) {
    if (DataPass().DummyNumeric) return Val(a) == Val(b);
    return Trim(a) == Trim(b);
}

// Dummy variable number k belongs to DummyValues[k], the order left by RunDummyPrepass. With the
// values 1, 2, 3 a source of 2 gives 0, 1, 0.
bool DummyStep(std::string& error) {
    DataPassState& d = DataPass();
    const std::string source = WorkListField(static_cast<int>(Val(d.DummySource)));
    for (int k = 1; k <= d.DummyValueCount; ++k)
        WorkListField(d.FirstDummyVariable + k - 1) =
            DummyMatches(source, d.DummyValues[static_cast<size_t>(k)]) ? "1" : "0";
    return WriteCurrent(error);
}

} // namespace

bool WriteWorkRecord(std::string_view line, std::string& error) {
    DataPassState& d = DataPass();
    if (!d.WorkDataFile) {
        error = "The work data file is not open.";
        return false;
    }
    // The records made before this one go first.
    if (!FlushWorkBatch(error)) return false;
    for (std::string_view bytes : {line, std::string_view("\r\n")}) {
        if (FileResult r = d.WorkDataFile->Write(bytes); !r) {
            error = r.Message;
            return false;
        }
    }
    // Counted after both the line and its line end are written, so a failed write does not raise
    // the count.
    ++d.WrittenCount;
    NoteWorkRecordLine();
    return true;
}

// Handles one record whose fields are already split. A true result does not mean that a line was
// written, as DIFFERENCE holds records back and WEIGHT may drop them. Without a series command the
// record is written unchanged.
bool RunSeriesStep(std::string_view /*rawLine*/, std::string& error) {
    switch (DataPass().SeriesCommand) {
    case kSeriesLag:
        return LagStep(error);
    case kSeriesDifference:
        return DifferenceStep(error);
    case kSeriesRsum:
        return RsumStep(error);
    case kSeriesDummy:
        return DummyStep(error);
    case kSeriesNormalize:
        return NormalizeStep(error);
    case kSeriesWeight:
        return WeightStep(error);
    default:
        return WriteCurrent(error);
    }
}

// To be called after the last record of a LAG pass. It writes one extra record for each queued
// entry, oldest first, with all other fields blank, so the lagged values of the final records are
// not lost.
bool FlushLagQueue(std::string& error) {
    DataPassState& d = DataPass();
    auto& list = Procedure().WorkList;
    for (int i = 1; i <= 2000 && static_cast<size_t>(i) < list.size(); ++i)
        list[static_cast<size_t>(i)] = " ";
    for (const auto& entry : d.LagQueue) {
        for (int i = 1; i <= d.SeriesVariableCount; ++i)
            WorkListField(d.SeriesVariables[static_cast<size_t>(i)]) = entry[static_cast<size_t>(i - 1)];
        if (!WriteCurrent(error)) return false;
    }
    d.LagQueue.clear();
    return true;
}

// Reads the whole data file once to collect the distinct values of the source variable, sorts them
// and appends one 0/1 variable for each. It must run before DummyStep and once per command, since
// it raises VariableCount.
bool RunDummyPrepass(std::string& error) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    CodebookTables& cb = Codebook();
    int source = static_cast<int>(Val(d.DummySource));
    if (source < 1 || source > s.VariableCount) {
        error = "Invalid DUMMY variable " + d.DummySource + ".";
        return false;
    }
    ReadFieldLayout(source);
    d.DummyNumeric = d.FieldLayout[static_cast<size_t>(source)].numeric == 1;
    d.FirstDummyVariable = s.VariableCount + 1;
    d.DummyValueCount = 0;
    // Index 0 is a filler, so that the values are numbered from 1 like DummyValueCount and the
    // loops over it.
    d.DummyValues.assign(1, std::string());
    DataFileReader in;
    if (!in.Open(s.DataPath)) {
        error = "Cannot open " + s.DataPath + ": " + in.ErrorReason();
        return false;
    }
    WatchDataPass(in);
    int64_t records = 0;
    while (in.Next()) {
        SplitRecordFields(in.Record());
        ++records;
        const std::string value = WorkListField(source);
        // The first record's value is taken without checks, even if it is blank. From the second
        // record on, blanks and values already in the list are passed over.
        if (records > 1) {
            if (compiler_text::IsAllBlanks(value)) continue;
            bool seen = false;
            for (int k = 1; k <= d.DummyValueCount && !seen; ++k)
                seen = DummyMatches(value, d.DummyValues[static_cast<size_t>(k)]);
            if (seen) continue;
        }
        if (d.DummyValueCount >= kDummyValueLimit) {
            error = "Too many dummy variables.";
            return false;
        }
        ++d.DummyValueCount;
        d.DummyValues.push_back(value);
    }
    if (!ReadingEnded(in, error)) return false;
    // Shell sort, as the values are few.
    auto smaller = [&d](const std::string& a, const std::string& b) {
        // Numeric values sort by size, so 2 comes before 10, while as text 10 would come before 2.
        return d.DummyNumeric ? Val(a) < Val(b) : a < b;
    };
    for (int gap = d.DummyValueCount / 2; gap >= 1; gap /= 2) {
        for (int i = 1; i <= d.DummyValueCount - gap; ++i) {
            // Moves a value down in steps of gap until its neighbour is in order. The entries
            // below are already sorted for this gap, so the loop can stop there.
            for (int j = i; j >= 1; j -= gap) {
                auto& a = d.DummyValues[static_cast<size_t>(j)];
                auto& b = d.DummyValues[static_cast<size_t>(j + gap)];
                if (!smaller(b, a)) break;
                SwapStrings(a, b);
            }
        }
    }
    // Tested before the codebook tables and VariableCount change, so a refusal leaves both as they
    // were.
    if (s.VariableCount + d.DummyValueCount > 2000) {
        error = "The maximum number of variables is 2000.";
        return false;
    }
    ReadFieldLayout(s.VariableCount);
    const FieldLayoutEntry& last = d.FieldLayout[static_cast<size_t>(s.VariableCount)];
    // The new variables follow directly after the last existing one, each one column wide. If that
    // one starts at 78 with width 2, the first dummy gets column 80.
    int column = last.start + last.width;
    s.VariableCount += d.DummyValueCount;
    const std::string& labels = cb.VarResponses[static_cast<size_t>(source)];
    for (int v = d.FirstDummyVariable; v <= s.VariableCount; ++v) {
        const std::string& value = d.DummyValues[static_cast<size_t>(v - d.FirstDummyVariable + 1)];
        size_t vi = static_cast<size_t>(v);
        cb.VarNames[vi] = "Dummy-" + cb.VarNames[static_cast<size_t>(source)] + "-" + value;
        cb.VarQuestions[vi] = labels.empty() ? std::string() : FindValueLabel(labels, value);
        cb.VarResponses[vi] = "1=^^0=^^";
        cb.VarStartColumns[vi] = column;
        cb.VarFormats[vi] = "N1";
        d.FieldLayout[vi] = {0, column, 1, 1};
        ++column;
        // Enters the dummy in the work study as well: the map marks it as carried, and
        // VarOriginalNumbers gives its place in the work record.
        d.VariableNumberMap[vi] = 1;
        if (d.NextWorkVariableNumber <= 2000)
            s.VarOriginalNumbers[static_cast<size_t>(d.NextWorkVariableNumber)] = v;
        ++d.NextWorkVariableNumber;
    }
    return true;
}

// Finds the mean and standard deviation of each series variable in a single pass over the data,
// without storing the values. Blanks do not count.
bool RunNormalizePrepass(std::string& error) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    std::array<double, kSeriesVariablesSize> variance{};
    for (int k = 1; k <= d.SeriesVariableCount; ++k) {
        d.NormalizeMeans[static_cast<size_t>(k)] = 0;
        d.NormalizeCounts[static_cast<size_t>(k)] = 0;
    }
    DataFileReader in;
    if (!in.Open(s.DataPath)) {
        error = "Cannot open " + s.DataPath + ": " + in.ErrorReason();
        return false;
    }
    WatchDataPass(in);
    while (in.Next()) {
        SplitRecordFields(in.Record());
        for (int k = 1; k <= d.SeriesVariableCount; ++k) {
            const std::string& text = WorkListField(d.SeriesVariables[static_cast<size_t>(k)]);
            if (compiler_text::IsAllBlanks(text)) continue;
            double x = Val(text);
            size_t ki = static_cast<size_t>(k);
            double n = d.NormalizeCounts[ki];
            double& mean = d.NormalizeMeans[ki];
            // Updates the sample variance (divisor n - 1) from the n values before this one. It
            // needs the old mean, so it must come before the mean is updated. For 2, 4, 9 the
            // variance goes 0, 2, 13 and the mean 2, 3, 5.
            if (n != 0) variance[ki] = ((n - 1) * variance[ki] + (x - mean) * (x - mean) * n / (n + 1)) / n;
            mean = (n * mean + x) / (n + 1);
            ++d.NormalizeCounts[ki];
        }
    }
    if (!ReadingEnded(in, error)) return false;
    for (int k = 1; k <= d.SeriesVariableCount; ++k) {
        size_t ki = static_cast<size_t>(k);
        if (variance[ki] > 0) {
            d.NormalizeDeviations[ki] = std::sqrt(variance[ki]);
        } else {
            // With fewer than two values, or all of them equal, there is no spread to divide by.
            // The huge divisor and zero mean make NormalizeStep yield practically 0 instead of
            // dividing by zero: a constant 7 becomes 7E-35.
            d.NormalizeDeviations[ki] = 1E+35;
            d.NormalizeMeans[ki] = 0;
        }
    }
    return true;
}
