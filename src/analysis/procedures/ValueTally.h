#pragma once
// The one tally of a field over a data pass: every distinct field text met,
// with the weight and the number of records and stored copies it stands
// for. A field is read once per distinct text, not once per record, and the
// memory taken grows with the distinct texts of the field (at most 100,000
// for a six-column field with two decimals), never with the number of
// records. DESCRIPTIVE reads it as ascending value runs (Runs), FREQUENCIES
// as texts in order of first appearance (Texts, through FieldTally.h); the
// two differ in how weights add up (TallyOptions).

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/procedures/CaseReader.h"
#include "analysis/stats/DescriptiveMeasures.h"

struct TallyOptions {
    // Weights add up as plain sums in record order (else compensated sums).
    bool PlainSums = false;
    // The texts are kept in order of their first appearance (for Texts).
    bool KeepOrder = false;
    // Fields of up to this many bytes (0, 1 or 2) find their slot through a
    // table indexed by their bytes (a quarter megabyte for two).
    int DirectWidth = 0;
};

// A distinct text after trimming, with its weight and records.
struct TalliedText {
    std::string Text; // trimmed of blanks at both ends
    double Weight = 0;
    int64_t Records = 0;
};

// Short fields are keyed by their bytes in the order a little-endian machine
// loads them (the first byte lowest).
static_assert(std::endian::native == std::endian::little);

// The slots of the fields of up to two bytes, zeroed. Mapped zeroed from
// the system rather than cleared, and never from the heap (whose reused
// memory would have to be cleared): a two-byte field's table is a quarter
// megabyte of which a field of digits touches a few pages, and FREQUENCIES
// keeps one per variable.
class DirectSlots {
public:
    DirectSlots() = default;
    explicit DirectSlots(std::size_t size);
    DirectSlots(const DirectSlots& other);
    DirectSlots& operator=(const DirectSlots& other);
    DirectSlots(DirectSlots&& other) noexcept;
    DirectSlots& operator=(DirectSlots&& other) noexcept;
    ~DirectSlots();

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    int32_t& operator[](std::size_t i) { return slots_[i]; }

private:
    void Release() noexcept;

    int32_t* slots_ = nullptr;
    std::size_t size_ = 0;
};

class ValueTally {
public:
    explicit ValueTally(TallyOptions options = {});

    // One record's field with its case weight.
    void Add(std::string_view field, double weight) {
        const std::size_t slot = Find(field);
        table_[slot].Cases += 1;
        if (weight == 1 && weighted_.empty() && plain_.empty()) return;
        AddWeight(slot, weight);
    }

    // The same as Add(field, 1) while every record added so far weighed 1
    // (Unweighted): only the record is counted.
    void AddOne(std::string_view field) { table_[Find(field)].Cases += 1; }
    bool Unweighted() const { return weighted_.empty() && plain_.empty(); }
    // The same for a field of exactly one byte, or two, when fields that wide
    // are looked up directly (DirectWidth).
    int DirectWidth() const { return direct_.empty() ? 0 : options_.DirectWidth; }
    void AddOneByte(const char* bytes) { CountDirect(1 + static_cast<unsigned char>(bytes[0]), bytes, 1); }
    void AddOneTwoBytes(const char* bytes) {
        CountDirect(257 + (static_cast<unsigned char>(bytes[0]) |
                           (static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8)),
                    bytes, 2);
    }

    // Fields up to this many bytes have keys of their own (ShortKey).
    static constexpr std::size_t kShortField = 7;
    static bool IsShortField(std::string_view field) { return field.size() <= kShortField; }
    static uint64_t ShortKey(std::string_view field) {
        uint64_t bytes = 0;
        // Never more than kShortField bytes (the bound spelled out for the
        // compiler); an empty field may have no bytes at all to copy from.
        if (!field.empty())
            std::memcpy(&bytes, field.data(), field.size() <= kShortField ? field.size() : kShortField);
        return (static_cast<uint64_t>(field.size() + 1) << 56) | bytes;
    }
    // The same for a field inside `record`: when eight bytes from the field's
    // start lie within the record, they are read at once and masked.
    static uint64_t ShortKeyIn(std::string_view field, std::string_view record) {
        if (field.empty() || field.data() + 8 > record.data() + record.size()) return ShortKey(field);
        uint64_t bytes;
        std::memcpy(&bytes, field.data(), 8);
        bytes &= ~uint64_t{0} >> (8 * (8 - field.size()));
        return (static_cast<uint64_t>(field.size() + 1) << 56) | bytes;
    }
    // Records given by the keys of their short fields, each weighing 1 or
    // its entry of `weights` (null: all 1). The table slots of the keys
    // ahead are fetched early, so that looking them up overlaps.
    void AddShortKeys(const uint64_t* keys, const double* weights, std::size_t count);

    // The valid values as ascending runs; the weight of the blank and
    // non-numeric fields goes to `missingWeight`.
    std::vector<ValueRun> Runs(double& missingWeight) const;
    // The distinct texts after trimming (raw texts that trim alike are one),
    // in order of first appearance (KeepOrder).
    std::vector<TalliedText> Texts() const;
    // Weight and records of every field added.
    double TotalWeight() const;
    int64_t TotalRecords() const;
    // Distinct field texts met so far.
    std::size_t DistinctTexts() const { return count_; }
    // Bytes the tally holds (for the report of a run's memory).
    std::size_t MemoryBytes() const;

private:
    // A slot: the field's bytes (up to 7) and its length, or for a longer
    // field its number in longTexts_ with the top bit set; 0 when free.
    struct Entry {
        uint64_t Key = 0;
        int64_t Cases = 0;
    };
    // Weights of the texts, kept once a record weighs other than 1.
    struct Weights {
        CompensatedSum Weight;
        int64_t Stored = 0;
    };
    static constexpr uint64_t kLongKey = uint64_t{1} << 63;

    std::size_t Find(std::string_view field) {
        if (!direct_.empty() && field.size() <= static_cast<std::size_t>(options_.DirectWidth)) {
            // Fields of up to two bytes: their slot straight from the bytes.
            int32_t& at = direct_[DirectIndex(field)];
            if (at == 0) at = static_cast<int32_t>(FindKey(ShortKey(field)) + 1);
            return static_cast<std::size_t>(at - 1);
        }
        return FindKey(IsShortField(field) ? ShortKey(field) : LongKey(field));
    }
    void CountDirect(std::size_t index, const char* bytes, std::size_t width) {
        int32_t& at = direct_[index];
        if (at == 0) at = FirstDirect(std::string_view(bytes, width));
        table_[static_cast<std::size_t>(at - 1)].Cases += 1;
    }
    // The slot + 1 of a field of up to two bytes met for the first time
    // (kept out of the loops that count).
    int32_t FirstDirect(std::string_view field);
    static std::size_t DirectIndex(std::string_view field) {
        if (field.empty()) return 0;
        if (field.size() == 1) return 1 + static_cast<unsigned char>(field[0]);
        return 257 + (static_cast<unsigned char>(field[0]) |
                      (static_cast<std::size_t>(static_cast<unsigned char>(field[1])) << 8));
    }
    std::size_t FindKey(uint64_t key) {
        const Entry* const table = table_.data();
        std::size_t slot = Hash(key) & mask_;
        for (;;) {
            const uint64_t at = table[slot].Key;
            if (at == key) return slot;
            if (at == 0) return InsertKey(key, slot);
            slot = (slot + 1) & mask_;
        }
    }
    // Takes a key not in the table into the free `slot` its search ended
    // at, or into the grown table; its slot.
    std::size_t InsertKey(uint64_t key, std::size_t slot);
    static std::size_t Hash(uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key);
    }
    uint64_t LongKey(std::string_view field);
    void AddWeight(std::size_t slot, double weight);
    void Grow();
    std::string_view KeyText(uint64_t key, char (&bytes)[kShortField]) const;

    // The weight of each slot's text and whether the record was counted.
    double WeightAt(std::size_t slot) const;

    TallyOptions options_;
    std::vector<Entry> table_;
    std::vector<Weights> weighted_; // parallel to table_, empty while every weight is 1
    std::vector<double> plain_;     // the same for plain sums (PlainSums)
    std::vector<uint64_t> order_;   // keys in order of first appearance (KeepOrder)
    DirectSlots direct_;            // slot + 1 of each field of up to DirectWidth bytes, 0 unseen
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
    std::vector<std::string> longTexts_;
    std::unordered_map<std::string, uint64_t> longKeys_;
};
