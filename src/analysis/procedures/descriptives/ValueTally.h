#pragma once
// One variable's data pass: every field text met, with the weight and the
// number of records and stored copies it stands for. A field is read as a
// number once per distinct text, not once per record, and the memory taken
// grows with the distinct texts of the field (at most 100,000 for a
// six-column field with two decimals), never with the number of records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/stats/DescriptiveMeasures.h"

// The value of a field: the number at its start (blanks passed over). A
// blank field is missing, and so is one whose number reads 0 unless its
// first character that is not a blank is one of "+-.0" ("abc", "x0").
std::optional<double> ReadFieldValue(std::string_view field);

// The weight of a record from its weight field: 1 for a blank field, else
// the number it holds.
double ReadCaseWeight(std::string_view field);

class ValueTally {
public:
    ValueTally();

    // One record's field with its case weight.
    void Add(std::string_view field, double weight) {
        Entry& e = Find(field);
        e.Weight += weight;
        e.Stored += StoredCopies(weight);
        e.Cases += 1;
    }

    // The valid values as ascending runs; the weight of the blank and
    // non-numeric fields goes to `missingWeight`.
    std::vector<ValueRun> Runs(double& missingWeight) const;
    // Distinct field texts met so far.
    std::size_t DistinctTexts() const { return shortCount_ + longTexts_.size(); }
    // Bytes the tally holds (for the report of a run's memory).
    std::size_t MemoryBytes() const;

private:
    struct Entry {
        uint64_t Key = 0; // bytes of a short field and its length; 0: free slot
        double Weight = 0;
        int64_t Stored = 0;
        int64_t Cases = 0;
    };
    static constexpr std::size_t kShortField = 7;

    Entry& Find(std::string_view field) {
        if (field.size() > kShortField) return longTexts_[std::string(field)];
        uint64_t key = static_cast<uint64_t>(field.size() + 1) << 56;
        for (std::size_t i = 0; i < field.size(); ++i)
            key |= static_cast<uint64_t>(static_cast<unsigned char>(field[i])) << (8 * i);
        std::size_t slot = Hash(key) & mask_;
        for (;;) {
            Entry& e = table_[slot];
            if (e.Key == key) return e;
            if (e.Key == 0) {
                if (2 * (shortCount_ + 1) > table_.size()) {
                    Grow();
                    return Find(field);
                }
                e.Key = key;
                ++shortCount_;
                return e;
            }
            slot = (slot + 1) & mask_;
        }
    }
    static std::size_t Hash(uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key);
    }
    void Grow();

    std::vector<Entry> table_;
    std::size_t mask_ = 0;
    std::size_t shortCount_ = 0;
    std::unordered_map<std::string, Entry> longTexts_;
};
