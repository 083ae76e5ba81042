#pragma once
// One scan of a data file that tallies the fields of several variables at
// once. A FREQUENCIES command over many variables makes one pass per
// variable, and every pass reads the same data file; the first pass tallies
// the variables still to come (up to kScanBatch of them) and later passes
// take their tallies from it, so the file is read once for all of them. The
// tallies are distinct field texts with their weights (FieldTally.h), so
// each pass builds exactly the table a scan of its own would give.
//
// The kept scan belongs to one data file as it was when scanned (its device,
// inode, size and modification time), to one weight field and to the fields
// of its variables; any change makes the next pass scan again. The run keeps
// at most one scan, dropped at the last pass of its command.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/FieldTally.h"
#include "study/DataFileReader.h"

// FREQUENCIES weights: a field that holds no number (or one that
// overflows) keeps its record out of the pass; zero and negative weights
// count as they are.
inline WeightRule FrequenciesWeights() {
    return WeightRule{};
}

// Variables tallied by one scan, at most.
inline constexpr std::size_t kScanBatch = 64;
// A variable whose field shows more distinct texts than this during a shared
// scan is dropped from it (its own pass reads it alone), so a shared scan
// keeps its memory small whatever the file.
inline constexpr std::size_t kSharedDistinctLimit = 20000;

struct ScanVariable {
    int Number = 0;
    DataField Field;
};

struct FrequencyScanResult {
    std::string DataPath;
    DataFileIdentity Identity;
    std::optional<DataField> WeightField;
    std::vector<ScanVariable> Variables;
    // Per variable: its tallied texts, or nothing when it was dropped from
    // the scan.
    std::vector<std::optional<std::vector<TalliedText>>> Tallies;
    double CasesWeight = 0;     // weight of the records that took part
    int64_t Records = 0;        // records read
    int64_t SkippedRecords = 0; // records whose weight field holds no number
    uint64_t FileLength = 0;    // bytes
    std::size_t FirstLineLength = 0;

    // The tallied texts of the variable with this field, when the scan has them.
    const std::vector<TalliedText>* TextsOf(int number, DataField field) const;
};

enum class ScanEnd { Finished, Stopped, Failed };

struct ScanHooks {
    std::function<bool()> stop;
    std::function<void(int64_t records)> progress;
};

// Reads the data file once and tallies the variables' fields (a record whose
// weight field is neither blank nor a number takes no part). `shared`: a
// variable with more than kSharedDistinctLimit distinct texts is dropped.
ScanEnd ScanFrequencyFields(const std::string& dataPath, const std::vector<ScanVariable>& variables,
                            std::optional<DataField> weightField, bool shared, const ScanHooks& hooks,
                            FrequencyScanResult& result, std::string& error);

// The run's kept scan.
class FrequencyScanCache {
public:
    // The scan that holds the variable with this field for this file and
    // weight field, when one is kept.
    const FrequencyScanResult* Find(const std::string& dataPath, int number, DataField field,
                                    std::optional<DataField> weightField) const;
    void Keep(FrequencyScanResult result) { kept_ = std::move(result); }
    void Clear() { kept_.reset(); }
    bool Empty() const { return !kept_.has_value(); }
    // Scans of a data file made by the passes so far (the work they did).
    void CountScan() { ++scans_; }
    int64_t ScansMade() const { return scans_; }

private:
    std::optional<FrequencyScanResult> kept_;
    int64_t scans_ = 0;
};

// The program-wide kept scan (the procedures run one at a time), and its
// reset for tests.
FrequencyScanCache& FrequencyScans();
void ResetFrequencyScans();
