/*
 * Runs one banner table, or one perceptual map, from its options to the finished results document.
 * Run reads the options, builds the two axes, adds categories found in the data when asked, counts
 * the cases, tidies the table and prints it page by page. A table of means leaves that path for
 * RunMeans once the axes are settled. The steps share table_ and o_, and their order matters:
 * cells are addressed by position, so the categories must be final before counting. A table that
 * cannot be made ends in Refuse, and a requested stop discards the results.
 */
#include "analysis/procedures/banners/Banners.h"

#include <algorithm>
#include <optional>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/banners/BannerLists.h"
#include "analysis/procedures/banners/BannerMeans.h"
#include "analysis/procedures/banners/BannerOptions.h"
#include "analysis/procedures/banners/BannerPages.h"
#include "analysis/procedures/banners/BannerPrinter.h"
#include "analysis/procedures/banners/BannerTable.h"
#include "analysis/procedures/banners/BannerTests.h"
#include "analysis/procedures/banners/MapWorkFile.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"

namespace {

// A weight field that is blank weighs 1; one of letters weighs 0 and the
// record adds nothing.
WeightRule BannerWeights() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::AnyText;
    rule.NotANumber = WeightUse::Count;
    return rule;
}

// The refusal of a code weight beyond the single-precision range (either
// way), which would fill its column with infinite counts and undefined
// percentages.
std::string CodeWeightTooLarge(const std::string& pair) {
    return "The code weight " + pair + " is too large: a weight must lie between -3.4E+38 and 3.4E+38.";
}

ProcedureFrameStyle BannerFrameStyle() {
    ProcedureFrameStyle style;
    style.Rounding = ZoomRounding::TowardZero;
    style.FontSizeForPassOnly = true;
    style.DocumentEnd = "}";
    return style;
}

class Banners {
public:
    // Holds references into the run, so the RunContext must outlive the object.
    explicit Banners(RunContext& run)
        : run_(run), s_(run.Procedure), writer_(run.Writer), w_(run.Writer.State()),
          map_(run.Procedure.ProcedureType == kProcMap),
          frame_(run, map_ ? kMapOptionTable : kBannersOptionTable, BannerFrameStyle()) {}
    void Run();

private:
    bool Tabulate();
    // TY=I, R or P: the stub's numeric variables as a table of means.
    void RunMeans();
    // One scan adds the values of the data that have no label yet.
    bool AddCategoriesFromData();
    // Categories from the data, and the counts by text in the same scan
    // (textParts_), when the table has no Mean item and no code weights.
    bool OneScanFits() const;
    bool ScanByTexts();
    // A results document that holds only `message` (a table that cannot be made).
    void Refuse(const std::string& message) { frame_.FinishWithMessage(s_.ProcedureTitle, message); }
    std::string StubLabelForWidth(int row) const;
    void InsertCaseCount(std::string& text) const;
    void SetPageTitle(int firstRow, const std::string& stubLabel);

    RunContext& run_;
    ProcedureState& s_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    // Has to be declared ahead of frame_: members are initialised in declaration order, and frame_
    // picks its option table by this flag.
    bool map_;
    ProcedureFrame frame_;
    BannerOptions o_;
    AxisLabels labels_;
    BannerTable table_;
    // One tally for each part of the file, filled by ScanByTexts and emptied by Run once the
    // counts are moved. Empty means that this scan was not used.
    std::vector<TextTally> textParts_;
    // Kept from the scan because the tallies must be added to the table with the same weighting
    // they were counted with.
    bool textWeighted_ = false;
};

// Counts the cases into the table's cells. Part 0 counts straight into table_ and later parts into
// copies of their own, so the parts share no cells while they read. Returns false when the frame
// does not accept the end of the pass; the caller then just leaves.
bool Banners::Tabulate() {
    const CaseSource source = CaseSourceOf(run_, BannerWeights());
    const bool weighted = source.WeightField.has_value();
    // Each part of the file counts into its own cells; the parts add up.
    std::vector<BannerTable> parts;
    // Four parts need three copies, since table_ serves the first. The copies take the same axes
    // and weights, because the sum below walks both grids with the same row and column numbers.
    auto partsMade = [&](int count) {
        parts.assign(static_cast<std::size_t>(std::max(count - 1, 0)), BannerTable{});
        for (BannerTable& part : parts) {
            part.Banner = table_.Banner;
            part.Stub = table_.Stub;
            part.ColumnWeights = table_.ColumnWeights;
            part.CodeWeights = table_.CodeWeights;
            part.Resize();
        }
    };
    auto count = [&](int part, CaseReader& cases) {
        BannerTable& into = part == 0 ? table_ : parts[static_cast<std::size_t>(part - 1)];
        BannerTabulator tabulator(into);
        while (cases.Next())
            tabulator.AddRecord(cases.Record(), cases.Weight(), weighted);
        tabulator.Finish();
    };
    const CasePassResult pass = ReadCasesInParts(source, 0, partsMade, count);
    if (!frame_.EndOfPass(pass.End, pass.Error)) return false;
    // Goes by the parts that were used, which may be fewer than were prepared.
    for (int p = 1; p < pass.UsedParts; ++p) {
        const BannerTable& part = parts[static_cast<std::size_t>(p - 1)];
        table_.RecordCount += part.RecordCount;
        table_.WeightedRecordCount += part.WeightedRecordCount;
        for (std::size_t r = 0; r < table_.Cells.size(); ++r)
            for (std::size_t c = 0; c < table_.Cells[r].size(); ++c) {
                BannerCell& cell = table_.Cells[r][c];
                const BannerCell& add = part.Cells[r][c];
                // Counts and the sums behind the moments can be added across parts; a mean or a
                // deviation cannot, so those two are left to the later steps. One part with
                // Unavailable set marks the whole cell.
                cell.Count += add.Count;
                cell.Moments.N += add.Moments.N;
                cell.Moments.Sum += add.Moments.Sum;
                cell.Moments.Squares += add.Moments.Squares;
                cell.Moments.Unavailable = cell.Moments.Unavailable || add.Moments.Unavailable;
            }
    }
    return true;
}

// Collects the values of both axes in one reading of the file, without counting. The axes
// themselves are touched only after the last merge, so the parts all start from the same
// categories.
bool Banners::AddCategoriesFromData() {
    const CaseSource source = CaseSourceOf(run_, BannerWeights());
    FieldValues banner(table_.Banner), stub(table_.Stub);
    std::vector<FieldValues> laterBanner, laterStub;
    auto partsMade = [&](int count) {
        const auto later = static_cast<std::size_t>(std::max(count - 1, 0));
        laterBanner.assign(later, FieldValues(table_.Banner));
        laterStub.assign(later, FieldValues(table_.Stub));
    };
    auto collect = [&](int part, CaseReader& cases) {
        FieldValues& b = part == 0 ? banner : laterBanner[static_cast<std::size_t>(part - 1)];
        FieldValues& s = part == 0 ? stub : laterStub[static_cast<std::size_t>(part - 1)];
        while (cases.Next()) {
            b.AddRecord(cases.Record());
            s.AddRecord(cases.Record());
        }
    };
    const CasePassResult pass = ReadCasesInParts(source, 0, partsMade, collect);
    if (!frame_.EndOfPass(pass.End, pass.Error)) return false;
    // The first part already sits in banner and stub, so merging starts at 1 and takes later part
    // p from slot p - 1.
    for (int p = 1; p < pass.UsedParts; ++p) {
        banner.Merge(laterBanner[static_cast<std::size_t>(p - 1)]);
        stub.Merge(laterStub[static_cast<std::size_t>(p - 1)]);
    }
    banner.AddTo(table_.Banner);
    stub.AddTo(table_.Stub);
    return true;
}

// Decides whether the faster single scan can serve. It needs categories taken from the data, no
// table of means, no Mean item on either axis and no code weights.
bool Banners::OneScanFits() const {
    if (!o_.CategoriesFromData || o_.StubParametric) return false;
    for (const BannerAxis* axis : {&table_.Banner, &table_.Stub})
        for (const BannerItem& item : axis->Items)
            if (item.Kind == ItemKind::Mean) return false;
    bool given = false;
    // Only the flag is wanted here. The weights are parsed again, along with the check for too
    // large ones, once the banner has its final categories.
    ParseCodeWeights(s_.ProcedureOptions, table_.Banner, given);
    return !given;
}

// Reads the file once, gathering the values for the axes and the counts by text together. The
// counts stay in textParts_, because the cells they belong to are unknown until the categories
// have been added and sorted; Run moves them into the table later.
bool Banners::ScanByTexts() {
    // Counts by text beyond this many cells go to a pass of their own.
    constexpr std::size_t kMostTextCells = 1 << 19;
    const CaseSource source = CaseSourceOf(run_, BannerWeights());
    textWeighted_ = source.WeightField.has_value();
    auto partsMade = [&](int count) {
        // Here part 0 has a tally too, so the index is the part number itself, unlike in Tabulate.
        textParts_.assign(static_cast<std::size_t>(std::max(count, 1)), TextTally(table_, kMostTextCells));
    };
    auto count = [&](int part, CaseReader& cases) {
        TextTally& into = textParts_[static_cast<std::size_t>(part)];
        while (cases.Next())
            into.AddRecord(cases.Record(), cases.Weight(), textWeighted_);
    };
    const CasePassResult pass = ReadCasesInParts(source, 0, partsMade, count);
    if (!frame_.EndOfPass(pass.End, pass.Error)) return false;
    // Tallies of parts that were never read are dropped, so the merge and the later sums see just
    // the used ones.
    if (const auto used = static_cast<std::size_t>(std::max(pass.UsedParts, 0)); used < textParts_.size())
        textParts_.erase(textParts_.begin() + static_cast<std::ptrdiff_t>(used), textParts_.end());
    // The lines below take front(), which needs at least one tally even when no part was used.
    if (textParts_.empty()) textParts_.emplace_back(table_, kMostTextCells);
    // These refer into the first tally, so the vector must not grow or shrink while they are in
    // use.
    FieldValues& banner = textParts_.front().BannerValues();
    FieldValues& stub = textParts_.front().StubValues();
    for (std::size_t p = 1; p < textParts_.size(); ++p) {
        banner.Merge(textParts_[p].BannerValues());
        stub.Merge(textParts_[p].StubValues());
    }
    banner.AddTo(table_.Banner);
    stub.AddTo(table_.Stub);
    return true;
}

// Makes the table of means from the axes that Run has built: checks, one pass over the cases,
// tidying and printing. It keeps its figures in a BannerMeansTable of its own and uses table_ for
// the axes, the weights and the case count.
void Banners::RunMeans() {
    bool given = false;
    std::string tooLarge;
    table_.ColumnWeights = ParseCodeWeights(s_.ProcedureOptions, table_.Banner, given, &tooLarge);
    table_.CodeWeights = given;
    if (!tooLarge.empty()) {
        Refuse(CodeWeightTooLarge(tooLarge));
        return;
    }
    // The means table is made from table_, so the code weights are stored there first.
    BannerMeansTable means = MeansTableOf(table_);
    bool criteria = false;
    // Total entries alone do not make a table: at least one other entry must be left on the stub.
    for (const MeansStubEntry& e : means.Stub)
        criteria = criteria || !e.Total;
    if (!criteria) {
        Refuse("Criterion Variables Must Be Numeric");
        return;
    }
    if (static_cast<int>(means.Columns.size()) > o_.MaxBannerPoints) {
        Refuse("Too Many Banner Points (Max=" + std::to_string(o_.MaxBannerPoints) + ")");
        return;
    }
    const CaseSource source = CaseSourceOf(run_, BannerWeights());
    const bool weighted = source.WeightField.has_value();
    std::vector<BannerMeansTable> parts;
    auto partsMade = [&](int count) {
        // The copies are taken while means holds no counts yet. Made any later, they would carry
        // cases that the merge then counts twice.
        parts.assign(static_cast<std::size_t>(std::max(count - 1, 0)), means);
    };
    auto add = [&](int part, CaseReader& cases) {
        BannerMeansTable& into = part == 0 ? means : parts[static_cast<std::size_t>(part - 1)];
        while (cases.Next())
            AddMeansRecord(into, table_.Banner, cases.Record(), cases.Weight(), weighted);
    };
    const CasePassResult pass = ReadCasesInParts(source, 0, partsMade, add);
    // A stop asked for while the pass ended discards the table too.
    if (frame_.DiscardWhenStopped() || !frame_.EndOfPass(pass.End, pass.Error)) return;
    for (int p = 1; p < pass.UsedParts; ++p)
        MergeMeansTable(means, parts[static_cast<std::size_t>(p - 1)]);
    // Empty columns stay only when ZeroColumns is 1 and the categories do not come from the data.
    // This waits for the merge, since a column empty in one part may be filled in another.
    if (o_.ZeroColumns != 1 || o_.CategoriesFromData) RemoveEmptyMeansColumns(means);
    if (o_.SortStub != 0) SortMeansStub(means, o_.SortStub == 2, o_.MinMax != 0);
    if (o_.SortBanner != 0)
        SortMeansColumns(means, table_.Banner, o_.SortBanner == 2, o_.SortDescending != 0);
    if (o_.TotalAdjustment) AdjustMeansTotals(means);
    // Checked after the removal above, which may have taken the last column.
    if (means.Columns.empty()) {
        Refuse(std::string(kNoLabeledValues));
        return;
    }
    // The cells of table_ are not counted on this path, so the count is copied over for
    // InsertCaseCount, which reads it from table_.
    table_.WeightedRecordCount = means.WeightedRecordCount;
    table_.Weighted = means.CodeWeights || weighted;
    InsertCaseCount(o_.NEqualsText);
    InsertCaseCount(o_.SupplementalHeadingText);

    const float fontSize = frame_.FontSize();
    MeansLayout g;
    g.FontSize = fontSize;
    g.ResultsFontSize = static_cast<float>(run_.Settings.ResultsFontSize);
    g.FractionalCounts = run_.Settings.FractionalCounts != 0 && table_.Weighted;
    // Inches become twips, 1440 to the inch, with fractions cut off. The column width includes the
    // gap: a gap of 0.25 inch and a width of 0.75 inch give 360 + 1080 = 1440.
    g.ColumnGap = static_cast<int>(Fix(o_.ColumnSpacingInches * 1440));
    g.ColumnWidth = static_cast<int>(Fix(g.ColumnGap + o_.ColumnWidthInches * 1440));
    g.VariableGap = static_cast<int>(Fix(o_.VariableSpacingInches * 1440));
    g.StubWidth = static_cast<int>(Fix(o_.LabelingWidthInches * 1440));
    if (!o_.ExactWidth) {
        int widest = 0;
        for (const MeansStubEntry& e : means.Stub)
            widest = std::max(widest, writer_.MeasureTextWidth(e.Label, fontSize));
        // The stub shrinks to its longest label but is not widened for it. With a gap of 100 and a
        // longest label of 900, a stub of 2000 becomes 1000.
        if (g.ColumnGap + widest < g.StubWidth) g.StubWidth = g.ColumnGap + widest;
        const int number = writer_.MeasureTextWidth("Number", fontSize);
        // The word "Number" must still fit, even if that exceeds the width asked for: with a gap
        // of 100, a word of 600 and labels of at most 300, the stub becomes 700.
        if (widest < g.ColumnGap + number) g.StubWidth = g.ColumnGap + number;
    }
    if (!frame_.OpenResults()) return;
    w_.ExpandedTitle = s_.ProcedureTitle;
    // The table is not titled by a single stub variable, so the placeholder is removed rather than
    // filled.
    ReplaceFirst(w_.ExpandedTitle, "(#)", "");
    s_.TOCEntry = w_.ExpandedTitle + "\t" + Str(w_.PageNumber);
    if (!PrintBannerMeans(writer_, means, table_.Banner, o_, g, w_.ExpandedTitle,
                          [this] { return run_.StopRequested(); })) {
        frame_.Discard();
        return;
    }
    frame_.FinishResults();
}

// The text a row is measured by when the stub is fitted. Code "1" with label "Yes" measures as
// "1=Yes" when codes are shown; rows of other kinds have no code in front.
std::string Banners::StubLabelForWidth(int r) const {
    const BannerCategory& c = table_.Stub.CategoryAt(r);
    return o_.StubCodesShown && table_.RowKind(r) == ItemKind::Variable ? c.Code + "=" + c.Label : c.Label;
}

// Replaces the first "#" with the weighted case count, so "N=#" becomes "N=250"; later ones stay.
// A weighted table with fractional counts switched on shows one decimal. The count must be final
// before this is called, because the mark is gone afterwards.
void Banners::InsertCaseCount(std::string& text) const {
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) return;
    const bool fractional = run_.Settings.FractionalCounts != 0 && table_.Weighted;
    const std::string count =
        std::string(TrimBlanks(Format(table_.WeightedRecordCount, fractional ? "######0.0" : "########0")));
    text = text.substr(0, hash) + count + text.substr(hash + 1);
}

// Fills the placeholder in the title with the stub variable's heading and opens a new line in the
// contents entry. With an empty title the contents line becomes, for example, "Banner Table: Age".
// The caller adds the page number once the page has begun.
void Banners::SetPageTitle(int firstRow, const std::string& stubLabel) {
    (void)firstRow;
    w_.ExpandedTitle = s_.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", stubLabel);
    if (!s_.TOCEntry.empty()) s_.TOCEntry += "\r\n";
    s_.TOCEntry += !w_.ExpandedTitle.empty()
                       ? w_.ExpandedTitle
                       : std::string(map_ ? "Perceptual Mapping: " : "Banner Table: ") + stubLabel;
}

void Banners::Run() {
    s_.TOCEntry.clear();
    SettingsValues& settings = run_.Settings;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            o_.TableZoom = print.zoom;
            // The stored defaults are read first and the options given for this run second, so the
            // given ones win. Blank stored defaults fall back to the shipped ones.
            ParseBannerOptions(IsAllBlanks(texts.Stored) ? kShippedBannerDefaults : texts.Stored, o_,
                               texts.LocalZoom);
            ParseBannerOptions(texts.Given, o_, texts.LocalZoom);
            return o_.TableZoom;
        });
    if (!started) return;
    if (map_) {
        // An earlier map's work file goes before anything else can end the run, so a refused or
        // stopped map does not leave old figures behind.
        if (FileResult r = RemoveMapWorkFile(MapWorkFilePath(w_.OutputPath)); !r) {
            run_.Errors.Fail(r.Message);
            return;
        }
    }
    // A table of means reads the banner procedure's stored defaults, also in a MAP.
    if (o_.StubParametric) {
        const std::string& stored = settings.DefaultOptions[kBannersOptionTable.DefaultOptionsIndex];
        // Replaces all the options read so far and carries over just the zoom, so it has to come
        // before the widths are scaled and the levels put in order.
        o_ = MeansOptionsOf(IsAllBlanks(stored) ? kShippedBannerDefaults : stored, s_.ProcedureOptions,
                            settings.LocalZoom != 0, o_.TableZoom);
    }
    if (frame_.Zoom() != 1.0) {
        // Scaled once, here. The twips computed later for either kind of table come from these
        // widths and must not apply the zoom again.
        o_.ColumnWidthInches *= frame_.Zoom();
        o_.LabelingWidthInches *= frame_.Zoom();
        o_.ColumnSpacingInches *= frame_.Zoom();
        o_.VariableSpacingInches *= frame_.Zoom();
    }
    // The page title already names the stub variable in this case, so the heading rows are
    // switched off.
    if (s_.ProcedureTitle.find("(#)") != std::string::npos) o_.StubHeadingRows = 0;
    // LevelOf needs the larger level first. Levels given as 0.01 and 0.05 are swapped; left as
    // they were, a probability of 0.03 would fail the first test and earn no letter.
    if (o_.ConfidenceLevel2 > o_.ConfidenceLevel1) std::swap(o_.ConfidenceLevel1, o_.ConfidenceLevel2);
    // A table of means shows the codes for its means tests alone.
    if (o_.StubParametric ? o_.MeanTests : o_.SignificanceTests) o_.BannerCodesShown = 1;
    // Row and column percentages trade places in Totals only when one of them is printed.
    if (o_.ShowRowPercents == o_.ShowColumnPercents) o_.TotalPercentSwap = 0;
    // The labels must be complete before BuildAxis is given them, and the suffix is added before
    // the change to upper case so that it is converted too.
    if (o_.MeanDispersion == 1) labels_.MeanLabel += " & SD";
    if (o_.MeanDispersion >= 2) labels_.MeanLabel += " & SE";
    if (o_.UpperCaseLabels) {
        labels_.TotalLabel = UpperCase(labels_.TotalLabel);
        labels_.MeanLabel = UpperCase(labels_.MeanLabel);
    }

    // The lists and the axes.
    BannerListTexts lists;
    if (!BuildBannerLists(s_.VariableList3, s_.CurrentVariable2, o_.MultipleResponseText, o_.AutoTotals != 0,
                          o_.AutoMeans != 0, o_.TotalFirst != 0, lists)) {
        run_.Errors.Fail("The banner table needs the stub variables, BY and the banner variables.");
        return;
    }
    // A table of means takes a stub list of its own in place of the one just built.
    if (o_.StubParametric)
        lists.StubList = MeansStubList(s_.VariableList3, o_.AutoTotals != 0, o_.TotalFirst != 0);
    int missing = 0;
    std::vector<int> original(s_.VarOriginalNumbers.begin(), s_.VarOriginalNumbers.end());
    table_.Banner = BuildAxis(lists.BannerList, run_.Codebook, o_, labels_, original, false, missing);
    table_.Stub = BuildAxis(lists.StubList, run_.Codebook, o_, labels_, original, true, missing);
    // Both axes report through the same variable, where 0 means that nothing is missing.
    if (missing != 0) {
        run_.Errors.Fail("The banner table names variable " + std::to_string(missing) +
                         ", which is not in the codebook.");
        return;
    }
    // With categories from the data, either one scan gathers values and counts together, or a scan
    // for the values comes first and the counting needs another. Otherwise the labelled categories
    // stand as they are.
    if (OneScanFits()) {
        if (!ScanByTexts()) return;
    } else if (o_.CategoriesFromData && !AddCategoriesFromData()) {
        return;
    }
    // Sorting must come before the counting, since it moves the positions that the cells are
    // addressed by.
    if (o_.SortCategoriesByCode) {
        SortCategoriesByCode(table_.Banner);
        SortCategoriesByCode(table_.Stub);
    }
    if (o_.StubParametric) {
        RunMeans();
        return;
    }
    // Both limits are checked before Resize makes room for the cells.
    if (table_.Columns() > o_.MaxBannerPoints) {
        Refuse("Too Many Banner Points (Max=" + std::to_string(o_.MaxBannerPoints) + ")");
        return;
    }
    if (table_.Rows() > o_.MaxStubEntries) {
        Refuse("Too Many Variables Or Values On The Stub (Max=" + std::to_string(o_.MaxStubEntries) + ")");
        return;
    }
    bool given = false;
    std::string tooLarge;
    // Code weights are matched against the banner's columns, so this waits until categories have
    // been added and sorted.
    table_.ColumnWeights = ParseCodeWeights(s_.ProcedureOptions, table_.Banner, given, &tooLarge);
    table_.CodeWeights = given;
    if (!tooLarge.empty()) {
        Refuse(CodeWeightTooLarge(tooLarge));
        return;
    }
    table_.Weighted = given || !IsAllBlanks(s_.WeightVariable);
    table_.Resize();

    // The counts of the scan by texts, part by part in file order; the table
    // is counted by a pass of its own when they cannot serve.
    bool counted = !textParts_.empty();
    for (const TextTally& part : textParts_)
        counted = counted && !part.Overflowed();
    for (std::size_t p = 0; counted && p < textParts_.size(); ++p)
        counted = textParts_[p].AddTo(table_, textWeighted_);
    textParts_.clear();
    if (!counted) {
        // AddTo may fail after earlier parts went in, so the table and both record counts start
        // afresh. Without that, Tabulate would count those cases a second time.
        table_.Resize();
        table_.RecordCount = 0;
        table_.WeightedRecordCount = 0;
        if (!Tabulate()) return;
    }
    if (frame_.DiscardWhenStopped()) return;

    // Empty columns and rows, totals, sorting and means.
    if (table_.Columns() > 0 && table_.Rows() > 0) {
        if (o_.ZeroColumns != 1) RemoveEmptyColumns(table_);
        if (o_.ZeroRows != 1) RemoveEmptyRows(table_);
    }
    // Looked at again after the removal, which may have emptied an axis.
    if (table_.Columns() < 1 || table_.Rows() < 1) {
        Refuse(std::string(kNoLabeledValues));
        return;
    }
    AdjustTotals(table_, o_);
    SortStubRows(table_, o_);
    RebuildTotalColumnMeans(table_, o_);
    FinishMeans(table_, o_);

    // The closing Totals stay as bases; they are not printed.
    const int rows = table_.Rows() - 1;
    const int columns = table_.Columns() - 1;
    if (table_.Stub.Items.size() <= 1 && table_.Banner.Items.size() <= 1) {
        Refuse(std::string(kInsufficientData));
        return;
    }
    // Letters follow column positions and the tests read the finished cells, so this comes after
    // the removal, the sorting and the means.
    const BannerMarks marks = MarkColumns(table_, o_, rows, columns);
    InsertCaseCount(o_.NEqualsText);
    InsertCaseCount(o_.SupplementalHeadingText);

    // Widths, in twips.
    const float fontSize = frame_.FontSize();
    BannerGeometry g;
    g.FontSize = fontSize;
    g.ResultsFontSize = static_cast<float>(settings.ResultsFontSize);
    g.TruncateStub = settings.TruncateStub != 0;
    g.FractionalCounts = settings.FractionalCounts != 0;
    g.ColumnGap = static_cast<int>(Fix(o_.ColumnSpacingInches * 1440));
    g.ColumnWidth = static_cast<int>(Fix(g.ColumnGap + o_.ColumnWidthInches * 1440));
    g.VariableGap = static_cast<int>(Fix(o_.VariableSpacingInches * 1440));
    g.StubWidth = static_cast<int>(Fix(o_.LabelingWidthInches * 1440));
    // Fits the stub to its labels as RunMeans does, but keeps room for the Total label as well,
    // and for "Number" when the key is shown.
    if (!o_.ExactWidth) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, writer_.MeasureTextWidth(StubLabelForWidth(r), fontSize));
        if (g.ColumnGap + widest < g.StubWidth) g.StubWidth = g.ColumnGap + widest;
        const int total = writer_.MeasureTextWidth(labels_.TotalLabel, fontSize);
        if (widest < g.ColumnGap + total) g.StubWidth = g.ColumnGap + total;
        const int number = writer_.MeasureTextWidth("Number", fontSize);
        if (o_.KeyShown && widest < g.ColumnGap + number) g.StubWidth = g.ColumnGap + number;
    }

    // The refusals all lie above this line: each of them produces a document of its own, so the
    // results are opened only for a table that will be printed.
    if (!frame_.OpenResults()) return;
    ResultsTable pages(writer_);
    BannerPrinter printer(writer_, table_, o_, marks, g, rows, columns);
    printer.SetStopCheck([this] { return run_.StopRequested(); });
    printer.PrepareColumnHeadings();

    PanelPlan panels;
    panels.Hidden = marks.ColumnHidden;
    for (int c = 0; c < columns; ++c)
        panels.Item.push_back(table_.ColumnItem(c));
    panels.ColumnWidth = printer.ColumnWidth();
    panels.VariableGap = g.VariableGap;
    // The stub is repeated beside each panel of columns, so it is taken off the printable width:
    // 10800 less a stub of 2000 leaves 8800.
    panels.BannerSpace = w_.PrintableWidth - g.StubWidth;
    panels.CutItems = o_.CompressOutput == 2 || o_.CompressOutput == 3;
    RowPlan plan;
    for (int r = 0; r < rows; ++r)
        plan.Rows.push_back(
            {table_.RowItem(r), table_.RowKind(r), printer.RowLines(r),
             table_.RowKind(r) == ItemKind::Variable && IsHidden(table_.Stub.CategoryAt(r).Label)});
    plan.LineHeight = w_.MeasuredLineHeight;
    plan.Ecology = w_.EcologyFlag != 0;
    plan.Compress = o_.CompressOutput;
    plan.HeadingRows = o_.StubHeadingRows != 0;
    plan.VariableSpacing = o_.VariableSpacing;
    plan.TotalFirst = o_.TotalFirst != 0;

    int firstRow = 0, lastRow = -1, firstColumn = -1, lastColumn = -1, valuesDone = 0;
    // Goes through the column panels of one band of rows before moving to the next band. With rows
    // 0-19 and 20-29 and columns 0-9 and 10-14, the pages are 0-19 by 0-9, 0-19 by 10-14, 20-29 by
    // 0-9 and 20-29 by 10-14. Starting both last positions at -1 makes the first page begin at row
    // 0 and column 0.
    while (rows > 0 && columns > 0 && !(lastColumn == columns - 1 && lastRow == rows - 1)) {
        if (run_.StopRequested() || printer.Stopped()) {
            frame_.Discard();
            return;
        }
        if (lastColumn == columns - 1) lastColumn = -1;
        firstColumn = lastColumn + 1;
        lastColumn = NextPanel(panels, firstColumn).LastColumn;
        // A further panel of the same rows: firstRow and lastRow stay, and neither the title nor
        // the contents entry changes.
        if (firstColumn != 0) {
            pages.NewPage();
            printer.PrintSupplementalHeading(o_.SupplementalHeadingText);
        } else {
            firstRow = lastRow + 1;
            // The page's title names the stub variable of its first row.
            int labelRow = firstRow;
            // A Total row takes its variable from the neighbouring row, the next one when totals
            // come first and otherwise the one before; a Mean row takes the one before. If row 7
            // is a Total that closes its group and row 6 a Mean, the title comes from row 5. The
            // limits keep the index inside the printed rows.
            if (table_.RowKind(labelRow) == ItemKind::Total)
                labelRow = o_.TotalFirst ? std::min(labelRow + 1, rows - 1) : std::max(labelRow - 1, 0);
            if (table_.RowKind(labelRow) == ItemKind::Mean) labelRow = std::max(labelRow - 1, 0);
            SetPageTitle(firstRow, table_.Stub.ItemAt(labelRow).Heading);
            if (firstRow != 0) {
                pages.NewPage();
            } else {
                pages.PageHeading(w_.ExpandedTitle);
            }
            // Added after the new page has begun, so that the contents entry carries that page's
            // number.
            s_.TOCEntry += "\t" + Str(w_.PageNumber);
            printer.PrintSupplementalHeading(o_.SupplementalHeadingText);
            // Where the first row can start, below the headings. From position 1000, with two
            // heading lines of 200 and labels 400 high, it is 1800; a line of codes adds 200 and
            // significance tests add 400, which makes 2400. It is worked out after the
            // supplemental heading, which stands above the table.
            int start =
                w_.PagePosition + o_.BannerHeadingLines * w_.MeasuredLineHeight + printer.BannerLabelHeight();
            if (o_.BannerCodesShown) start += w_.MeasuredLineHeight;
            if (o_.SignificanceTests) start += 2 * w_.MeasuredLineHeight;
            if (o_.ExtraSpacing) start += 2 * w_.MeasuredLineHeight;
            plan.Start = start;
            plan.Limit = w_.PageBottom - w_.FootnoteHeight;
            lastRow = FitRows(plan, firstRow, valuesDone);
        }
        printer.PrintPage(firstRow, lastRow, firstColumn, lastColumn);
    }
    if (o_.ChiSquareAllPairs) printer.WriteChiSquareSection(settings.SigPrecision);
    // The loop looks for a stop at the start of a page, so one asked for during the last page or
    // the chi-square section is caught here.
    if (run_.StopRequested() || printer.Stopped()) {
        frame_.Discard();
        return;
    }
    if (map_) {
        // The labels as the codebook gives them: a label holding "=" stays whole.
        std::vector<std::string> rowLabels, columnLabels;
        for (int r = 0; r < rows; ++r)
            rowLabels.push_back(table_.Stub.CategoryAt(r).Label);
        columnLabels = marks.ColumnLabels;
        // Written before the results are finished, so a failure can still discard them and a
        // finished map always has its work file.
        if (FileResult r = WriteMapWorkFile(
                MapWorkFilePath(w_.OutputPath),
                MapWorkFileOf(table_, rowLabels, columnLabels, rows, columns, w_.PagePosition));
            !r) {
            frame_.Discard();
            run_.Errors.Fail(r.Message);
            return;
        }
    }
    frame_.FinishResults();
}

} // namespace

// The object lives for this one call, so no options or counts carry over to the next table.
void RunBannerTables(RunContext& run) {
    Banners(run).Run();
}
