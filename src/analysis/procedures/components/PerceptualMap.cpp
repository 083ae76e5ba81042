#include "analysis/procedures/components/PerceptualMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/options/OptionReader.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/banners/BannerOptions.h"
#include "analysis/procedures/banners/MapWorkFile.h"
#include "analysis/procedures/components/CharacterMap.h"
#include "analysis/stats/CorrespondenceAnalysis.h"
#include "base/NumberText.h"
#include "base/Paths.h"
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

// PL: the leading letters among A to D (at most four), as they are given.
void ReadPlots(MapOptions& o, std::string_view value) {
    std::string_view letters = value.substr(0, std::min<std::size_t>(4, value.size()));
    const std::size_t cut = letters.find_first_not_of("ABCD");
    if (cut != std::string_view::npos) letters = letters.substr(0, cut);
    o.Plots = std::string(letters);
}

// CS takes a wider range than its row offers: above 0 up to 3 inches.
void ReadColumnSpacing(MapOptions& o, std::string_view value) {
    const double x = Val(value);
    if (x > 0 && x <= 3) o.ColumnSpacing = static_cast<float>(x);
}

// DW (no row of its own): the number columns from half an inch to an inch
// and a half, in twips.
void ReadNumberWidth(MapOptions& o, std::string_view value) {
    const double x = Val(value);
    if (x >= 0.5 && x <= 1.5) o.NumberWidth = CLngClamped(x * 1440);
}

const OptionReader<MapOptions>& MapReader() {
    static const OptionReader<MapOptions> reader =
        OptionReader<MapOptions>(kMapOptionTable)
            .YesNo("AB", &MapOptions::Abbreviate)
            .YesNo("CG", &MapOptions::Rescale)
            .Own("PL", ReadPlots)
            .InRange("DG", [](MapOptions& o, double places) { o.Decimals = CIntClamped(places); })
            .InRange("ZF", [](MapOptions& o, double zoom) { o.Zoom = zoom / 100; })
            .Own("CS", ReadColumnSpacing)
            .Own("DW", ReadNumberWidth);
    return reader;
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
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kMapOptionTable, FrameStyleOf(ZoomRounding::TowardZero, true)), table_(run.Writer) {}
    void Run();

private:
    void LabelSummary();
    bool EigenvalueSummary();
    bool PointSummary();
    bool DrawMaps();
    void DrawMap(char kind, const std::vector<MapPoint>& points);

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    MapOptions o_;
    MapWorkFile map_;
    stats::CorrespondenceDecomposition d_;
    stats::CorrespondencePoints points_;
};

void MapRun::LabelSummary() {
    const int all = static_cast<int>(map_.RowsA.size() + map_.ColumnsC.size());
    if (!frame_.Room(all + 5)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    const auto heading = [&] {
        table_.UnderlinedLine("Summary of Row and Column Labels for Plots");
        table_.BlankLines(1);
        table_.Stops({{2880, CellAlign::Right}, {4320, CellAlign::Left}});
        table_.UnderlinedRow({"Row/Column", "Plot No.", "Value Label"});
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
        if (!frame_.Room(static_cast<int>(section.labels.size()))) {
            table_.NewPage();
            heading();
        }
        for (std::size_t k = 0; k < section.labels.size(); ++k) {
            if (!frame_.Room(1)) {
                table_.NewPage();
                heading();
            }
            table_.Row({k == 0 ? std::string(section.name) : std::string(), Format(++number, "##0"),
                        Plain(section.labels[k])});
        }
    }
}

bool MapRun::EigenvalueSummary() {
    const auto n = static_cast<int>(d_.Eigenvalues.size());
    if (!frame_.Room(n + 6)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    const auto heading = [&] {
        table_.UnderlinedLine("Correspondence Analysis Eigenvalue Summary");
        table_.BlankLines(1);
        table_.Stops({{2160, CellAlign::Right}, {3600, CellAlign::Right}, {5040, CellAlign::Right}});
        table_.UnderlinedRow({"", "Eigenvalue", "Proportion", "Cumulative"});
    };
    heading();
    const double total = d_.TotalInertia;
    double cumulative = 0;
    for (int k = 0; k + 1 < n; ++k) {
        if (!frame_.Room(1)) {
            table_.NewPage();
            heading();
        }
        double e = d_.Eigenvalues(k);
        if (static_cast<float>(e) < 0) e = 0;
        // A table without inertia has no shares to show.
        const double share = total > 0 ? e / total : 0;
        cumulative += share;
        table_.Row({"FACT" + IntegerText(k + 1), FixedDecimals(e, o_.Decimals), FixedDecimals(100 * share, 2),
                    FixedDecimals(100 * cumulative, 2)});
        if (frame_.Stopped()) return false;
    }
    table_.Line();
    table_.Line("Total variance = " + FixedDecimals(total, o_.Decimals));
    return true;
}

bool MapRun::PointSummary() {
    const int nA = static_cast<int>(map_.RowsA.size());
    const int nC = static_cast<int>(map_.ColumnsC.size());
    if (!frame_.Room(nA + nC + 8)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    float size = run_.Settings.ResultsFontSize;
    table_.UnderlinedLine(std::string("Correspondence Analysis Summary of Row and Column Points") +
                          (o_.Rescale ? " with Carroll-Green-Schaffer Scaling" : ""));
    table_.BlankLines(1);
    const int dg = o_.Decimals;
    // Coordinate, squared correlation and contribution of point i on factor k.
    const auto figures = [&](const stats::Matrix& coordinates, const stats::Vector& masses, std::size_t i,
                             stats::Index k) {
        const auto at = static_cast<stats::Index>(i);
        const double value = k < coordinates.cols() ? coordinates(at, k) : 0;
        return std::array<std::string, 3>{
            FixedDecimals(value, dg), FixedDecimals(stats::SquaredCosine(coordinates, at, k), dg),
            FixedDecimals(stats::Contribution(coordinates, masses, points_, o_.Rescale, at, k), dg)};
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
    const std::vector<TabStop> headingStops = {
        {t1, CellAlign::Right}, {t1 + column, CellAlign::Right}, {t1 + 2 * column, CellAlign::Right}};
    const std::vector<TabStop> rowStops = {
        {1080, CellAlign::Left}, headingStops[0], headingStops[1], headingStops[2]};
    const auto heading = [&] {
        table_.Stops(headingStops);
        table_.UnderlinedRow({"Value Label", "Coordinate", "Corr.", "Contr."});
        table_.Stops(rowStops);
    };
    for (stats::Index k = 0; k < 2; ++k) {
        if (k == 1) {
            if (!frame_.Room(nC + 4)) {
                table_.NewPage();
            } else {
                table_.Line();
            }
        }
        table_.UnderlinedLine("Factor " + IntegerText(k + 1));
        table_.BlankLines(1);
        heading();
        const auto block = [&](const char* prefix, const std::vector<std::string>& labels,
                               const stats::Matrix& coordinates, const stats::Vector& masses) {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (!frame_.Room(1)) {
                    table_.NewPage();
                    heading();
                }
                const std::array<std::string, 3> f = figures(coordinates, masses, i, k);
                table_.Row(
                    {prefix + IntegerText(static_cast<int64_t>(i + 1)), Plain(labels[i]), f[0], f[1], f[2]});
            }
        };
        block("C", map_.ColumnsC, points_.Columns, d_.ColumnMasses);
        if (!frame_.Room(nA + 1)) {
            table_.NewPage();
            heading();
        } else {
            table_.Line();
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
        return k < m.cols() && at < m.rows() ? Val(FixedDecimals(m(at, k), o_.Decimals)) : 0.0;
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
    table_.NewPage();
    table_.UnderlinedLine(titles[kind - 'A']);
    table_.BlankLines(1);
    for (const MapLine& line : CharacterMapLines(points, w_.PrintableWidth, w_.PageBottom, w_.LineHeight)) {
        table_.BlankLines(line.EmptyLinesBefore);
        std::vector<TabStop> stops;
        std::string text;
        for (const MapMark& mark : line.Marks) {
            stops.push_back({mark.Tab, AlignOfLetter(std::string_view(&mark.Alignment, 1))});
            const std::string label = Plain(mark.Label);
            text += Indented(mark.Alignment == 'r' ? label + " +" : "+ " + label);
        }
        table_.Stops(stops);
        table_.Line(text);
    }
}

void MapRun::Run() {
    ProcedureState& s = run_.Procedure;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            o_.Zoom = print.zoom;
            texts.Each([&](std::string_view text) { MapReader().Read(o_, text, texts.LocalZoom ? 1 : 0); });
            if (o_.Zoom != 1) o_.ColumnSpacing = static_cast<float>(o_.ColumnSpacing * o_.Zoom);
            return o_.Zoom;
        });
    if (!started) return;
    // With TY=I, R or P the table pass made a table of means and left no
    // table of counts to map (a Map work file there is an earlier run's).
    BannerOptions table;
    const std::string& stored = frame_.StoredOptions();
    ParseBannerOptions(IsAllBlanks(stored) ? kShippedBannerDefaults : stored, table, false);
    ParseBannerOptions(s.ProcedureOptions, table, false);
    const bool means = table.StubParametric != 0;
    const std::string workPath = MapWorkFilePath(w_.OutputPath);
    // The table step removed the last work file before it began: with none
    // now, it refused the table (its results say why), was stopped or failed
    // (the run knows), and there is nothing to map. The run goes on.
    if (run_.Errors.Failed() || (!means && !PathExists(workPath))) return;
    std::string error;
    if (!means && !ReadMapWorkFile(workPath, map_, error)) {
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
    table_.Text(document);
    std::string caption = "Perceptual Mapping";
    std::string title = s.ProcedureTitle;
    ReplaceFirst(title, "(#)", caption);
    // The table pass has already finished its last page (footnote and all),
    // so the analysis starts on a page of its own rather than below the
    // table at the saved position, which would run past the footnote.
    table_.PageBreak();
    w_.ExpandedTitle = title;
    frame_.WriteHeading(title);
    if (!s.TOCEntry.empty()) s.TOCEntry += "\r\n";
    s.TOCEntry += !title.empty() ? title : caption;

    // The document was taken up again rather than opened by the frame: a
    // failure ends it after what it holds.
    const auto fail = [&](const std::string& message) {
        run_.Errors.ErrorMessage = message;
        frame_.FinishAfterMessage(message);
    };
    if (means) {
        // Said in the document; the run goes on with the next procedure.
        frame_.FinishAfterMessage(kMeansNotMapped);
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
