#pragma once
// The one layer through which the procedures read their data: records of
// the (work) data file as cases, each with its weight under one weight rule,
// fields cut by layout, stop and progress through the run's control, a pass
// split over threads for counts that add up, and numeric rows with
// listwise or pairwise deletion or mean substitution for the procedures
// that work on several numeric variables at once.
//
// The procedures differ in what a weight field that is blank, zero,
// negative or no number does to a case; each gives its own WeightRule, so
// every procedure keeps its results while the reading is shared.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/NumberText.h"
#include "base/TaskControl.h"
#include "study/DataFileReader.h"

class RunContext;

// --- Weights ------------------------------------------------------------------

// What a weight field must hold to be a number.
enum class WeightSyntax {
    WholeNumber,   // the whole text (blanks aside): sign, digits with one point, exponent
    LeadingNumber, // a number at its start: after blanks a digit, or a sign or point before one
    AnyText,       // anything: its leading numeric value, 0 when there is none
};

// What a case does with a weight of some kind.
enum class WeightUse {
    Count,   // counts with its weight
    Skip,    // takes no part in the pass
    Missing, // counts as a missing case, with weight 1
};

struct WeightRule {
    double Blank = 1.0; // the weight of a blank field
    WeightSyntax Syntax = WeightSyntax::LeadingNumber;
    WeightUse NotANumber = WeightUse::Skip;
    WeightUse Zero = WeightUse::Count;
    WeightUse Negative = WeightUse::Count;
    WeightUse NotFinite = WeightUse::Skip; // infinite (overflowing) or not a number
};

// Frequency weights: a blank weight counts once and a zero weight adds
// nothing; a weight that is no number, negative or not finite leaves the
// record out.
WeightRule FrequencyWeights();

struct CaseWeight {
    double Value = 1.0;
    WeightUse Use = WeightUse::Count;
};

// A weight field read under `rule`.
CaseWeight ReadCaseWeight(std::string_view field, const WeightRule& rule);

// --- Values -------------------------------------------------------------------

// How a field reads in the one sweep every procedure's field reading starts
// with (see ReadPlainField).
enum class PlainField {
    Blank,  // empty or blanks only
    Number, // blanks, an optional sign, 1 to 15 digits with at most one point, blanks
    Other,  // anything else: the procedure reads it its own way
};

// ReadPlainField a byte at a time, for a field of any width.
PlainField ReadPlainFieldByBytes(std::string_view field, double& value);

namespace plain_field_detail {
inline constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
} // namespace plain_field_detail

// The usual numeric field in one sweep, without trimming or copying: for a
// Number, `value` is what Val gives for the text (the digits as an exact
// whole number over an exact power of ten, one rounding; zero unsigned).
// Every procedure reads its fields through this first, so the common cases
// (a one-byte code, a short number as the system writes it) take a few
// word operations and only other texts go the byte loop or the general way.
[[gnu::always_inline]] inline PlainField ReadPlainField(std::string_view field, double& value) {
    const std::size_t size = field.size();
    const char* p = field.data();
    if (size == 1) {
        // A one-byte code.
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d < 10) {
            value = static_cast<double>(d);
            return PlainField::Number;
        }
        return *p == ' ' ? PlainField::Blank : PlainField::Other;
    }
    // A field of 2 to 15 bytes that ends in a digit (a number as the system
    // writes it: right-aligned, the point at a fixed place): the last digit
    // bounds the blanks, and no digit count can exceed 15. The digits are
    // indexed back from the last one, so that each loop's step is one add
    // that also ends it; a sign (rare) is looked for only where the first
    // byte after the blanks is no digit.
    if (size - 2 < 14) {
        const auto* const last = reinterpret_cast<const unsigned char*>(p) + size - 1;
        const unsigned lastDigit = *last - static_cast<unsigned>('0');
        if (lastDigit < 10) {
            const auto* q = reinterpret_cast<const unsigned char*>(p);
            while (*q == ' ')
                ++q;
            bool negative = false;
            if (*q - static_cast<unsigned>('0') >= 10) {
                negative = *q == '-';
                if (negative || *q == '+') ++q;
            }
            int64_t digits = 0;
            // The whole part: digits up to the point or the last digit.
            std::ptrdiff_t i = q - last;
            for (; i != 0; ++i) {
                const unsigned d = last[i] - static_cast<unsigned>('0');
                if (d >= 10) break;
                digits = digits * 10 + d;
            }
            std::size_t decimals = 0;
            if (i != 0) {
                // The point, then only digits.
                if (last[i] != '.') return ReadPlainFieldByBytes(field, value);
                decimals = static_cast<std::size_t>(-i);
                for (++i; i != 0; ++i) {
                    const unsigned d = last[i] - static_cast<unsigned>('0');
                    if (d >= 10) return ReadPlainFieldByBytes(field, value);
                    digits = digits * 10 + d;
                }
            }
            digits = digits * 10 + lastDigit;
            // The sign on the whole number: -0 is 0, and -(a / b) is
            // (-a) / b exactly.
            value = static_cast<double>(negative ? -digits : digits) / plain_field_detail::kPowers[decimals];
            return PlainField::Number;
        }
    }
    return ReadPlainFieldByBytes(field, value);
}

// What Val gives for a field, the plain numbers through the one sweep.
inline double ValOfField(std::string_view field) {
    double plain = 0;
    return ReadPlainField(field, plain) == PlainField::Number ? plain : Val(field);
}

// ReadFieldValue for the fields that are no plain number.
std::optional<double> ReadOtherFieldValue(std::string_view field);

// A field's number: the number at its start (blanks passed over). A blank
// field is missing, and so is one whose number reads 0 unless its first
// character that is not a blank is one of "+-.0" ("abc", "x0"), and one
// whose number overflows. Inline: the numeric procedures read every field
// of every case through it.
inline std::optional<double> ReadFieldValue(std::string_view field) {
    double plain = 0;
    switch (ReadPlainField(field, plain)) {
    case PlainField::Blank:
        return std::nullopt;
    case PlainField::Number:
        return plain;
    case PlainField::Other:
        break;
    }
    return ReadOtherFieldValue(field);
}

// A field's value into `x` as ReadPlainField reads it, a field that is no
// plain number through `other` (a reading that gives an optional, such as
// ReadOtherFieldValue); false when the field has no value. For the loops
// that read every field of every case without an optional in between.
template <class Other>
[[gnu::always_inline]] inline bool ReadFieldValueInto(std::string_view field, double& x, Other&& other) {
    switch (ReadPlainField(field, x)) {
    case PlainField::Blank:
        return false;
    case PlainField::Number:
        return true;
    case PlainField::Other:
        break;
    }
    const std::optional<double> value = other(field);
    if (value) x = *value;
    return value.has_value();
}

// --- Reading cases ------------------------------------------------------------

// Where a pass reads from and how it weights, stops and reports.
struct CaseSource {
    std::string DataPath;
    std::optional<DataField> WeightField;
    WeightRule Weight;
    // Polled between records; true stops the pass.
    std::function<bool()> StopRequested;
    // The run's stop control when StopRequested asks just it: a reader of
    // its own then asks it directly instead of through StopRequested.
    const StopControl* Stop = nullptr;
    // Records read so far.
    std::function<void(int64_t records)> Progress;
    int64_t ProgressEvery = 65536;
};

// The run's data file, weight variable, stop flag and progress under `rule`.
CaseSource CaseSourceOf(RunContext& run, const WeightRule& rule);

enum class CaseEnd { Finished, Stopped, Failed };

class CaseReader {
public:
    explicit CaseReader(CaseSource source);
    // Over a reader opened elsewhere (a part of a split pass) that already
    // stops and reports; `source` gives the weights.
    CaseReader(DataFileReader& data, const CaseSource& source);
    CaseReader(const CaseReader&) = delete;
    CaseReader& operator=(const CaseReader&) = delete;

    // Opens the data file; false with Error() when it cannot be opened.
    bool Open();
    bool IsOpen() const { return data_->IsOpen(); }

    // Adds a field to the layout; its index for Field().
    std::size_t AddField(DataField field) { return data_->AddField(field); }

    // Moves to the next case that takes part; false at the end of the data,
    // on a stop or a failure (see End()). Inline: the procedures read every
    // case through it, most of them without a weight.
    bool Next() {
        if (!data_->Next()) return false;
        if (data_->RecordNumber() == 1) firstLength_ = data_->Record().size();
        return !source_.WeightField || Weigh();
    }

    std::string_view Record() const { return data_->Record(); }
    std::string_view Field(std::size_t index) const { return data_->Field(index); }
    std::string_view FieldAt(DataField field) const { return data_->FieldAt(field); }
    // The case's weight (1 for a case counted as missing by its weight).
    double Weight() const { return weight_; }
    // The weight field made the case a missing one (WeightUse::Missing).
    bool WeightMissing() const { return weightMissing_; }

    // Records read, those that took no part included; those that took no part.
    int64_t Records() const { return data_->RecordNumber(); }
    int64_t SkippedRecords() const { return skipped_; }
    // The length of the file's first record, whether it took part or not.
    std::size_t FirstRecordLength() const { return firstLength_; }
    CaseEnd End() const;
    const std::string& Error() const { return data_->ErrorMessage(); }
    DataFileReader& Data() { return *data_; }

private:
    const CaseWeight& WeightOf(std::string_view field);
    // Weighs the current record; on to the next record while the weight
    // leaves the record out. False as Next() is.
    bool Weigh();

    std::unique_ptr<DataFileReader> own_;
    DataFileReader* data_;
    CaseSource source_;
    double weight_ = 1.0;
    bool weightMissing_ = false;
    int64_t skipped_ = 0;
    std::size_t firstLength_ = 0;
    // Weight fields repeat a few texts; each is read once.
    std::string lastText_;
    CaseWeight last_;
    bool haveLast_ = false;
    std::unordered_map<std::string, CaseWeight> weights_;
};

// --- Data file identity ----------------------------------------------------------

// A data file as it is now: counts kept from a scan serve later passes only
// while the file is the same (device, inode, size and modification time).
struct DataFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const DataFileIdentity&) const = default;
};
// Empty when the file cannot be examined.
std::optional<DataFileIdentity> IdentityOf(const std::string& path);

// What counts held from one scan for a command's later passes were read
// from: they serve a later pass only while its data file, still the same
// file, and its weight field are these.
struct HeldScanSource {
    std::string DataPath;
    DataFileIdentity Identity;
    std::optional<DataField> WeightField;

    bool StillFits(const CaseSource& source) const;
};

// --- A pass split over threads -------------------------------------------------

struct CasePassResult {
    CaseEnd End = CaseEnd::Finished;
    std::string Error;
    // The parts whose records are data; merge parts 0 .. UsedParts - 1 in order.
    int UsedParts = 0;
};

// One pass over the source's data in up to `parts` parts at once (0: as many
// as the file's size calls for; see SplitDataPass.h), for counts that add
// up. count(part, cases) reads one part's cases and must touch only that
// part's own counter; `partsMade` is told the number of parts first. An
// exception thrown while a part reads ends the pass as a failure whose
// Error says so; it never leaves this function.
CasePassResult ReadCasesInParts(const CaseSource& source, int parts,
                                const std::function<void(int partCount)>& partsMade,
                                const std::function<void(int part, CaseReader& cases)>& count);

// --- Numeric rows ---------------------------------------------------------------

struct NumericVariable {
    DataField Field;
    // Values that count as missing besides blank and unreadable fields.
    std::vector<double> MissingCodes;
    // The record's number in the data file (the time item, variable 0)
    // instead of a field: never missing.
    bool RecordNumber = false;
};

// The variable's value in a field, or nothing when it is missing.
std::optional<double> NumericValueOf(std::string_view field, const NumericVariable& variable);

enum class MissingTreatment {
    Listwise,         // a case with any missing value takes no part
    Pairwise,         // every case with a value, with the mask of its valid ones
    MeanSubstitution, // every case; a missing value reads as the variable's mean
};

// One case's values, one per variable in the order given.
struct NumericRow {
    const double* Values = nullptr;       // a missing value is NaN (its mean with mean substitution)
    const unsigned char* Valid = nullptr; // 1 where the value was read from the case
    std::size_t Count = 0;
    double Weight = 1.0;
};

struct NumericRowsSummary {
    int64_t Rows = 0;                // rows handed over
    double RowsWeight = 0;           // their weight
    int64_t DroppedRows = 0;         // cases left out for missing values
    double DroppedWeight = 0;        // their weight
    std::vector<double> ValidWeight; // per variable: weight of the cases where it was read
    std::vector<double> Means;       // per variable: weighted mean of its valid values (NaN without any)
    std::string Error;
};

// Reads the variables as numbers, case by case, and hands each row that
// takes part to `row`. Mean substitution reads the file twice (the means
// first); a variable without any valid value then stays missing (NaN,
// Valid 0). A case whose weight rule makes it missing is left out.
CaseEnd ReadNumericRows(const CaseSource& source, const std::vector<NumericVariable>& variables,
                        MissingTreatment treatment, const std::function<void(const NumericRow&)>& row,
                        NumericRowsSummary& summary);

// Weighted sums over the pairs of variables for pairwise deletion: for each
// pair (i, j), over the cases where both are valid, the weight and the sums
// of x_i, x_j, x_i², x_j² and x_i·x_j. Sums of parts add up (Merge).
class PairwiseSums {
public:
    explicit PairwiseSums(std::size_t variables);
    void Add(const NumericRow& row);
    void Merge(const PairwiseSums& other);

    struct Pair {
        double Weight = 0;
        double SumI = 0, SumJ = 0;
        double SumII = 0, SumJJ = 0, SumIJ = 0;
    };
    std::size_t Count() const { return count_; }
    // The sums of (i, j) with x_i first; (j, i) gives them with x_j first.
    Pair At(std::size_t i, std::size_t j) const;

private:
    std::size_t count_;
    std::vector<Pair> pairs_; // i <= j, row by row
};
