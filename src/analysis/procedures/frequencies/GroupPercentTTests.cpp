#include "analysis/procedures/frequencies/GroupPercentTTests.h"

#include "analysis/output/ResultsWriter.h"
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
    return TableCellText(side.Code + " = " + (side.Label.empty() ? noValueLabel : side.Label));
}

} // namespace

std::string PairFirstLine(const PercentTTest& test, double df, int sigPrecision, const PairSide& side,
                          const std::string& noValueLabel) {
    const int decimals = sigPrecision > 0 ? sigPrecision : 1;
    return "\\ul t\\ulnone (" + NumberToTextSingle(ToSingle(df)) +
           ")=" + Format(test.T, MakeDecimalFormat(test.T, decimals)) +
           ", \\ul p\\ulnone =" + Format(test.P, MakeDecimalFormat(test.P, decimals)) + "\\tab " +
           SideText(side, noValueLabel);
}

std::string PairSecondLine(const PairSide& side, const std::string& noValueLabel) {
    return "\\tab " + SideText(side, noValueLabel);
}

PercentTTestWriter::PercentTTestWriter(ResultsWriter& writer, double critical, int sigPrecision,
                                       std::string noValueLabel, bool extraSpacing, float fontSize,
                                       bool fontBeforeHeading)
    : w_(writer), critical_(critical), sigPrecision_(sigPrecision), noValueLabel_(std::move(noValueLabel)),
      extraSpacing_(extraSpacing), fontSize_(fontSize), fontBeforeHeading_(fontBeforeHeading) {}

bool PercentTTestWriter::NeedsBreak(int lines, bool atLeast) const {
    const ResultsWriterState& s = w_.State();
    if (s.EcologyFlag != 0) return false;
    const int64_t after = static_cast<int64_t>(s.PagePosition) + static_cast<int64_t>(lines) * s.LineHeight;
    const int64_t limit = static_cast<int64_t>(s.PageBottom) - s.FootnoteHeight;
    return atLeast ? after >= limit : after > limit;
}

void PercentTTestWriter::Font() {
    w_.PrintResults(BodyFontRTF(2.0 * fontSize_));
}

void PercentTTestWriter::NewPage() {
    w_.NewResultsPage();
    Font();
}

void PercentTTestWriter::Heading() {
    if (fontBeforeHeading_) Font();
    TabPositionArray positions{};
    TabAlignmentArray alignments;
    positions[1] = w_.State().PrintableWidth - 720;
    alignments[1] = "r";
    w_.PrintResults(w_.SetTabStops(positions, alignments, 1));
    w_.PrintResults("T-tests between group percents - (Values of p are for a two-tailed test.)");
    w_.EndLine();
    std::string note =
        "\\ul Note: Statistics are printed only if p is less than or equal to" + Format(critical_, "#.###");
    if (headingShown_) note += "   (Continued)";
    headingShown_ = true;
    w_.PrintResults(note + "\\tab \\ulnone ");
    w_.EndLine();
    if (extraSpacing_) w_.EndLine();
    positions[1] = 2880;
    alignments[1] = "l";
    w_.PrintResults(w_.SetTabStops(positions, alignments, 1));
}

void PercentTTestWriter::Pair(const PercentTTest& test, double df, const PairSide& first,
                              const PairSide& second) {
    if (extraSpacing_ && pairWritten_) w_.EndLine();
    w_.PrintResults(PairFirstLine(test, df, sigPrecision_, first, noValueLabel_));
    w_.EndLine();
    w_.PrintResults(PairSecondLine(second, noValueLabel_));
    w_.EndLine();
    pairWritten_ = true;
}

void PercentTTestWriter::NoSignificantDifferences() {
    w_.EndLine();
    w_.PrintResults("--- No Significant Differences ---");
    w_.EndLine();
}

bool WriteGroupPercentTTests(ResultsWriter& writer, const std::vector<TTestCategory>& categories,
                             double total, double valid, double critical, int sigPrecision,
                             const std::string& noValueLabel, bool extraSpacing, float fontSize,
                             const std::function<bool()>& stop) {
    PercentTTestWriter t(writer, critical, sigPrecision, noValueLabel, extraSpacing, fontSize, false);
    if (t.NeedsBreak(6, true)) t.NewPage();
    writer.EndLine();
    writer.EndLine();
    if (!(total > 0)) {
        writer.PrintResults("Sample size is zero.  T-tests between groups is not possible.");
        writer.EndLine();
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
