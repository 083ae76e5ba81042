/*
 * Writes the output of one pass from categories that are already counted. WriteFrequencyPass sorts
 * them, drops the empty ones, opens the results, writes the table and the t-tests where the
 * options ask for them, and finishes with the charts. These parts share one category list, so its
 * order and content must be settled first. The sort, the table and the t-tests receive a stop
 * callback, and when one returns false the document is discarded and no charts are made. The
 * functions before it work out the frame style, limits, weight field and titles.
 */
#include "analysis/procedures/frequencies/FrequencyPass.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/frequencies/FrequencyCharts.h"
#include "analysis/procedures/frequencies/GroupPercentTTests.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/FrequencyStatistics.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"

ProcedureFrameStyle FrequencyFrameStyle() {
    ProcedureFrameStyle style;
    style.Rounding = ZoomRounding::Down;
    style.AtLeastOnePoint = true;
    style.FontSizeForPassOnly = true;
    return style;
}

// Estimates the number of lines in the file from the length of the first, adding 1 for the line
// end and 2 to spare. A file of 1,000,000 bytes with a first line of 99 gives 10,002; one of
// 50,000 gives 502, raised to 3000. The added 1 also prevents a division by zero when the first
// line is empty.
std::size_t CategoryLimitOf(uint64_t fileLength, std::size_t firstLineLength) {
    const uint64_t limit = fileLength / (static_cast<uint64_t>(firstLineLength) + 1) + 2;
    return static_cast<std::size_t>(std::max<uint64_t>(limit, 3000));
}

bool TooManyValueLabels(std::size_t labels) {
    // 3000 labels are already too many; 2999 still pass.
    return labels >= 3000;
}

std::optional<DataField> WeightFieldOf(const RunContext& run) {
    const std::string& weight = run.Procedure.WeightVariable;
    // A blank weight means no weight field. It must be tested before Val, which would make a
    // number of it.
    if (IsAllBlanks(weight)) return std::nullopt;
    return DataFieldOf(run.Codebook, static_cast<int>(Val(weight)));
}

PassTitles TitlesOf(RunContext& run, const std::string& titleText, const std::string& label) {
    ProcedureState& s = run.Procedure;
    PassTitles t;
    t.ExpandedTitle = s.ProcedureTitle;
    // Looked up before the replacement removes the mark. "Table of (#)" becomes "Table of Age",
    // and the heading label is then left empty so the variable is not named twice.
    const bool named = t.ExpandedTitle.find("(#)") != std::string::npos;
    ReplaceFirst(t.ExpandedTitle, "(#)", titleText);
    t.HeadingLabel = named ? std::string() : label;
    // An empty title gives "Frequencies: " and the title text. The page number is the one at this
    // call, so call it when the writer is on the page the entry should point to.
    s.TOCEntry = (!t.ExpandedTitle.empty() ? t.ExpandedTitle : "Frequencies: " + titleText) + "\t" +
                 Str(run.Writer.State().PageNumber);
    run.Writer.State().ExpandedTitle = t.ExpandedTitle;
    return t;
}

void WriteFrequencyPass(RunContext& run, ProcedureFrame& frame, PassContent& c) {
    const FrequencyOptions& o = c.Options;
    auto stop = [&run] { return run.StopRequested(); };

    if (o.SortType != FrequencySort::None) {
        const CategorySortKey key =
            o.SortType == FrequencySort::ByCount ? CategorySortKey::Count : CategorySortKey::Code;
        if (!SortCategories(c.Categories, key, c.Matching, o.Descending,
                            static_cast<std::size_t>(o.KeptCount), stop)) {
            frame.Discard();
            return;
        }
    }
    // Done after the sort because KeptCount counts from the end of the full list. Dropping empty
    // categories first could leave different ones out of the sort.
    if (!o.KeepZeroValues) RemoveEmptyCategories(c.Categories);

    if (!frame.OpenResults()) return;
    ResultsWriter& writer = frame.Writer();
    const SettingsValues& settings = run.Settings;
    const bool fractional = ShowsFractionalCounts(settings.WeightOption, settings.FractionalCounts);
    // Stays false when no table is written; the test for t-tests below takes it into account.
    bool summaryShown = false;
    if (o.TableFormat != FrequencyTableFormat::None) {
        // Automatic counts what is left after empty categories are dropped: 100 are still
        // expanded, 101 are compressed.
        const bool compressed =
            o.TableFormat == FrequencyTableFormat::Compressed ||
            (o.TableFormat == FrequencyTableFormat::Automatic && c.Categories.size() > 100);
        TableText text;
        text.FontSize = frame.FontSize();
        WrappedLineArray lines;
        const int n = writer.WrapLabel(c.HeadingLabel, text.FontSize,
                                       compressed ? frame.State().PrintableWidth : 4752, lines);
        // WrapLabel numbers its lines from 1, so entry 0 is skipped.
        for (int i = 1; i <= n; ++i)
            text.HeadingLines.push_back(lines[static_cast<std::size_t>(i)]);
        frame.WriteHeading(c.ExpandedTitle);

        ExpandedFigures figures;
        figures.FractionalCounts = fractional;
        figures.NoValueLabel = settings.NoValueLabel;
        figures.PlusMinusSymbol = settings.PlusMinusSymbol;
        // Only the expanded layout gets a critical t. The degrees of freedom are the percent base
        // less 1: CI=95 over a base of 200 uses 0.95 and 199.
        if (o.ConfidenceLevel > 0 && !compressed)
            figures.CriticalT = CriticalTOfLevel(o.ConfidenceLevel, PercentBaseOf(c.Totals, o.Base) - 1);
        if (!WriteFrequencyTable(writer, c.Categories, c.Totals, o, figures, text, compressed, stop,
                                 summaryShown)) {
            frame.Discard();
            return;
        }
    }

    if (o.CriticalT > 0 && SummaryAllowsTTests(c.Totals, o, summaryShown)) {
        std::vector<TTestCategory> tested;
        tested.reserve(c.Categories.size());
        for (const Category& category : c.Categories)
            tested.push_back({category.Code, category.Label, category.Count});
        if (!WriteGroupPercentTTests(writer, tested, c.Totals.Total, c.Totals.Valid(), o.CriticalT,
                                     settings.SigPrecision, settings.NoValueLabel, o.ExtraSpacing,
                                     frame.FontSize(), stop)) {
            frame.Discard();
            return;
        }
    }

    FrequencyChartInput charts;
    // The charts do not depend on the table: with TF=N they are still made, from the same sorted
    // list.
    charts.Categories = c.Categories;
    charts.ShortName = c.ChartName;
    charts.TitleText = c.ChartTitle;
    charts.HeadingLabel = c.HeadingLabel;
    charts.Decimals = o.DecimalPlaces;
    charts.PieDivisor = c.PieDivisor;
    // The same base as for the confidence limits above, so a change of PB reaches both.
    charts.PercentBase = PercentBaseOf(c.Totals, o.Base);
    charts.MultipleResponse = c.Totals.MultipleResponse();
    frame.Finish(FrequencyChartBlocks(std::move(charts), ChartSettingsOf(settings)));
}
