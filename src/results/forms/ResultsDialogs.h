#pragma once
// The results window's dialogs: find and replace, page set-up, go to page,
// insert table, and the print preview. Each is made for one use and shown
// modally; the controls are public for the tests.

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "document/PageLayout.h"
#include "forms/FindReplace.h"
#include "search/TextSearch.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class ResultsDocumentView;

// The document control as the search sees it: positions of PositionText.
class DocumentSearchTarget : public TextEditSearchTarget {
public:
    explicit DocumentSearchTarget(ResultsDocumentView* view);
    std::u16string PlainText() const override;
};

// The Find dialog's hand-over to the Replace dialog.
struct SearchHandOver {
    bool SwitchToReplace = false;
    int16_t SharedFlag = 0; // the Replace With box comes first
};
SearchHandOver& SharedSearchState();
void ResetSharedSearchState();

class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    // `replace`: the Replace dialog, else the Find dialog.
    FindReplaceDialog(ResultsDocumentView* view, bool replace, QWidget* parent = nullptr);
    ~FindReplaceDialog() override;

    void FindNextButton_Click();
    void ReplaceButton_Click();
    void ReplaceAllButton_Click();

    QComboBox* FindThis = nullptr;
    QComboBox* ReplaceWith = nullptr; // Replace dialog only
    std::array<QRadioButton*, 4> SearchButton{};
    QPushButton* FindNextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QPushButton* HelpButton = nullptr;
    // The last message shown (tests).
    std::string LastMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SearchScope Scope() const;
    bool Prepare(); // histories; false when there is no find text
    void FillList(QComboBox* box, const std::vector<std::string>& history);

    ResultsDocumentView* view_;
    bool replace_;
    DocumentSearchTarget target_;
    std::unique_ptr<TextSearch> search_;
    bool settingUp_ = true;
};

class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(ResultsDocumentView* view, QWidget* parent = nullptr);

    void btnOk_Click();
    void MatchPaperSize();
    bool ValidatePageValues() const;

    QLabel* CurrentPrinter = nullptr;
    QComboBox* cboPaperSize = nullptr;
    QLineEdit* txtPaperWidth = nullptr;
    QLineEdit* txtPaperHeight = nullptr;
    std::array<QRadioButton*, 2> cboOrientation{};
    QLineEdit* txtLeftMargin = nullptr;
    QLineEdit* txtTopMargin = nullptr;
    QLineEdit* txtRightMargin = nullptr;
    QLineEdit* txtBottomMargin = nullptr;
    std::array<QLabel*, 6> lblMeasurement{};
    QCheckBox* SaveAsDefault = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void PaperChosen(int index);
    void OrientationChosen(int index);
    void Validate();

    ResultsDocumentView* view_;
    bool filling_ = false;
};

class GoToPageDialog : public QDialog {
    Q_OBJECT
public:
    // Pages as printed: numbered firstPage to lastPage.
    GoToPageDialog(int firstPage, int lastPage, QWidget* parent = nullptr);
    // The page chosen (its printed number); 0 when cancelled.
    int Page() const { return page_; }
    void OKButton_Click();

    QLabel* GoToWhat = nullptr;
    QLabel* Range = nullptr;
    QLineEdit* Specified = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    int firstPage_;
    int lastPage_;
    int page_ = 0;
};

class TableDialog : public QDialog {
    Q_OBJECT
public:
    explicit TableDialog(ResultsDocumentView* view, QWidget* parent = nullptr);
    void btnOk_Click();

    QComboBox* cboRows = nullptr;
    QComboBox* cboColumns = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    ResultsDocumentView* view_;
};

class PrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit PrintPreview(ResultsDocumentView* view, QWidget* parent = nullptr);
    void CheckPgKeys(int key);
    int View() const;
    int PagesPerView() const { return pagesPerView_; }

    QLabel* Picture1 = nullptr;
    QLabel* Picture2 = nullptr;
    QLabel* Label1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QPushButton* Cancel = nullptr;
    // "Whole Page" fits the view; the percentages show the page larger.
    QComboBox* Zoom = nullptr;
    QScrollArea* Pages = nullptr;
    int PictureWidth() const { return pictureWidth_; }
    int PageCount() const { return pageCount_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowView();

    ResultsDocumentView* view_;
    // The pages as printed, laid out once for the preview's lifetime.
    std::shared_ptr<const PagedLayout> layout_;
    int pageCount_ = 0;
    int pagesPerView_ = 1;
    int pictureWidth_ = 0;
    int fitWidth_ = 0;
};
