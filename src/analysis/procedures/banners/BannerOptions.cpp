/*
 * Turns the text of banner table options into the fields of a BannerOptions. ParseBannerOptions
 * clears the code weight flag, then hands the text to one shared reader that ties each
 * two-character option name to a field, a small lambda or a Read function above it. These write
 * straight into the caller's object, given the option's value as text, one letter or a number.
 * What a bad value does differs by handler: many leave the field as it was, while others reset it
 * first or take an unknown letter as "off", so check the handler before relying on a fallback.
 */
#include "analysis/procedures/banners/BannerOptions.h"

#include <optional>
#include <vector>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// A quoted text with its quotes blanked and trimmed.
std::string Quoted(std::string_view value) {
    // A value that doesn't open with a quote keeps this pair of empty quotes, which the steps
    // below reduce to an empty string; unquoted text is dropped, not taken as it stands.
    std::string text = "\"\"";
    if (value.size() >= 2 && value[0] == '"') {
        // The search starts at 1 to pass over the opening quote. Without a closing quote the whole
        // value is taken; otherwise anything after it is cut, so "Base" followed by x gives Base.
        const std::size_t close = value.find('"', 1);
        text = std::string(value.substr(0, close == std::string_view::npos ? value.size() : close + 1));
    }
    // Quotes become blanks so that one trim removes them together with any padding inside them.
    for (char& c : text)
        if (c == '"') c = ' ';
    return std::string(TrimBlanks(text));
}

// Lower-cases by offset, so 'L' gives "l"; c must be a capital A to Z, as anything else is shifted
// to an unrelated character.
std::string JustificationOf(char c) {
    return std::string(1, static_cast<char>(c - 'A' + 'a'));
}

// PF: the leading letters among N, R, C and T (at most four); none prints
// counts.
void ReadPrintFormat(BannerOptions& o, std::string_view v) {
    std::size_t run = 0;
    // The run ends at the first other character, so "NXC" keeps only N. Repeats use up the four
    // places too: "NNNNC" never reaches C.
    while (run < v.size() && run < 4 && std::string_view("NRCT").find(v[run]) != std::string_view::npos)
        ++run;
    const std::string_view kept = v.substr(0, run);
    o.ShowCounts = kept.find('N') != std::string_view::npos;
    o.ShowRowPercents = kept.find('R') != std::string_view::npos;
    o.ShowColumnPercents = kept.find('C') != std::string_view::npos;
    o.ShowTotalPercents = kept.find('T') != std::string_view::npos;
    // Guarantees that at least one kind of figure is shown, even when the value starts with an
    // unknown letter.
    if (!o.ShowCounts && !o.ShowRowPercents && !o.ShowColumnPercents && !o.ShowTotalPercents)
        o.ShowCounts = 1;
}

// SS: N, A or D and the count of closing rows kept in place; C sorts the
// categories by code instead (a letter the row does not offer).
void ReadSortStub(BannerOptions& o, std::string_view v) {
    // Both fields are cleared before the letter is looked at, so a plain "A" after an earlier "D2"
    // doesn't inherit its 2 fixed rows, and any letter but C ends sorting by code.
    o.SortStubFixedRows = 0;
    o.SortCategoriesByCode = 0;
    // The count follows the letter directly: "D2" sorts descending (2) and keeps 2 closing rows in
    // place.
    if (v.size() >= 2) o.SortStubFixedRows = static_cast<int>(Val(v.substr(1)));
    switch (v.front()) {
    case 'N':
        o.SortStub = 0;
        break;
    case 'A':
        o.SortStub = 1;
        break;
    case 'D':
        o.SortStub = 2;
        break;
    case 'C':
        o.SortStub = 0;
        o.SortCategoriesByCode = 1;
        break;
    // An unknown letter keeps the earlier sort direction, though the two fields above have already
    // been reset.
    default:
        break;
    }
}

// LY and VY (no rows): blank rows between rows and between variables, 0 to 20.
void ReadLineSpacing(BannerOptions& o, std::string_view v) {
    const double rows = Val(v);
    // A number outside the range leaves the earlier spacing; a fraction inside it is cut, so 2.9
    // gives 2 while 20.5 is ignored.
    if (rows >= 0 && rows <= 20) o.LineSpacing = static_cast<int>(rows);
}
void ReadVariableSpacing(BannerOptions& o, std::string_view v) {
    const double rows = Val(v);
    if (rows >= 0 && rows <= 20) o.VariableSpacing = static_cast<int>(rows);
}

// N and Y set banner and stub alike, S shows the codes in the stub only; any other letter changes
// neither.
void ReadCodesShown(BannerOptions& o, char c) {
    if (c == 'N') o.BannerCodesShown = 0, o.StubCodesShown = 0;
    if (c == 'Y') o.BannerCodesShown = 1, o.StubCodesShown = 1;
    if (c == 'S') o.BannerCodesShown = 0, o.StubCodesShown = 1;
}

// AF: the letters up to the first blank.
void ReadAltFormat(BannerOptions& o, std::string_view v) {
    // Without a blank, find returns npos and substr takes the whole value. A leading blank gives
    // an empty format, yet AltFormatGiven is still set, so the flag and not the text tells whether
    // the option was present.
    o.AltFormat = std::string(v.substr(0, v.find(' ')));
    o.AltFormatGiven = true;
}

// 0 keeps the columns in their order, 1 sorts by code and 2 by count; the direction is a separate
// field, set by SO. Other letters leave the choice as it was.
void ReadSortBanner(BannerOptions& o, char c) {
    if (c == 'N') o.SortBanner = 0;
    if (c == 'C') o.SortBanner = 1;
    if (c == 'F') o.SortBanner = 2;
}

// MR: the rest of the text, groups of multiple-response variables.
void ReadMultipleResponse(BannerOptions& o, std::string_view v) {
    o.MultipleResponseText = std::string(v);
    o.MultipleResponseGiven = true;
}

// Each flag is assigned afresh, so a letter outside C, T, P, M and A turns all the tests off. A
// turns on all three kinds, T those of percentages and means.
void ReadTests(BannerOptions& o, char c) {
    o.ChiSquareAllPairs = c == 'C' || c == 'A';
    o.PercentTests = c == 'T' || c == 'P' || c == 'A';
    o.MeanTests = c == 'T' || c == 'M' || c == 'A';
    // Derived from the two flags above, so it must come after them. Chi-square doesn't count here:
    // C alone sets ChiSquareAllPairs and leaves this false.
    o.SignificanceTests = o.PercentTests || o.MeanTests;
}

// SD: the row's letters, and Y for D.
void ReadDispersion(BannerOptions& o, std::string_view v) {
    // front() needs a value of at least one character, here and in the other handlers that read
    // the first letter this way.
    const char c = v.front();
    if (c == 'N') o.MeanDispersion = 0;
    if (c == 'Y' || c == 'D') o.MeanDispersion = 1;
    if (c == 'E') o.MeanDispersion = 2;
    if (c == 'B') o.MeanDispersion = 3;
}

// DP: exactly 0 or 1 percentage places.
void ReadPercentDecimals(BannerOptions& o, std::string_view v) {
    const double places = Val(v);
    // The exact comparison rejects fractions such as 0.5 instead of cutting them, and the earlier
    // setting stays.
    if (places == 0 || places == 1) o.PercentDecimals = static_cast<int>(places);
}

void ReadSupplementalHeading(BannerOptions& o, std::string_view v) {
    // An unquoted value clears the heading, because Quoted returns an empty string for it.
    o.SupplementalHeadingText = Quoted(v);
}

// IN: Y shows index values; any other letter turns them off.
void ReadIndex(BannerOptions& o, std::string_view v) {
    // "On" is stored as -1 here, not 1 as in most flags of this file, so test the field against
    // zero.
    o.IndexValues = v.front() == 'Y' ? -1 : 0;
}

// B1 and B2 (no rows): the most stub entries, above 100, and banner points,
// above 50, up to 10000.
void ReadMaxStubEntries(BannerOptions& o, std::string_view v) {
    const double most = Val(v);
    // The lower limit is exclusive: 100 is ignored and leaves the earlier maximum, 101 is taken.
    if (most > 100 && most <= 10000) o.MaxStubEntries = static_cast<int>(most);
}
void ReadMaxBannerPoints(BannerOptions& o, std::string_view v) {
    const double most = Val(v);
    if (most > 50 && most <= 10000) o.MaxBannerPoints = static_cast<int>(most);
}

// B5 (no row): Y marks a cell without data "---", N leaves it empty.
void ReadNoDataMark(BannerOptions& o, std::string_view v) {
    // Any letter but N and Y leaves the mark unchanged.
    if (v.front() == 'N') o.NoDataMark.clear();
    if (v.front() == 'Y') o.NoDataMark = "---";
}

// B9 and A1 (no rows): at most 1 to 10 heading and label lines.
void ReadHeadingLines(BannerOptions& o, std::string_view v) {
    const double lines = Val(v);
    if (lines > 0 && lines <= 10) o.BannerHeadingLines = static_cast<int>(lines);
}
void ReadLabelLines(BannerOptions& o, std::string_view v) {
    const double lines = Val(v);
    if (lines > 0 && lines <= 10) o.BannerLabelLines = static_cast<int>(lines);
}

void ReadNEquals(BannerOptions& o, std::string_view v) {
    o.NEqualsText = Quoted(v);
}

// TY: the row's C and P, and the older N, O (counts) and I, R (means).
void ReadStubType(BannerOptions& o, std::string_view v) {
    const char c = v.front();
    // The two letter sets don't overlap, and a letter in neither keeps the earlier type.
    if (c == 'C' || c == 'N' || c == 'O') o.StubParametric = 0;
    if (c == 'I' || c == 'R' || c == 'P') o.StubParametric = 1;
}

// NT: quoted codes, packed between slashes ("8 / 9" reads "/8/9/").
void ReadNetCodes(BannerOptions& o, std::string_view v) {
    // Cleared first, so a value without an opening quote removes codes set earlier.
    o.NetCodes.clear();
    if (v.size() >= 2 && v[0] == '"') {
        // With a closing quote at position close, the text between the quotes is close - 1
        // characters long; without one, everything after the opening quote is used.
        const std::size_t close = v.find('"', 1);
        std::string codes(
            TrimBlanks(v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        std::string packed;
        for (char c : codes)
            if (c != ' ') packed += c;
        // The empty test must come before front(). Inserting the slash also makes back() below
        // valid, so empty quotes end up as a single "/" and not as an empty string. With a slash
        // on both sides of each code, "/8/" can be looked up without matching 18.
        if (packed.empty() || packed.front() != '/') packed.insert(packed.begin(), '/');
        if (packed.back() != '/') packed += '/';
        o.NetCodes = packed;
    }
}

// WT (no row): code weights follow unless the value is N.
void ReadCodeWeightsGiven(BannerOptions& o, std::string_view v) {
    // Any first letter but N counts as yes. ParseBannerOptions sets the field to 0 before reading,
    // so it is 1 only if the current text carries the option.
    o.CodeWeightsGiven = v.front() == 'N' ? 0 : 1;
}

const OptionReader<BannerOptions>& BannerReader() {
    // Built once, on the first call, and shared by all later ones, so the handlers must keep no
    // state of their own and write only to the object passed in. Own handlers receive the value as
    // text, Letter handlers one character and InRange lambdas a number. Some values are converted
    // on the way: ZF is a percentage stored as a factor (150 becomes 1.5), and M1 passes through
    // CIntClamped to become an integer.
    static const OptionReader<BannerOptions> reader =
        OptionReader<BannerOptions>(kBannersOptionTable)
            .Own("PF", ReadPrintFormat)
            .Own("SS", ReadSortStub)
            .InRange("CS", &BannerOptions::ColumnSpacingInches)
            .Own("LY", ReadLineSpacing)
            .InRange("VS", &BannerOptions::VariableSpacingInches)
            .Own("VY", ReadVariableSpacing)
            .InRange("CW", &BannerOptions::ColumnWidthInches)
            .InRange("LW", &BannerOptions::LabelingWidthInches)
            .YesNo("PX", &BannerOptions::BannerHeadingRows)
            .YesNo("SL", &BannerOptions::StubHeadingRows)
            .Letter("PC", ReadCodesShown)
            .LetterIndex("CO", &BannerOptions::CompressOutput)
            .YesNo("ZR", &BannerOptions::ZeroRows)
            .YesNo("ZC", &BannerOptions::ZeroColumns)
            .YesNo("UL", &BannerOptions::UnderlineHeadings)
            .Own("AF", ReadAltFormat)
            .Letter("SB", ReadSortBanner)
            .Letter("SO", [](BannerOptions& o, char c) { o.SortDescending = c == 'D' ? 1 : 0; })
            .Own("MR", ReadMultipleResponse)
            .Letter("PB", [](BannerOptions& o, char c) { o.PercentBaseByVariable = c == 'R' ? 1 : 0; })
            .Letter("ST", ReadTests)
            .YesNo("YA", &BannerOptions::YatesCorrection)
            .Labeling("LB", &BannerOptions::LabelingMode)
            .Own("SD", ReadDispersion)
            .Own("DP", ReadPercentDecimals)
            .Letter("HJ", [](BannerOptions& o, char c) { o.HeadingJustification = JustificationOf(c); })
            .Own("SH", ReadSupplementalHeading)
            .YesNo("AT", &BannerOptions::AutoTotals)
            .YesNo("AM", &BannerOptions::AutoMeans)
            .Letter("TP", [](BannerOptions& o, char c) { o.TotalFirst = c == 'F' ? 1 : 0; })
            .YesNo("PP", &BannerOptions::PercentSymbolShown)
            .InRange("MC", [](BannerOptions& o, double count) { o.MinimumCount = count; })
            .YesNo("KY", &BannerOptions::KeyShown)
            .InRange("MD", [](BannerOptions& o, double base) { o.MinimumBase = base; })
            .YesNo("TC", &BannerOptions::TotalCountsOnly)
            .Own("IN", ReadIndex)
            .InRange("C1", &BannerOptions::ConfidenceLevel1)
            .InRange("C2", &BannerOptions::ConfidenceLevel2)
            .Own("B1", ReadMaxStubEntries)
            .Own("B2", ReadMaxBannerPoints)
            .InRange("ZF", [](BannerOptions& o, double zoom) { o.TableZoom = zoom / 100; })
            .YesNo("EW", &BannerOptions::ExactWidth)
            .YesNo("B3", &BannerOptions::UpperCaseLabels)
            .InRange("FP", &BannerOptions::FinitePopulation)
            .LetterIndex("TR", &BannerOptions::TotalPercentSwap)
            .InRange("M1", [](BannerOptions& o, double places) { o.MeanDecimals = CIntClamped(places); })
            .Own("B5", ReadNoDataMark)
            .YesNo("TA", &BannerOptions::TotalAdjustment)
            .Letter("LJ", [](BannerOptions& o, char c) { o.LabelJustification = JustificationOf(c); })
            .Letter("CJ", [](BannerOptions& o, char c) { o.CodeJustification = JustificationOf(c); })
            .YesNo("LU", &BannerOptions::UnderlineBannerHeadings)
            .YesNo("CU", &BannerOptions::UnderlineBannerLabels)
            .YesNo("BL", &BannerOptions::BottomJustifyLabels)
            .Own("B9", ReadHeadingLines)
            .Own("A1", ReadLabelLines)
            .YesNo("BH", &BannerOptions::BottomJustifyHeading)
            .YesNo("MM", &BannerOptions::MinMax)
            .YesNo("TS", &BannerOptions::TruncateStub)
            .Own("NE", ReadNEquals)
            .Own("TY", ReadStubType)
            .Own("NT", ReadNetCodes)
            .YesNo("ES", &BannerOptions::ExtraSpacing)
            .YesNo("TD", &BannerOptions::TotalRowRecordBase)
            .LetterIndex("TT", &BannerOptions::TotalTotalBase)
            .Letter("CC", [](BannerOptions& o, char c) { o.CategoriesFromData = c == 'D' ? 1 : 0; })
            .Own("WT", ReadCodeWeightsGiven);
    return reader;
}

} // namespace

// Works in place on the caller's object and itself resets only the code weight flag; an ignored
// value therefore leaves what the handler found in the field, so o should hold sensible defaults
// beforehand.
void ParseBannerOptions(std::string_view text, BannerOptions& o, bool localZoom) {
    // Each text says afresh whether code weights follow.
    o.CodeWeightsGiven = 0;
    // Must run after the reset above, which would otherwise wipe out what the WT handler has just
    // stored.
    BannerReader().Read(o, text, localZoom ? 1 : 0);
}
