#pragma once
// The distinct texts of one field over a pass through the data, with the
// weight and the number of records of each, in the order in which they first
// appear: the shared tally (ValueTally.h) with plain weight sums in record
// order. A procedure that counts categories tallies the raw field bytes
// once per record and matches each distinct text against its categories
// afterwards, so the work per record is one table look-up whatever the
// number of categories; memory grows with the distinct texts, not with the
// records.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/procedures/ValueTally.h"

class FieldTally {
public:
    // A tally for fields of at most `width` bytes (fields of one or two bytes
    // are looked up directly; wider fields are taken whole, only more slowly).
    explicit FieldTally(int width = 8);

    // One record's field as cut from the record, with the record's weight.
    void Add(std::string_view field, double weight) { tally_.Add(field, weight); }
    // The same as Add(field, 1) while every record added so far weighed 1.
    void AddOne(std::string_view field) { tally_.AddOne(field); }
    bool Unweighted() const { return tally_.Unweighted(); }
    // The same for a field of exactly one byte, or two, where DirectWidth allows.
    int DirectWidth() const { return tally_.DirectWidth(); }
    void AddOneByte(const char* bytes) { tally_.AddOneByte(bytes); }
    void AddOneTwoBytes(const char* bytes) { tally_.AddOneTwoBytes(bytes); }

    // Distinct raw texts so far (before trimming).
    std::size_t DistinctCount() const { return tally_.DistinctTexts(); }
    // The distinct texts after trimming (raw texts that trim alike are one),
    // in order of first appearance.
    std::vector<TalliedText> Texts() const { return tally_.Texts(); }
    // Weight and records of every field added.
    double TotalWeight() const { return tally_.TotalWeight(); }
    int64_t TotalRecords() const { return tally_.TotalRecords(); }

private:
    ValueTally tally_;
};
