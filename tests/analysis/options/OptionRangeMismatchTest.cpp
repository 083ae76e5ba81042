// Known places where a row of an options table accepts a setting that the
// procedure's own option reader then ignores, clamps or reads otherwise.
// Both sides are kept as they are; this list records every such gap so that
// it can be decided on, and fails when a row no longer accepts the setting
// (the gap closed, or moved).

#include <gtest/gtest.h>

#include <string>

#include "analysis/options/OptionChecks.h"

namespace {

struct KnownMismatch {
    const char* table; // procedure code; "" for the print rows
    const char* code;
    const char* setting;          // accepted by the row
    const char* procedureReading; // what the procedure accepts instead
};

const KnownMismatch kKnownMismatches[] = {
    // Print options: the reader applies margins of 0 to 2 inches only.
    {"", "LM", "2.5", "0 to 2 inches; a larger margin is ignored"},
    {"", "RM", "2.5", "0 to 2 inches; a larger margin is ignored"},
    {"", "TM", "2.5", "0 to 2 inches; a larger margin is ignored"},
    {"", "BM", "2.5", "0 to 2 inches; a larger margin is ignored"},
    // FREQUENCIES, and its one-table form.
    {"FR", "FP", "5", "taken only above 10"},
    {"FR", "CT", ".00005", "0.0001 to 1; anything else means no t-tests"},
    {"FR", "CW", "5", "one table: 0.1 to 3 inches"},
    {"FR", "MC", "N", "one table: L or F only"},
    // CROSSTABS.
    {"CR", "CW", "5", "0.1 to 3 inches"},
    // BANNERS, and the banner part of MAP.
    {"BA", "CS", "1.5", "0 to 1 inch"},
    {"BA", "VS", "1.5", "above 0, to 1 inch"},
    {"BA", "CW", "5", "0.1 to 3 inches"},
    {"BA", "CO", "S", "N, P, Y or B; S is not read"},
    {"BA", "DP", ".5", "exactly 0 or 1"},
    {"BA", "FP", "5", "taken only above 10"},
    {"MA", "CS", "1.5", "0 to 1 inch"},
    {"MA", "VS", "1.5", "above 0, to 1 inch"},
    {"MA", "CW", "5", "0.1 to 3 inches"},
    {"MA", "CO", "S", "N, P, Y or B; S is not read"},
    {"MA", "DP", ".5", "exactly 0 or 1"},
    {"MA", "FP", "5", "taken only above 10"},
    // DESCRIPTIVE.
    {"DE", "IL", "50", "1 to 20"},
    {"DE", "FP", "5", "taken only above 10"},
    // TTEST: the first character, above 0 and at most 7.
    {"TT", "DP", "0", "1 to 7"},
    // Correlation and the multivariate procedures: column width 0.1 to 3.
    {"CO", "CW", "5", "0.1 to 3 inches"},
    {"ST", "CW", "5", "0.1 to 3 inches"},
    {"LO", "CW", "5", "0.1 to 3 inches"},
    {"PR", "CW", "5", "0.1 to 3 inches"},
    {"FA", "CW", "5", "0.1 to 3 inches"},
    {"PC", "CW", "5", "0.1 to 3 inches"},
    {"DI", "CW", "5", "0.1 to 3 inches"},
    {"CA", "CW", "5", "0.1 to 3 inches"},
    // LOGIT and PROBIT lower a larger iteration limit to 300.
    {"LO", "IT", "500", "lowered to 300"},
    {"PR", "IT", "500", "lowered to 300"},
    // CLUSTER.
    {"CL", "NC", "50", "1 to 24, or 99 for all"},
    {"CL", "IT", "500", "1 to 99"},
};

} // namespace

TEST(OptionRangeMismatch, RowsStillAcceptWhatTheProceduresIgnore) {
    for (const KnownMismatch& m : kKnownMismatches) {
        SCOPED_TRACE(std::string(m.table) + " " + m.code + "=" + m.setting +
                     " (procedure: " + m.procedureReading + ")");
        for (int localZoom : {0, 1}) {
            const OptionRowDef* row = FindOptionRow(m.table, m.code, localZoom);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(CheckSetting(*row, m.setting));
        }
    }
}
