#include "analysis/procedures/frequencies/GroupPercentTTests.h"

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"

std::vector<PercentPair> SignificantPairs(const std::vector<double>& counts, double n, double df,
                                          double critical, const std::function<bool()>& stop, bool& stopped) {
    stopped = false;
    std::vector<PercentPair> pairs;
    if (!(n > 0)) return pairs;
    for (std::size_t i = 0; i + 1 < counts.size(); ++i) {
        for (std::size_t j = i + 1; j < counts.size(); ++j) {
            if (stop && stop()) {
                stopped = true;
                return {};
            }
            const auto test = TestPercentDifference(counts[i] / n, counts[j] / n, n, df);
            if (!test || ToSingle(test->P) > ToSingle(critical)) continue;
            pairs.push_back({i, j, *test});
        }
    }
    return pairs;
}

namespace {

// "code = label" (the NoValueLabel text for an empty label), as RTF.
std::string SideText(const PairSide& side, const std::string& noValueLabel) {
    return PlainCell(side.Code + " = " + (side.Label.empty() ? noValueLabel : side.Label));
}

} // namespace

std::string PairFirstLine(const PercentTTest& test, double df, int sigPrecision, const PairSide& side,
                          const std::string& noValueLabel) {
    const int decimals = sigPrecision > 0 ? sigPrecision : 1;
    return Underlined("t") + "(" + NumberToTextSingle(ToSingle(df)) +
           ")=" + Format(test.T, MakeDecimalFormat(test.T, decimals)) + ", " + Underlined("p") + "=" +
           Format(test.P, MakeDecimalFormat(test.P, decimals)) + Indented(SideText(side, noValueLabel));
}

std::string PairSecondLine(const PairSide& side, const std::string& noValueLabel) {
    return Indented(SideText(side, noValueLabel));
}

PercentTTestWriter::PercentTTestWriter(ResultsWriter& writer, double critical, int sigPrecision,
                                       std::string noValueLabel, bool extraSpacing, float fontSize,
                                       bool fontBeforeHeading)
    : w_(writer), critical_(critical), sigPrecision_(sigPrecision), noValueLabel_(std::move(noValueLabel)),
      extraSpacing_(extraSpacing), fontSize_(fontSize), fontBeforeHeading_(fontBeforeHeading) {}

bool PercentTTestWriter::NeedsBreak(int lines, bool atLeast) const {
    const ResultsTable table(w_);
    return atLeast ? !table.RoomBelow(lines) : !table.Room(lines);
}

void PercentTTestWriter::Font() {
    ResultsTable(w_).Text(BodyFontRTF(2.0 * fontSize_));
}

void PercentTTestWriter::NewPage() {
    ResultsTable(w_).NewPage();
    Font();
}

void PercentTTestWriter::Heading() {
    if (fontBeforeHeading_) Font();
    ResultsTable table(w_);
    table.Stops({{w_.State().PrintableWidth - 720, CellAlign::Right}});
    table.Line("T-tests between group percents - (Values of p are for a two-tailed test.)");
    std::string note =
        "Note: Statistics are printed only if p is less than or equal to" + Format(critical_, "#.###");
    if (headingShown_) note += "   (Continued)";
    headingShown_ = true;
    table.UnderlinedRow({note, ""});
    if (extraSpacing_) table.BlankLines(1);
    table.Stops({{2880, CellAlign::Left}});
}

void PercentTTestWriter::Pair(const PercentTTest& test, double df, const PairSide& first,
                              const PairSide& second) {
    ResultsTable table(w_);
    if (extraSpacing_ && pairWritten_) table.BlankLines(1);
    table.Line(PairFirstLine(test, df, sigPrecision_, first, noValueLabel_));
    table.Line(PairSecondLine(second, noValueLabel_));
    pairWritten_ = true;
}

void PercentTTestWriter::NoSignificantDifferences() {
    ResultsTable table(w_);
    table.BlankLines(1);
    table.Line("--- No Significant Differences ---");
}

bool WriteGroupPercentTTests(ResultsWriter& writer, const std::vector<TTestCategory>& categories,
                             double total, double valid, double critical, int sigPrecision,
                             const std::string& noValueLabel, bool extraSpacing, float fontSize,
                             const std::function<bool()>& stop) {
    PercentTTestWriter t(writer, critical, sigPrecision, noValueLabel, extraSpacing, fontSize, false);
    if (t.NeedsBreak(6, true)) t.NewPage();
    ResultsTable table(writer);
    table.BlankLines(2);
    if (!(total > 0)) {
        table.Line("Sample size is zero.  T-tests between groups is not possible.");
        return true;
    }
    t.Heading();
    std::vector<double> counts;
    counts.reserve(categories.size());
    for (const TTestCategory& c : categories)
        counts.push_back(c.Count);
    const double df = valid - 1;
    bool stopped = false;
    const std::vector<PercentPair> pairs = SignificantPairs(counts, total, df, critical, stop, stopped);
    if (stopped) return false;
    for (const PercentPair& pair : pairs) {
        if (t.NeedsBreak(extraSpacing ? 3 : 2)) {
            t.NewPage();
            t.Heading();
        }
        const TTestCategory& a = categories[pair.First];
        const TTestCategory& b = categories[pair.Second];
        t.Pair(pair.Test, df, {a.Code, a.Label}, {b.Code, b.Label});
    }
    if (pairs.empty()) t.NoSignificantDifferences();
    return true;
}
