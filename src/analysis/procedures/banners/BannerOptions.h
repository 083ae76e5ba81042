#pragma once
// The options of a banner table: two-letter keys with values, read from the
// stored defaults first and the procedure's own options second, so a key the
// procedure gives replaces the default. A value the reader does not accept
// leaves the option as it was.

#include <string>
#include <string_view>

struct BannerOptions {
    // PF
    int ShowCounts = 0, ShowRowPercents = 0, ShowColumnPercents = 0, ShowTotalPercents = 0;
    // SS
    int SortStub = 0, SortStubFixedRows = 0, SortCategoriesByCode = 0;
    double ColumnSpacingInches = 0;               // CS
    int LineSpacing = 0;                          // LY
    double VariableSpacingInches = 0;             // VS
    int VariableSpacing = 0;                      // VY
    double ColumnWidthInches = 0;                 // CW
    double LabelingWidthInches = 0;               // LW
    int BannerHeadingRows = 0;                    // PX
    int StubHeadingRows = 0;                      // SL
    int BannerCodesShown = 0, StubCodesShown = 0; // PC
    int CompressOutput = 0;                       // CO: N 0, P 1, Y 2, B 3
    int ZeroRows = 0, ZeroColumns = 0;            // ZR, ZC
    int UnderlineHeadings = 0;                    // UL
    std::string MultipleResponseText;             // MR
    bool MultipleResponseGiven = false;
    int PercentBaseByVariable = 0;                                                     // PB
    int SignificanceTests = 0, PercentTests = 0, MeanTests = 0, ChiSquareAllPairs = 0; // ST
    int YatesCorrection = 0;                                                           // YA
    int LabelingMode = 0;                             // LB: 1 label, 2 name, 3 "V" and number
    int MeanDispersion = 0;                           // SD: 0 none, 1 SD, 2 SE, 3 both
    int PercentDecimals = 0;                          // DP
    std::string HeadingJustification = "c";           // HJ
    std::string SupplementalHeadingText;              // SH
    int AutoTotals = 0, AutoMeans = 0;                // AT, AM
    int TotalFirst = 0;                               // TP
    int PercentSymbolShown = 0;                       // PP
    double MinimumCount = 0;                          // MC
    int KeyShown = 0;                                 // KY
    double MinimumBase = 0;                           // MD
    int TotalCountsOnly = 0;                          // TC
    int IndexValues = 0;                              // IN
    float ConfidenceLevel1 = 0, ConfidenceLevel2 = 0; // C1, C2
    int MaxStubEntries = 0, MaxBannerPoints = 0;      // B1, B2
    double TableZoom = 1;                             // ZF (only with the local zoom)
    int ExactWidth = 0;                               // EW
    int UpperCaseLabels = 0;                          // B3
    double FinitePopulation = 0;                      // FP
    int TotalPercentSwap = 0;                         // TR
    int MeanDecimals = 0;                             // M1
    std::string NoDataMark;                           // B5
    int TotalAdjustment = 0;                          // TA
    std::string LabelJustification = "c";             // LJ
    std::string CodeJustification = "c";              // CJ
    int UnderlineBannerHeadings = 0;                  // LU
    int UnderlineBannerLabels = 0;                    // CU
    int BottomJustifyLabels = 0;                      // BL
    int BannerHeadingLines = 0;                       // B9
    int BannerLabelLines = 0;                         // A1
    int BottomJustifyHeading = 0;                     // BH
    std::string NEqualsText;                          // NE
    int StubParametric = 0;                           // TY
    std::string NetCodes;                             // NT: "/8/9/"
    int ExtraSpacing = 0;                             // ES
    int TotalRowRecordBase = 0;                       // TD
    int TotalTotalBase = 0;                           // TT: R 0, C 1, N 2
    int CategoriesFromData = 0;                       // CC
    int CodeWeightsGiven = 0;                         // WT
    std::string AltFormat;                            // AF (tables of means): letters N M S/D E
    bool AltFormatGiven = false;
    int SortBanner = 0;     // SB (tables of means): N 0, C 1 by code, F 2 by frequency
    int SortDescending = 0; // SO: A 0, D 1
    int TruncateStub = 0;   // TS (tables of means): a stub label longer than its rows is cut with dots
    int MinMax = 0;         // MM (tables of means): largest and smallest value in place of mean and spread
    // Tables of means: the rows of each cell (count, mean, SD, SE) as SD and
    // AF choose them; count and mean until a text gives AF.
    int CellCount = 1, CellMean = 1, CellDeviation = 0, CellError = 0;
};

// What a banner table takes when the user's stored defaults are empty:
// without capacities, widths and heading lines no table fits.
inline constexpr std::string_view kShippedBannerDefaults =
    "PF=NC SS=N CS=.1 LY=0 VS=.1 VY=1 CW=.7 LW=2 PX=Y SL=Y PC=N CO=P ZR=N ZC=N UL=N PB=N ST=N YA=N LB=E SD=N "
    "DP=0 HJ=C AT=N AM=N TP=L PP=N MC=0 KY=N MD=0 TC=N IN=N C1=.05 C2=.01 B1=2000 B2=400 EW=N B3=N TR=N M1=2 "
    "B5=Y TA=N LJ=C CJ=C LU=Y CU=Y BL=Y B9=2 A1=3 BH=Y TY=C ES=N TD=N TT=R CC=L";

// Reads one option string into `options`. `localZoom` lets ZF set the zoom.
// A key is found as every procedure finds it, at the first place it stands
// with "=" after it, so a supplemental heading that holds "PP=Y" sets PP;
// the values follow the banner rules.
void ParseBannerOptions(std::string_view text, BannerOptions& options, bool localZoom);

// The options of a table of means (TY=I, R or P), read afresh from the same
// two texts by the keys and letters of a table of means, which differ from
// a count table's in places (SD=S is SD, CO=S no compression, SS=C no sort,
// PC=S no codes, and SD and AF choose the cell rows text by text). MM turns
// the means tests off; the tests show the codes and the means. `zoom` is the
// zoom before ZF.
BannerOptions MeansOptionsOf(std::string_view stored, std::string_view own, bool localZoom, double zoom);
