#include "analysis/procedures/banners/BannerOptions.h"

#include <vector>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The value after the first "KEY=" that stands outside a quoted text; the
// value runs to the end of the string. Nothing when the key is missing or
// nothing follows its "=".
bool FindValue(std::string_view text, std::string_view key, std::string_view& value) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || text.compare(i, 2, key) != 0) continue;
        if (text.size() - i < 4) return false;
        if (text[i + 2] == '=') {
            value = text.substr(i + 3);
            return true;
        }
    }
    return false;
}

char Letter(std::string_view value) {
    return value.empty() ? '\0' : value[0];
}

bool YesNo(std::string_view value, int& into) {
    const char c = Letter(value);
    if (c == 'Y')
        into = 1;
    else if (c == 'N')
        into = 0;
    else
        return false;
    return true;
}

// A quoted text with its quotes blanked and trimmed.
std::string Quoted(std::string_view value) {
    std::string text = "\"\"";
    if (value.size() >= 2 && value[0] == '"') {
        const std::size_t close = value.find('"', 1);
        text = std::string(value.substr(0, close == std::string_view::npos ? value.size() : close + 1));
    }
    for (char& c : text)
        if (c == '"') c = ' ';
    return std::string(TrimBlanks(text));
}

void Justification(std::string_view value, std::string& into) {
    const char c = Letter(value);
    if (c == 'L') into = "l";
    if (c == 'R') into = "r";
    if (c == 'C') into = "c";
}

} // namespace

void ParseBannerOptions(std::string_view text, BannerOptions& o, bool localZoom) {
    o.CodeWeightsGiven = 0;
    std::string_view v;
    auto has = [&](std::string_view key) { return FindValue(text, key, v); };
    auto number = [&]() { return Val(v); };

    if (has("PF")) {
        std::size_t run = 0;
        while (run < v.size() && run < 4 && std::string_view("NRCT").find(v[run]) != std::string_view::npos)
            ++run;
        const std::string_view kept = v.substr(0, run);
        o.ShowCounts = kept.find('N') != std::string_view::npos;
        o.ShowRowPercents = kept.find('R') != std::string_view::npos;
        o.ShowColumnPercents = kept.find('C') != std::string_view::npos;
        o.ShowTotalPercents = kept.find('T') != std::string_view::npos;
        if (!o.ShowCounts && !o.ShowRowPercents && !o.ShowColumnPercents && !o.ShowTotalPercents)
            o.ShowCounts = 1;
    }
    if (has("SS")) {
        o.SortStubFixedRows = 0;
        o.SortCategoriesByCode = 0;
        if (v.size() >= 2) o.SortStubFixedRows = static_cast<int>(Val(v.substr(1)));
        switch (Letter(v)) {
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
        default:
            break;
        }
    }
    if (has("CS") && number() >= 0 && number() <= 1) o.ColumnSpacingInches = number();
    if (has("LY") && number() >= 0 && number() <= 20) o.LineSpacing = static_cast<int>(number());
    if (has("VS") && number() > 0 && number() <= 1) o.VariableSpacingInches = number();
    if (has("VY") && number() >= 0 && number() <= 20) o.VariableSpacing = static_cast<int>(number());
    if (has("CW") && number() >= 0.1 && number() <= 3) o.ColumnWidthInches = number();
    if (has("LW") && number() >= 0.5 && number() <= 10) o.LabelingWidthInches = number();
    if (has("PX")) YesNo(v, o.BannerHeadingRows);
    if (has("SL")) YesNo(v, o.StubHeadingRows);
    if (has("PC")) {
        const char c = Letter(v);
        if (c == 'N') o.BannerCodesShown = 0, o.StubCodesShown = 0;
        if (c == 'Y') o.BannerCodesShown = 1, o.StubCodesShown = 1;
        if (c == 'S') o.BannerCodesShown = 0, o.StubCodesShown = 1;
    }
    if (has("CO")) {
        const std::size_t at = std::string_view("NPYB").find(Letter(v));
        if (Letter(v) != '\0' && at != std::string_view::npos) o.CompressOutput = static_cast<int>(at);
    }
    if (has("ZR")) YesNo(v, o.ZeroRows);
    if (has("ZC")) YesNo(v, o.ZeroColumns);
    if (has("UL")) YesNo(v, o.UnderlineHeadings);
    if (has("AF")) {
        o.AltFormat = std::string(v.substr(0, v.find(' ')));
        o.AltFormatGiven = true;
    }
    if (has("SB")) {
        const char c = Letter(v);
        if (c == 'N') o.SortBanner = 0;
        if (c == 'C') o.SortBanner = 1;
        if (c == 'F') o.SortBanner = 2;
    }
    if (has("SO")) {
        if (Letter(v) == 'A') o.SortDescending = 0;
        if (Letter(v) == 'D') o.SortDescending = 1;
    }
    if (has("MR")) {
        o.MultipleResponseText = std::string(v);
        o.MultipleResponseGiven = true;
    }
    if (has("PB")) {
        if (Letter(v) == 'N') o.PercentBaseByVariable = 0;
        if (Letter(v) == 'R') o.PercentBaseByVariable = 1;
    }
    if (has("ST")) {
        const char c = Letter(v);
        if (c != '\0' && std::string_view("NTPMCA").find(c) != std::string_view::npos) {
            o.ChiSquareAllPairs = c == 'C' || c == 'A';
            o.PercentTests = c == 'T' || c == 'P' || c == 'A';
            o.MeanTests = c == 'T' || c == 'M' || c == 'A';
            o.SignificanceTests = o.PercentTests || o.MeanTests;
        }
    }
    if (has("YA")) YesNo(v, o.YatesCorrection);
    if (has("LB")) {
        const char c = Letter(v);
        if (c == 'E' || c == 'L') o.LabelingMode = 1;
        if (c == 'N') o.LabelingMode = 2;
        if (c == 'C' || c == 'V') o.LabelingMode = 3;
    }
    if (has("SD")) {
        const char c = Letter(v);
        if (c == 'N') o.MeanDispersion = 0;
        if (c == 'Y' || c == 'D') o.MeanDispersion = 1;
        if (c == 'E') o.MeanDispersion = 2;
        if (c == 'B') o.MeanDispersion = 3;
    }
    if (has("DP") && (number() == 0 || number() == 1)) o.PercentDecimals = static_cast<int>(number());
    if (has("HJ")) Justification(v, o.HeadingJustification);
    if (has("SH")) o.SupplementalHeadingText = Quoted(v);
    if (has("AT")) YesNo(v, o.AutoTotals);
    if (has("AM")) YesNo(v, o.AutoMeans);
    if (has("TP")) {
        if (Letter(v) == 'L') o.TotalFirst = 0;
        if (Letter(v) == 'F') o.TotalFirst = 1;
    }
    if (has("PP")) YesNo(v, o.PercentSymbolShown);
    if (has("MC") && number() >= 0 && number() <= 100) o.MinimumCount = number();
    if (has("KY")) YesNo(v, o.KeyShown);
    if (has("MD") && number() >= 0 && number() <= 100) o.MinimumBase = number();
    if (has("TC")) YesNo(v, o.TotalCountsOnly);
    if (has("IN")) o.IndexValues = Letter(v) == 'Y' ? -1 : 0;
    if (has("C1") && number() > 0 && number() <= 0.5) o.ConfidenceLevel1 = ToSingle(number());
    if (has("C2") && number() > 0 && number() <= 0.5) o.ConfidenceLevel2 = ToSingle(number());
    if (has("B1") && number() > 100 && number() <= 10000) o.MaxStubEntries = static_cast<int>(number());
    if (has("B2") && number() > 50 && number() <= 10000) o.MaxBannerPoints = static_cast<int>(number());
    if (has("ZF") && localZoom && number() >= 25 && number() <= 200) o.TableZoom = number() / 100;
    if (has("EW")) YesNo(v, o.ExactWidth);
    if (has("B3")) YesNo(v, o.UpperCaseLabels);
    if (has("FP") && number() > 10) o.FinitePopulation = number();
    if (has("TR")) {
        const std::size_t at = std::string_view("NYA").find(Letter(v));
        if (Letter(v) != '\0' && at != std::string_view::npos) o.TotalPercentSwap = static_cast<int>(at);
    }
    if (has("M1") && number() >= 0 && number() <= 4) o.MeanDecimals = CIntClamped(number());
    if (has("B5")) {
        if (Letter(v) == 'N') o.NoDataMark.clear();
        if (Letter(v) == 'Y') o.NoDataMark = "---";
    }
    if (has("TA")) YesNo(v, o.TotalAdjustment);
    if (has("LJ")) Justification(v, o.LabelJustification);
    if (has("CJ")) Justification(v, o.CodeJustification);
    if (has("LU")) YesNo(v, o.UnderlineBannerHeadings);
    if (has("CU")) YesNo(v, o.UnderlineBannerLabels);
    if (has("BL")) YesNo(v, o.BottomJustifyLabels);
    if (has("B9") && number() > 0 && number() <= 10) o.BannerHeadingLines = static_cast<int>(number());
    if (has("A1") && number() > 0 && number() <= 10) o.BannerLabelLines = static_cast<int>(number());
    if (has("BH")) YesNo(v, o.BottomJustifyHeading);
    if (has("MM")) YesNo(v, o.MinMax);
    if (has("TS")) YesNo(v, o.TruncateStub);
    if (has("NE")) o.NEqualsText = Quoted(v);
    if (has("TY")) {
        const char c = Letter(v);
        if (c == 'C' || c == 'N' || c == 'O') o.StubParametric = 0;
        if (c == 'I' || c == 'R' || c == 'P') o.StubParametric = 1;
    }
    if (has("NT")) {
        o.NetCodes.clear();
        if (v.size() >= 2 && v[0] == '"') {
            const std::size_t close = v.find('"', 1);
            std::string codes(TrimBlanks(
                v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            std::string packed;
            for (char c : codes)
                if (c != ' ') packed += c;
            if (packed.empty() || packed.front() != '/') packed.insert(packed.begin(), '/');
            if (packed.back() != '/') packed += '/';
            o.NetCodes = packed;
        }
    }
    if (has("ES")) YesNo(v, o.ExtraSpacing);
    if (has("TD")) YesNo(v, o.TotalRowRecordBase);
    if (has("TT")) {
        const std::size_t at = std::string_view("RCN").find(Letter(v));
        if (Letter(v) != '\0' && at != std::string_view::npos) o.TotalTotalBase = static_cast<int>(at);
    }
    if (has("CC")) {
        if (Letter(v) == 'L') o.CategoriesFromData = 0;
        if (Letter(v) == 'D') o.CategoriesFromData = 1;
    }
    if (has("WT")) o.CodeWeightsGiven = Letter(v) == 'N' ? 0 : 1;
}
