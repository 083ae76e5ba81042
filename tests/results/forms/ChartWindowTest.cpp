/*
 * Opens ChartWindow on graph files and checks that the figures in them reach the chart model, the
 * Qt series, the three-dimensional scene, the exports and the print. Some graph files come from
 * the demo procedure runs, others are built as a GraphBlock and committed with GraphFileWriter.
 * The tests share the global settings, so a value a window is to follow is set before that window
 * is built. ShowGraph selects a block, after which Model(), Chart() and Shown3D() describe it.
 * Messages and help requests land in the platform double, where the tests look for them or for
 * their absence.
 */
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QTest>
#include <cmath>
#include <cstring>
#include <set>

#include "ResultsFixture.h"
#include "WindowTest.h"
#include "analysis/output/GraphFileWriter.h"
#include "base/SafeFile.h"
#include "forms/HelpTopics.h"
#include "results/GraphFile.h"
#include "results/forms/ChartDialogs.h"
#include "results/forms/ChartWindow.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Each test gets a new object of this class, so the temporary folder and the platform doubles are
// its own, while the settings are global and have to be put back by hand.
class ChartWindowTest : public ::testing::Test {
protected:
    // The demo run installs platform doubles of its own: before the fixture's.
    static void SetUpTestSuite() {
        // This works because SetUpTestSuite is static and runs before the first test object, and
        // with it the platform member, is constructed.
        DemoOutputs();
        DemoOutputs3D();
    }
    void SetUp() override {
        ResetSettings();
        // Set after the reset, so that this test's folder is what the windows find as the project
        // path.
        Settings().ProjectPath = folder.Path();
        Settings().GraphPrintStyle = 1;
        Settings().GraphBackgroundColor = 15;
        Settings().GraphLegendSize = 100;
        // The accessor hands out shared state, so a selection made in an earlier test would
        // otherwise decide which graph the next window starts with.
        SelectedGraphIndex() = 0;
    }
    void TearDown() override { ResetSettings(); }

    // The delimited file as Python's csv module reads it.
    std::vector<std::vector<std::string>> PythonCsv(const std::string& path, const char* delimiter) {
        // Cells come back joined by the control characters 0x1f and 0x1e rather than by commas and
        // line ends, since a quoted cell may itself hold a comma or a line break. The empty end=
        // keeps print from adding a newline to the last cell. The file is decoded as cp1252, and
        // the delimiter travels as an argument, so a tab arrives as the character itself.
        QProcess python;
        python.start("python3",
                     {"-c",
                      QString("import csv,sys\n"
                              "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='cp1252'),"
                              "delimiter=sys.argv[2]))\n"
                              "print('\\x1e'.join('\\x1f'.join(r) for r in rows),end='')"),
                      QString::fromStdString(path), delimiter});
        EXPECT_TRUE(python.waitForFinished(30000));
        std::vector<std::vector<std::string>> rows;
        // Splitting an empty output still yields one row with one empty cell, so a Python run that
        // printed nothing shows up in the callers' comparison of row counts.
        for (const QString& row : QString::fromUtf8(python.readAllStandardOutput()).split(QChar(0x1e))) {
            std::vector<std::string> cells;
            for (const QString& cell : row.split(QChar(0x1f)))
                cells.push_back(cell.toStdString());
            rows.push_back(cells);
        }
        return rows;
    }

    // Declared before the platform doubles and so destroyed after them, because members go in
    // reverse order.
    TempDir folder;
    ScopedPlatform platform;
};

TEST_F(ChartWindowTest, DrawsEveryBlockTheProceduresWrite) {
    int drawn = 0;
    std::set<int> types;
    for (const ProcedureOutput& out : DemoOutputs()) {
        // A procedure that wrote no graph leaves the path empty; there is nothing to open for it.
        if (out.GraphFile.empty()) continue;
        // The scan reads the file apart from the window, so its names serve as the expectation for
        // the window's list.
        const GraphList list = ScanPredefinedGraphs(out.GraphFile);
        ASSERT_TRUE(list.Valid) << out.GraphFile;
        ChartWindow window(out.GraphFile);
        window.show();
        // An assertion rather than an expectation, because the loop below uses the list's index
        // for list.Names as well.
        ASSERT_EQ(window.cboGraphType->count(), static_cast<int>(list.Names.size()));
        for (int i = 0; i < window.cboGraphType->count(); ++i) {
            window.ShowGraph(i);
            const ChartModel& m = window.Model();
            EXPECT_GT(m.Points, 0) << list.Names[i];
            EXPECT_FALSE(window.Chart()->series().isEmpty()) << list.Names[i];
            const QImage picture = window.Picture(640, 480);
            EXPECT_FALSE(picture.isNull());
            // insert() reports true just for the first graph of a type, which gives one screenshot
            // for each type instead of one for each graph.
            if (types.insert(m.GraphType).second)
                SaveScreenshot(&window, QString("chart-type%1-%2").arg(m.GraphType).arg(out.Kind.c_str()));
            ++drawn;
        }
    }
    // Guards against a pass without any drawing: with empty paths throughout, the loop would check
    // nothing and this count would be 0.
    EXPECT_GT(drawn, 3);
    // Pies and bars at least.
    EXPECT_GT(types.count(1) + types.count(2), 0u);
    // Each of these sums accepts either number of a pair of graph types, so the test holds
    // whichever of the two the demo run wrote.
    EXPECT_GT(types.count(3) + types.count(4), 0u);
    EXPECT_GT(types.count(8) + types.count(14), 0u);
    EXPECT_TRUE(platform.messages.Shown().empty());
}

// The demo's one-table DESCRIPTIVE run (the four ratings, age and the
// recommendation, rows sorted by their valid count) drawn with the settings
// a new user gets from the template. Figures from R, with d <-
// read.fwf("examples/Satisfaction.dat", widths=c(6,2,2,1,1,1,1,2)) and for
// each column x (blanks dropped): min(x); quantile(x, .25, type=4);
// median(x); quantile(x, .75, type=4); max(x); table(x) for VALUE.
TEST_F(ChartWindowTest, ChartsShowTheProceduresFigures) {
    // Declared ahead of homeEnv, which is given its path, so the directory still exists while the
    // variable is in force. The three variables are put in place before the settings are read
    // below.
    TempDir home;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    // The fixture has already put values such as GraphPrintStyle into the settings. They are
    // cleared again so that the chart is drawn with what ReadSettings delivers.
    ResetSettings();
    ResetSecretStore();
    SettingsFile().LoginName = "analyst";
    ASSERT_TRUE(ReadSettings().Ok);
    // Has to be repeated here, after the second reset and the reading, since the path given in
    // SetUp came before both.
    Settings().ProjectPath = folder.Path();

    const std::string graph = DemoOutput("DESCRIPTIVE").GraphFile;
    ASSERT_FALSE(graph.empty());
    ChartWindow window(graph);
    window.resize(1000, 700);
    window.show();
    // The pointer is fetched once and read after ShowGraph, so the test also relies on the window
    // changing this label's text and not replacing the label.
    const QLabel* caption = window.mdiGraphMover->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);

    // Box and whisker: minimum, quartiles, median and maximum of each variable.
    window.ShowGraph(window.cboGraphType->findText("Box & Whisker"));
    // The five figures stand in the order minimum, lower quartile, median, upper quartile,
    // maximum, which is also the order of the model's columns. For the age row, column 2 is the
    // median 51.
    const struct {
        const char* label;
        double figures[5];
    } boxes[] = {
        {"Overall, how satisfied are you with our service?", {1, 3, 4, 4, 5}},
        {"How satisfied are you with the quality of our products?", {1, 3, 4, 5, 5}},
        {"How satisfied are you with the value for money?", {1, 2, 3, 4, 5}},
        {"How satisfied are you with our staff?", {1, 3, 4, 5, 5}},
        {"Age in years", {18, 33, 51, 67, 84}},
        {"How likely are you to recommend us to a friend or colleague (0-10)?", {0, 5, 7, 8, 10}},
    };
    const ChartModel& box = window.Model();
    ASSERT_EQ(box.Points, 6);
    EXPECT_EQ(box.Title, "Satisfaction ratings");
    EXPECT_EQ(window.Chart()->title(), "Satisfaction ratings");
    EXPECT_EQ(caption->text(), "Box & Whisker");
    ASSERT_EQ(window.Chart()->series().size(), 1);
    auto* boxSeries = qobject_cast<QBoxPlotSeries*>(window.Chart()->series().front());
    ASSERT_NE(boxSeries, nullptr);
    ASSERT_EQ(boxSeries->count(), 6);
    // Translates the column k of the table above into the position Qt gives that figure inside a
    // box set, so the same k can be compared in the model and in the drawn series.
    const int parts[5] = {QBoxSet::LowerExtreme, QBoxSet::LowerQuartile, QBoxSet::Median,
                          QBoxSet::UpperQuartile, QBoxSet::UpperExtreme};
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(box.AxisLabels[static_cast<size_t>(p)], boxes[p].label);
        for (int k = 0; k < 5; ++k) {
            // Model and series are checked separately: if just the second check fails, the figures
            // were read correctly and went astray on the way into the Qt chart.
            EXPECT_DOUBLE_EQ(box.Value(p, k), boxes[p].figures[k]) << boxes[p].label << " " << k;
            EXPECT_DOUBLE_EQ(boxSeries->boxSets()[p]->at(parts[k]), boxes[p].figures[k]) << boxes[p].label;
        }
        EXPECT_FALSE(box.IsGiven(p, 5)) << "no sixth figure is asked for";
    }
    // Readable texts: the template's sizes are sevenths of a point.
    for (QAbstractAxis* axis : window.Chart()->axes())
        EXPECT_GE(axis->labelsFont().pointSizeF(), 8.0);
    EXPECT_GE(window.Chart()->titleFont().pointSizeF(), 14.0);
    SaveScreenshot(&window, "chart-box-whisker-demo");

    // Histogram of VALUE: one bar per class, the class counts.
    window.ShowGraph(
        window.cboGraphType->findText("Histogram: How satisfied are you with the value for money?"));
    const ChartModel& histogram = window.Model();
    // The five counts add up to 300, the number of valid answers to this question.
    const double counts[5] = {18, 65, 101, 79, 37};
    ASSERT_EQ(histogram.Points, 5);
    EXPECT_EQ(window.Chart()->title(), "How satisfied are you with the value for money?");
    auto* bars = qobject_cast<QBarSeries*>(window.Chart()->series().front());
    ASSERT_NE(bars, nullptr);
    // With a single bar set, the value at index p is the bar of class p, which the loop below
    // depends on.
    ASSERT_EQ(bars->barSets().size(), 1);
    ASSERT_EQ(bars->barSets()[0]->count(), 5);
    for (int p = 0; p < 5; ++p) {
        EXPECT_DOUBLE_EQ(histogram.Value(p, 0), counts[p]);
        EXPECT_DOUBLE_EQ(bars->barSets()[0]->at(p), counts[p]);
    }
    // axes() returns the value axis too; the cast is null for that one, so the category axis is
    // what remains.
    QBarCategoryAxis* classes = nullptr;
    for (QAbstractAxis* axis : window.Chart()->axes())
        if (auto* a = qobject_cast<QBarCategoryAxis*>(axis)) classes = a;
    ASSERT_NE(classes, nullptr);
    // Every class is labelled with its range (the file names only 1 and 5),
    // and a histogram's bars touch.
    ASSERT_EQ(classes->count(), 5);
    // The range 1 to 5 in five classes gives a width of (5 - 1) / 5 = 0.8, hence 1-1.8, 1.8-2.6,
    // 2.6-3.4, 3.4-4.2 and 4.2-5. Each whole-number answer falls inside one class, which is why
    // the bars equal the plain table of answers.
    EXPECT_EQ(classes->at(0), "1-1.8");
    EXPECT_EQ(classes->at(2), "2.6-3.4");
    EXPECT_EQ(classes->at(4), "4.2-5");
    // Qt measures the bar width as a share of the category, so 1.0 leaves no gap between
    // neighbours.
    EXPECT_DOUBLE_EQ(bars->barWidth(), 1.0);
    SaveScreenshot(&window, "chart-histogram-demo");
    ResetSecretStore();
}

namespace {
// Area of a flat polygon by the shoelace formula: cross products of neighbouring corners, halved.
// For (0,0), (2,0), (2,3), (0,3) the terms are 0, 6, 6 and 0, which gives 12 / 2 = 6. The corners
// must follow the outline in order; the absolute value makes the direction irrelevant, and fewer
// than three corners give 0.
double FaceArea(const Face3D& f) {
    double a = 0;
    for (size_t i = 0; i < f.Corners.size(); ++i) {
        const Vec2& p = f.Corners[i];
        const Vec2& q = f.Corners[(i + 1) % f.Corners.size()];
        a += p.X * q.Y - q.X * p.Y;
    }
    return std::abs(a) / 2;
}
} // namespace

// With "Use 3D" the procedures write the three-dimensional types; the window
// draws them with depth, and what it draws holds the procedures' figures.
// VALUE's class counts (R: table(d$V4)) are 18, 65, 101, 79, 37.
TEST_F(ChartWindowTest, ThreeDimensionalChartsCarryTheFigures) {
    // Holds type and style in one number, type * 10 + style, so 141 is type 14 in style 1. The
    // encoding is unambiguous as long as a style stays below 10.
    std::set<int> types;
    for (const ProcedureOutput& out : DemoOutputs3D()) {
        if (out.GraphFile.empty()) continue;
        ChartWindow window(out.GraphFile);
        window.resize(1000, 700);
        window.show();
        for (int i = 0; i < window.cboGraphType->count(); ++i) {
            window.ShowGraph(i);
            const ChartModel& m = window.Model();
            const bool threeD = m.GraphType == 2 || m.GraphType == 4 || m.GraphType == 14;
            // Must stop the test on a mismatch, since the scene pointer is dereferenced below for
            // the types that count as three-dimensional.
            ASSERT_EQ(window.Shown3D() != nullptr, threeD) << m.Name;
            EXPECT_NE(m.GraphType, 1) << "a flat pie with Use 3D: " << m.Name;
            EXPECT_NE(m.GraphType, 3) << "a flat bar with Use 3D: " << m.Name;
            if (!threeD) continue;
            const Scene3D& scene = *window.Shown3D();
            // One slot for each value, laid out point by point: value (p, s) sits at p * Series +
            // s. With two series, point 3 of series 1 is slot 7.
            std::vector<double> area(static_cast<size_t>(m.Points * m.Series), 0);
            size_t tops = 0, sides = 0, ribbon = 0;
            for (const Face3D& f : scene.Faces) {
                // A negative point marks a face that belongs to no value, which would otherwise
                // index in front of the area array.
                if (f.Point < 0) continue;
                tops += f.Kind == FaceKind::Top;
                sides += f.Kind == FaceKind::Side;
                ribbon += f.Kind == FaceKind::Ribbon;
                // A pie slice shows its share on its top, a bar its value on its front, so a
                // different kind of face is measured for each. The areas are added up, so a value
                // drawn as several faces is counted whole.
                const FaceKind measured = m.GraphType == 2 ? FaceKind::Top : FaceKind::Front;
                if (f.Kind == measured)
                    area[static_cast<size_t>(f.Point * m.Series + f.Series)] += FaceArea(f);
            }
            // Depth shows: tops and sides of pies and bars, a band along the curve.
            if (m.GraphType == 14) {
                // The band joins neighbouring points, so n points make n - 1 pieces.
                EXPECT_EQ(ribbon, static_cast<size_t>(m.Points - 1)) << m.Name;
            } else {
                EXPECT_GT(tops, 0u) << m.Name;
                EXPECT_GT(sides, 0u) << m.Name;
            }
            // Pie tops are the shares and bar fronts the values (parallel
            // projection keeps ratios of areas in one plane).
            if (m.GraphType == 2 || m.GraphType == 4) {
                // Negative values count as nothing on both sides of the comparison. Dividing by
                // the totals removes the scale of the drawing: a value of 18 among 300 must cover
                // 0.06 of the measured area. Pies get the wider tolerance because their round edge
                // is made of straight pieces between corners.
                double total = 0, areaTotal = 0;
                for (int p = 0; p < m.Points; ++p)
                    for (int s = 0; s < m.Series; ++s) {
                        total += std::max(0.0, m.Value(p, s));
                        areaTotal += area[static_cast<size_t>(p * m.Series + s)];
                    }
                for (int p = 0; p < m.Points; ++p)
                    for (int s = 0; s < m.Series; ++s)
                        EXPECT_NEAR(area[static_cast<size_t>(p * m.Series + s)] / areaTotal,
                                    std::max(0.0, m.Value(p, s)) / total, m.GraphType == 2 ? 2e-3 : 1e-9)
                            << m.Name << " " << p << " " << s;
            }
            if (m.Name == "Histogram: How satisfied are you with the value for money?") {
                const double counts[5] = {18, 65, 101, 79, 37};
                ASSERT_EQ(m.Points, 5);
                for (int p = 0; p < 5; ++p)
                    EXPECT_DOUBLE_EQ(m.Value(p, 0), counts[p]);
                // With one series, slot 2 is the third class and slot 0 the first, so the fronts
                // must stand as 101 to 18. That proportion holds just while the bars start at
                // zero, which the next check covers.
                EXPECT_NEAR(area[2] / area[0], 101.0 / 18.0, 1e-9);
                EXPECT_DOUBLE_EQ(scene.AxisMinimum, 0);
                EXPECT_GE(scene.AxisMaximum, 101);
            }
            if (types.insert(m.GraphType * 10 + m.GraphStyle).second)
                SaveScreenshot(&window,
                               QString("chart-3d-type%1-style%2").arg(m.GraphType).arg(m.GraphStyle));
        }
    }
    // 20, 40 and 141 read as types 2, 4 and 14 in styles 0, 0 and 1.
    EXPECT_TRUE(types.count(20)) << "a 3-D pie";
    EXPECT_TRUE(types.count(40)) << "a 3-D vertical bar";
    EXPECT_TRUE(types.count(141)) << "a 3-D distribution curve";
    EXPECT_TRUE(platform.messages.Shown().empty());
}

// The true three-dimensional switch hands the view to the settings: turned
// to the left the bars show their left sides, and perspective changes the
// picture.
TEST_F(ChartWindowTest, TrueThreeDimensionalViewFollowsTheSettings) {
    GraphBlock bars;
    bars.Name = "Vertical Bar";
    bars.GraphType = 4;
    bars.Title = "Visits";
    // One row of three values with a label for each gives three categories and a single series.
    bars.RowCount = 1;
    bars.ValuesPerRow = 3;
    bars.PointLabels = {"North", "South", "West"};
    bars.SetLabels = {"", "", ""};
    bars.DataRows = {{"10", "20", "30"}};
    GraphFileWriter writer(folder.File("analyst.gph"));
    writer.Append(bars);
    ASSERT_TRUE(writer.Commit().Ok);

    // Where the first bar's side lies against its front.
    auto sideCentreLeftOfFront = [](const Scene3D& scene) {
        // Compares the mean x of the corners of the first bar's side face with that of its front
        // face. A kind of face that does not occur leaves its mean at 0, and with several of one
        // kind the last one counts.
        double side = 0, front = 0;
        for (const Face3D& f : scene.Faces) {
            if (f.Point != 0 || (f.Kind != FaceKind::Side && f.Kind != FaceKind::Front)) continue;
            double x = 0;
            for (const Vec2& c : f.Corners)
                x += c.X / static_cast<double>(f.Corners.size());
            (f.Kind == FaceKind::Side ? side : front) = x;
        }
        return side < front;
    };
    // The rotation is set although the switch is off, so that the view of 20 read below shows it
    // was passed over.
    Settings().GraphTrue3D = 0;
    Settings().GraphTrue3DRotation = -40;
    ChartWindow oblique(writer.Path());
    oblique.show();
    ASSERT_NE(oblique.Shown3D(), nullptr);
    EXPECT_EQ(oblique.View3D().Rotation, 20) << "the switch off keeps the fixed view";
    EXPECT_FALSE(sideCentreLeftOfFront(*oblique.Shown3D()));
    const QImage obliquePicture = oblique.Picture(640, 480);

    // The first window is left as it is; the second one is built after these values are set and
    // takes its view from them.
    Settings().GraphTrue3D = 1;
    Settings().GraphTrue3DDepth = 100;
    Settings().GraphTrue3DElevation = 35;
    Settings().GraphTrue3DPerspective = 60;
    ChartWindow turned(writer.Path());
    turned.resize(1000, 700);
    turned.show();
    ASSERT_NE(turned.Shown3D(), nullptr);
    EXPECT_EQ(turned.View3D().Rotation, -40);
    EXPECT_TRUE(sideCentreLeftOfFront(*turned.Shown3D()));
    // Both pictures are asked for at 640 by 480, so they do not differ merely by the windows'
    // sizes.
    EXPECT_NE(turned.Picture(640, 480), obliquePicture);
    // The legend-free single series still draws every category label.
    int categories = 0;
    for (const Label3D& l : turned.Shown3D()->Labels)
        categories += !l.ValueLabel;
    EXPECT_EQ(categories, 3);
    SaveScreenshot(&turned, "chart-3d-true-view");
}

TEST_F(ChartWindowTest, ExportsReadBackAsTheChart) {
    const std::string graph = DemoOutput("CROSSTABS").GraphFile;
    ASSERT_FALSE(graph.empty());
    ChartWindow window(graph);
    window.show();
    const ChartModel& m = window.Model();
    // Several series are needed for the header row and the inner loop to check more than one
    // column.
    ASSERT_GT(m.Series, 1);

    std::string error;
    const std::string csv = folder.File("chart.csv");
    ASSERT_TRUE(window.SaveDelimited(csv, ',', error)) << error;
    auto rows = PythonCsv(csv, ",");
    // One header row with the legend labels comes in front of the points, and the first column
    // holds the axis labels. That is why rows and columns are shifted by one below and the corner
    // cell is empty.
    ASSERT_EQ(rows.size(), static_cast<size_t>(m.Points + 1));
    EXPECT_EQ(rows[0][0], "");
    for (int s = 0; s < m.Series; ++s)
        EXPECT_EQ(rows[0][s + 1], m.LegendLabels[s]);
    for (int p = 0; p < m.Points; ++p) {
        EXPECT_EQ(rows[p + 1][0], m.AxisLabels[p]);
        // The leading "0" lets an empty cell read as 0, where std::stod would throw on an empty
        // string; "12" becomes "012" and still reads 12. It suits non-negative figures, as "0-5"
        // would stop at 0.
        for (int s = 0; s < m.Series; ++s)
            EXPECT_DOUBLE_EQ(std::stod("0" + rows[p + 1][s + 1]), m.Value(p, s));
    }
    const std::string tab = folder.File("chart.txt");
    ASSERT_TRUE(window.SaveDelimited(tab, '\t', error));
    // Reading the tab file must give the same cells, so nothing but the separator may depend on
    // the delimiter.
    EXPECT_EQ(PythonCsv(tab, "\t"), rows);

    const std::string svg = folder.File("chart.svg");
    ASSERT_TRUE(window.SaveImage(svg, error)) << error;
    QSvgRenderer renderer(QString::fromStdString(svg));
    EXPECT_TRUE(renderer.isValid());
    for (const char* name : {"chart.png", "chart.jpg"}) {
        ASSERT_TRUE(window.SaveImage(folder.File(name), error));
        EXPECT_FALSE(QImage(QString::fromStdString(folder.File(name))).isNull()) << name;
    }
    // A picture that cannot be written whole leaves the earlier one as it was.
    for (const char* name : {"chart.png", "chart.svg"}) {
        std::string before;
        ASSERT_TRUE(ReadWholeFile(folder.File(name), before));
        bool saved = true;
        {
            // The limit sits in a block of its own so that it is lifted before the file is read
            // again. 64 bytes are too few for either picture, and a write beyond the limit fails
            // with EFBIG, whose text must appear in the error.
            FileSizeLimit limit(64);
            saved = window.SaveImage(folder.File(name), error);
        }
        EXPECT_FALSE(saved) << name;
        EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        std::string after;
        ASSERT_TRUE(ReadWholeFile(folder.File(name), after));
        // Compared as a plain truth value, so a failure does not print two whole picture files.
        EXPECT_TRUE(after == before) << name << ": the earlier picture changed";
    }
    EXPECT_FALSE(window.SaveImage(folder.File("chart"), error)) << "no ending, no picture format";

    // The own chart file keeps the chart.
    const std::string own = folder.File("chart.orvchart");
    ASSERT_TRUE(window.SaveChartFile(own, error));
    // Starts without a graph file, so what its model holds afterwards came out of the chart file.
    // The CSV offered at the end must be turned down by the same loader.
    ChartWindow other("");
    ASSERT_TRUE(other.LoadChartFile(own, error)) << error;
    EXPECT_EQ(other.Model().Values, m.Values);
    EXPECT_EQ(other.Model().LegendLabels, m.LegendLabels);
    EXPECT_FALSE(other.LoadChartFile(csv, error));

    // Printed to a PDF at the set geometry.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder.File("chart.pdf")));
    window.PrintValues().LeftMargin = 0.5;
    window.PrintChart(printer);
    std::string pdf;
    ASSERT_TRUE(ReadWholeFile(folder.File("chart.pdf"), pdf));
    // rfind with start 0 can match at the beginning alone, so this asks whether the file starts
    // with the PDF signature.
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
}

TEST_F(ChartWindowTest, MissingOrDamagedGraphFiles) {
    // A missing file and a damaged one are told apart: the first hides the panel and stays silent,
    // the second reports an error.
    ChartWindow missing(folder.File("none.gph"));
    EXPECT_FALSE(missing.GraphFileValid());
    EXPECT_TRUE(missing.PanelControl->isHidden());
    EXPECT_EQ(missing.Chart()->title(), "Orvalis");
    EXPECT_TRUE(platform.messages.Shown().empty());

    // The block breaks off after its third line, so the file exists but cannot be read as a whole
    // graph.
    const std::string damaged = folder.Write("damaged.gph", "Pie\r\n1\r\n0\r\n");
    ChartWindow window(damaged);
    EXPECT_FALSE(window.GraphFileValid());
    EXPECT_EQ(platform.messages.Last().text, "Error in Orvalis's Graphics File!");
}

TEST_F(ChartWindowTest, LegendsTitlesAndDialogs) {
    GraphBlock pie;
    pie.Name = "Pie Chart of Region";
    pie.GraphType = 1;
    // The bar in the title is the new-line character set below, which the chart's title must show
    // as a line break.
    pie.Title = "Region|of residence";
    pie.RowCount = 1;
    pie.ValuesPerRow = 3;
    pie.PointLabels = {"North", "South", "West"};
    pie.SetLabels = {"", "", ""};
    pie.DataRows = {{"10", "20", "30"}};
    GraphFileWriter writer(folder.File("analyst.gph"));
    writer.Append(pie);
    ASSERT_TRUE(writer.Commit().Ok);

    Settings().GraphLegendPosition = 1; // top right: a legend placed in the corner
    Settings().GraphNewLineChar = '|';
    ChartWindow window(writer.Path());
    window.show();
    EXPECT_EQ(window.Chart()->title(), "Region<br>of residence");
    EXPECT_FALSE(window.Chart()->legend()->isAttachedToChart());
    SaveScreenshot(&window, "chart-window-pie-corner-legend");

    {
        GraphText text(&window, &window);
        EXPECT_EQ(text.LegendText->count(), 3); // one entry per slice
        text.LegendText->setCurrentIndex(2);
        text.LegendText->lineEdit()->setText("Westerly");
        // QLineEdit sends textEdited for a user's typing but not for setText, so the signal is
        // sent by hand to reach the dialog's handler.
        emit text.LegendText->lineEdit()->textEdited("Westerly");
        EXPECT_EQ(window.Model().LegendLabels[2], "Westerly");
        text.LegendSpace->setText("150");
        emit text.LegendSpace->textEdited("150");
        // The size stays at the 100 given in SetUp although 150 was entered.
        EXPECT_EQ(window.Look().LegendSize, 100);
        text.LegendPosition[6]->click();
        EXPECT_EQ(window.Look().LegendPosition, 6);
        EXPECT_TRUE(window.Chart()->legend()->isAttachedToChart());
        // With this ticked, accepting the dialog writes the legend position to the settings as
        // well; until then the change lives in the window's look.
        text.SaveAsDefault->setChecked(true);
        SaveScreenshot(&text, "chart-labels-legend-dialog");
        text.accept();
    }
    EXPECT_EQ(Settings().GraphLegendPosition, 6);

    {
        GraphPrintSetup setup(&window, &window);
        setup.Foreground->setChecked(true);
        // The x position 25 lies on a line between swatches and 26 inside the next one, so the two
        // clicks test the edge to the pixel. The ticked Foreground option makes the foreground the
        // colour that is set.
        setup.SwatchClick(25, 46); // a border line: nothing
        EXPECT_EQ(window.PrintValues().ForegroundColor, 0);
        setup.SwatchClick(26, 46);
        EXPECT_EQ(window.PrintValues().ForegroundColor, 9);
        // The comma ends the number, so "6,5" is taken as 6, as the margin below shows.
        setup.txtLeft->setText("6,5");
        SaveScreenshot(&setup, "chart-print-setup-dialog");
        setup.OKButton_Click();
    }
    EXPECT_DOUBLE_EQ(window.PrintValues().LeftMargin, 6);
    EXPECT_EQ(Settings().GraphLeftMargin, 0); // not saved as default

    // The setting counts as on with -1 and comes back as 1 once the dialog has closed, so code
    // that reads it should not compare with just one of the two.
    Settings().GraphDoBoxWhisker = -1;
    {
        GraphLayout layout(&window);
        layout.show();
        EXPECT_TRUE(layout.BoxWhisker->isChecked());
        SaveScreenshot(&layout, "chart-creation-settings-dialog");
        layout.close();
    }
    EXPECT_EQ(Settings().GraphDoBoxWhisker, 1);
    EXPECT_EQ(Settings().SettingsChanged, -1);

    // The chart panel is dragged by its title strip.
    const QPoint before = window.mdiGraph->pos();
    // From (20, 4) to (25, 34) the pointer travels 5 to the right and 30 down, and the panel must
    // move by that same difference.
    QTest::mousePress(window.mdiGraphMover, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    QTest::mouseRelease(window.mdiGraphMover, Qt::LeftButton, Qt::NoModifier, QPoint(25, 34));
    EXPECT_EQ(window.mdiGraph->pos(), before + QPoint(5, 30));

    window.CopyGraphToReport();
    EXPECT_TRUE(window.GraphCopiedToReport());
    EXPECT_FALSE(window.CopiedImage().isNull());
}

} // namespace

// F1 opens the chart window's own page, which names every item of its menus.
TEST_F(ChartWindowTest, HelpOpensThePageThatDescribesTheWindow) {
    ChartWindow window(std::string{});
    window.show();
    // Qt delivers keys to the active window, so the test waits until it is exposed and active
    // before it sends F1.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(platform.help.requests.size(), 1u);
    EXPECT_EQ(platform.help.requests[0].contextNumber, kChartWindowHelp);
    // The helper returns the menu items it did not find on the page, so an empty text means that
    // the page names them all.
    EXPECT_EQ(ItemsMissingFromHelpPage(&window, QStringLiteral(ORVALIS_SHARE_DIR "/help/710.html")), "");
}
