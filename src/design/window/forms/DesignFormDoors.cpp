// The design window's doors to the analysis window and the data manager:
// both get the codebook handed over first.

#include "design/window/forms/DesignForm.h"

#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

using namespace design_form_detail;

namespace {

// Calls `activated` whenever the watched window becomes the active window,
// before the window's own activation handling.
class ActivationWatch : public QObject {
public:
    ActivationWatch(std::function<void()> activated, QObject* parent)
        : QObject(parent), activated_(std::move(activated)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) activated_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> activated_;
};

} // namespace

QMainWindow* DesignForm::AnalysisWindow() const {
    return analysisForm_.data();
}

bool DesignForm::AnalysisRunning() const {
    const AnalysisWindowControl* analysis = AnalysisControlOf(analysisForm_.data());
    return analysis && analysis->Running();
}

void DesignForm::HandOverCodebook(std::function<void()> then) {
    // Handed over already and not taken back: the tables may hold another
    // window's codebook, which is neither this window's to edit nor to save.
    if (DesignWindow().ReloadCodebookOnActivate != 0) return then();
    if (Saving()) return;
    CommitDetailEdits();
    const CodebookTables& cb = Codebook();
    // The other window may read another codebook into the shared tables:
    // unsaved edits would be lost, so a save that does not happen stops the door.
    if (cb.VarCount > 0 && cb.CodebookChanged != 0) {
        SaveCodebookOnWorker(true, [this, then = std::move(then)](bool saved) {
            if (!saved) return;
            MarkCodebookHandedOver();
            then();
        });
        return;
    }
    MarkCodebookHandedOver();
    then();
}

void DesignForm::MarkCodebookHandedOver() {
    DesignWindowState& s = DesignWindow();
    s.ReloadCodebookOnActivate = -1;
    s.SavedCodebookPath = Codebook().CodebookPath;
    s.SavedStudyName = s.StudyName;
}

void DesignForm::AnalysisButton_Click() {
    HandOverCodebook([this] { OpenAnalysisWindow(); });
}

void DesignForm::OpenAnalysisWindow() {
    DesignWindowState& s = DesignWindow();
    // An open analysis window only comes forward; a pending file stays pending.
    if (analysisForm_ && analysisForm_->isVisible()) {
        if (analysisForm_->isMinimized()) analysisForm_->showNormal();
        analysisForm_->raise();
        analysisForm_->activateWindow();
        return;
    }
    // The focus returns to the document pane afterwards.
    (DocumentVisible() ? static_cast<QWidget*>(TXTextControl1) : RTFControl)->setFocus();
    // Each opening starts from a freshly loaded window.
    delete analysisForm_.data();
    if (!Doors().NewAnalysisWindow) return;
    analysisForm_ = Doors().NewAnalysisWindow(this);
    AnalysisWindowControl* analysis = AnalysisControlOf(analysisForm_.data());
    if (!analysis) return;
    analysisForm_->setAttribute(Qt::WA_DeleteOnClose, false);
    analysis->SetRunEnded([this] { AfterAnalysisRun(); });
    // Both windows stay open and share the codebook tables: each time the
    // analysis window is activated, this window's codebook is handed over
    // again and the analysis window reads its own study afresh, so neither
    // ever edits the other's codebook.
    analysisForm_->installEventFilter(new ActivationWatch(
        [this] {
            AnalysisWindowControl* watched = AnalysisControlOf(analysisForm_.data());
            if (!watched || watched->Running()) return;
            HandOverCodebook([this] {
                if (AnalysisWindowControl* analysis = AnalysisControlOf(analysisForm_.data()))
                    if (!analysis->Running()) analysis->RequestVariableReload();
            });
        },
        analysisForm_));
    const std::string& codebookPath = Codebook().CodebookPath;
    if (!codebookPath.empty() || !s.PendingProcedureFile.empty()) {
        std::string procedureFile = s.PendingProcedureFile;
        s.PendingProcedureFile.clear();
        if (procedureFile.empty()) procedureFile = ProcedureFileOfCodebook(codebookPath);
        // The file as it is spelled on disk, whatever the case of its ending.
        if (const std::string found = FindExistingPath(procedureFile); PathExists(found))
            procedureFile = found;
        std::string folder;
        SplitPath(procedureFile, folder, s.ProcedureFileName);
        if (!folder.empty()) Settings().ProjectPath = folder;
        if (PathExists(procedureFile)) {
            if (!analysis->LoadProcedureFile(procedureFile))
                ShowMessage("The procedure file " + procedureFile + " cannot be read.", "Error", kStyleError);
        } else {
            analysis->StartProcedureFile(procedureFile, NewProcedureText(s.StudyName));
        }
    }
    ShowAnalysisWindow();
}

void DesignForm::ShowAnalysisWindow() {
    QMainWindow& form = *analysisForm_;
    if (Settings().AnalysisModal != 0) {
        // Modal: the analysis window lies over the design window and the
        // design window returns to view when it closes.
        form.setWindowModality(Qt::ApplicationModal);
        if (isMaximized()) {
            form.showMaximized();
        } else {
            form.setGeometry(geometry());
            form.showNormal();
        }
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (!analysisForm_ || !analysisForm_->isVisible()) loop.quit();
        });
        poll.start(20);
        loop.exec();
        return;
    }
    const WindowPlace place = AnalysisControlOf(&form)->LastPlace();
    constexpr int kTwipsPerPixel = 15;
    if (place.width > 0 && place.height > 0)
        form.resize(place.width / kTwipsPerPixel, place.height / kTwipsPerPixel);
    // Centred on the screen, and never larger than it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        form.resize(std::min(form.width(), area.width()), std::min(form.height(), area.height()));
        form.move(area.x() + (area.width() - form.width()) / 2,
                  area.y() + (area.height() - form.height()) / 2);
    }
    if (place.state == 2)
        form.showMaximized();
    else
        form.showNormal();
    form.raise();
    form.activateWindow();
}

void DesignForm::DesignDataRunDM_Click() {
    DesignWindowState& s = DesignWindow();
    CommitDetailEdits();
    if (s.FormDocumentChanged != 0) DesignFileSaveWorkspace();
    std::string dataFile;
    if (!Codebook().CodebookPath.empty()) {
        std::string folder;
        SplitPath(Codebook().CodebookPath, folder, s.DataFileName);
        dataFile = JoinPath(folder, s.DataFileName + ".dat");
        // Without its form the data manager could only ask for another one:
        // the form is offered first (No goes on to choose a form file).
        const std::string form = JoinPath(folder, s.DataFileName + ".frm");
        if (!PathExists(form)) {
            const int answer = ShowMessage("This study has no data entry form (" + s.DataFileName +
                                               ".frm).\r\n\r\nDo you want to make the form now?\r\n\r\n"
                                               "(No: choose a form file for the data manager.)",
                                           "Run Data Manager", kStyleYesNoCancel);
            if (answer == kAnswerYes) {
                s.DataFileName.clear();
                return DesignOptionsCopyVar_Click();
            }
            if (answer != kAnswerNo) {
                s.DataFileName.clear();
                return;
            }
        }
    }
    RunDataManager(dataFile);
}

void DesignForm::RunDataManager(const std::string& dataFile) {
    HandOverCodebook([this, dataFile] {
        Codebook().DataFilePath = dataFile;
        if (Doors().RunDataManager) Doors().RunDataManager(this, dataFile);
        RefreshVariableNames();
        update();
        Codebook().DataFilePath.clear();
        DesignWindow().DataFileName.clear();
    });
}
