// Known places where a row of an options table accepts a setting that the
// procedure's own option reader then ignores, clamps or reads otherwise.
// Both sides are kept as they are. Where the procedure's reading is a range
// or a set of letters, the row itself states it (OptionRowDef::Accepts) and
// the procedures read it from there, so this list names only the setting;
// it fails when the row no longer accepts the setting or the procedure's
// range takes it (the gap closed, or moved).

#include <gtest/gtest.h>

#include <string>

#include "analysis/options/OptionChecks.h"
#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

struct KnownMismatch {
    const char* table; // procedure code; "" for the print rows
    const char* code;
    const char* setting; // accepted by the row, refused by the procedure
};

const KnownMismatch kRowStatedMismatches[] = {
    {"", "LM", "2.5"},      {"", "RM", "2.5"}, {"", "TM", "2.5"}, {"", "BM", "2.5"},   {"FR", "FP", "5"},
    {"FR", "CT", ".00005"}, {"FR", "CW", "5"}, {"CR", "CW", "5"}, {"BA", "CS", "1.5"}, {"BA", "VS", "1.5"},
    {"BA", "CW", "5"},      {"BA", "CO", "S"}, {"BA", "FP", "5"}, {"MA", "CS", "1.5"}, {"MA", "VS", "1.5"},
    {"MA", "CW", "5"},      {"MA", "CO", "S"}, {"MA", "FP", "5"}, {"DE", "IL", "50"},  {"DE", "FP", "5"},
    {"TT", "DP", "0"},      {"CO", "CW", "5"}, {"ST", "CW", "5"}, {"DI", "CW", "5"},   {"CL", "IT", "500"},
};

// Readings the procedures keep in their own code: a clamp, a count with an
// extra value, two exact values, or the table items the matrix procedures
// share (CLUSTER has no rows for them).
struct OwnMismatch {
    const char* table;
    const char* code;
    const char* setting;
    const char* procedureReading;
};

const OwnMismatch kOwnMismatches[] = {
    {"FR", "MC", "N", "one table: L or F only"},  {"BA", "DP", ".5", "exactly 0 or 1"},
    {"MA", "DP", ".5", "exactly 0 or 1"},         {"LO", "CW", "5", "0.1 to 3 inches"},
    {"PR", "CW", "5", "0.1 to 3 inches"},         {"FA", "CW", "5", "0.1 to 3 inches"},
    {"PC", "CW", "5", "0.1 to 3 inches"},         {"CA", "CW", "5", "0.1 to 3 inches"},
    {"LO", "IT", "500", "lowered to 300"},        {"PR", "IT", "500", "lowered to 300"},
    {"CL", "NC", "50", "1 to 24, or 99 for all"},
};

// Whether the procedure takes the setting, by what its row says it accepts.
bool ProcedureTakes(const OptionRowDef& row, const std::string& setting) {
    if (const auto range = AcceptedRangeOfRow(row)) return range->Holds(Val(setting));
    return AcceptedLettersOfRow(row).find(setting.front()) != std::string_view::npos;
}

} // namespace

TEST(OptionRangeMismatch, RowsStateWhatTheirProceduresRefuse) {
    for (const KnownMismatch& m : kRowStatedMismatches) {
        SCOPED_TRACE(std::string(m.table) + " " + m.code + "=" + m.setting);
        for (int localZoom : {0, 1}) {
            const OptionRowDef* row = FindOptionRow(m.table, m.code, localZoom);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(CheckSetting(*row, m.setting));
            EXPECT_FALSE(ProcedureTakes(*row, m.setting)) << "accepts " << row->Accepts;
        }
    }
}

TEST(OptionRangeMismatch, RowsStillAcceptWhatTheProceduresOwnReadingsIgnore) {
    for (const OwnMismatch& m : kOwnMismatches) {
        SCOPED_TRACE(std::string(m.table) + " " + m.code + "=" + m.setting +
                     " (procedure: " + m.procedureReading + ")");
        for (int localZoom : {0, 1}) {
            const OptionRowDef* row = FindOptionRow(m.table, m.code, localZoom);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(CheckSetting(*row, m.setting));
        }
    }
}

// The ranges a row states for its procedure: both kinds of ends, no end.
TEST(OptionRangeMismatch, AcceptedRangesReadTheirEnds) {
    const struct {
        const char* table;
        const char* code;
        double value;
        bool taken;
    } cases[] = {
        {"CR", "CS", 0, false},   {"CR", "CS", 3, true},     {"CR", "CS", 0.001, true},
        {"CR", "CW", 0.1, true},  {"CR", "CW", 0.09, false}, {"FR", "FP", 10, false},
        {"FR", "FP", 1e12, true}, {"AN", "CF", -5, true},    {"AN", "DP", 6.9, true},
        {"AN", "DP", 7, false},   {"DE", "DP", 5, true},     {"DE", "DP", 6, false},
        {"", "LM", 2, true},      {"", "LM", 2.01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.code + " " + std::to_string(c.value));
        const OptionRowDef* row = FindOptionRow(c.table, c.code, 0);
        ASSERT_NE(row, nullptr);
        const auto range = AcceptedRangeOfRow(*row);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->Holds(c.value), c.taken);
    }
}
