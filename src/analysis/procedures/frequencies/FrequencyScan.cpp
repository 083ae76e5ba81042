/*
 * Tallies the texts of several fields in one reading of a data file and keeps one such result for
 * later passes. ScanFrequencyFields fills a FrequencyScanResult in which Tallies[i] belongs to
 * Variables[i], with no texts for a variable that was dropped. FrequencyScanCache::Find then hands
 * out that result only while file, weight field and variable still match. The tallies are set on
 * the Finished path alone, so TextsOf may be asked only of a finished scan.
 */
#include "analysis/procedures/frequencies/FrequencyScan.h"

#include <algorithm>

#include "analysis/procedures/CategoryCodes.h"

namespace {

bool SameField(DataField a, DataField b) {
    return a.start == b.start && a.width == b.width;
}

// Two absent weight fields count as equal; the first test also makes sure that both hold a value
// before they are dereferenced.
bool SameWeight(const std::optional<DataField>& a, const std::optional<DataField>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || SameField(*a, *b);
}

// Records between two looks at the shared scan's distinct counts.
constexpr int64_t kCheckEvery = 65536;

} // namespace

// Null stands both for a variable the scan does not hold and for one it dropped. The pointer leads
// into this result and lasts only as long as its tallies stay unchanged.
const std::vector<TalliedText>* FrequencyScanResult::TextsOf(int number, DataField field) const {
    for (std::size_t i = 0; i < Variables.size(); ++i)
        if (Variables[i].Number == number && SameField(Variables[i].Field, field))
            return Tallies[i] ? &*Tallies[i] : nullptr;
    return nullptr;
}

ScanEnd ScanFrequencyFields(const std::string& dataPath, const std::vector<ScanVariable>& variables,
                            std::optional<DataField> weightField, bool shared, const ScanHooks& hooks,
                            FrequencyScanResult& result, std::string& error) {
    result = FrequencyScanResult{};
    result.DataPath = dataPath;
    result.WeightField = weightField;
    result.Variables = variables;

    // The identity is taken before the reading, so a file changed meanwhile
    // is never taken for the one scanned.
    const std::optional<DataFileIdentity> identity = IdentityOf(dataPath);
    CaseSource source;
    source.DataPath = dataPath;
    source.WeightField = weightField;
    source.Weight = FrequenciesWeights();
    source.StopRequested = hooks.stop;
    source.Progress = hooks.progress;
    CaseReader cases(std::move(source));
    // The reader can open while the identity is lacking, and then it has no error text of its own
    // to pass on.
    if (!cases.Open() || !identity) {
        error = cases.IsOpen() ? "The data file " + dataPath + " cannot be examined." : cases.Error();
        return ScanEnd::Failed;
    }
    result.Identity = *identity;

    std::vector<FieldTally> tallies;
    // The cuts below point at elements of this vector, so it must not grow once they are made.
    tallies.reserve(variables.size());
    // Where each field starts (from 0) and how wide it is: cut here rather
    // than through the reader's layout, once per field of every record.
    std::vector<std::size_t> starts;
    std::vector<std::size_t> widths;
    for (const ScanVariable& v : variables) {
        tallies.emplace_back(v.Field.width);
        // Field starts count from 1, so start 5 becomes offset 4. A start below 1 is read as 1,
        // and a negative width as 0.
        starts.push_back(static_cast<std::size_t>(std::max(v.Field.start, 1) - 1));
        widths.push_back(static_cast<std::size_t>(std::max(v.Field.width, 0)));
    }
    // Indices of the fields still tallied; dropping one leaves the positions in tallies, starts
    // and widths as they are.
    std::vector<std::size_t> active(variables.size());
    for (std::size_t i = 0; i < active.size(); ++i)
        active[i] = i;
    std::vector<bool> dropped(variables.size(), false);

    // While every record weighs 1 and holds every field whole, a record's
    // fields are only counted: the fields are cut at fixed places and each
    // tally counts its text without looking at weights, fields of one and
    // two bytes straight by their bytes.
    struct Cut {
        FieldTally* tally;
        std::size_t start;
        std::size_t width;
    };
    std::vector<Cut> oneByte, twoBytes, others;
    std::size_t wholeLength = 0; // the shortest record that holds every active field
    const auto makeCuts = [&] {
        oneByte.clear();
        twoBytes.clear();
        others.clear();
        wholeLength = 0;
        for (std::size_t i : active) {
            const Cut cut{&tallies[i], starts[i], widths[i]};
            if (cut.width == 1 && cut.tally->DirectWidth() >= 1)
                oneByte.push_back(cut);
            else if (cut.width == 2 && cut.tally->DirectWidth() >= 2)
                twoBytes.push_back(cut);
            else
                others.push_back(cut);
            // Fields at offset 9 with width 2 and offset 39 with width 3 end at 11 and 42, so a
            // record needs 42 bytes for the unchecked cuts.
            wholeLength = std::max(wholeLength, starts[i] + widths[i]);
        }
    };
    makeCuts();
    bool unweighted = true; // every record so far weighed 1

    int64_t nextCheck = kCheckEvery;
    while (cases.Next()) {
        const double w = cases.Weight();
        result.CasesWeight += w;
        const std::string_view record = cases.Record();
        // Never set back: after one other weight every later record goes through Add with its
        // weight, even if it weighs 1.
        if (w != 1) unweighted = false;
        if (unweighted && record.size() >= wholeLength) {
            const char* bytes = record.data();
            for (const Cut& cut : oneByte)
                cut.tally->AddOneByte(bytes + cut.start);
            for (const Cut& cut : twoBytes)
                cut.tally->AddOneTwoBytes(bytes + cut.start);
            for (const Cut& cut : others)
                cut.tally->AddOne(std::string_view(bytes + cut.start, cut.width));
        } else {
            for (std::size_t i : active) {
                const std::size_t start = starts[i];
                // A record that ends inside the field gives the part it has: 41 bytes with a field
                // at offset 39, width 3, give 2 bytes. One that ends before it gives an empty
                // text.
                const std::string_view field =
                    start < record.size() ? record.substr(start, std::min(widths[i], record.size() - start))
                                          : std::string_view();
                tallies[i].Add(field, w);
            }
        }
        if (shared && cases.Records() >= nextCheck) {
            nextCheck += kCheckEvery;
            const std::size_t before = active.size();
            std::erase_if(active, [&](std::size_t i) {
                if (tallies[i].DistinctCount() <= kSharedDistinctLimit) return false;
                dropped[i] = true;
                // A fresh tally lets go of the collected texts, while the element itself stays in
                // place for the other indices.
                tallies[i] = FieldTally(1);
                return true;
            });
            // The old cuts still include the dropped field, and without it shorter records may
            // pass as whole.
            if (active.size() != before) makeCuts();
        }
    }
    result.Records = cases.Records();
    result.SkippedRecords = cases.SkippedRecords();
    result.FirstLineLength = cases.FirstRecordLength();
    if (cases.End() == CaseEnd::Failed) {
        error = cases.Error();
        return ScanEnd::Failed;
    }
    if (cases.End() == CaseEnd::Stopped) return ScanEnd::Stopped;
    result.FileLength = cases.Data().Progress().totalBytes;

    result.Tallies.resize(variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // Catches the fields that passed the limit after the last look, or in a file too short for
        // one; exactly 20000 distinct texts are still kept.
        if (shared && tallies[i].DistinctCount() > kSharedDistinctLimit) dropped[i] = true;
        if (!dropped[i]) result.Tallies[i] = tallies[i].Texts();
    }
    return ScanEnd::Finished;
}

const FrequencyScanResult* FrequencyScanCache::Find(const std::string& dataPath, int number, DataField field,
                                                    std::optional<DataField> weightField) const {
    if (!kept_ || kept_->DataPath != dataPath || !SameWeight(kept_->WeightField, weightField)) return nullptr;
    if (kept_->TextsOf(number, field) == nullptr) return nullptr;
    // The file is examined last, once the comparisons in memory have all matched.
    const std::optional<DataFileIdentity> now = IdentityOf(dataPath);
    if (!now || !(*now == kept_->Identity)) return nullptr;
    return &*kept_;
}

FrequencyScanCache& FrequencyScans() {
    static FrequencyScanCache cache;
    return cache;
}

void ResetFrequencyScans() {
    // Unlike Clear, this also sets the number of scans made back to 0.
    FrequencyScans() = FrequencyScanCache();
}
