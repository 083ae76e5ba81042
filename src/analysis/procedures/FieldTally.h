#pragma once
// The distinct texts of one field over a pass through the data, with the
// weight and the number of records of each, in the order in which they first
// appear. A procedure that counts categories tallies the raw field bytes
// once per record and matches each distinct text against its categories
// afterwards, so the work per record is one table look-up whatever the
// number of categories; memory grows with the distinct texts, not with the
// records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TalliedText {
    std::string Text; // trimmed of blanks at both ends
    double Weight = 0;
    int64_t Records = 0;
};

class FieldTally {
public:
    // A tally for fields of at most `width` bytes (wider fields are taken
    // whole, only more slowly).
    explicit FieldTally(int width = 8);
    FieldTally(FieldTally&&) noexcept;
    FieldTally& operator=(FieldTally&&) noexcept;
    ~FieldTally();

    // One record's field as cut from the record, with the record's weight.
    void Add(std::string_view field, double weight) {
        Entry& e = entries_[Slot(field)];
        e.weight += weight;
        ++e.records;
    }

    // Distinct raw texts so far (before trimming).
    std::size_t DistinctCount() const { return entries_.size(); }
    // The distinct texts after trimming (raw texts that trim alike are one),
    // in order of first appearance.
    std::vector<TalliedText> Texts() const;
    // Weight and records of every field added.
    double TotalWeight() const;
    int64_t TotalRecords() const;

private:
    struct Entry {
        double weight = 0;
        int64_t records = 0;
    };

    std::size_t Slot(std::string_view field) {
        if (field.size() <= directWidth_ && direct_) {
            uint32_t key = 0;
            if (field.size() == 1)
                key = 1 + static_cast<unsigned char>(field[0]);
            else if (field.size() == 2)
                key = 257 + (static_cast<unsigned char>(field[0]) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(field[1])) << 8));
            const int32_t at = direct_[key];
            if (at != 0) return static_cast<std::size_t>(at - 1);
            return NewDirect(key, field);
        }
        return SlowSlot(field);
    }
    std::size_t NewDirect(uint32_t key, std::string_view field);
    std::size_t SlowSlot(std::string_view field);
    std::size_t NewEntry(std::string_view field);
    void Grow();

    struct FreeTable {
        void operator()(int32_t* table) const;
    };
    // Fields of up to two bytes: entry + 1, 0 unseen. Zeroed by the system
    // page by page as it is touched, so a table costs only what is used.
    std::unique_ptr<int32_t[], FreeTable> direct_;
    std::size_t directWidth_ = 0; // longest field the direct table takes
    // Fields of three to seven bytes: open addressing on the packed bytes.
    std::vector<uint64_t> keys_;
    std::vector<int32_t> slots_; // entry + 1, 0 empty
    std::size_t used_ = 0;
    std::unordered_map<std::string, std::size_t> long_; // longer fields
    std::vector<Entry> entries_;
    std::vector<std::string> raw_; // the raw text of each entry
};
