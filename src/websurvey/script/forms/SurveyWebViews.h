#pragma once
// The survey's web windows: the keyword help window (the program's
// HTML_Help.htm at a keyword's anchor) and the preview window (the generated
// pages, one View menu item per page). Both show real HTML in Qt WebEngine,
// load by signals (no waiting loops), stay in front of the design window,
// and close themselves when a page asks to ("self.close" in an address, or a
// page named close.htm).

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <string>
#include <vector>

#include "websurvey/script/ScriptPanelRules.h"

class QMenu;
class QWebEngineView;

// A page that reports the addresses it is sent to before it goes there.
class SurveyWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
signals:
    // A page asked to close its window.
    void closeRequested();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// Where a window stands (pixels), kept between openings within a run.
struct SurveyWindowPlace {
    QRect geometry;
    bool maximized = false;
};

class SurveyKeywordHelp : public QMainWindow {
    Q_OBJECT
public:
    // Opens at the topic's anchor (empty: the page's top).
    SurveyKeywordHelp(QWidget* parent, const std::string& topic);
    ~SurveyKeywordHelp() override;

    // A View menu item: caption "Help: " + title, the page at the anchor.
    void Bookmark(const std::string& title, const std::string& anchor);
    void mnuBack_Click();
    void mnuForward_Click();

    QUrl PageUrl() const;      // HTML_Help.htm in the program folder
    QUrl RequestedUrl() const; // the address last asked for
    QWebEngineView* Browser = nullptr;
    QMenu* ViewMenu = nullptr;
    bool Loaded = false; // the last load has finished

    static SurveyWindowPlace& LastPlace();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Load(const QUrl& url);
    QUrl requested_;
};

// What a generation run hands to the preview.
struct PreviewRequest {
    std::string outputFolder; // where the pages are
    std::string htmlName;     // the pages' base name
    int passwordType = 0;     // > 0: the survey has a login page
    int pageCount = 1;
    int popupCount = 0;
    int helpCount = 0;
};

class SurveyPreview : public QMainWindow {
    Q_OBJECT
public:
    SurveyPreview(QWidget* parent, const PreviewRequest& request);
    ~SurveyPreview() override;

    // A View menu item by its caption ("Page 2", "Login", "Popup 1").
    void ShowPage(const std::string& caption);
    QStringList PageCaptions() const;
    QUrl CurrentUrl() const { return current_; }
    QWebEngineView* Browser = nullptr;
    QMenu* ViewMenu = nullptr;
    bool Loaded = false;

    // The page shown last (a new run opens at the same page number).
    static PreviewPage& LastPage();
    static SurveyWindowPlace& LastPlace();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void GetFile();
    PreviewRequest request_;
    QUrl current_;
};

// The one preview window of a design window: the old one closes and a new one
// opens on the request.
SurveyPreview* ShowSurveyPreview(QWidget* designWindow, const PreviewRequest& request);
void CloseSurveyPreview(QWidget* designWindow);
