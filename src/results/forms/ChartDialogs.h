/*
 * Declares three modal dialogs that edit how charts are made, printed and labelled. GraphLayout is
 * given no chart, only a parent, while the other two take the ChartWindow they work for. Two of
 * them override done(), the function through which QDialog closes on accept, reject and the
 * window's close box alike.
 */
#pragma once
// The chart window's dialogs: graph creation settings (what the procedures
// draw), graph print set-up, and titles, legends and fonts.

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ChartWindow;

// "Graph Creation Settings": every way of closing stores the values.
class GraphLayout : public QDialog {
    Q_OBJECT
public:
    // Takes no chart because the creation settings belong to the program and not to one window.
    explicit GraphLayout(QWidget* parent = nullptr);
    void Store();

    std::array<QRadioButton*, 3> PctCntBoth{};
    std::array<QRadioButton*, 3> VerHorBoth{};
    std::array<QRadioButton*, 3> HistoDistribBoth{};
    QCheckBox* BoxWhisker = nullptr;
    QCheckBox* Residuals = nullptr;
    QCheckBox* Use3D = nullptr;
    QComboBox* PieChartLabeling = nullptr;
    QComboBox* VBarChartLabeling = nullptr;
    QComboBox* HBarChartLabeling = nullptr;
    QCheckBox* Overall = nullptr;
    QCheckBox* BarTop100Pct = nullptr;
    QComboBox* PctMethod = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    // QDialog's accept and reject both end here, so one override covers each way of closing.
    void done(int result) override;
};

// "Graphics Print Setup".
class GraphPrintSetup : public QDialog {
    Q_OBJECT
public:
    GraphPrintSetup(ChartWindow* chart, QWidget* parent = nullptr);
    void OKButton_Click();
    // A click on the colour swatches at pixel (x, y).
    void SwatchClick(int x, int y);

    QLabel* PrinterLabel = nullptr;
    std::array<QRadioButton*, 3> Orientation{};
    QCheckBox* FitToPage = nullptr;
    QLineEdit* txtWidth = nullptr;
    QLineEdit* txtHeight = nullptr;
    QLineEdit* txtLeft = nullptr;
    QLineEdit* txtTop = nullptr;
    QComboBox* PrintStyle = nullptr;
    QRadioButton* Background = nullptr;
    QRadioButton* Foreground = nullptr;
    QLabel* Swatches = nullptr;
    std::array<QRadioButton*, 3> Palette{};
    QCheckBox* SaveAsDefault = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    // A QLabel has no click signal, so mouse presses on it have to be caught by a filter.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChartWindow* chart_;
    // Neither colour has an initial value here, so the constructor must set both before anything
    // reads them.
    int background_;
    int foreground_;
};

// "Graphics Labels & Legend".
class GraphText : public QDialog {
    Q_OBJECT
public:
    GraphText(ChartWindow* chart, QWidget* parent = nullptr);

    QLineEdit* GraphTitle = nullptr;
    QLineEdit* LeftTitle = nullptr;
    QLineEdit* BottomTitle = nullptr;
    QLineEdit* RightTitle = nullptr;
    QComboBox* LegendText = nullptr;
    QComboBox* TicLabels = nullptr;
    // Eight places, matching the range 0 to 7 that ChartWindow::LoadChartFile allows for the
    // legend position.
    std::array<QRadioButton*, 8> LegendPosition{};
    QLineEdit* LegendSpace = nullptr;
    QComboBox* LegendBackgroundStyle = nullptr;
    QCheckBox* SaveAsDefault = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void done(int result) override;

private:
    void ChooseFont(int element);
    ChartWindow* chart_;
};
