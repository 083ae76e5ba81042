/*
 * Turns a menu choice into its dialog and runs it modally, so the call returns only once the user
 * has closed the window. The three split entries share one class and differ in the mode passed in.
 * A local owning pointer destroys the dialog on return.
 */
#include "email/forms/EmailWindows.h"

#include <memory>

#include "email/forms/ListToolForms.h"
#include "email/forms/SendEmailForm.h"

void OpenEmailWindow(QWidget* parent, EmailWindow which) {
    std::unique_ptr<QDialog> dialog;
    switch (which) {
    case EmailWindow::SendEmail:
        dialog = std::make_unique<UtilBulkEmail>(parent);
        break;
    case EmailWindow::Extract:
        dialog = std::make_unique<ManageExtract>(parent);
        break;
    case EmailWindow::Statistics:
        dialog = std::make_unique<ManageStats>(parent);
        break;
    case EmailWindow::Join:
        dialog = std::make_unique<ManageJoin>(parent);
        break;
    case EmailWindow::SplitSequential:
        dialog = std::make_unique<ManageSplit>(SplitMode::Sequential, parent);
        break;
    case EmailWindow::SplitSystematic:
        dialog = std::make_unique<ManageSplit>(SplitMode::Systematic, parent);
        break;
    case EmailWindow::SplitRandom:
        dialog = std::make_unique<ManageSplit>(SplitMode::Random, parent);
        break;
    case EmailWindow::Clean:
        dialog = std::make_unique<ManageClean>(parent);
        break;
    case EmailWindow::AddIds:
        dialog = std::make_unique<ManageAddID>(parent);
        break;
    case EmailWindow::Nonresponders:
        dialog = std::make_unique<ManageNonResponse>(parent);
        break;
    case EmailWindow::Subtract:
        dialog = std::make_unique<ManageSubtract>(parent);
        break;
    case EmailWindow::Merge:
        dialog = std::make_unique<ManageMerge>(parent);
        break;
    }
    // The switch has no default, so a value without a case leaves the pointer empty and nothing
    // opens.
    if (!dialog) return;
    dialog->adjustSize();
    // adjustSize must come first, because the final size decides how far the corner lies from the
    // parent's centre.
    if (parent) dialog->move(parent->geometry().center() - dialog->rect().center());
    dialog->exec();
}
