/*
 * Turns the records of a data file into weighted cases and numeric rows. CaseReader judges each
 * weight text through ReadCaseWeight, remembers the answers and passes over records the rule
 * skips. ReadNumericRows drives such a reader through ReadValues and hands rows to a callback;
 * PairwiseSums adds up rows of that kind. ReadCasesInParts puts a CaseReader on each part of a
 * split pass instead. Once the cases end, End tells whether the data ran out, the run was stopped
 * or reading failed.
 */
#include "analysis/procedures/CaseReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/SplitDataPass.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The whole text is a number: an optional sign, digits with at most one
// point, an optional exponent (E or D, sign, digits).
bool IsWholeNumber(std::string_view text) {
    text = TrimBlanks(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point fails here, and "1E" fails below for its empty exponent; "12 3" stops
    // at the inner blank and fails the last test.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i == start) return false;
    }
    return i == text.size();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Distinct weight texts kept at most; a file with more starts again.
constexpr std::size_t kWeightTexts = 4096;

} // namespace

WeightRule FrequencyWeights() {
    WeightRule rule;
    rule.Negative = WeightUse::Skip;
    return rule;
}

// A blank field counts with the rule's Blank weight. Other texts are tested in a fixed order, not
// a number, not finite, zero, negative, and the first that fits decides: under FrequencyWeights
// "-2" comes back as -2 with Skip.
CaseWeight ReadCaseWeight(std::string_view field, const WeightRule& rule) {
    if (IsAllBlanks(field)) return {rule.Blank, WeightUse::Count};
    bool number = true;
    switch (rule.Syntax) {
    case WeightSyntax::WholeNumber:
        number = IsWholeNumber(field);
        break;
    case WeightSyntax::LeadingNumber:
        // A text whose Val is not finite passes as a number, so that NotFinite and not NotANumber
        // decides its use.
        number = ReadNumberText(field).has_value() || !std::isfinite(Val(field));
        break;
    case WeightSyntax::AnyText:
        break;
    }
    if (!number) return {1.0, rule.NotANumber};
    const double value = Val(field);
    if (!std::isfinite(value)) return {value, rule.NotFinite};
    if (value == 0) return {value, rule.Zero};
    if (value < 0) return {value, rule.Negative};
    return {value, WeightUse::Count};
}

// Gathers the digits as one whole number and applies the point at the end: "-12.50" becomes 1250
// with two decimals, then 12.5, then -12.5. `value` is written for Number alone; Blank and Other
// leave it as it was.
PlainField ReadPlainFieldByBytes(std::string_view field, double& value) {
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p < end && *p == ' ')
        ++p;
    if (p == end) return PlainField::Blank;
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    uint64_t digits = 0;
    int count = 0;
    const char* point = nullptr;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d < 10) {
            digits = digits * 10 + d;
            ++count;
        } else if (*p == '.' && !point) {
            point = p;
        } else {
            break;
        }
    }
    const char* const last = p;
    while (p < end && *p == ' ')
        ++p;
    // Up to 15 digits the whole number stays below 2^53 and is exact as a double, and `decimals`
    // cannot pass 15. A longer field may have wrapped `digits` round, but it leaves here as Other.
    if (p != end || count == 0 || count > 15) return PlainField::Other;
    const auto decimals = point ? static_cast<std::size_t>(last - point - 1) : 0;
    if (digits == 0) {
        value = 0.0;
    } else {
        value = static_cast<double>(digits) / plain_field_detail::kPowers[decimals];
        if (negative) value = -value;
    }
    return PlainField::Number;
}

// A zero from Val may be a written zero or text without a number, so the first character that is
// not a blank decides: "0.0" gives 0, "ABC" gives no value.
std::optional<double> ReadOtherFieldValue(std::string_view field) {
    const auto first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const double value = Val(field);
    if (!std::isfinite(value)) return std::nullopt;
    if (value != 0) return value;
    const char c = field[first];
    if (c == '+' || c == '-' || c == '.' || c == '0') return 0.0;
    return std::nullopt;
}

// The hooks capture `run` by reference and Stop points into it, so the context must outlive the
// source and its copies.
CaseSource CaseSourceOf(RunContext& run, const WeightRule& rule) {
    CaseSource source;
    source.DataPath = run.Procedure.DataPath;
    const std::string& weight = run.Procedure.WeightVariable;
    if (!IsAllBlanks(weight)) source.WeightField = DataFieldOf(run.Codebook, static_cast<int>(Val(weight)));
    source.Weight = rule;
    source.StopRequested = [&run] { return run.StopRequested(); };
    source.Stop = &run.Control;
    source.Progress = [&run](int64_t records) { run.Control.ReportRecords(records); };
    return source;
}

// --- CaseReader ------------------------------------------------------------------

CaseReader::CaseReader(CaseSource source)
    : own_(std::make_unique<DataFileReader>()), data_(own_.get()), source_(std::move(source)) {}

// Borrows a reader that the caller opens and keeps alive. With own_ empty, Open just reports
// whether it is open and installs no hooks.
CaseReader::CaseReader(DataFileReader& data, const CaseSource& source) : data_(&data), source_(source) {}

bool CaseReader::Open() {
    if (!own_) return data_->IsOpen();
    if (!data_->Open(source_.DataPath)) return false;
    // A Stop control takes precedence over the StopRequested hook. The progress hook below
    // captures `this`, so this object must stay at its address while the hook can be called.
    if (source_.Stop)
        data_->SetStopControl(source_.Stop);
    else if (source_.StopRequested)
        data_->SetStopHook(source_.StopRequested);
    if (source_.Progress)
        data_->SetProgressHook([this](const DataFileProgress& p) { source_.Progress(p.records); },
                               source_.ProgressEvery);
    return true;
}

// Compares with the last text first, then searches the map, and parses the field when neither has
// it. A full map is emptied before the new text goes in; last_ is a copy and survives that. The
// returned reference shows the new weight after the next call.
const CaseWeight& CaseReader::WeightOf(std::string_view field) {
    if (haveLast_ && field == lastText_) return last_;
    lastText_.assign(field);
    auto it = weights_.find(lastText_);
    if (it == weights_.end()) {
        if (weights_.size() >= kWeightTexts) weights_.clear();
        it = weights_.emplace(lastText_, ReadCaseWeight(field, source_.Weight)).first;
    }
    last_ = it->second;
    haveLast_ = true;
    return last_;
}

// Needs WeightField set and a current record. It moves forward while the rule says Skip, and false
// means no further record came. A missing weight still yields a case, flagged by weightMissing_
// and given weight 1.0.
bool CaseReader::Weigh() {
    for (;;) {
        const CaseWeight& w = WeightOf(data_->FieldAt(*source_.WeightField));
        if (w.Use != WeightUse::Skip) {
            weightMissing_ = w.Use == WeightUse::Missing;
            weight_ = weightMissing_ ? 1.0 : w.Value;
            return true;
        }
        ++skipped_;
        if (!data_->Next()) return false;
        if (data_->RecordNumber() == 1) firstLength_ = data_->Record().size();
    }
}

// Failure is tested first, so a pass both failed and stopped counts as Failed, as does a file that
// is not open.
CaseEnd CaseReader::End() const {
    if (data_->Failed() || !data_->IsOpen()) return CaseEnd::Failed;
    if (data_->Stopped()) return CaseEnd::Stopped;
    return CaseEnd::Finished;
}

std::optional<DataFileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    DataFileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.modifiedNanoseconds =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(st.st_mtim.tv_nsec);
    return id;
}

// Presence of the weight field is compared before its place, since an unset optional must not be
// dereferenced. A file that stat can no longer examine has no identity and does not fit.
bool HeldScanSource::StillFits(const CaseSource& source) const {
    if (source.DataPath != DataPath || source.WeightField.has_value() != WeightField.has_value() ||
        (WeightField && (WeightField->start != source.WeightField->start ||
                         WeightField->width != source.WeightField->width)))
        return false;
    const std::optional<DataFileIdentity> now = IdentityOf(DataPath);
    return now && *now == Identity;
}

// --- Split pass --------------------------------------------------------------------

CasePassResult ReadCasesInParts(const CaseSource& source, int parts,
                                const std::function<void(int partCount)>& partsMade,
                                const std::function<void(int part, CaseReader& cases)>& count) {
    SplitDataPassHooks hooks;
    hooks.stopRequested = source.StopRequested;
    hooks.progress = source.Progress;
    hooks.progressEvery = source.ProgressEvery;
    CasePassResult result;
    try {
        // Each part has its own CaseReader, so the weight cache and skipped count are not shared
        // between parts. Failed is set after Stopped and wins over it.
        const SplitDataPassResult pass = RunSplitDataPass(
            source.DataPath, parts, partsMade,
            [&](int part, DataFileReader& data) {
                CaseReader cases(data, source);
                count(part, cases);
            },
            hooks);
        result.UsedParts = pass.UsedParts;
        if (pass.Stopped) result.End = CaseEnd::Stopped;
        if (pass.Failed) {
            result.End = CaseEnd::Failed;
            result.Error = pass.ErrorMessage;
        }
    } catch (const std::exception& e) {
        result.End = CaseEnd::Failed;
        result.Error = "Reading the data file " + source.DataPath + " failed: " + e.what();
    } catch (...) {
        result.End = CaseEnd::Failed;
        result.Error = "Reading the data file " + source.DataPath + " failed.";
    }
    return result;
}

// --- Numeric rows --------------------------------------------------------------------

std::optional<double> NumericValueOf(std::string_view field, const NumericVariable& variable) {
    // Missing codes are compared with the value, not the text: with code 9, both "9" and "9.0"
    // give no value.
    const std::optional<double> value = ReadFieldValue(field);
    if (!value) return std::nullopt;
    for (double code : variable.MissingCodes)
        if (*value == code) return std::nullopt;
    return value;
}

namespace {

// One pass over the cases that reads every variable's value into `values`
// and `valid`; `each` is called for every case the weight rule keeps.
CaseEnd ReadValues(const CaseSource& source, const std::vector<NumericVariable>& variables,
                   std::vector<double>& values, std::vector<unsigned char>& valid,
                   const std::function<void(double weight)>& each, std::string& error) {
    CaseReader cases(source);
    if (!cases.Open()) {
        error = cases.Error();
        return CaseEnd::Failed;
    }
    // Record-number variables get a field too, which keeps Field(i) in step with variables[i].
    for (const NumericVariable& v : variables)
        cases.AddField(v.Field);
    while (cases.Next()) {
        if (cases.WeightMissing()) continue;
        for (std::size_t i = 0; i < variables.size(); ++i) {
            const std::optional<double> value =
                variables[i].RecordNumber ? std::optional<double>(static_cast<double>(cases.Records()))
                                          : NumericValueOf(cases.Field(i), variables[i]);
            valid[i] = value.has_value();
            values[i] = value.value_or(kNaN);
        }
        each(cases.Weight());
    }
    const CaseEnd end = cases.End();
    if (end == CaseEnd::Failed) error = cases.Error();
    return end;
}

} // namespace

// The row handed to `row` points into buffers that the next case overwrites, so a callback must
// copy what it keeps.
CaseEnd ReadNumericRows(const CaseSource& source, const std::vector<NumericVariable>& variables,
                        MissingTreatment treatment, const std::function<void(const NumericRow&)>& row,
                        NumericRowsSummary& summary) {
    const std::size_t n = variables.size();
    summary = NumericRowsSummary{};
    summary.ValidWeight.assign(n, 0.0);
    summary.Means.assign(n, kNaN);
    std::vector<double> values(n, kNaN);
    std::vector<unsigned char> valid(n, 0);
    std::vector<double> sums(n, 0.0);

    auto addValid = [&](double weight) {
        for (std::size_t i = 0; i < n; ++i)
            if (valid[i]) {
                summary.ValidWeight[i] += weight;
                sums[i] += weight * values[i];
            }
    };
    auto means = [&] {
        for (std::size_t i = 0; i < n; ++i)
            summary.Means[i] = summary.ValidWeight[i] != 0 ? sums[i] / summary.ValidWeight[i] : kNaN;
    };

    if (treatment == MissingTreatment::MeanSubstitution) {
        // The means must be complete before the second pass fills gaps with them. Values 2 with
        // weight 1 and 4 with weight 3 give 14 / 4 = 3.5, which replaces a missing value while its
        // valid mark stays 0. A variable without valid weight gets NaN. If the first pass does not
        // finish, no row is delivered.
        const CaseEnd first = ReadValues(source, variables, values, valid, addValid, summary.Error);
        if (first != CaseEnd::Finished) return first;
        means();
        std::vector<double> substituted(n);
        return ReadValues(
            source, variables, values, valid,
            [&](double weight) {
                for (std::size_t i = 0; i < n; ++i)
                    substituted[i] = valid[i] ? values[i] : summary.Means[i];
                ++summary.Rows;
                summary.RowsWeight += weight;
                row(NumericRow{substituted.data(), valid.data(), n, weight});
            },
            summary.Error);
    }

    const CaseEnd end = ReadValues(
        source, variables, values, valid,
        [&](double weight) {
            const auto validCount = static_cast<std::size_t>(std::count(valid.begin(), valid.end(), 1));
            // Adding before the test lets the means include valid values of dropped cases. With
            // two of three values valid, Listwise drops the case and the other treatment here
            // keeps it.
            addValid(weight);
            const bool keep =
                treatment == MissingTreatment::Listwise ? validCount == n : (validCount > 0 || n == 0);
            if (!keep) {
                ++summary.DroppedRows;
                summary.DroppedWeight += weight;
                return;
            }
            ++summary.Rows;
            summary.RowsWeight += weight;
            row(NumericRow{values.data(), valid.data(), n, weight});
        },
        summary.Error);
    // After a stopped or failed pass the means cover the cases read up to then.
    means();
    return end;
}

PairwiseSums::PairwiseSums(std::size_t variables)
    : count_(variables), pairs_(variables * (variables + 1) / 2) {}

namespace {

// Needs i <= j < n. With n = 3, row 0 takes places 0 to 2, row 1 takes 3 and 4, and (2,2) takes 5,
// the last of the 6 pairs allocated.
std::size_t PairIndex(std::size_t i, std::size_t j, std::size_t n) {
    // Row i of the upper triangle starts after the rows above it.
    return i * n - i * (i - 1) / 2 + (j - i);
}

} // namespace

// A case enters a pair's sums when both values are valid, so each pair keeps its own weight and
// sums. The index uses count_, not n, so a shorter row still lands in the right places.
void PairwiseSums::Add(const NumericRow& row) {
    const std::size_t n = std::min(row.Count, count_);
    for (std::size_t i = 0; i < n; ++i) {
        if (!row.Valid[i]) continue;
        const double xi = row.Values[i];
        for (std::size_t j = i; j < n; ++j) {
            if (!row.Valid[j]) continue;
            const double xj = row.Values[j];
            Pair& p = pairs_[PairIndex(i, j, count_)];
            const double w = row.Weight;
            p.Weight += w;
            p.SumI += w * xi;
            p.SumJ += w * xj;
            p.SumII += w * xi * xi;
            p.SumJJ += w * xj * xj;
            p.SumIJ += w * xi * xj;
        }
    }
}

// Both objects need the same variable count, or one index k would stand for different pairs. The
// loop bound just keeps the access in range.
void PairwiseSums::Merge(const PairwiseSums& other) {
    for (std::size_t k = 0; k < pairs_.size() && k < other.pairs_.size(); ++k) {
        Pair& p = pairs_[k];
        const Pair& q = other.pairs_[k];
        p.Weight += q.Weight;
        p.SumI += q.SumI;
        p.SumJ += q.SumJ;
        p.SumII += q.SumII;
        p.SumJJ += q.SumJJ;
        p.SumIJ += q.SumIJ;
    }
}

PairwiseSums::Pair PairwiseSums::At(std::size_t i, std::size_t j) const {
    if (i <= j) return pairs_[PairIndex(i, j, count_)];
    Pair p = pairs_[PairIndex(j, i, count_)];
    std::swap(p.SumI, p.SumJ);
    std::swap(p.SumII, p.SumJJ);
    return p;
}
