/*
 * Builds a menu bar whose entries each carry a dialog's key, and turns a chosen entry into one
 * modal dialog placed relative to the window. The constructor does the wiring; from then on the
 * handlers pass keys to OpenDialog, which tries the box definitions first and the grid dialogs
 * second. PlaceOver and moveEvent share place_ and restoring_: the first records a position, the
 * second brings the window back to it. Leaving through Exit or by closing the window also closes
 * the help window.
 */
#include "calculator/forms/CalcMenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "base/Paths.h"
#include "calculator/forms/CalcDialogs.h"
#include "forms/AboutBox.h"
#include "forms/HelpWindow.h"
#include "forms/QtPlatform.h"
#include "forms/WindowHelp.h"

namespace {

QString HelpFolder() {
    return PathToQt(JoinPath(ProgramFolder(), "help"));
}

// `item` becomes the action's object name, the key Item() searches by; `dialog` is the key handed
// to OpenDialog. Changing `caption` affects only the text shown.
struct MenuEntry {
    const char* item;
    const char* caption;
    const char* dialog;
};

} // namespace

CalcMenu::CalcMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CalcMenu"));
    setWindowTitle(QStringLiteral("Statistics Calculator"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Twips at 15 to the pixel: 6300 / 15 = 420 wide, 5175 / 15 = 345 high.
    resize(6300 / 15, 5175 / 15);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MenuBar = new QMenuBar(this);
    layout->setMenuBar(MenuBar);

    auto addItems = [this](QMenu* menu, std::initializer_list<MenuEntry> entries) {
        for (const MenuEntry& e : entries) {
            QAction* action = menu->addAction(QString::fromLatin1(e.caption));
            action->setObjectName(QString::fromLatin1(e.item));
            // The handler captures this copy by value, because `e` and its list are gone by the
            // time the item is chosen.
            const QString dialog = QString::fromLatin1(e.dialog);
            connect(action, &QAction::triggered, this, [this, dialog] { OpenDialog(dialog); });
        }
    };

    QMenu* file = MenuBar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File"));
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("Exit"));
    // accept() ends in done(), so this way out closes the help window as well.
    connect(exit, &QAction::triggered, this, &QDialog::accept);

    QMenu* distributions = MenuBar->addMenu(QStringLiteral("Distributions"));
    distributions->setObjectName(QStringLiteral("Distributions"));
    QMenu* z = distributions->addMenu(QStringLiteral("Normal distribution"));
    z->setObjectName(QStringLiteral("Z"));
    addItems(z, {{"Distrib_Z1", "Probability of a z value", "Distr1a"},
                 {"Distrib_Z2", "Critical z for a given probability", "Distr1b"},
                 {"Distrib_Z3", "Probability of a defined range", "Distr1c"}});
    QMenu* t = distributions->addMenu(QStringLiteral("T distribution"));
    t->setObjectName(QStringLiteral("T"));
    addItems(t, {{"Distrib_T1", "Probability of a t value", "Distr2a"},
                 {"Distrib_T2", "Critical t for a given probability", "Distr2b"},
                 {"Distrib_T3", "Probability of a defined range", "Distr2c"}});
    QMenu* f = distributions->addMenu(QStringLiteral("F distribution"));
    f->setObjectName(QStringLiteral("F"));
    addItems(f, {{"Distrib_F1", "Probability of an F-ratio", "Distr3a"},
                 {"Distrib_F2", "Critical F for a given probability", "Distr3b"}});
    QMenu* chi = distributions->addMenu(QStringLiteral("Chi-square distribution"));
    chi->setObjectName(QStringLiteral("ChiSquare2"));
    addItems(chi, {{"Distrib_C1", "Probability of a chi-square value", "Distr4a"},
                   {"Distrib_C2", "Critical chi-square for a given prob.", "Distr4b"}});

    QMenu* counts = MenuBar->addMenu(QStringLiteral("Counts"));
    counts->setObjectName(QStringLiteral("Counts"));
    addItems(counts, {{"Count1", "Chi-square test", "Counts1"},
                      {"Count2", "Fisher's exact test", "Counts2"},
                      {"Count3", "Binomial test", "Counts3"},
                      {"Count4", "Poisson distribution events test", "Counts4"}});
    QMenu* percents = MenuBar->addMenu(QStringLiteral("Percents"));
    percents->setObjectName(QStringLiteral("Percents"));
    addItems(percents, {{"Pct1", "One sample t-test beween percents", "Percent1"},
                        {"Pct2", "Two sample t-test between percents", "Percent2"},
                        {"Pct3", "Confidence interval around a percent", "Percent3"}});
    QMenu* means = MenuBar->addMenu(QStringLiteral("Means"));
    means->setObjectName(QStringLiteral("Means"));
    addItems(means, {{"Mean0", "Mean and standard deviation of a sample", "Means0"},
                     {"Mean1", "Matched pairs t-test between means", "Means1"},
                     {"Mean2", "Independent groups t-test between means", "Means2"},
                     {"Mean3", "Confidence interval around a mean", "Means3"},
                     {"Mean4", "Compare sample mean to a population mean", "Means4"},
                     {"Mean5", "Compare two standard deviations", "Means5"},
                     {"Mean6", "Compare three or more means (ANOVA)", "Means6"}});
    // This action sits directly on the bar with no menu below it, so a click opens the dialog at
    // once and it is connected here rather than through addItems.
    QAction* correlation = MenuBar->addAction(QStringLiteral("Correlation"));
    correlation->setObjectName(QStringLiteral("Correlation"));
    connect(correlation, &QAction::triggered, this, [this] { OpenDialog(QStringLiteral("Correl")); });
    QMenu* sampling = MenuBar->addMenu(QStringLiteral("Sampling"));
    sampling->setObjectName(QStringLiteral("Sampling"));
    addItems(sampling, {{"SampleSize1", "Determine sample size for percents", "Sample1"},
                        {"SampleSize2", "Determine sample size for means", "Sample2"}});

    QMenu* help = MenuBar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help"));
    QAction* contents = help->addAction(QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("HelpContents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    // Attaches the action to the window as well as to the menu, so F1 belongs to the window
    // itself.
    addAction(contents);
    // F1 here is this window's own Contents, not the analysis window's page.
    SetWindowHelp(this, 0);
    connect(contents, &QAction::triggered, this, [] { HelpWindow::Instance()->ShowContents(HelpFolder()); });
    QAction* search = help->addAction(QStringLiteral("Search For Help On..."));
    search->setObjectName(QStringLiteral("HelpSearch"));
    connect(search, &QAction::triggered, this, [] { HelpWindow::Instance()->ShowSearch(HelpFolder()); });
    help->addSeparator()->setObjectName(QStringLiteral("HelpLine1"));
    QAction* about = help->addAction(QStringLiteral("About Orvalis"));
    about->setObjectName(QStringLiteral("HelpHelpAbout"));
    connect(about, &QAction::triggered, this, [this] { ShowAboutBox(this); });
}

// Searches all descendants, since the actions are children of their menus. Only actions match:
// "Mean1" is found, while "Means" names a menu and gives null, as does an unknown name.
QAction* CalcMenu::Item(const QString& name) const {
    return findChild<QAction*>(name);
}

void CalcMenu::OpenDialog(const QString& name) {
    const std::string key = name.toStdString();
    std::unique_ptr<CalcDialogFrame> dialog;
    if (const BoxDialogDefinition* d = FindBoxDialog(key)) {
        // The dialog keeps a reference to the definition, so the definition has to outlive it.
        dialog = std::make_unique<CalcBoxDialog>(*d, this);
    } else {
        const std::pair<const char*, GridDialogKind> grids[] = {{"Correl", GridDialogKind::Correl},
                                                                {"Counts1", GridDialogKind::Counts1},
                                                                {"Means0", GridDialogKind::Means0},
                                                                {"Means1", GridDialogKind::Means1},
                                                                {"Means6", GridDialogKind::Means6}};
        for (const auto& [gridName, kind] : grids)
            if (key == gridName) dialog = std::make_unique<CalcGridDialog>(kind, this);
    }
    // A key found in neither place, such as a misspelt one in a menu entry, opens nothing.
    if (!dialog) return;
    dialog->setWindowTitle(CalcDialogCaption(key));
    // Must come before size() is read below, as the centring needs the size fitted to the
    // contents.
    dialog->adjustSize();
    // Centred across the menu window, 300 twips below its centre.
    const QRect menu = geometry();
    const QSize size = dialog->size();
    // 300 twips are 20 pixels. In a 420 x 345 window a 300 x 205 dialog is offset by 60 across and
    // 70 + 20 = 90 down.
    dialog->move(menu.x() + (menu.width() - size.width()) / 2,
                 menu.y() + (menu.height() - size.height()) / 2 + 20);
    // Blocks until the dialog closes; the unique_ptr then deletes it, so its parent window does
    // not collect finished dialogs.
    dialog->exec();
}

// accept() and reject() both pass through here, so Exit and the Escape key are covered.
void CalcMenu::done(int result) {
    HelpWindow::CloseIfOpen();
    QDialog::done(result);
}

// For a visible window the base class calls reject(), which reaches done(), so CloseIfOpen() is
// then called twice.
void CalcMenu::closeEvent(QCloseEvent* event) {
    HelpWindow::CloseIfOpen();
    QDialog::closeEvent(event);
}

// place_ is set before setGeometry() because the move that causes can reach moveEvent, which would
// otherwise compare with the previous place. The size is applied too, but only the top left corner
// is held afterwards.
void CalcMenu::PlaceOver(const QRect& geometry) {
    place_ = geometry;
    restoring_ = 0;
    setGeometry(geometry);
}

// Until PlaceOver has supplied a valid rectangle the window moves freely.
void CalcMenu::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The window belongs over the analysis window: a move by the user is
    // undone (a few tries, in case a window manager keeps refusing).
    if (!place_.isValid() || !isVisible()) return;
    if (geometry().topLeft() == place_.topLeft()) {
        restoring_ = 0;
        return;
    }
    // The count returns to 0 only when the window is back in place or PlaceOver is called; after
    // three tries without that, further moves are left alone.
    if (restoring_ >= 3) return;
    ++restoring_;
    // Waits for the event loop so the window is not moved from inside its own move event. The
    // position is checked again because it may have changed meanwhile.
    QTimer::singleShot(0, this, [this] {
        // move() takes the frame's corner, while place_ holds the client area's, so the frame's
        // thickness is subtracted. With place_ at (100, 100) and a frame of 8 left and 31 above,
        // it moves to (92, 69).
        if (geometry().topLeft() != place_.topLeft()) move(place_.topLeft() - (geometry().topLeft() - pos()));
    });
}
