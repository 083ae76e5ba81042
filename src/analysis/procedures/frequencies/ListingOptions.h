#pragma once
// The options of the LIST procedure and the column list they make of its
// variable list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxListingColumns = 63;
// MP=0 stands for this many pages.
inline constexpr int kUnlimitedPagesValue = 32766;

struct ListingOptions {
    int Labeling = 0;                 // LB: 0 none, 1 label, 2 name, 3 "V" and number, 4 name and label
    bool NoPageBreaks = false;        // LB=X
    double ColumnSpacing = 0;         // CS, inches
    int BlankLine = 1;                // BL
    std::optional<int> MaxPages;      // MP; nothing: no page limit
    bool MultipleResponseAll = false; // MR=Y
    double MaxColumnWidth = 0;        // MW, inches; 0: not given
    double HeadingRowLimit = 50;      // RL
    double MinColumnWidth = 0;        // CW, inches
    std::optional<double> ListZoom;   // ZF (only with the LocalZoom setting)
    int BottomJustify = 0;            // BJ
    std::string SupplementalHeading;  // SH, its text without quotes
    bool CombineAll = false;          // CB=Y
    bool CombineGiven = false;        // any CB value
    int PrintMissing = 0;             // PM
};

// The variable list as the options shape it: `variables` carries the
// multiple-response marks, `combine` the combine marks (both lists of
// variable numbers, each followed by a comma).
struct ListingLists {
    std::string given;
    std::string variables;
    std::string combine;
};

// Reads the LIST options of one option text into `options` (values read
// later replace earlier ones; values out of range are passed over) and
// applies MR and CB group lists to `lists`. `localZoom` is the LocalZoom
// setting.
void ReadListingOptions(std::string_view text, bool localZoom, ListingOptions& options, ListingLists& lists);

// Marks groups such as "(V3-V5) (V9 V10)" in a variable list "1,3,4,5,9,10,":
// each group's variables that stand next to each other in this order get a
// minus sign after the first ("1,3,-4,-5,9,-10,"); a group not found so is
// passed over.
std::string MarkVariableGroups(std::string_view groupList, std::string_view variableList);

// One column of a table listing.
struct ListingColumn {
    int Variable = 0;    // 0 the record number; negative: a multiple-response member
    int CombineMark = 0; // negative: combined into the head column before it
    bool IsHead() const { return Variable >= 0 && CombineMark >= 0; }
    int VariableNumber() const { return Variable < 0 ? -Variable : Variable; }
};

// The columns of a table listing (at most 63): one per item of the list,
// an empty item being the record number, with the marks of MR and CB.
std::vector<ListingColumn> BuildListingColumns(const ListingOptions& options, const ListingLists& lists);
