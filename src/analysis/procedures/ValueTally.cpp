/*
 * Tallies field texts in an open-addressing hash table whose 64-bit keys hold a short text itself
 * or the number of a long one. Adding a record finds or inserts its key and raises the slot's case
 * count. Weights live in a parallel array that is created only when a weight other than 1 arrives,
 * so unweighted passes touch the main table alone. Growing moves every slot, and the parallel
 * arrays and the direct table must move with it. The reading methods turn the keys back into text
 * and leave the tally unchanged.
 */
#include "analysis/procedures/ValueTally.h"

#include <sys/mman.h>

#include <cmath>
#include <new>
#include <utility>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

DirectSlots::DirectSlots(std::size_t size) : size_(size) {
    if (size == 0) return;
    void* map =
        ::mmap(nullptr, size * sizeof(int32_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        size_ = 0;
        throw std::bad_alloc();
    }
    slots_ = static_cast<int32_t*>(map);
}

// Starts from a complete empty object, so the assignment has valid members to release and a throw
// from it still runs the destructor.
DirectSlots::DirectSlots(const DirectSlots& other) : DirectSlots() {
    *this = other;
}

DirectSlots& DirectSlots::operator=(const DirectSlots& other) {
    if (this == &other) return *this;
    if (other.empty()) {
        Release();
        return *this;
    }
    // The new mapping is made and filled before the old one is released, so a failed mapping
    // leaves this object as it was.
    DirectSlots copy(other.size_);
    std::memcpy(copy.slots_, other.slots_, other.size_ * sizeof(int32_t));
    return *this = std::move(copy);
}

DirectSlots::DirectSlots(DirectSlots&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)), size_(std::exchange(other.size_, 0)) {}

DirectSlots& DirectSlots::operator=(DirectSlots&& other) noexcept {
    if (this == &other) return *this;
    Release();
    slots_ = std::exchange(other.slots_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

DirectSlots::~DirectSlots() {
    Release();
}

// Resetting both members makes a second call harmless. The size must still be the mapped one when
// munmap runs.
void DirectSlots::Release() noexcept {
    if (slots_) ::munmap(slots_, size_ * sizeof(int32_t));
    slots_ = nullptr;
    size_ = 0;
}

// The table size must stay a power of two, since `mask_` (size - 1) picks the slot. The direct
// table has 1 entry for the empty field, 256 for one byte and, at width 2, 65536 more for two
// bytes.
ValueTally::ValueTally(TallyOptions options) : options_(options), table_(1024), mask_(1023) {
    if (options_.DirectWidth >= 1) direct_ = DirectSlots(options_.DirectWidth >= 2 ? 257 + 65536 : 257);
}

uint64_t ValueTally::LongKey(std::string_view field) {
    const std::string text(field);
    const auto it = longKeys_.find(text);
    if (it != longKeys_.end()) return it->second;
    // A short key has its length + 1, at most 8, in the top byte, so its top bit is clear and the
    // two kinds cannot collide. Neither kind is ever 0, the mark of a free slot.
    const uint64_t key = kLongKey | longTexts_.size();
    longTexts_.push_back(text);
    longKeys_.emplace(text, key);
    return key;
}

// The lookup may grow the table, which rewrites entries of `direct_` but does not remap it, so the
// caller's reference to its entry still holds.
int32_t ValueTally::FirstDirect(std::string_view field) {
    return static_cast<int32_t>(FindKey(ShortKey(field)) + 1);
}

std::size_t ValueTally::InsertKey(uint64_t key, std::size_t slot) {
    // Keeps the table at most 70% full, so a probe always ends at a free slot. With 1024 slots the
    // 717th key triggers growth (7170 > 7168). `slot` is then stale, and the key is searched for
    // again in the doubled table, where it fits.
    if (10 * (count_ + 1) > 7 * table_.size()) {
        Grow();
        return FindKey(key);
    }
    table_[slot].Key = key;
    ++count_;
    if (options_.KeepOrder) order_.push_back(key);
    return slot;
}

void ValueTally::AddShortKeys(const uint64_t* keys, const double* weights, std::size_t count) {
    constexpr std::size_t kAhead = 16;
    if (weights == nullptr && Unweighted()) {
        // Every record weighs 1, and every one before did: only counted.
        for (std::size_t i = 0; i < count; ++i) {
            // Only a hint to the processor: if the table grows before that key's turn, the fetch
            // is wasted but the count is unaffected.
            if (i + kAhead < count) __builtin_prefetch(&table_[Hash(keys[i + kAhead]) & mask_]);
            table_[FindKey(keys[i])].Cases += 1;
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const std::size_t ahead = Hash(keys[i + kAhead]) & mask_;
            __builtin_prefetch(&table_[ahead]);
            if (!weighted_.empty()) __builtin_prefetch(&weighted_[ahead]);
        }
        // This lookup may move every slot, so the number is good only until the next one.
        const std::size_t slot = FindKey(keys[i]);
        table_[slot].Cases += 1;
        const double weight = weights ? weights[i] : 1.0;
        // Once weights are kept, a record weighing 1 must be added to them too, or its slot's sum
        // would fall behind.
        if (weight != 1 || !weighted_.empty() || !plain_.empty()) AddWeight(slot, weight);
    }
}

// The caller must already have counted the record in Cases, which is why the set-up below takes
// one off for this slot. After three records of weight 1, a fourth of 2.5 finds Cases at 4, starts
// the sum at 3 and brings it to 5.5.
void ValueTally::AddWeight(std::size_t slot, double weight) {
    if (options_.PlainSums) {
        if (plain_.empty()) {
            // Until now every record weighed 1: the sum of those ones, exactly.
            plain_.resize(table_.size());
            for (std::size_t i = 0; i < table_.size(); ++i)
                plain_[i] = static_cast<double>(table_[i].Cases - (i == slot ? 1 : 0));
        }
        plain_[slot] += weight;
        return;
    }
    if (weighted_.empty()) {
        // Until now every record weighed 1.
        weighted_.resize(table_.size());
        for (std::size_t i = 0; i < table_.size(); ++i) {
            // The record being added is counted below with its own weight.
            const int64_t earlier = table_[i].Cases - (i == slot ? 1 : 0);
            weighted_[i].Weight.Add(static_cast<double>(earlier));
            weighted_[i].Stored = earlier;
        }
    }
    weighted_[slot].Weight.Add(weight);
    weighted_[slot].Stored += StoredCopies(weight);
}

void ValueTally::Grow() {
    // After the swap `table_` is the empty table of double size and `oldTable` holds the entries;
    // the weights below are swapped the same way, sized by the new table.
    std::vector<Entry> oldTable(table_.size() * 2);
    oldTable.swap(table_);
    std::vector<Weights> oldWeights;
    if (!weighted_.empty()) {
        oldWeights.resize(table_.size());
        oldWeights.swap(weighted_);
    }
    std::vector<double> oldPlain;
    if (!plain_.empty()) {
        oldPlain.resize(table_.size());
        oldPlain.swap(plain_);
    }
    mask_ = table_.size() - 1;
    for (std::size_t i = 0; i < oldTable.size(); ++i) {
        const Entry& e = oldTable[i];
        if (e.Key == 0) continue;
        std::size_t slot = Hash(e.Key) & mask_;
        // Keys in the old table are distinct, so the first free slot will do without comparing.
        // `order_` stores keys, not slots, and needs no change.
        while (table_[slot].Key != 0)
            slot = (slot + 1) & mask_;
        table_[slot] = e;
        if (!oldWeights.empty()) weighted_[slot] = oldWeights[i];
        if (!oldPlain.empty()) plain_[slot] = oldPlain[i];
        // The slots have moved: the direct table follows.
        if (!direct_.empty() && !(e.Key & kLongKey)) {
            char bytes[kShortField];
            const std::string_view text = KeyText(e.Key, bytes);
            // With a direct width of 1 the table has 257 entries, and two-byte texts, whose
            // indexes start at 257, are kept out by the size test.
            if (text.size() <= 2 && DirectIndex(text) < direct_.size())
                direct_[DirectIndex(text)] = static_cast<int32_t>(slot + 1);
        }
    }
}

// The view points into `bytes` or into `longTexts_`, so it must not outlive the caller's buffer or
// the next long text added.
std::string_view ValueTally::KeyText(uint64_t key, char (&bytes)[kShortField]) const {
    if (key & kLongKey) return longTexts_[static_cast<std::size_t>(key & ~kLongKey)];
    // "12" has the key 3 << 56 | 0x3231: the top byte gives length 2, then the lowest byte is '1'
    // and the next '2'.
    const std::size_t length = static_cast<std::size_t>(key >> 56) - 1;
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((key >> (8 * i)) & 0xff);
    return std::string_view(bytes, length);
}

std::size_t ValueTally::MemoryBytes() const {
    std::size_t bytes = table_.size() * sizeof(Entry) + weighted_.size() * sizeof(Weights) +
                        plain_.size() * sizeof(double) + order_.size() * sizeof(uint64_t);
    // Each long text is held twice, in `longTexts_` and as a key of `longKeys_`.
    for (const auto& text : longTexts_)
        bytes += 2 * (text.capacity() + 48);
    return bytes;
}

std::vector<ValueRun> ValueTally::Runs(double& missingWeight) const {
    CompensatedSum missing;
    // `missingWeight` is added to, not replaced: what the caller passes in is the start of the
    // sum.
    missing.Add(missingWeight);
    std::vector<ValueRun> entries;
    entries.reserve(count_);
    for (std::size_t i = 0; i < table_.size(); ++i) {
        const Entry& e = table_[i];
        if (e.Key == 0) continue;
        const double weight = WeightAt(i);
        // Without the compensated weights, which includes plain sums, each record stands for one
        // stored copy.
        const int64_t stored = weighted_.empty() ? e.Cases : weighted_[i].Stored;
        char bytes[kShortField];
        if (const auto value = ReadFieldValue(KeyText(e.Key, bytes)))
            entries.push_back({*value, weight, stored, e.Cases});
        else
            missing.Add(weight);
    }
    missingWeight = missing.Value();
    return MergeValueRuns(std::move(entries));
}

double ValueTally::WeightAt(std::size_t slot) const {
    // At most one of the two arrays is ever filled, because PlainSums decides which one AddWeight
    // creates.
    if (!plain_.empty()) return plain_[slot];
    if (!weighted_.empty()) return weighted_[slot].Weight.Value();
    return static_cast<double>(table_[slot].Cases);
}

std::vector<TalliedText> ValueTally::Texts() const {
    // Where each key is in the table, then the keys in order of appearance.
    std::unordered_map<uint64_t, std::size_t> slots;
    slots.reserve(count_);
    for (std::size_t i = 0; i < table_.size(); ++i)
        if (table_[i].Key != 0) slots.emplace(table_[i].Key, i);
    std::vector<TalliedText> texts;
    std::unordered_map<std::string, std::size_t> trimmed;
    // `order_` is filled only with KeepOrder; without it the result is empty.
    for (const uint64_t key : order_) {
        const std::size_t slot = slots.at(key);
        char bytes[kShortField];
        const std::string text(TrimBlanks(KeyText(key, bytes)));
        // " 1" and "1 " have different keys but trim to one text, which keeps the place of
        // whichever came first and collects the weight and records of both.
        auto [it, added] = trimmed.emplace(text, texts.size());
        if (added) texts.push_back({text, 0, 0});
        TalliedText& t = texts[it->second];
        t.Weight += WeightAt(slot);
        t.Records += table_[slot].Cases;
    }
    return texts;
}

double ValueTally::TotalWeight() const {
    // In order of first appearance where it is kept, as the texts add up.
    double sum = 0;
    // Sums of doubles depend on the order of adding, and slot order changes with the table's size;
    // order of appearance does not.
    if (options_.KeepOrder) {
        std::unordered_map<uint64_t, std::size_t> slots;
        for (std::size_t i = 0; i < table_.size(); ++i)
            if (table_[i].Key != 0) slots.emplace(table_[i].Key, i);
        for (const uint64_t key : order_)
            sum += WeightAt(slots.at(key));
        return sum;
    }
    for (std::size_t i = 0; i < table_.size(); ++i)
        if (table_[i].Key != 0) sum += WeightAt(i);
    return sum;
}

int64_t ValueTally::TotalRecords() const {
    int64_t sum = 0;
    // Free slots have 0 cases, so they need no test.
    for (const Entry& e : table_)
        sum += e.Cases;
    return sum;
}
