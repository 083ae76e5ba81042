/*
 * Builds three chart dialogs whose widgets are created in the constructors and read back when
 * values are stored. GraphLayout edits only the settings and stores them however it is closed.
 * GraphPrintSetup and GraphText work on an open chart: many of their controls change the chart's
 * values at once and call Redraw, while the sizes, margins and orientation of the print set-up
 * wait for OK. In these two, the settings are written only when Save As Default is ticked. Each
 * write to the settings also sets SettingsChanged to -1.
 */
#include "results/forms/ChartDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "document/QtText.h"
#include "forms/WindowHelp.h"
#include "results/ResultsRules.h"
#include "results/forms/ChartWindow.h"
#include "startup/Settings.h"

namespace {

// Makes one radio button per caption and hands the buttons back through the array, so that Chosen
// can read them later. A button's place in the array is the value kept in the settings, which
// means the captions cannot be reordered freely. The buttons share the box as parent, and Qt
// therefore lets only one of them be checked at a time.
template <size_t N>
QGroupBox* OptionGroup(const QString& title, const std::array<const char*, N>& captions,
                       std::array<QRadioButton*, N>& buttons, int chosen) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    for (size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(captions[i], box);
        layout->addWidget(buttons[i]);
    }
    // A stored value outside the range is moved to the nearest button: 7 with three buttons checks
    // the last one, index 2. Without this the array would be read out of bounds.
    buttons[std::clamp<int>(chosen, 0, N - 1)]->setChecked(true);
    return box;
}

// The counterpart of OptionGroup: the index of the checked button, or 0 when none is checked.
template <size_t N> int16_t Chosen(const std::array<QRadioButton*, N>& buttons) {
    for (size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked()) return static_cast<int16_t>(i);
    return 0;
}

// The item's index is what GraphLayout::Store saves, so the order of these texts is part of the
// stored value. The index is clamped because one outside the list would leave nothing chosen, and
// Store would then read -1.
QComboBox* Labeling(int chosen) {
    auto* box = new QComboBox;
    box->addItems({"Text", "Text (x%)", "(x%) Text", "x% + Legend Text", "Text (N=x)", "(N=x) Text",
                   "N=x + Legend Text", "Legend Text Only"});
    box->setCurrentIndex(std::clamp(chosen, 0, 7));
    return box;
}

QString Number(double value) {
    return FromCp1252(NumberToText(value));
}

} // namespace

// ---- creation settings -------------------------------------------------------------------

GraphLayout::GraphLayout(QWidget* parent) : QDialog(parent) {
    // No page of its own: the chart window's tells of the graph settings.
    SetWindowHelp(this, kChartWindowHelp);
    setWindowTitle("Graph Creation Settings");
    const SettingsValues& s = Settings();
    auto* layout = new QGridLayout(this);
    // A doubled ampersand shows as a single one; Qt would take a lone one as the mark of a
    // shortcut key.
    layout->addWidget(
        OptionGroup<3>("Pie && Bar Graphs", {"Percents", "Counts", "Both"}, PctCntBoth, s.GraphPctCntBoth), 0,
        0);
    layout->addWidget(
        OptionGroup<3>("Bar Graphs", {"Vertical", "Horizontal", "Both"}, VerHorBoth, s.GraphVerHorBoth), 0,
        1);
    layout->addWidget(OptionGroup<3>("Distributions", {"Histogram", "Distribution", "Both"}, HistoDistribBoth,
                                     s.GraphHistoDistribBoth),
                      0, 2);
    BoxWhisker = new QCheckBox("Box && Whisker", this);
    Residuals = new QCheckBox("Residuals", this);
    Use3D = new QCheckBox("Use 3D", this);
    // Any value other than 0 counts as on, but Store writes back only 0 or 1.
    BoxWhisker->setChecked(s.GraphDoBoxWhisker != 0);
    Residuals->setChecked(s.GraphResiduals != 0);
    Use3D->setChecked(s.GraphUse3D != 0);
    auto* checks = new QHBoxLayout;
    checks->addWidget(BoxWhisker);
    checks->addWidget(Residuals);
    checks->addWidget(Use3D);
    layout->addLayout(checks, 1, 0, 1, 3);
    auto* labeling = new QGroupBox("Labeling Format For Single Variable Graphs", this);
    auto* form = new QFormLayout(labeling);
    PieChartLabeling = Labeling(s.GraphPieChartLabeling);
    VBarChartLabeling = Labeling(s.GraphVBarChartLabeling);
    HBarChartLabeling = Labeling(s.GraphHBarChartLabeling);
    form->addRow("Pie Chart", PieChartLabeling);
    form->addRow("Vertical Bar", VBarChartLabeling);
    form->addRow("Horizontal Bar", HBarChartLabeling);
    layout->addWidget(labeling, 2, 0, 1, 2);
    auto* percents = new QGroupBox("Show Which Percents", this);
    auto* percentLayout = new QVBoxLayout(percents);
    PctMethod = new QComboBox(percents);
    PctMethod->addItems({"Total Percents", "Legend Label Percents", "Tic Label Percents"});
    PctMethod->setCurrentIndex(std::clamp<int>(s.GraphPctMethod, 0, 2));
    percentLayout->addWidget(PctMethod);
    layout->addWidget(percents, 2, 2);
    Overall = new QCheckBox("Include Overall Category in Breakdown Analysis", this);
    BarTop100Pct = new QCheckBox("Set Bar Graph Top To 100%", this);
    Overall->setChecked(s.GraphOverall != 0);
    BarTop100Pct->setChecked(s.GraphBarTop100Pct != 0);
    layout->addWidget(Overall, 3, 0, 1, 3);
    layout->addWidget(BarTop100Pct, 4, 0, 1, 2);
    CloseButton = new QPushButton("Close", this);
    CloseButton->setDefault(true);
    layout->addWidget(CloseButton, 4, 2, Qt::AlignRight);
    // Closing goes through accept, which calls done, and done stores the values. The button needs
    // no saving code of its own.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Copies every control back to the settings field it was filled from in the constructor. A field
// added there needs its line here too, or the user's choice is lost when the dialog closes.
void GraphLayout::Store() {
    SettingsValues& s = Settings();
    s.GraphPctCntBoth = Chosen(PctCntBoth);
    s.GraphVerHorBoth = Chosen(VerHorBoth);
    s.GraphHistoDistribBoth = Chosen(HistoDistribBoth);
    s.GraphDoBoxWhisker = BoxWhisker->isChecked() ? 1 : 0;
    s.GraphResiduals = Residuals->isChecked() ? 1 : 0;
    s.GraphUse3D = Use3D->isChecked() ? 1 : 0;
    s.GraphPieChartLabeling = static_cast<int16_t>(PieChartLabeling->currentIndex());
    s.GraphVBarChartLabeling = static_cast<int16_t>(VBarChartLabeling->currentIndex());
    s.GraphHBarChartLabeling = static_cast<int16_t>(HBarChartLabeling->currentIndex());
    s.GraphOverall = Overall->isChecked() ? 1 : 0;
    s.GraphBarTop100Pct = BarTop100Pct->isChecked() ? 1 : 0;
    s.GraphPctMethod = static_cast<int16_t>(PctMethod->currentIndex());
    // The mark is set on every close, whether or not a value differs from before.
    s.SettingsChanged = -1;
}

// Qt brings accept, reject and the closing of a visible dialog through done, so Escape stores the
// values just as the Close button does. Store runs before the base call, which hides the dialog
// and emits its finished signals, so that whoever waits for those finds the new settings.
void GraphLayout::done(int result) {
    Store();
    QDialog::done(result);
}

// ---- print set-up -------------------------------------------------------------------------

GraphPrintSetup::GraphPrintSetup(ChartWindow* chart, QWidget* parent)
    : QDialog(parent), chart_(chart), background_(chart->PrintValues().BackgroundColor),
      foreground_(chart->PrintValues().ForegroundColor) {
    // The starting values come from two places: the printer's name is the chart's, while the
    // sizes, margins, orientation, palette and print style are read from the settings. The chart
    // is held as a plain pointer, so it must outlive the dialog.
    setWindowTitle("Graphics Print Setup");
    const SettingsValues& s = Settings();
    auto* layout = new QGridLayout(this);
    auto* printer = new QGroupBox("Printer", this);
    auto* printerLayout = new QHBoxLayout(printer);
    PrinterLabel =
        new QLabel(chart->PrintValues().PrinterName.empty() ? QString("None Selected")
                                                            : FromCp1252(chart->PrintValues().PrinterName),
                   printer);
    printerLayout->addWidget(PrinterLabel);
    layout->addWidget(printer, 0, 0, 1, 2);
    layout->addWidget(OptionGroup<3>("Orientation", {"Portrait", "Landscape", "Same As Procedure"},
                                     Orientation, s.GraphOrientation),
                      1, 0);
    auto* size = new QGroupBox("Graph Size", this);
    auto* sizeForm = new QFormLayout(size);
    FitToPage = new QCheckBox("Fit To Page", size);
    txtWidth = new QLineEdit(Number(s.GraphWidth), size);
    txtHeight = new QLineEdit(Number(s.GraphHeight), size);
    sizeForm->addRow(FitToPage);
    sizeForm->addRow("&Width: (inch)", txtWidth);
    sizeForm->addRow("&Height: (inch)", txtHeight);
    layout->addWidget(size, 1, 1);
    auto* margins = new QGroupBox("Page Margins", this);
    auto* marginForm = new QFormLayout(margins);
    txtLeft = new QLineEdit(Number(s.GraphLeftMargin), margins);
    txtTop = new QLineEdit(Number(s.GraphTopMargin), margins);
    marginForm->addRow("&Left: (inch)", txtLeft);
    marginForm->addRow("&Top: (inch)", txtTop);
    layout->addWidget(margins, 2, 0);
    auto* colours = new QGroupBox("Colors", this);
    auto* colourLayout = new QGridLayout(colours);
    PrintStyle = new QComboBox(colours);
    PrintStyle->addItems({"Monochrome", "Color", "Monochrome with Border", "Color with Border"});
    PrintStyle->setCurrentIndex(std::clamp<int>(s.GraphPrintStyle, 0, 3));
    Background = new QRadioButton("Background", colours);
    Foreground = new QRadioButton("Foreground", colours);
    // Background is chosen from the start, so a click on a colour has a target before the user
    // touches either button.
    Background->setChecked(true);
    Swatches = new QLabel(colours);
    QPixmap swatches(90, 90);
    swatches.fill(palette().window().color());
    {
        // The inner block ends the painter's life before the pixmap is handed to the label; a
        // pixmap should not be copied while a painter is still active on it.
        QPainter p(&swatches);
        // Row i and column j hold palette colour 4 * i + j, the same numbering that SwatchAt uses
        // for a click. A QRect made from two points includes both corners, so the first square
        // covers the pixels 5 to 20. A change to the spacing here must be made in SwatchAt as
        // well.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                p.fillRect(QRect(QPoint(20 * j + 5, 20 * i + 5), QPoint(20 * j + 20, 20 * i + 20)),
                           QColor::fromRgb(ChartPalette()[4 * i + j]));
    }
    Swatches->setPixmap(swatches);
    // With the label as large as the picture, a mouse position in the label is also a pixel of the
    // picture.
    Swatches->setFixedSize(90, 90);
    // A QLabel has no clicked signal, so eventFilter picks the mouse presses out of its events.
    Swatches->installEventFilter(this);
    colourLayout->addWidget(new QLabel("Print Style"), 0, 0);
    colourLayout->addWidget(PrintStyle, 0, 1);
    colourLayout->addWidget(Background, 1, 0);
    colourLayout->addWidget(Foreground, 2, 0);
    colourLayout->addWidget(Swatches, 1, 1, 2, 1);
    layout->addWidget(colours, 2, 1);
    layout->addWidget(OptionGroup<3>("Palette", {"Solid", "Pastel", "Grayscale"}, Palette, s.GraphPalette), 3,
                      0);
    SaveAsDefault = new QCheckBox("Save As Default", this);
    layout->addWidget(SaveAsDefault, 3, 1);
    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton("OK", this);
    CancelButton = new QPushButton("Cancel", this);
    // Cancel is the default button, so pressing Enter in a text field does not apply the values.
    CancelButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons, 4, 0, 1, 2);

    auto fit = [this](bool on) {
        txtWidth->setEnabled(!on);
        txtHeight->setEnabled(!on);
    };
    FitToPage->setChecked(s.GraphFitToPage != 0);
    // The box is set before its signal is connected, so the width and height fields have to be
    // brought into line once by hand.
    fit(FitToPage->isChecked());
    connect(FitToPage, &QCheckBox::toggled, this, fit);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. The
    // print style reaches the chart at once, without waiting for OK.
    connect(PrintStyle, &QComboBox::activated, this, [this](int style) {
        chart_->PrintValues().PrintStyle = style;
        chart_->Redraw();
    });
    for (int i = 0; i < 3; ++i)
        connect(Palette[i], &QRadioButton::clicked, this, [this, i] {
            chart_->PrintValues().Palette = i;
            chart_->Redraw();
        });
    connect(OKButton, &QPushButton::clicked, this, &GraphPrintSetup::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Returning true ends the handling of the press, so the label does not see it. Other events, and
// those of other objects, go on to the base class.
bool GraphPrintSetup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Swatches && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        SwatchClick(at.x(), at.y());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A click between the squares has no colour and changes nothing. What is stored is the palette
// index, not the RGB value: a click at (70, 10) gives 4 * 0 + 3 = 3.
void GraphPrintSetup::SwatchClick(int x, int y) {
    const int colour = SwatchAt(x, y).value_or(-1);
    if (colour < 0) return;
    GraphPrintValues& values = chart_->PrintValues();
    if (Background->isChecked())
        values.BackgroundColor = colour;
    else
        values.ForegroundColor = colour;
    chart_->Redraw();
}

// Puts the fields that did not act at once into the chart's print values, reading the number each
// text begins with. The palette and print style are read again although their controls have
// already set them. The colours are not read here, since SwatchClick has stored them directly.
void GraphPrintSetup::OKButton_Click() {
    GraphPrintValues& v = chart_->PrintValues();
    v.FitToPage = FitToPage->isChecked();
    v.Width = LeadingNumber(ToCp1252(txtWidth->text()));
    v.Height = LeadingNumber(ToCp1252(txtHeight->text()));
    v.LeftMargin = LeadingNumber(ToCp1252(txtLeft->text()));
    v.TopMargin = LeadingNumber(ToCp1252(txtTop->text()));
    v.Orientation = Chosen(Orientation);
    v.Palette = Chosen(Palette);
    v.PrintStyle = PrintStyle->currentIndex();
    // The defaults are copied from the print values just filled in, so this part must stay below
    // the assignments above. It also takes along the colours chosen by swatch clicks.
    if (SaveAsDefault->isChecked()) {
        SettingsValues& s = Settings();
        s.GraphFitToPage = v.FitToPage ? 1 : 0;
        s.GraphWidth = static_cast<float>(v.Width);
        s.GraphHeight = static_cast<float>(v.Height);
        s.GraphLeftMargin = static_cast<float>(v.LeftMargin);
        s.GraphTopMargin = static_cast<float>(v.TopMargin);
        s.GraphOrientation = static_cast<int16_t>(v.Orientation);
        s.GraphForegroundColor = static_cast<int16_t>(v.ForegroundColor);
        s.GraphBackgroundColor = static_cast<int16_t>(v.BackgroundColor);
        s.GraphPalette = static_cast<int16_t>(v.Palette);
        s.GraphPrintStyle = static_cast<int16_t>(v.PrintStyle);
        s.SettingsChanged = -1;
    }
    accept();
}

// ---- titles, legends and fonts -------------------------------------------------------------

GraphText::GraphText(ChartWindow* chart, QWidget* parent) : QDialog(parent), chart_(chart) {
    setWindowTitle("Graphics Labels & Legend");
    // Both references lead to the chart's own data, so the changes made by the handlers below show
    // up with the next Redraw.
    ChartModel& m = chart->Model();
    ChartLook& look = chart->Look();
    auto* layout = new QGridLayout(this);
    // The cast keeps a character code above 127 positive where char is signed.
    auto* note = new QLabel(QString("Use the  ") + QChar(static_cast<unsigned char>(look.NewLine)) +
                                "  character to force a line feed.",
                            this);
    layout->addWidget(note, 0, 0, 1, 3);
    auto* titles = new QGroupBox("Titles", this);
    auto* titleForm = new QGridLayout(titles);
    // The edit field is passed as a reference to the member pointer, so the call also fills in the
    // dialog's member. The font element is an index into the table in ChooseFont, and -1 means a
    // title without a Font button. The click handler takes it by value because it runs long after
    // the constructor has returned.
    auto title = [&](int row, const char* caption, QLineEdit*& edit, const std::string& text,
                     int fontElement) {
        edit = new QLineEdit(FromCp1252(text), titles);
        edit->setMaxLength(80);
        titleForm->addWidget(new QLabel(caption), row, 0);
        titleForm->addWidget(edit, row, 1);
        if (fontElement >= 0) {
            auto* font = new QPushButton("Font", titles);
            titleForm->addWidget(font, row, 2);
            connect(font, &QPushButton::clicked, this, [this, fontElement] { ChooseFont(fontElement); });
        }
    };
    title(0, "Graph Title", GraphTitle, m.Title, 0);
    title(1, "Left", LeftTitle, m.LeftTitle, -1);
    title(2, "Bottom", BottomTitle, m.BottomTitle, 1);
    title(3, "Right", RightTitle, std::string(), -1);
    layout->addWidget(titles, 1, 0, 1, 3);
    // A pointer to member lets one handler serve all four titles, with a redraw on every change of
    // the text. The connection is made after the fields are filled, so filling them, or cutting a
    // text to 80 characters, does not write to the model.
    auto bindTitle = [this](QLineEdit* edit, std::string ChartModel::*member) {
        connect(edit, &QLineEdit::textChanged, this, [this, member](const QString& text) {
            chart_->Model().*member = ToCp1252(text);
            chart_->Redraw();
        });
    };
    bindTitle(GraphTitle, &ChartModel::Title);
    bindTitle(LeftTitle, &ChartModel::LeftTitle);
    bindTitle(BottomTitle, &ChartModel::BottomTitle);
    bindTitle(RightTitle, &ChartModel::RightTitle);

    // Each item stands at the index of its label in the model, and the edit handlers below depend
    // on that. NoInsert keeps the Enter key from adding the typed text as an extra item, which
    // would have no label behind it.
    auto list = [&](int column, const char* caption, QComboBox*& box, const std::vector<std::string>& labels,
                    int fontElement) {
        auto* group = new QGroupBox(caption, this);
        auto* groupLayout = new QVBoxLayout(group);
        box = new QComboBox(group);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& label : labels)
            box->addItem(FromCp1252(label).trimmed());
        groupLayout->addWidget(box);
        auto* font = new QPushButton("Font", group);
        groupLayout->addWidget(font);
        connect(font, &QPushButton::clicked, this, [this, fontElement] { ChooseFont(fontElement); });
        layout->addWidget(group, 2, column);
    };
    list(0, "Legend Text", LegendText, m.LegendLabels, 2);
    list(1, "Tic Labels", TicLabels, m.AxisLabels, 3);
    // The textEdited signal comes only from typing, so picking another entry does not overwrite a
    // label. The index is checked because it is -1 in an empty box and because the model's list
    // may have become shorter than the box.
    connect(LegendText->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int i = LegendText->currentIndex();
        if (i < 0 || i >= static_cast<int>(chart_->Model().LegendLabels.size())) return;
        chart_->Model().LegendLabels[i] = ToCp1252(text);
        LegendText->setItemText(i, text);
        chart_->Redraw();
    });
    connect(TicLabels->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int i = TicLabels->currentIndex();
        if (i < 0 || i >= static_cast<int>(chart_->Model().AxisLabels.size())) return;
        chart_->Model().AxisLabels[i] = ToCp1252(text);
        TicLabels->setItemText(i, text);
        chart_->Redraw();
    });

    auto* legend = new QGroupBox("Legend", this);
    auto* legendLayout = new QGridLayout(legend);
    // The eight places about a small panel.
    const std::array<const char*, 8> places = {"Right", "Top Right",   "Top",    "Top Left",
                                               "Left",  "Bottom Left", "Bottom", "Bottom Right"};
    // The two tables place button i in a grid of three by three, going round from the right by way
    // of the top. Top Left, index 3, lands in row 0 and column 0. The index itself is the value
    // stored as the legend position, and the middle cell is left to the panel.
    const int rows[] = {1, 0, 0, 0, 1, 2, 2, 2};
    const int columns[] = {2, 2, 1, 0, 0, 0, 1, 2};
    for (int i = 0; i < 8; ++i) {
        LegendPosition[i] = new QRadioButton(places[i], legend);
        legendLayout->addWidget(LegendPosition[i], rows[i], columns[i]);
        connect(LegendPosition[i], &QRadioButton::clicked, this, [this, i] {
            chart_->Look().LegendPosition = i;
            chart_->Redraw();
        });
    }
    auto* centre = new QFrame(legend);
    centre->setFrameShape(QFrame::Box);
    centre->setMinimumSize(40, 24);
    legendLayout->addWidget(centre, 1, 1);
    LegendPosition[std::clamp(look.LegendPosition, 0, 7)]->setChecked(true);
    LegendSpace = new QLineEdit(QString::number(look.LegendSize), legend);
    legendLayout->addWidget(new QLabel("Legend Space"), 3, 0);
    legendLayout->addWidget(LegendSpace, 3, 1);
    legendLayout->addWidget(new QLabel("%"), 3, 2);
    LegendBackgroundStyle = new QComboBox(legend);
    LegendBackgroundStyle->addItems(
        {"Normal", "Frame", "Drop Shadow", "Sculptured Raised", "Sculptured Lowered"});
    LegendBackgroundStyle->setCurrentIndex(std::clamp<int>(Settings().GraphBackgroundLegendStyle, 0, 4));
    legendLayout->addWidget(new QLabel("Legend Background Style"), 4, 0, 1, 2);
    legendLayout->addWidget(LegendBackgroundStyle, 5, 0, 1, 3);
    layout->addWidget(legend, 2, 2);
    connect(LegendSpace, &QLineEdit::textEdited, this, [this](const QString& text) {
        const double v = Val(ToCp1252(text));
        // An empty field, or a number outside 0 to 100, leaves the last good size in place while
        // the user is still typing. A fraction is cut off, so 12.7 gives 12.
        if (!text.trimmed().isEmpty() && v >= 0 && v <= 100) chart_->Look().LegendSize = static_cast<int>(v);
        chart_->Redraw();
    });
    connect(LegendBackgroundStyle, &QComboBox::activated, this, [this](int style) {
        chart_->Look().LegendStyle = style;
        chart_->Redraw();
    });

    SaveAsDefault = new QCheckBox("Save As Default", this);
    CloseButton = new QPushButton("Close", this);
    CloseButton->setDefault(true);
    layout->addWidget(SaveAsDefault, 3, 0);
    layout->addWidget(CloseButton, 3, 2, Qt::AlignRight);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Lets the user pick the font and then the colour of one element, where 0 to 3 follow the order of
// the table below. That order must agree with the numbers the constructor gives to its Font
// buttons.
void GraphText::ChooseFont(int element) {
    ChartLook& look = chart_->Look();
    ChartLook::Font* fonts[] = {&look.Title, &look.OtherTitles, &look.Legend, &look.Labels};
    ChartLook::Font& f = *fonts[element];
    // An empty name falls back on Arial, and the size is kept at 1 or more because QFont does not
    // accept a point size of 0.
    QFont start(FromCp1252(f.Name.empty() ? std::string("Arial") : f.Name),
                std::max(1, FontPointsFromSevenths(f.Size)));
    const FontStyleBits style = FontStyleOf(f.Style);
    start.setItalic(style.Italic);
    start.setBold(style.Bold);
    start.setUnderline(style.Underline);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, this, "Font");
    if (ok) {
        f.Name = ToCp1252(chosen.family());
        // Only whole points are kept: 10.5 is cut to 10 and stored as 70 sevenths.
        f.Size = FontSeventhsFromPoints(static_cast<int>(chosen.pointSizeF()));
        f.Style = FontStyleBitsOf({chosen.italic(), chosen.bold(), chosen.underline()});
        // The colour is asked for only after the font was accepted. An index of 16, which
        // PaletteIndexOf gives for a colour outside the palette, has no entry to start from, so
        // the dialog then opens on black.
        const QColor colour = QColorDialog::getColor(f.Colour < 16 ? QColor::fromRgb(ChartPalette()[f.Colour])
                                                                   : QColor(Qt::black),
                                                     this, "Font Colour");
        // Cancelling the colour dialog returns an invalid colour; the old colour then stays, while
        // the new font is kept.
        if (colour.isValid()) f.Colour = PaletteIndexOf(colour.rgb() & 0xFFFFFF);
    }
    chart_->Redraw();
}

// As in GraphLayout, every way of closing passes through here, so a ticked Save As Default also
// counts when the user presses Escape. Only the look is saved: fonts, colours and the legend's
// place, size and style. The titles and labels belong to the chart and are not written to the
// settings.
void GraphText::done(int result) {
    if (SaveAsDefault->isChecked()) {
        SettingsValues& s = Settings();
        const ChartLook& look = chart_->Look();
        // One helper copies a font into its four settings fields, so that the four elements are
        // saved alike.
        auto store = [](const ChartLook::Font& f, std::string& name, int16_t& size, int16_t& style,
                        int16_t& colour) {
            name = f.Name;
            size = static_cast<int16_t>(f.Size);
            style = static_cast<int16_t>(f.Style);
            colour = static_cast<int16_t>(f.Colour);
        };
        store(look.Title, s.GraphTitleFontName, s.GraphTitleFontSize, s.GraphTitleFontStyle,
              s.GraphTitleForeground);
        store(look.OtherTitles, s.GraphOtherTitlesFontName, s.GraphOtherTitlesFontSize,
              s.GraphOtherTitlesFontStyle, s.GraphOtherTitlesForeground);
        store(look.Legend, s.GraphLegendFontName, s.GraphLegendFontSize, s.GraphLegendFontStyle,
              s.GraphLegendForeground);
        store(look.Labels, s.GraphLabelsFontName, s.GraphLabelsFontSize, s.GraphLabelsFontStyle,
              s.GraphLabelsForeground);
        s.GraphLegendPosition = static_cast<int16_t>(look.LegendPosition);
        s.GraphLegendSize = static_cast<int16_t>(look.LegendSize);
        // The style is read from the box, which was filled from this same setting, so a box left
        // untouched writes back the entry it showed.
        s.GraphBackgroundLegendStyle = static_cast<int16_t>(LegendBackgroundStyle->currentIndex());
        s.SettingsChanged = -1;
    }
    QDialog::done(result);
}
