// The option tables: which rows each procedure's table builds, in which
// order, under which caption and stored-default index, and the texts the
// rows carry.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "analysis/options/OptionRows.h"

namespace {

// What one procedure's table is expected to build. ownRows leaves out the table's own Zoom Factor
// row, which comes first only when LocalZoom is not 0, and counts borrowed rows as if they were
// the table's own. The tests derive totals and positions from this one number, so a row added to a
// table means raising it here.
struct TableCase {
    const char* procedureCode;
    const char* captionWord;
    // Compared with the table's DefaultOptionsIndex; the cases below run from 1 to 19 without a
    // gap or a repeat.
    int k;
    int ownRows;          // with LocalZoom 0
    const char* firstRow; // first code with LocalZoom 0
    const char* lastRow;  // last own code
};

// PR repeats the count and the end codes of LO because both build the same rows. The 49 rows of MA
// are 45 taken from BA plus four of its own, so a row added to the shared part of BA raises both
// counts.
const TableCase kTableCases[] = {
    {"LI", "LIST", 1, 12, "MR", "PM"},
    {"FR", "FREQUENCIES", 2, 38, "TF", "AO"},
    {"CR", "CROSSTABS", 3, 24, "CP", "CU"},
    {"BA", "BANNERS", 4, 51, "PF", "TS"},
    {"DE", "DESCRIPTIVES", 5, 30, "MI", "EW"},
    {"BR", "BREAKDOWN", 6, 15, "ST", "ES"},
    {"TT", "T-TEST", 7, 7, "NP", "LJ"},
    {"CO", "CORRELATION", 8, 13, "TY", "CS"},
    {"RE", "REGRESSION", 9, 15, "AC", "OD"},
    {"ST", "STEPWISE REGRESSION", 10, 28, "AC", "CP"},
    {"LO", "LOGISTIC REGRESSION", 11, 14, "MS", "CS"},
    {"PR", "PROBIT REGRESSION", 12, 14, "MS", "CS"},
    {"FA", "FACTOR ANALYSIS", 13, 22, "MS", "CS"},
    {"PC", "PRINCIPAL COMPONENTS ANALYSIS", 14, 12, "MS", "CS"},
    {"AN", "ANOVA", 15, 11, "DS", "DP"},
    {"CL", "CLUSTER", 16, 13, "MS", "DP"},
    {"CA", "CANONICAL CORRELATION", 17, 13, "MS", "CS"},
    {"DI", "DISCRIMINANT FUNCTION ANALYSIS", 18, 25, "MS", "CP"},
    {"MA", "CORRESPONDENCE ANALYSIS", 19, 49, "PF", "DG"},
};

// Reduces built rows to their codes, keeping order and repeats, so that comparing two of these
// lists checks the sequence as well as the contents. The strings are copies, which lets callers
// pass the temporary result of BuildOptionRows and keep the codes after it is gone.
std::vector<std::string> Codes(const std::vector<OptionRowDef>& rows) {
    std::vector<std::string> codes;
    for (const OptionRowDef& row : rows) {
        codes.emplace_back(row.OptionCode);
    }
    return codes;
}

// The order is part of the expectation, since the lists are compared whole. ZF stands at index 7,
// a position the first test uses to find the second Zoom Factor row.
const std::vector<std::string> kPrintCodes = {"PI", "LM", "RM", "TM", "BM", "OR",
                                              "PG", "ZF", "EC", "FC", "WT"};
// The same sequence with ZF taken out, ten codes in all. A print row added to one list has to be
// added to the other at the matching place, and the 11 and 10 used in the size checks move with
// them.
const std::vector<std::string> kPrintCodesWithoutZoom = {"PI", "LM", "RM", "TM", "BM",
                                                         "OR", "PG", "EC", "FC", "WT"};

} // namespace

// Builds each table three times, with LocalZoom 0, 1 and 2, because the value 1 moves the Zoom
// Factor row from the print rows to the front, while 2 adds the one in front and keeps the other.
TEST(OptionTables, EveryProcedureTableHasItsCaptionIndexAndRowCounts) {
    // Lookups below go by code, so a table added without a case would go unnoticed but for this
    // count.
    ASSERT_EQ(OptionTables().size(), std::size(kTableCases));
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.procedureCode);
        const OptionTableDef* table = FindOptionTable(c.procedureCode);
        // Fatal, because the next lines read through the pointer. A failure here also ends the
        // test for the cases that follow.
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->CaptionWord, c.captionWord);
        EXPECT_EQ(table->DefaultOptionsIndex, c.k);

        // LocalZoom 0: own rows, then all eleven print rows.
        std::vector<std::string> plain = Codes(BuildOptionRows(c.procedureCode, 0));
        // The size has to be settled before the indexing and iterator arithmetic below, which
        // would run past the end of a shorter list. For LI it is 12 + 11 = 23.
        ASSERT_EQ(static_cast<int>(plain.size()), c.ownRows + 11);
        EXPECT_EQ(plain.front(), c.firstRow);
        // For LI this is index 11, the last place before the print rows begin at index 12.
        EXPECT_EQ(plain[c.ownRows - 1], c.lastRow);
        EXPECT_EQ(std::vector<std::string>(plain.begin() + c.ownRows, plain.end()), kPrintCodes);

        // LocalZoom 1: the table's own Zoom Factor row first, ten print rows.
        std::vector<std::string> zoomed = Codes(BuildOptionRows(c.procedureCode, 1));
        // One row is gained in front and one lost among the print rows, so the total equals that
        // for LocalZoom 0: for LI, 12 + 1 + 10 = 23.
        ASSERT_EQ(static_cast<int>(zoomed.size()), c.ownRows + 1 + 10);
        EXPECT_EQ(zoomed[0], "ZF");
        // The Zoom Factor row pushes each of the table's other rows one place down, which is why
        // the print rows now start at ownRows + 1.
        EXPECT_EQ(zoomed[1], c.firstRow);
        EXPECT_EQ(std::vector<std::string>(zoomed.begin() + c.ownRows + 1, zoomed.end()),
                  kPrintCodesWithoutZoom);

        // Any other nonzero LocalZoom: both Zoom Factor rows.
        std::vector<std::string> both = Codes(BuildOptionRows(c.procedureCode, 2));
        ASSERT_EQ(static_cast<int>(both.size()), c.ownRows + 1 + 11);
        EXPECT_EQ(both[0], "ZF");
        // Skips the leading ZF and the own rows, then goes 7 places into the print rows. For LI
        // that is 12 + 1 + 7 = index 20.
        EXPECT_EQ(both[c.ownRows + 1 + 7], "ZF");

        // LocalZoom 2 gives the longest list of the three. The largest table is BA with 51 + 1 +
        // 11 = 63 rows, so the limit can't drop below 63 while that table keeps its size.
        EXPECT_LE(static_cast<int>(both.size()), kMaxOptionRows);
    }
}

// The set drops repeats, so equal sizes mean that no code occurs twice. The print rows are in the
// list too, so a procedure row may not reuse a print code either. LocalZoom 1 is used because it
// leaves exactly one ZF; with 2 the check would fail for every table.
TEST(OptionTables, CodesAreUniqueWithinEachTableApartFromTheDoubleZoomRow) {
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.procedureCode);
        std::vector<std::string> codes = Codes(BuildOptionRows(c.procedureCode, 1));
        std::set<std::string> seen(codes.begin(), codes.end());
        EXPECT_EQ(seen.size(), codes.size());
    }
}

// An unknown or empty code is no error for BuildOptionRows: it yields the print rows alone, though
// FindOptionTable gives null for the same code.
TEST(OptionTables, WithoutAProcedureOnlyThePrintRowsAreBuilt) {
    EXPECT_EQ(FindOptionTable(""), nullptr);
    EXPECT_EQ(FindOptionTable("XX"), nullptr);
    EXPECT_EQ(FindOptionTable("pc"), nullptr); // the comparison is exact
    EXPECT_EQ(Codes(BuildOptionRows("", 0)), kPrintCodes);
    // LocalZoom 1 takes ZF out of the print rows even when no procedure table is there to supply
    // its own, so this list has no Zoom Factor row at all.
    EXPECT_EQ(Codes(BuildOptionRows("XX", 1)), kPrintCodesWithoutZoom);
    // Only the value 1 removes the print ZF; 2 keeps it, as 0 does.
    EXPECT_EQ(Codes(BuildPrintOptionRows(2)), kPrintCodes);
}

// Pins where the borrowing stops: indexes 0 to 44 come from the banner table, and what follows TT
// differs. A banner row inserted before TT therefore shows up in the map table as well and shifts
// the numbers here, while one added after TT does not.
TEST(OptionTables, TheMapTableIsTheBannerTableUpToTTThenItsOwnFourRows) {
    std::vector<OptionRowDef> banner = BuildOptionRows("BA", 0);
    std::vector<OptionRowDef> map = BuildOptionRows("MA", 0);
    ASSERT_EQ(map.size(), 45u + 4u + 11u);
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(map[i].OptionCode, banner[i].OptionCode);
        EXPECT_EQ(map[i].OptionHelp, banner[i].OptionHelp);
    }
    // Index 44 is the last shared row, so this fixes the cut itself and not just the number of
    // shared rows.
    EXPECT_EQ(map[44].OptionCode, "TT");
    EXPECT_EQ(map[44].OptionTitle, "Total Total Intersections");
    std::vector<std::string> mapCodes = Codes(map);
    EXPECT_EQ((std::vector<std::string>(mapCodes.begin() + 45, mapCodes.begin() + 49)),
              (std::vector<std::string>{"AB", "CG", "PL", "DG"}));
    std::vector<std::string> bannerCodes = Codes(banner);
    EXPECT_EQ((std::vector<std::string>(bannerCodes.begin() + 45, bannerCodes.begin() + 51)),
              (std::vector<std::string>{"TY", "AF", "CC", "SB", "SO", "TS"}));

    std::vector<OptionRowDef> zoomedMap = BuildOptionRows("MA", 1);
    // The banner's Zoom Factor row is borrowed along with the rest, making 46 shared rows and
    // moving TT from 44 to 45. The total stays at 60, because the print rows give up their ZF.
    ASSERT_EQ(zoomedMap.size(), 46u + 4u + 10u);
    EXPECT_EQ(zoomedMap[0].OptionCode, "ZF");
    EXPECT_EQ(zoomedMap[45].OptionCode, "TT");
    EXPECT_EQ(zoomedMap[46].OptionCode, "AB");
}

// LocalZoom 1 brings the shared Zoom Factor row into the comparison, so each list has 14 + 1 + 10
// = 25 rows.
TEST(OptionTables, TheProbitTableBuildsTheLogitRows) {
    std::vector<OptionRowDef> logit = BuildOptionRows("LO", 1);
    std::vector<OptionRowDef> probit = BuildOptionRows("PR", 1);
    ASSERT_EQ(logit.size(), probit.size());
    for (std::size_t i = 0; i < logit.size(); ++i) {
        EXPECT_EQ(logit[i].OptionCode, probit[i].OptionCode);
        EXPECT_EQ(logit[i].OptionHint, probit[i].OptionHint);
    }
    // Sharing rows does not mean sharing stored defaults: the probit table keeps index 12 beside
    // the logit table's 11.
    EXPECT_EQ(FindOptionTable("PR")->DefaultOptionsIndex, 12);
}

// Looks at the stored rows themselves, before any borrowing or LocalZoom condition is applied, so
// each shared row is met once.
TEST(OptionTables, TheDataTableHoldsEveryRowOnce) {
    // 364 procedure rows (Zoom Factor rows included, the logit rows once for
    // both twins, the map's four own rows) and the eleven print rows.
    EXPECT_EQ(OptionRowTable().size(), 375u);
    for (const OptionRowDef& row : OptionRowTable()) {
        SCOPED_TRACE(std::string(row.Table) + " " + std::string(row.OptionCode));
        EXPECT_EQ(row.OptionCode.size(), 2u);
        EXPECT_FALSE(row.OptionTitle.empty());
        EXPECT_FALSE(row.OptionHint.empty());
        EXPECT_FALSE(row.OptionHelp.empty());
        EXPECT_GT(row.MaxSettingLength, 0);
        // The kind of check decides what AllowedValues must look like, so a row whose kind is
        // changed without its values fails here.
        switch (row.CheckKind) {
        case OptionCheck::WholeInRange:
        case OptionCheck::NumberInRange:
        case OptionCheck::PlacesInRange:
            // A range is written as low-high, for example ".25-7", and needs the dash to separate
            // its two ends.
            EXPECT_NE(row.AllowedValues.find('-'), std::string_view::npos);
            break;
        case OptionCheck::Letter:
        case OptionCheck::LetterSet:
        case OptionCheck::LetterWithCount:
            EXPECT_FALSE(row.AllowedValues.empty());
            break;
        default:
            // Kinds that take neither a range nor a list of letters, such as FreeText and
            // WeightSetting, must leave the field empty. A new kind that does use it needs a case
            // of its own above.
            EXPECT_TRUE(row.AllowedValues.empty());
        }
    }
}

// Ties the named constants to the positions in OptionTables(), so reordering either list without
// the other fails.
TEST(OptionTables, TheNamedTablesAreTheTablesInOrder) {
    const OptionTableDef* named[] = {
        &kListOptionTable,     &kFrequenciesOptionTable,  &kCrosstabsOptionTable,
        &kBannersOptionTable,  &kDescriptivesOptionTable, &kBreakdownOptionTable,
        &kTTestOptionTable,    &kCorrelationOptionTable,  &kRegressionOptionTable,
        &kStepwiseOptionTable, &kLogisticOptionTable,     &kProbitOptionTable,
        &kFactorOptionTable,   &kComponentsOptionTable,   &kAnovaOptionTable,
        &kClusterOptionTable,  &kCanonicalOptionTable,    &kDiscriminantOptionTable,
        &kMapOptionTable,
    };
    ASSERT_EQ(OptionTables().size(), std::size(named));
    for (std::size_t i = 0; i < std::size(named); ++i) {
        const OptionTableDef& table = OptionTables()[i];
        SCOPED_TRACE(std::string(table.ProcedureCode));
        EXPECT_EQ(named[i]->ProcedureCode, table.ProcedureCode);
        EXPECT_EQ(named[i]->Operation, table.Operation);
        EXPECT_EQ(named[i]->CaptionWord, table.CaptionWord);
        EXPECT_EQ(named[i]->DefaultOptionsIndex, table.DefaultOptionsIndex);
        EXPECT_EQ(named[i]->RowsOf, table.RowsOf);
        // Compares addresses, not contents: the lookup must return the element of OptionTables()
        // itself. The named constants are only compared field by field and may be separate
        // objects.
        EXPECT_EQ(FindOptionTable(named[i]->ProcedureCode), &table);
    }
}

// Runs over all stored rows, so a labeling row added to a further table is held to the same
// letters and aliases.
TEST(OptionTables, EveryLabelingRowReadsTheOlderLettersAndNoOtherRowHasAliases) {
    int labelingRows = 0;
    for (const OptionRowDef& row : OptionRowTable()) {
        SCOPED_TRACE(std::string(row.Table) + " " + std::string(row.OptionCode));
        if (row.OptionCode == "LB") {
            ++labelingRows;
            // Only the start is compared, which leaves a row free to list more letters after the
            // common ones; LIST, for instance, also offers 0, B and X in its hint. The common
            // letters have to come first and in the same order.
            EXPECT_EQ(row.AllowedValues.substr(0, kLabelingLetters.size()), kLabelingLetters);
            EXPECT_EQ(row.Aliases, kOlderLabelingLetters);
        } else {
            EXPECT_TRUE(row.Aliases.empty());
        }
    }
    // Without this the test would still pass if no row had the code LB, since the branch above
    // would never run.
    EXPECT_GT(labelingRows, 0);
}

// The comparison is character by character: runs of blanks, doubled ampersands, line breaks and
// quotation marks all count, so an edit to one of these texts in the table needs the same edit
// here.
TEST(OptionTables, RowsCarryTheirTextsExactly) {
    struct TextCase {
        const char* table;
        const char* code;
        const char* title;
        const char* hint;
        const char* help;
    };
    const TextCase cases[] = {
        {"FR", "ME", "Print Mean", "N=No     Y=Yes     S=Mean && Standard Deviation",
         "Sets whether the mean and standard deviation will be shown."},
        {"FR", "BL", "Blank Lines Between Rows", " 0=None     1=One     2=Two     3=Three",
         "Sets the number of blank lines shown after each variable when OA=Y."},
        {"FR", "SH", "Supplemental Heading", "\"Any text in quotes.\"",
         "Sets an additional heading above the table when OA=Y. Use a # symbol to insert the number of "
         "cases. For example, SH=\"Number of cases = #\""},
        {"FR", "AO", "Automatic Other Category", "N=No     Y=Yes",
         "Sets whether an \"other\" category will be created for responses that are not automatically "
         "pre-coded."},
        {"FR", "MC", "Mean Column Postion", "N=None     L=Last Column     F=First Column",
         "Sets whether and where a mean column is shown when OA=Y."},
        {"LI", "LB", "Labeling",
         "E=Expanded     N=Normal     C=Compressed     0=No Labeling    B=Normal && Expanded    X=No "
         "Labeling && No Page Breaks",
         "Sets the type of labeling to use. Expanded labeling is the variable label. Normal labeling is the "
         "variable name. Compressed labeling is the variable number."},
        {"BA", "ST", "Significance Tests",
         "N=None     P=Percents Only     M=Means Only\r\nT=Percents && Means     C=Chi-Square     A=All",
         "Sets what kind of significance tests will be performed."},
        {"BA", "SS", "Sort Stub", "N=None      A=Ascending      D=Descending       Ax       Dx",
         "Sets whether and how the stub rows will be sorted. The sort will be based on the percentages in "
         "the first column of the table. A digit following the A or D sets the number of labels not to be "
         "sorted."},
        {"BA", "NT", "Net Codes", "\"code/code/code\"  (Quotes are required.)",
         "Sets the values on the stub that will be treated as NET categories, which are not included in "
         "total or mean calculations. Use slashes to separate multiple codes. For example, NT=\"8/9\""},
        {"BA", "TY", "Stub Data Type",
         "C=Categories (Nominal or ordinal level data)\r\nP=Parametric (Interval or ratio level data)",
         "Sets whether the variables on the stub are categories or parametric. If the stub variables are "
         "categories, they must have value labels."},
        {"BR", "DP", "Decimal Places", "0 - 5   (Number of decimal digits)",
         "Sets the level of precision for the means and standard deviations.\""},
        {"TT", "DP", "Decimal Places", "0 - 5   (Number of decimal digits)",
         "Sets the level of precision for the means and standard deviations.\""},
        {"RE", "TX", "Transformation to IV",
         "A=Auto    B=Recip.    C=Recip. Root    D=Recip. 4th Root    E=Log    F=4th Root    G=Sqr. Root    "
         "H=None    I=Robust",
         "Sets the transformation for the independent variable."},
        {"DI", "SP", "Save Pair & Membership", "N=No     Y=Yes",
         "Sets whether the first two canonical variables will be saved."},
        {"CR", "YA", "Yate's Correction", "N=No     Y=Yes",
         "Sets whether Yate's correction for continuity will be used to adjust the chi-square statistic. Use "
         "this adjustment when the categories are approximations of continuums."},
        {"Globals", "OR", "Orientation", "P=Portrait     L=Landscape", "Sets the paper orientation."},
        {"Globals", "WT", "Weighting", "(Vx)     or     (VariableName)    or    N=None",
         "Sets the variable that will be used for weighting. Enclose the variable name in parentheses or set "
         "WT=N for no weighting. For example, WT=(CaseWeight)"},
        {"Globals", "ZF", "Zoom Factor", "25 - 200",
         "Sets the zoom factor percentage for adjusting the size of tables. Setting the Zoom Factor less "
         "than "
         "100 will reduce font sizes and table column widths."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.code);
        const OptionRowDef* found = nullptr;
        // Searches the stored rows directly, by the table name they carry, so the print rows are
        // asked for as "Globals" and not by the empty code that FindOptionRow takes. Rows are
        // found whatever their condition, but a borrowed row is found only under the table that
        // holds it.
        for (const OptionRowDef& row : OptionRowTable()) {
            if (row.Table == c.table && row.OptionCode == c.code) {
                found = &row;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->OptionTitle, c.title);
        EXPECT_EQ(found->OptionHint, c.hint);
        EXPECT_EQ(found->OptionHelp, c.help);
    }
}

// The print row serves as the model for the others, so a change to its title, hint or help has to
// be made in each procedure's Zoom Factor row too.
TEST(OptionTables, EveryZoomFactorRowIsTheSame) {
    const OptionRowDef* print = FindOptionRow("", "ZF", 0);
    ASSERT_NE(print, nullptr);
    int procedureRows = 0;
    for (const OptionRowDef& row : OptionRowTable()) {
        if (row.OptionCode != "ZF") {
            continue;
        }
        SCOPED_TRACE(row.Table);
        EXPECT_EQ(row.OptionTitle, print->OptionTitle);
        EXPECT_EQ(row.CheckKind, OptionCheck::NumberInRange);
        EXPECT_EQ(row.MaxSettingLength, 5);
        EXPECT_EQ(row.AllowedValues, "25-200");
        EXPECT_EQ(row.OptionHint, print->OptionHint);
        EXPECT_EQ(row.OptionHelp, print->OptionHelp);
        // The print row passes through this loop as well and is compared with itself; only the
        // procedure rows must carry the condition that LocalZoom is set, and only they are
        // counted.
        if (row.Table != kPrintRowsTable) {
            EXPECT_EQ(row.Condition, RowCondition::LocalZoomSet);
            ++procedureRows;
        }
    }
    // Every table has one, the probit table sharing the logit rows and the map
    // table borrowing the banner rows.
    EXPECT_EQ(procedureRows, 17);
}

// Guards against a lookup that goes by code alone: MP, for example, is a whole number from 1 to
// 32766 in LI but a number from 0 to 25 in FR.
TEST(OptionTables, SharedCodesAreCheckedByEachTablesOwnRow) {
    // The same two letters mean different things in different tables.
    struct Case {
        // The empty string asks for a print row, as for WT at the end of the list.
        const char* table;
        const char* code;
        OptionCheck kind;
        int max;
        const char* allowed;
        const char* title;
    };
    const Case cases[] = {
        {"LI", "MP", OptionCheck::WholeInRange, 6, "1-32766", "Maximum Pages"},
        {"FR", "MP", OptionCheck::NumberInRange, 5, "0-25", "Minimum Percent Words"},
        {"LI", "BL", OptionCheck::Letter, 2, "NY", "Blank Line"},
        {"FR", "BL", OptionCheck::WholeInRange, 2, "0-3", "Blank Lines Between Rows"},
        {"LI", "CW", OptionCheck::NumberInRange, 4, ".25-1", "Minimum Column Width"},
        {"FR", "CW", OptionCheck::NumberInRange, 5, ".25-7", "Column Width"},
        {"CR", "ST", OptionCheck::Letter, 2, "NY", "Print Statistics"},
        {"BA", "ST", OptionCheck::Letter, 2, "NTPMCA", "Significance Tests"},
        {"DE", "ST", OptionCheck::FreeText, 100, "", "Statistics"},
        {"BR", "ST", OptionCheck::Letter, 2, "NCF", "Sort Type"},
        {"CR", "DP", OptionCheck::PlacesInRange, 2, "1-5", "Decimal Places"},
        {"BA", "DP", OptionCheck::PlacesInRange, 2, "0-1", "Decimal Places"},
        {"FA", "PC", OptionCheck::Letter, 2, "NY", "Principal Components"},
        {"PC", "PC", OptionCheck::Letter, 2, "ABCD", "Principal Components"},
        {"CL", "NC", OptionCheck::PlacesInRange, 3, "1-99", "Number of Clusters"},
        {"BR", "L1", OptionCheck::NumberInRange, 5, "100-9000", "Maximum categories"},
        {"DE", "IL", OptionCheck::WholeInRange, 2, "1-100", "Iles"},
        {"LO", "TL", OptionCheck::NumberInRange, 8, ".0000001-.01", "Convergence Tolerance"},
        {"FA", "PR", OptionCheck::NumberInRange, 6, "25-99.99", "Proportion of Variance"},
        {"MA", "PL", OptionCheck::LetterSet, 5, "ABCD", "Plots Requested"},
        {"", "WT", OptionCheck::WeightSetting, 1000, "", "Weighting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.code);
        const OptionRowDef* row = FindOptionRow(c.table, c.code, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->CheckKind, c.kind);
        EXPECT_EQ(row->MaxSettingLength, c.max);
        EXPECT_EQ(row->AllowedValues, c.allowed);
        EXPECT_EQ(row->OptionTitle, c.title);
    }
    // A code missing from a table gives null, even where another table has it: BL exists in LI and
    // FR but not in CR.
    EXPECT_EQ(FindOptionRow("CR", "BL", 0), nullptr);
    EXPECT_EQ(FindOptionRow("FR", "MX", 0), nullptr);
    // TY is a banner row, but it comes after TT, where the map table stops borrowing.
    EXPECT_EQ(FindOptionRow("MA", "TY", 0), nullptr);
}
