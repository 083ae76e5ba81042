#include "analysis/procedures/components/PerceptualMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/options/OptionText.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/banners/BannerOptions.h"
#include "analysis/procedures/banners/MapWorkFile.h"
#include "analysis/procedures/components/CharacterMap.h"
#include "analysis/stats/CorrespondenceAnalysis.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/RtfText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"

namespace {

struct MapOptions {
    bool Abbreviate = false;    // AB
    bool Rescale = false;       // CG
    std::string Plots;          // PL: the letters A to D asked for
    int Decimals = 3;           // DG
    double Zoom = 1;            // ZF
    float ColumnSpacing = 0.1f; // CS, inches
    int NumberWidth = 1080;     // DW, twips
};

// The value of an item of the option text, through the one reader every
// procedure uses: a code counts only where an item begins, never inside
// another word or a quoted value.
std::optional<std::string> ValueOf(std::string_view text, std::string_view key) {
    std::optional<std::string> value = FindOptionValue(text, key);
    if (value && value->empty()) return std::nullopt;
    return value;
}

void YesNo(bool& setting, const std::optional<std::string>& value) {
    if (!value) return;
    if (value->front() == 'Y') setting = true;
    if (value->front() == 'N') setting = false;
}

void ApplyMapOptionText(MapOptions& o, std::string_view text, bool localZoom) {
    YesNo(o.Abbreviate, ValueOf(text, "AB"));
    YesNo(o.Rescale, ValueOf(text, "CG"));
    if (auto v = ValueOf(text, "PL")) {
        std::string_view letters = std::string_view(*v).substr(0, std::min<std::size_t>(4, v->size()));
        const std::size_t cut = letters.find_first_not_of("ABCD");
        if (cut != std::string_view::npos) letters = letters.substr(0, cut);
        o.Plots = std::string(letters);
    }
    if (auto v = ValueOf(text, "DG")) {
        const double x = Val(*v);
        if (x >= 1 && x < 7) o.Decimals = CIntClamped(x);
    }
    if (auto v = ValueOf(text, "ZF")) {
        const double x = Val(*v);
        if (localZoom && x >= 25 && x <= 200) o.Zoom = x / 100;
    }
    if (auto v = ValueOf(text, "CS")) {
        const double x = Val(*v);
        if (x > 0 && x <= 3) o.ColumnSpacing = static_cast<float>(x);
    }
    if (auto v = ValueOf(text, "DW")) {
        const double x = Val(*v);
        if (x >= 0.5 && x <= 1.5) o.NumberWidth = CLngClamped(x * 1440);
    }
}

std::string Fixed(double value, int decimals) {
    return Format(value, "0." + std::string(static_cast<std::size_t>(std::max(decimals, 1)), '0'));
}

stats::Matrix TableOf(const std::vector<std::vector<double>>& cells, std::size_t rows, std::size_t columns) {
    stats::Matrix m =
        stats::Matrix::Zero(static_cast<stats::Index>(rows), static_cast<stats::Index>(columns));
    for (std::size_t i = 0; i < rows && i < cells.size(); ++i)
        for (std::size_t j = 0; j < columns && j < cells[i].size(); ++j)
            m(static_cast<stats::Index>(i), static_cast<stats::Index>(j)) = cells[i][j];
    return m;
}

class MapRun {
public:
    explicit MapRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()), frame_(run, FrameStyle()) {}
    void Run();

private:
    static ProcedureFrameStyle FrameStyle() {
        ProcedureFrameStyle style;
        style.ProcedureCode = "MA";
        style.Rounding = ZoomRounding::TowardZero;
        style.FontSizeForPassOnly = true;
        return style;
    }
    bool RoomFor(int lines) const { return writer_.RoomForLines(lines); }
    void Line(const std::string& text) {
        writer_.PrintResults(text);
        writer_.EndLine();
    }
    void LabelSummary();
    bool EigenvalueSummary();
    bool PointSummary();
    bool DrawMaps();
    void DrawMap(char kind, const std::vector<MapPoint>& points);

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    MapOptions o_;
    MapWorkFile map_;
    stats::CorrespondenceDecomposition d_;
    stats::CorrespondencePoints points_;
};

void MapRun::LabelSummary() {
    const int all = static_cast<int>(map_.RowsA.size() + map_.ColumnsC.size());
    if (!RoomFor(all + 5)) {
        writer_.NewResultsPage();
    } else {
        writer_.EndLine();
        writer_.EndLine();
    }
    const std::string tabs = writer_.SetTabStops({2880, 4320}, {"r", "l"});
    const auto heading = [&] {
        Line("\\ul Summary of Row and Column Labels for Plots\\ulnone ");
        writer_.EndLine();
        writer_.PrintResults(tabs);
        Line("\\ul Row/Column\\tab Plot No.\\tab Value Label\\ulnone ");
    };
    heading();
    int number = 0;
    const struct {
        const char* name;
        const std::vector<std::string>& labels;
    } sections[] = {{"Active Rows", map_.RowsA},
                    {"Active Columns", map_.ColumnsC},
                    {"Passive Rows", map_.RowsB},
                    {"Passive Columns", map_.ColumnsD}};
    for (const auto& section : sections) {
        if (!RoomFor(static_cast<int>(section.labels.size()))) {
            writer_.NewResultsPage();
            heading();
        }
        for (std::size_t k = 0; k < section.labels.size(); ++k) {
            if (!RoomFor(1)) {
                writer_.NewResultsPage();
                heading();
            }
            Line((k == 0 ? std::string(section.name) : std::string()) + "\\tab " + Format(++number, "##0") +
                 "\\tab " + EscapeRtfText(section.labels[k]));
        }
    }
}

bool MapRun::EigenvalueSummary() {
    const auto n = static_cast<int>(d_.Eigenvalues.size());
    if (!RoomFor(n + 6)) {
        writer_.NewResultsPage();
    } else {
        writer_.EndLine();
        writer_.EndLine();
    }
    const std::string tabs = writer_.SetTabStops({2160, 3600, 5040}, {"r", "r", "r"});
    const auto heading = [&] {
        Line("\\ul Correspondence Analysis Eigenvalue Summary\\ulnone ");
        writer_.EndLine();
        writer_.PrintResults(tabs);
        Line("\\ul \\tab Eigenvalue\\tab Proportion\\tab Cumulative\\ulnone ");
    };
    heading();
    const double total = d_.TotalInertia;
    double cumulative = 0;
    for (int k = 0; k + 1 < n; ++k) {
        if (!RoomFor(1)) {
            writer_.NewResultsPage();
            heading();
        }
        double e = d_.Eigenvalues(k);
        if (static_cast<float>(e) < 0) e = 0;
        // A table without inertia has no shares to show.
        const double share = total > 0 ? e / total : 0;
        cumulative += share;
        Line("FACT" + IntegerText(k + 1) + "\\tab " + Fixed(e, o_.Decimals) + "\\tab " +
             Fixed(100 * share, 2) + "\\tab " + Fixed(100 * cumulative, 2));
        if (frame_.Stopped()) return false;
    }
    writer_.EndLine();
    Line("Total variance = " + Fixed(total, o_.Decimals));
    return true;
}

bool MapRun::PointSummary() {
    const int nA = static_cast<int>(map_.RowsA.size());
    const int nC = static_cast<int>(map_.ColumnsC.size());
    if (!RoomFor(nA + nC + 8)) {
        writer_.NewResultsPage();
    } else {
        writer_.EndLine();
        writer_.EndLine();
    }
    float size = run_.Settings.ResultsFontSize;
    Line(std::string("\\ul Correspondence Analysis Summary of Row and Column Points") +
         (o_.Rescale ? " with Carroll-Green-Schaffer Scaling" : "") + "\\ulnone ");
    writer_.EndLine();
    const int dg = o_.Decimals;
    // Coordinate, squared correlation and contribution of point i on factor k.
    const auto figures = [&](const stats::Matrix& coordinates, const stats::Vector& masses, std::size_t i,
                             stats::Index k) {
        const auto at = static_cast<stats::Index>(i);
        const double value = k < coordinates.cols() ? coordinates(at, k) : 0;
        return std::array<std::string, 3>{
            Fixed(value, dg), Fixed(stats::SquaredCosine(coordinates, at, k), dg),
            Fixed(stats::Contribution(coordinates, masses, points_, o_.Rescale, at, k), dg)};
    };
    // Narrow CS and DW options widen the columns to their widest entry and a
    // blank before it.
    int32_t widest = 0;
    for (const char* heading : {"Coordinate", "Corr.", "Contr."})
        widest = std::max(widest, writer_.MeasureTextWidth(heading, size));
    for (stats::Index k = 0; k < 2; ++k) {
        for (std::size_t i = 0; i < map_.ColumnsC.size(); ++i)
            for (const std::string& f : figures(points_.Columns, d_.ColumnMasses, i, k))
                widest = std::max(widest, writer_.MeasureTextWidth(f, size));
        for (std::size_t i = 0; i < map_.RowsA.size(); ++i)
            for (const std::string& f : figures(points_.Rows, d_.RowMasses, i, k))
                widest = std::max(widest, writer_.MeasureTextWidth(f, size));
    }
    const auto cs = static_cast<int32_t>(o_.ColumnSpacing * 1440);
    const int32_t column = PitchForWidest(cs + o_.NumberWidth, widest);
    int32_t label = 0;
    for (const auto* labels : {&map_.RowsA, &map_.ColumnsC})
        for (const std::string& l : *labels)
            label = std::max(label, writer_.MeasureTextWidth(l, size));
    label = std::max<int32_t>(std::min(label, w_.PrintableWidth - 1080 - 3 * column), 0);
    // The first heading keeps a blank before the one beside it too.
    const int32_t t1 =
        std::max(1080 + label + column, writer_.MeasureTextWidth("Value Label", size) + kMinimumColumnGap +
                                            writer_.MeasureTextWidth("Coordinate", size));
    const std::string headingTabs = writer_.SetTabStops({t1, t1 + column, t1 + 2 * column}, {"r", "r", "r"});
    const std::string rowTabs =
        writer_.SetTabStops({1080, t1, t1 + column, t1 + 2 * column}, {"l", "r", "r", "r"});
    const auto heading = [&] {
        writer_.PrintResults(headingTabs);
        Line("\\ul Value Label\\tab Coordinate\\tab Corr.\\tab Contr.\\ulnone ");
        writer_.PrintResults(rowTabs);
    };
    for (stats::Index k = 0; k < 2; ++k) {
        if (k == 1) {
            if (!RoomFor(nC + 4)) {
                writer_.NewResultsPage();
            } else {
                writer_.EndLine();
            }
        }
        Line("\\ul Factor " + IntegerText(k + 1) + "\\ulnone ");
        writer_.EndLine();
        heading();
        const auto block = [&](const char* prefix, const std::vector<std::string>& labels,
                               const stats::Matrix& coordinates, const stats::Vector& masses) {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (!RoomFor(1)) {
                    writer_.NewResultsPage();
                    heading();
                }
                const std::array<std::string, 3> f = figures(coordinates, masses, i, k);
                Line(prefix + IntegerText(static_cast<int64_t>(i + 1)) + "\\tab " + EscapeRtfText(labels[i]) +
                     "\\tab " + f[0] + "\\tab " + f[1] + "\\tab " + f[2]);
            }
        };
        block("C", map_.ColumnsC, points_.Columns, d_.ColumnMasses);
        if (!RoomFor(nA + 1)) {
            writer_.NewResultsPage();
            heading();
        } else {
            writer_.EndLine();
        }
        block("R", map_.RowsA, points_.Rows, d_.RowMasses);
    }
    return !frame_.Stopped();
}

// The maps PL asks for, in the order A to D: the active points, the passive
// ones projected onto the first two dimensions, and the origin.
bool MapRun::DrawMaps() {
    if (o_.Plots.empty()) return true;
    const stats::Index nA = static_cast<stats::Index>(map_.RowsA.size());
    const stats::Index nC = static_cast<stats::Index>(map_.ColumnsC.size());
    const stats::Matrix passiveRows = stats::ProjectPassive(
        TableOf(map_.BC, map_.RowsB.size(), map_.ColumnsC.size()), points_.Columns, points_, 2);
    const stats::Matrix passiveColumns = stats::ProjectPassive(
        TableOf(map_.AD, map_.RowsA.size(), map_.ColumnsD.size()).transpose(), points_.Rows, points_, 2);
    struct Group {
        const std::vector<std::string>* labels;
        const stats::Matrix* coordinates;
        bool row;
        int firstNumber;
    };
    const Group groups[] = {
        {&map_.RowsA, &points_.Rows, true, 1},
        {&map_.ColumnsC, &points_.Columns, false, static_cast<int>(nA) + 1},
        {&map_.RowsB, &passiveRows, true, static_cast<int>(nA + nC) + 1},
        {&map_.ColumnsD, &passiveColumns, false, static_cast<int>(nA + nC + map_.RowsB.size()) + 1},
    };
    // A point is placed by its coordinate as printed.
    const auto printed = [&](const stats::Matrix& m, std::size_t i, stats::Index k) {
        const auto at = static_cast<stats::Index>(i);
        return k < m.cols() && at < m.rows() ? Val(Fixed(m(at, k), o_.Decimals)) : 0.0;
    };
    for (const char kind : std::string("ABCD")) {
        if (o_.Plots.find(kind) == std::string::npos) continue;
        std::vector<MapPoint> points;
        for (const Group& g : groups) {
            if ((kind == 'C' && !g.row) || (kind == 'D' && g.row)) continue;
            for (std::size_t i = 0; i < g.labels->size(); ++i) {
                MapPoint p;
                p.Label = o_.Abbreviate ? IntegerText(g.firstNumber + static_cast<int>(i)) : (*g.labels)[i];
                p.X = kind == 'B' ? (g.row ? -1.0 : 1.0) : printed(*g.coordinates, i, 0);
                p.Y = printed(*g.coordinates, i, kind == 'B' ? 0 : 1);
                points.push_back(std::move(p));
            }
        }
        points.push_back({"0,0", 0, 0});
        if (!SortMapPoints(points, [this] { return frame_.Stopped(); })) return false;
        DrawMap(kind, points);
    }
    return !frame_.Stopped();
}

void MapRun::DrawMap(char kind, const std::vector<MapPoint>& points) {
    static const char* const titles[] = {"Two Dimension Row-Column Map", "One Dimension Row-Column Map",
                                         "Two Dimension Row Map", "Two Dimension Column Map"};
    writer_.NewResultsPage();
    Line(std::string("\\ul ") + titles[kind - 'A'] + "\\ulnone ");
    writer_.EndLine();
    for (const MapLine& line : CharacterMapLines(points, w_.PrintableWidth, w_.PageBottom, w_.LineHeight)) {
        for (int i = 0; i < line.EmptyLinesBefore; ++i)
            writer_.EndLine();
        std::vector<int32_t> tabs;
        std::vector<std::string> alignments;
        std::string text;
        for (const MapMark& mark : line.Marks) {
            tabs.push_back(mark.Tab);
            alignments.emplace_back(1, mark.Alignment);
            const std::string label = EscapeRtfText(mark.Label);
            text += mark.Alignment == 'r' ? "\\tab " + label + " +" : "\\tab + " + label;
        }
        writer_.PrintResults(writer_.SetTabStops(tabs, alignments) + text);
        writer_.EndLine();
    }
}

void MapRun::Run() {
    ProcedureState& s = run_.Procedure;
    s.ProcedureCode = "MA";
    const bool started = frame_.Start([&](const PrintOptions& print) -> std::optional<double> {
        o_.Zoom = print.zoom;
        const bool localZoom = run_.Settings.LocalZoom != 0;
        ApplyMapOptionText(o_, run_.Settings.DefaultOptions[19], localZoom);
        ApplyMapOptionText(o_, s.ProcedureOptions, localZoom);
        if (o_.Zoom != 1) o_.ColumnSpacing = static_cast<float>(o_.ColumnSpacing * o_.Zoom);
        return o_.Zoom;
    });
    if (!started) return;
    // With TY=I, R or P the table pass made a table of means and left no
    // table of counts to map (a Map work file there is an earlier run's).
    BannerOptions table;
    const std::string& stored = run_.Settings.DefaultOptions[19];
    ParseBannerOptions(IsAllBlanks(stored) ? kShippedBannerDefaults : stored, table, false);
    ParseBannerOptions(s.ProcedureOptions, table, false);
    const bool means = table.StubParametric != 0;
    std::string base = w_.OutputPath;
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".rtf") == 0) base.resize(base.size() - 4);
    std::string error;
    if (!means && !ReadMapWorkFile(base + "-Map", map_, error)) {
        // The table pass has finished its document; it stays as it is.
        run_.Errors.Fail(error);
        return;
    }
    // Go on in the table pass's document, below its table.
    std::string document;
    if (!ReadWholeFile(w_.OutputPath, document, &error)) {
        run_.Errors.Fail(error);
        return;
    }
    const std::size_t end = document.find_last_of('}');
    if (end != std::string::npos) document.resize(end);
    if (FileResult r = writer_.OpenResultsFile(w_.OutputPath); !r) {
        run_.Errors.Fail(r.Message);
        return;
    }
    writer_.PrintResults(document);
    std::string caption = "Perceptual Mapping";
    std::string title = s.ProcedureTitle;
    ReplaceFirst(title, "(#)", caption);
    // The table pass has already finished its last page (footnote and all),
    // so the analysis starts on a page of its own rather than below the
    // table at the saved position, which would run past the footnote.
    writer_.PrintResults("\\page ");
    w_.ExpandedTitle = title;
    frame_.WriteHeading(title);
    if (!s.TOCEntry.empty()) s.TOCEntry += "\r\n";
    s.TOCEntry += !title.empty() ? title : caption;

    const auto fail = [&](const std::string& message) {
        run_.Errors.ErrorMessage = message;
        writer_.EndLine();
        Line(EscapeRtfText(message));
        frame_.FinishResults();
    };
    if (means) {
        // Said in the document; the run goes on with the next procedure.
        writer_.EndLine();
        Line(EscapeRtfText(kMeansNotMapped));
        frame_.FinishResults();
        return;
    }
    if (map_.RowsA.size() < 3 || map_.ColumnsC.size() < 3)
        return fail("Error - There must be at least 3 rows and 3 columns.");
    if (o_.Abbreviate) LabelSummary();
    if (frame_.Stopped()) {
        frame_.FinishResults();
        return;
    }
    d_ = stats::DecomposeCorrespondence(TableOf(map_.AC, map_.RowsA.size(), map_.ColumnsC.size()));
    if (!d_.Converged) return fail("Matrix is singular. No further analysis is possible.");
    points_ = stats::PointsOf(d_, o_.Rescale);
    // A stop still ends the document properly.
    if (EigenvalueSummary() && PointSummary()) DrawMaps();
    frame_.FinishResults();
}

} // namespace

void RunCorrespondenceAnalysis(RunContext& run) {
    MapRun(run).Run();
}
