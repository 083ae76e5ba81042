// FACTOR's listwise pass against the general numeric rows reader: the same
// rows, weights and summary to the bit, whatever the fields and weights hold.

#include "analysis/procedures/factor/ListwiseRows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// Variables in columns 1-2, 3-4 and 5-8 and a weight in columns 9-10.
const char* const kData = " 1 2 3.5 1\r\n"  // all read
                          " 2   4   2\r\n"  // the second blank
                          " 3 9 5   1\r\n"  // 9: the second's missing code in one case
                          "-1 1 1e2 1\r\n"  // an exponent read as a number
                          "   1   6 x\r\n"  // a weight that is no number
                          " 4 6  .7 0\r\n"  // a zero weight
                          " 5 7 8  -2\r\n"  // a negative weight
                          " 6 8 9    \r\n"  // a blank weight
                          " 7 8abc  1\r\n"  // the third no number
                          " 8 2 1.2 3\r\n"; // all read

// One reading of the data as either reader delivers it, in a common form that ExpectSame can
// compare field by field.
struct Pass {
    CaseEnd End = CaseEnd::Finished;
    // Bits are kept instead of doubles because == takes 0.0 and -0.0 as equal and a NaN as unequal
    // to itself; a comparison of bits has neither gap.
    std::vector<std::vector<uint64_t>> Rows; // the values' bits
    std::vector<double> Weights;
    NumericRowsSummary Summary;
};

std::vector<uint64_t> Bits(const double* values, std::size_t count) {
    std::vector<uint64_t> bits;
    for (std::size_t i = 0; i < count; ++i)
        bits.push_back(std::bit_cast<uint64_t>(values[i]));
    return bits;
}

// The weight stands in columns 9 and 10 of kData for each test here. An empty `stop` means that
// the pass is never asked to end early.
CaseSource SourceOf(const std::string& path, const WeightRule& rule, std::function<bool()> stop) {
    CaseSource source;
    source.DataPath = path;
    source.WeightField = DataField{9, 2};
    source.Weight = rule;
    source.StopRequested = std::move(stop);
    return source;
}

Pass General(const CaseSource& source, const std::vector<NumericVariable>& variables) {
    Pass pass;
    pass.End = ReadNumericRows(
        source, variables, MissingTreatment::Listwise,
        [&](const NumericRow& row) {
            // The row is copied out as bits inside the callback, so nothing in the Pass depends on
            // the reader's storage after the call.
            pass.Rows.push_back(Bits(row.Values, row.Count));
            pass.Weights.push_back(row.Weight);
        },
        pass.Summary);
    return pass;
}

Pass Listwise(const CaseSource& source, const std::vector<NumericVariable>& variables) {
    Pass pass;
    // The reader fills this one buffer anew for each row, so the callback must copy the values
    // before it returns. Only the first variables.size() entries are compared.
    std::vector<double> values(variables.size() + 3);
    pass.End = ReadListwiseRows(
        source, variables, values.data(),
        [&](double weight) {
            pass.Rows.push_back(Bits(values.data(), variables.size()));
            pass.Weights.push_back(weight);
        },
        pass.Summary);
    return pass;
}

// The weights and sums are compared by value, the rows and means by their bits. Of the error only
// its presence is compared, so the two readers may word a failure differently.
void ExpectSame(const Pass& a, const Pass& b) {
    EXPECT_EQ(a.End, b.End);
    EXPECT_EQ(a.Rows, b.Rows);
    EXPECT_EQ(a.Weights, b.Weights);
    EXPECT_EQ(a.Summary.Rows, b.Summary.Rows);
    EXPECT_EQ(a.Summary.RowsWeight, b.Summary.RowsWeight);
    EXPECT_EQ(a.Summary.DroppedRows, b.Summary.DroppedRows);
    EXPECT_EQ(a.Summary.DroppedWeight, b.Summary.DroppedWeight);
    EXPECT_EQ(a.Summary.ValidWeight, b.Summary.ValidWeight);
    EXPECT_EQ(Bits(a.Summary.Means.data(), a.Summary.Means.size()),
              Bits(b.Summary.Means.data(), b.Summary.Means.size()));
    EXPECT_EQ(a.Summary.Error.empty(), b.Summary.Error.empty());
}

TEST(ListwiseRowsTest, ReadsAsTheGeneralReaderDoes) {
    TempDir dir;
    const std::string path = dir.Write("l.dat", kData);
    // The two altered rules send the zero, negative and non-numeric weights of records 5 to 7 down
    // other branches than the plain frequency rule does.
    WeightRule counted = FrequencyWeights();
    counted.Zero = WeightUse::Count;
    counted.Negative = WeightUse::Count;
    WeightRule missing = FrequencyWeights();
    missing.NotANumber = WeightUse::Missing;
    missing.Negative = WeightUse::Missing;
    const struct {
        const char* name;
        WeightRule rule;
    } rules[] = {{"frequency", FrequencyWeights()}, {"every weight counts", counted}, {"missing", missing}};
    const std::vector<NumericVariable> plain{{{1, 2}, {}}, {{3, 2}, {}}, {{5, 4}, {}}};
    // The second variable takes 9 as missing, which drops record 3. The last entry has no field of
    // its own; its flag makes the record's number the value.
    const std::vector<NumericVariable> coded{{{1, 2}, {}}, {{3, 2}, {9}}, {{5, 4}, {}}, {{}, {}, true}};
    for (const auto& r : rules)
        for (const auto* variables : {&plain, &coded}) {
            SCOPED_TRACE(std::string(r.name) + (variables == &coded ? ", missing code and record" : ""));
            const Pass general = General(SourceOf(path, r.rule, {}), *variables);
            const Pass listwise = Listwise(SourceOf(path, r.rule, {}), *variables);
            ASSERT_EQ(general.End, CaseEnd::Finished) << general.Summary.Error;
            // Two passes that read nothing would also be equal. These floors make sure that each
            // pairing of rule and variables has both complete and dropped rows to compare.
            EXPECT_GE(general.Rows.size(), 2u);
            EXPECT_GE(general.Summary.DroppedRows, 2);
            ExpectSame(general, listwise);
        }

    // The record number and a missing code, checked outright: records 1,
    // 4, 6 (weight 0), 8 (blank weight) and 10 are complete.
    const Pass read = Listwise(SourceOf(path, FrequencyWeights(), {}), coded);
    ASSERT_EQ(read.Rows.size(), 5u);
    // Row 1 is the second complete row, yet its number is 4: records 2 and 3 are dropped but still
    // counted.
    EXPECT_EQ(read.Rows[1][3], std::bit_cast<uint64_t>(4.0)) << "the fourth record";
    EXPECT_EQ(read.Weights, (std::vector<double>{1, 1, 0, 1, 3}));
    // The terms are records 1, 4, 6, 8, 9 and 10. Record 9 is dropped for its third field, but its
    // second field is valid and still adds its weight of 1, so this sum is kept per variable and
    // not per complete row.
    EXPECT_EQ(read.Summary.ValidWeight[1], 1 + 1 + 0 + 1 + 1 + 3.0)
        << "blank, 9 and skipped weights left out";
}

TEST(ListwiseRowsTest, StopsAndFailsAsTheGeneralReaderDoes) {
    TempDir dir;
    const std::string path = dir.Write("l.dat", kData);
    const std::vector<NumericVariable> variables{{{1, 2}, {}}, {{3, 2}, {}}, {{5, 4}, {}}};
    // Each pass has its own counter, which lets three questions go by and answers the fourth with
    // a stop. The results agree only if both readers have delivered the same rows by then.
    int askedGeneral = 0, askedListwise = 0;
    const Pass general =
        General(SourceOf(path, FrequencyWeights(), [&] { return ++askedGeneral > 3; }), variables);
    const Pass listwise =
        Listwise(SourceOf(path, FrequencyWeights(), [&] { return ++askedListwise > 3; }), variables);
    EXPECT_EQ(listwise.End, CaseEnd::Stopped);
    ExpectSame(general, listwise);

    // No file of this name was written to the folder, so opening it fails; the pass must end as
    // Failed with an error text, not as an empty but finished reading.
    const Pass missing = Listwise(SourceOf(dir.File("none.dat"), FrequencyWeights(), {}), variables);
    EXPECT_EQ(missing.End, CaseEnd::Failed);
    EXPECT_FALSE(missing.Summary.Error.empty());
    ExpectSame(General(SourceOf(dir.File("none.dat"), FrequencyWeights(), {}), variables), missing);
}

} // namespace
