#include "analysis/procedures/descriptives/ValueTally.h"

#include <cmath>

#include "base/NumberText.h"

std::optional<double> ReadFieldValue(std::string_view field) {
    const auto first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const double value = Val(field);
    if (!std::isfinite(value)) return std::nullopt;
    if (value != 0) return value;
    const char c = field[first];
    if (c == '+' || c == '-' || c == '.' || c == '0') return 0.0;
    return std::nullopt;
}

double ReadCaseWeight(std::string_view field) {
    if (field.find_first_not_of(' ') == std::string_view::npos) return 1;
    return Val(field);
}

ValueTally::ValueTally() : table_(1024), mask_(1023) {}

void ValueTally::Grow() {
    std::vector<Entry> old(table_.size() * 2);
    old.swap(table_);
    mask_ = table_.size() - 1;
    for (const Entry& e : old) {
        if (e.Key == 0) continue;
        std::size_t slot = Hash(e.Key) & mask_;
        while (table_[slot].Key != 0)
            slot = (slot + 1) & mask_;
        table_[slot] = e;
    }
}

std::size_t ValueTally::MemoryBytes() const {
    std::size_t bytes = table_.size() * sizeof(Entry);
    for (const auto& [text, entry] : longTexts_)
        bytes += sizeof(entry) + text.capacity() + 32;
    return bytes;
}

std::vector<ValueRun> ValueTally::Runs(double& missingWeight) const {
    std::vector<ValueRun> entries;
    entries.reserve(shortCount_ + longTexts_.size());
    auto add = [&](std::string_view text, const Entry& e) {
        if (const auto value = ReadFieldValue(text))
            entries.push_back({*value, e.Weight, e.Stored, e.Cases});
        else
            missingWeight += e.Weight;
    };
    for (const Entry& e : table_) {
        if (e.Key == 0) continue;
        char bytes[kShortField];
        const std::size_t length = static_cast<std::size_t>(e.Key >> 56) - 1;
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>((e.Key >> (8 * i)) & 0xff);
        add(std::string_view(bytes, length), e);
    }
    for (const auto& [text, e] : longTexts_)
        add(text, e);
    return MergeValueRuns(std::move(entries));
}
