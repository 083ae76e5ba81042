#include "analysis/procedures/FieldTally.h"

#include <cstdlib>
#include <cstring>

#include "analysis/procedures/CategoryCodes.h"
#include "base/StringFunctions.h"

namespace {

constexpr std::size_t kDirectSize = 1 + 256 + 65536;
constexpr std::size_t kPackedMax = 7;

uint64_t Pack(std::string_view field) {
    uint64_t key = static_cast<uint64_t>(field.size()) << 56;
    for (std::size_t i = 0; i < field.size(); ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(field[i])) << (8 * i);
    return key;
}

std::size_t HashOf(uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 24) & mask;
}

} // namespace

FieldTally::FieldTally(int width) {
    // The direct table costs a quarter megabyte; only fields that need it
    // get one.
    if (width <= 2) {
        directWidth_ = width <= 1 ? 1 : 2;
        const std::size_t size = width <= 1 ? 257 : kDirectSize;
        direct_.reset(static_cast<int32_t*>(std::calloc(size, sizeof(int32_t))));
        if (!direct_) directWidth_ = 0;
    }
}

void FieldTally::FreeTable::operator()(int32_t* table) const {
    std::free(table);
}

FieldTally::FieldTally(FieldTally&&) noexcept = default;
FieldTally& FieldTally::operator=(FieldTally&&) noexcept = default;
FieldTally::~FieldTally() = default;

std::size_t FieldTally::NewEntry(std::string_view field) {
    entries_.emplace_back();
    raw_.emplace_back(field);
    return entries_.size() - 1;
}

std::size_t FieldTally::NewDirect(uint32_t key, std::string_view field) {
    const std::size_t at = NewEntry(field);
    direct_[key] = static_cast<int32_t>(at + 1);
    return at;
}

void FieldTally::Grow() {
    const std::size_t size = keys_.empty() ? 64 : keys_.size() * 2;
    std::vector<uint64_t> keys(size);
    std::vector<int32_t> slots(size);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (slots_[i] == 0) continue;
        std::size_t h = HashOf(keys_[i], size - 1);
        while (slots[h] != 0)
            h = (h + 1) & (size - 1);
        keys[h] = keys_[i];
        slots[h] = slots_[i];
    }
    keys_ = std::move(keys);
    slots_ = std::move(slots);
}

std::size_t FieldTally::SlowSlot(std::string_view field) {
    if (field.size() <= kPackedMax) {
        if ((used_ + 1) * 2 > keys_.size()) Grow();
        const uint64_t key = Pack(field);
        const std::size_t mask = keys_.size() - 1;
        std::size_t h = HashOf(key, mask);
        while (slots_[h] != 0) {
            if (keys_[h] == key) return static_cast<std::size_t>(slots_[h] - 1);
            h = (h + 1) & mask;
        }
        const std::size_t at = NewEntry(field);
        keys_[h] = key;
        slots_[h] = static_cast<int32_t>(at + 1);
        ++used_;
        return at;
    }
    const auto it = long_.find(std::string(field));
    if (it != long_.end()) return it->second;
    const std::size_t at = NewEntry(field);
    long_.emplace(std::string(field), at);
    return at;
}

std::vector<TalliedText> FieldTally::Texts() const {
    std::vector<TalliedText> texts;
    std::unordered_map<std::string_view, std::size_t> trimmed;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view text = TrimBlanks(raw_[i]);
        auto [it, added] = trimmed.emplace(text, texts.size());
        if (added) texts.push_back({std::string(text), 0, 0});
        TalliedText& t = texts[it->second];
        t.Weight += entries_[i].weight;
        t.Records += entries_[i].records;
    }
    return texts;
}

double FieldTally::TotalWeight() const {
    double sum = 0;
    for (const Entry& e : entries_)
        sum += e.weight;
    return sum;
}

int64_t FieldTally::TotalRecords() const {
    int64_t sum = 0;
    for (const Entry& e : entries_)
        sum += e.records;
    return sum;
}
