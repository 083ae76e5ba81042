#include "analysis/procedures/descriptives/ValueTally.h"

#include <cmath>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

WeightRule DescriptiveWeights() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::AnyText;
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    rule.NotFinite = WeightUse::Skip;
    return rule;
}

double ReadCaseWeight(std::string_view field) {
    return ReadCaseWeight(field, DescriptiveWeights()).Value;
}

ValueTally::ValueTally() : table_(1024), mask_(1023) {}

uint64_t ValueTally::LongKey(std::string_view field) {
    const std::string text(field);
    const auto it = longKeys_.find(text);
    if (it != longKeys_.end()) return it->second;
    const uint64_t key = kLongKey | longTexts_.size();
    longTexts_.push_back(text);
    longKeys_.emplace(text, key);
    return key;
}

void ValueTally::AddShortKeys(const uint64_t* keys, const double* weights, std::size_t count) {
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const std::size_t ahead = Hash(keys[i + kAhead]) & mask_;
            __builtin_prefetch(&table_[ahead]);
            if (!weighted_.empty()) __builtin_prefetch(&weighted_[ahead]);
        }
        const std::size_t slot = FindKey(keys[i]);
        table_[slot].Cases += 1;
        const double weight = weights ? weights[i] : 1.0;
        if (weight != 1 || !weighted_.empty()) AddWeight(slot, weight);
    }
}

void ValueTally::AddWeight(std::size_t slot, double weight) {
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
    std::vector<Entry> oldTable(table_.size() * 2);
    oldTable.swap(table_);
    std::vector<Weights> oldWeights;
    if (!weighted_.empty()) {
        oldWeights.resize(table_.size());
        oldWeights.swap(weighted_);
    }
    mask_ = table_.size() - 1;
    for (std::size_t i = 0; i < oldTable.size(); ++i) {
        const Entry& e = oldTable[i];
        if (e.Key == 0) continue;
        std::size_t slot = Hash(e.Key) & mask_;
        while (table_[slot].Key != 0)
            slot = (slot + 1) & mask_;
        table_[slot] = e;
        if (!oldWeights.empty()) weighted_[slot] = oldWeights[i];
    }
}

std::string_view ValueTally::KeyText(uint64_t key, char (&bytes)[kShortField]) const {
    if (key & kLongKey) return longTexts_[static_cast<std::size_t>(key & ~kLongKey)];
    const std::size_t length = static_cast<std::size_t>(key >> 56) - 1;
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((key >> (8 * i)) & 0xff);
    return std::string_view(bytes, length);
}

std::size_t ValueTally::MemoryBytes() const {
    std::size_t bytes = table_.size() * sizeof(Entry) + weighted_.size() * sizeof(Weights);
    for (const auto& text : longTexts_)
        bytes += 2 * (text.capacity() + 48);
    return bytes;
}

std::vector<ValueRun> ValueTally::Runs(double& missingWeight) const {
    CompensatedSum missing;
    missing.Add(missingWeight);
    std::vector<ValueRun> entries;
    entries.reserve(count_);
    for (std::size_t i = 0; i < table_.size(); ++i) {
        const Entry& e = table_[i];
        if (e.Key == 0) continue;
        const double weight = weighted_.empty() ? static_cast<double>(e.Cases) : weighted_[i].Weight.Value();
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
