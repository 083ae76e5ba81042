/*
 * Fills a three-column grid from the model's rows and passes each edit of the Setting column back
 * to the model, which judges it and returns the colour the cell gets. Grid rows are sorted by
 * title, so each one carries its model row number, and edits and help texts are looked up through
 * that number and not through the grid position. The filling_ flag is shared by the code that
 * writes to cells, so that the program's own writes are not taken for edits. On OK the open cell
 * is committed first, then the model rebuilds the option text, and the old text is put back if the
 * grid shows no change.
 */
#include "analysis/window/forms/OptionsDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/WindowHelp.h"
#include "forms/WindowPlacement.h"
#include "startup/Settings.h"

namespace {

// The model's row number (from 1) a grid row stands for.
constexpr int kModelRowRole = Qt::UserRole + 1;

const QColor kNormalColor(255, 255, 255);
const QColor kChangedColor(255, 255, 192);
const QColor kInvalidColor(255, 192, 192);

} // namespace

// The model is loaded first because its row count sizes the grid. The signals are connected after
// the grid is filled and the help labels exist, since the handlers use both.
OptionsDialog::OptionsDialog(const std::string& procedureCode, const std::string& procedureOptions,
                             QWidget* parent)
    : QDialog(parent), options_(procedureOptions) {
    setObjectName(QStringLiteral("OptionsDialog"));
    std::string code = procedureCode;
    int32_t page = 1;
    model_.FormLoad(code, options_, page, 0);
    setWindowTitle(FromCp1252(model_.Caption().empty() ? "Options" : model_.Caption()));

    Grid1 = new QTableWidget(model_.RowCount(), 3);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setHorizontalHeaderLabels(
        {QStringLiteral("Option"), QStringLiteral("Code"), QStringLiteral("Setting")});
    Grid1->verticalHeader()->hide();
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Grid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Grid1->setColumnWidth(2, 110);
    // Rows sorted by title, as the user looks for an option by its name.
    std::vector<int> order(static_cast<size_t>(model_.RowCount()));
    for (int i = 0; i < model_.RowCount(); ++i)
        order[static_cast<size_t>(i)] = i;
    // Only the index list is sorted; the model's rows keep their order. Rows with equal titles
    // stay in model order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return model_.Rows()[static_cast<size_t>(a)].OptionTitle <
               model_.Rows()[static_cast<size_t>(b)].OptionTitle;
    });
    filling_ = true;
    for (int r = 0; r < model_.RowCount(); ++r) {
        const OptionRow& row = model_.Rows()[static_cast<size_t>(order[static_cast<size_t>(r)])];
        auto* title = new QTableWidgetItem(FromCp1252(row.OptionTitle));
        title->setFlags(Qt::ItemIsEnabled);
        // Stored from 1: if grid row 0 shows Rows()[4], it holds 5, and the handlers subtract 1 to
        // index Rows() again.
        title->setData(kModelRowRole, order[static_cast<size_t>(r)] + 1);
        auto* codeItem = new QTableWidgetItem(FromCp1252(row.OptionCode));
        codeItem->setFlags(Qt::ItemIsEnabled);
        auto* setting = new QTableWidgetItem(FromCp1252(row.Setting));
        setting->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable);
        Grid1->setItem(r, 0, title);
        Grid1->setItem(r, 1, codeItem);
        Grid1->setItem(r, 2, setting);
        Colour(r, row.Color);
    }
    filling_ = false;
    // Taken after sorting and filling, so the index in shown_ equals the grid row that UserChanged
    // compares.
    for (int r = 0; r < Grid1->rowCount(); ++r)
        shown_.push_back(Grid1->item(r, 2)->text());

    HelpName = new QLabel;
    QFont bold = HelpName->font();
    bold.setBold(true);
    HelpName->setFont(bold);
    Help1 = new QLabel;
    Help1->setWordWrap(true);
    Help2 = new QLabel;
    Help2->setWordWrap(true);
    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // With autoDefault off on all three buttons, Enter pressed in the grid does not click one of
    // them and close the dialog.
    OKButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    HelpButton = new QPushButton(QStringLiteral("Help"));
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);

    auto* help = new QVBoxLayout;
    help->addWidget(HelpName);
    help->addWidget(Help1);
    help->addWidget(Help2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(help, 1);
    bottom->addLayout(buttons);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Grid1, 1);
    top->addLayout(bottom);
    resize(560, 480);

    connect(Grid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { ShowRow(row); });
    connect(Grid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Writing the text or the background of a cell also emits itemChanged; without the flag
        // the handler would call itself again.
        if (filling_ || item->column() != 2) return;
        const int modelRow = Grid1->item(item->row(), 0)->data(kModelRowRole).toInt();
        const OptionRow& row = model_.Rows()[static_cast<size_t>(modelRow - 1)];
        // Letters are upper case except in rows of quoted text.
        QString text = item->text();
        if (row.CheckKind != OptionCheck::QuotedText) text = text.toUpper();
        // Cut after the upper-casing, which can lengthen a text. With a limit of 3, "abcd" becomes
        // "ABC"; a limit of 0 means no limit.
        if (row.MaxSettingLength > 0) text = text.left(row.MaxSettingLength);
        // SaveCell takes the row number from 1, unlike Rows(). An invalid text stays in the cell,
        // coloured, so the user can correct it.
        const SettingColor color = model_.SaveCell(modelRow, ToCp1252(text));
        filling_ = true;
        if (item->text() != text) item->setText(text);
        filling_ = false;
        Colour(item->row(), color);
        if (color == SettingColor::Invalid) QApplication::beep();
    });
    connect(OKButton, &QPushButton::clicked, this, &OptionsDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        model_.CancelButtonClick();
        reject();
    });
    connect(HelpButton, &QPushButton::clicked, this, [this] { model_.HelpButtonClick(); });
    SetWindowHelp(this, kProcedureOptionsHelp);
    // Done after the connections so that ShowRow fills the help labels for the first row.
    if (model_.RowCount() > 0) Grid1->setCurrentCell(0, 2);
    CentreOver(this, parent);
}

// Restores the flag's earlier value instead of clearing it, because the constructor calls this in
// the middle of its fill, where the flag must stay set.
void OptionsDialog::Colour(int gridRow, SettingColor color) {
    QTableWidgetItem* item = Grid1->item(gridRow, 2);
    if (item == nullptr) return;
    const bool was = filling_;
    filling_ = true;
    item->setBackground(color == SettingColor::Invalid   ? kInvalidColor
                        : color == SettingColor::Changed ? kChangedColor
                                                         : kNormalColor);
    filling_ = was;
}

void OptionsDialog::ShowRow(int gridRow) {
    // The row is -1 when the grid loses its current cell, as OKButton_Click causes; the last help
    // text then stays.
    if (gridRow < 0 || Grid1->item(gridRow, 0) == nullptr) return;
    const int modelRow = Grid1->item(gridRow, 0)->data(kModelRowRole).toInt();
    const OptionRow& row = model_.Rows()[static_cast<size_t>(modelRow - 1)];
    HelpName->setText(FromCp1252(row.OptionTitle));
    Help1->setText(FromCp1252(row.OptionHelp));
    Help2->setText(FromCp1252(row.OptionHint));
}

// Compares the texts now in the grid, so a setting changed and then typed back as first shown
// counts as unchanged.
bool OptionsDialog::UserChanged() const {
    for (int r = 0; r < Grid1->rowCount(); ++r)
        if (static_cast<size_t>(r) >= shown_.size() ||
            Grid1->item(r, 2)->text() != shown_[static_cast<size_t>(r)])
            return true;
    return false;
}

// Returns the grid row, not the model row, or -1 if no code matches exactly, case included.
int OptionsDialog::RowOfCode(const std::string& code) const {
    for (int r = 0; r < Grid1->rowCount(); ++r)
        if (ToCp1252(Grid1->item(r, 1)->text()) == code) return r;
    return -1;
}

void OptionsDialog::OKButton_Click() {
    // A cell still being edited is saved first.
    Grid1->setCurrentIndex(QModelIndex());
    // OKButtonClick gets options_ to write into, so the text must be copied before the call to be
    // restorable.
    const std::string written = options_;
    model_.OKButtonClick(options_);
    if (!UserChanged()) options_ = written;
    accept();
}
