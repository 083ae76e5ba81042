#pragma once
// The chart window ("Graphics"): the graphs of the procedure on screen, from
// its graph file, drawn with Qt Charts. A list picks the graph; the menus
// save and load the chart (the program's own JSON chart file), save its data
// (TAB or comma delimited) or its picture (PNG, JPEG, SVG), print it, copy
// it, hand it to the results document, and open the print set-up, labels and
// legend, and creation settings dialogs.

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <memory>
#include <optional>
#include <string>

#include "results/Chart3D.h"
#include "results/GraphFile.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPrinter;
class QWidget;

class QChart;
class QChartView;

// The graph shown (from 0); the results window starts it again at 0.
int& SelectedGraphIndex();

// The chart window's working copies of the graph print settings.
struct GraphPrintValues {
    std::string PrinterName;
    int Orientation = 0; // 0 portrait, 1 landscape, 2 as the procedure's page
    bool FitToPage = false;
    double LeftMargin = 1, TopMargin = 1, Width = 6, Height = 4; // inches
    int ForegroundColor = 0, BackgroundColor = 15;               // palette indexes
    int Palette = 0;                                             // 0 solid, 1 pastel, 2 grayscale
    int PrintStyle = 1; // 0 mono, 1 colour, 2 mono with border, 3 colour with border
};

// What the chart is drawn with besides its model: fonts, legend and colours.
struct ChartLook {
    int LegendPosition =
        0; // 0 right, 1 top right, 2 top, 3 top left, 4 left, 5 bottom left, 6 bottom, 7 bottom right
    int LegendSize = 100;
    int LegendStyle = 0; // 0 normal, 1 frame, 2 drop shadow, 3 raised, 4 lowered
    struct Font {
        std::string Name;
        int Size = 70;  // sevenths of a point
        int Style = 0;  // 1 italic, 2 bold, 4 underline
        int Colour = 0; // palette index, 16 other
    };
    Font Title, OtherTitles, Labels, Legend;
    char NewLine = '|';
};
ChartLook ChartLookFromSettings();

class ChartWindow : public QDialog {
    Q_OBJECT
public:
    // In a batch run the chart prints in the orientation of the procedure's page.
    explicit ChartWindow(std::string graphFilePath, QWidget* parent = nullptr, bool batchRun = false);
    ~ChartWindow() override;

    // Shows graph `index` of the file.
    void ShowGraph(int index);
    // Draws the chart model anew with the look and the print values.
    void Redraw();

    bool SaveDelimited(const std::string& path, char delimiter, std::string& error) const;
    bool SaveImage(const std::string& path, std::string& error);
    bool SaveChartFile(const std::string& path, std::string& error) const;
    bool LoadChartFile(const std::string& path, std::string& error);
    void PrintChart(QPrinter& printer);
    void CopyGraphToReport();
    void ClearGraph();
    QImage Picture(int width = 0, int height = 0);

    bool GraphCopiedToReport() const { return copiedToReport_; }
    const QImage& CopiedImage() const { return copied_; }
    bool GraphFileValid() const { return graphFileValid_; }
    ChartModel& Model() { return model_; }
    ChartLook& Look() { return look_; }
    GraphPrintValues& PrintValues() { return print_; }
    QChart* Chart() const;
    // The three-dimensional chart shown (pies, bars and curves of the 3-D
    // types), or none.
    const Scene3D* Shown3D() const { return scene3D_ ? &*scene3D_ : nullptr; }
    // The view 3-D charts are drawn with, from the settings.
    ChartView3D View3D() const;
    // Places the chart panel in the window.
    void ResizeGraphicsForm();

    QWidget* PanelControl = nullptr;
    QComboBox* cboGraphType = nullptr;
    QFrame* mdiGraph = nullptr;
    QFrame* mdiGraphMover = nullptr;
    QChartView* graObject = nullptr;
    QMenuBar* MenuBar = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FileSaveDelimited();
    void FileSaveImage();
    void FileLoad();
    void FileSave();
    void FilePrint();
    void EditLabels();
    void EditCreationSettings();
    void EditPrintSetup();
    void Draw3D(QChart* chart);

    std::string graphFilePath_;
    ChartModel model_;
    ChartLook look_;
    GraphPrintValues print_;
    bool graphFileValid_ = false;
    bool copiedToReport_ = false;
    QImage copied_;
    QLabel* moverCaption_ = nullptr;
    bool dragging_ = false;
    QPoint grab_;
    std::optional<Scene3D> scene3D_;
};
