#pragma once
// The results window's document control: a QTextEdit over the document that
// shows it in normal view (one long page of the paper's width) or in page
// view (the pages one below the other with a gap between them), at a zoom
// of 10 to 400 %. Zoom lays the document out for a device of that many
// per cent of the screen's resolution, so editing works at every zoom; the
// paragraphs' indents, which that layout takes as device pixels, are kept at
// the zoom in the document (ParagraphScale.h).

#include <QPaintDevice>
#include <QTextEdit>
#include <memory>
#include <string>

#include "base/SafeFile.h"
#include "document/PageSetup.h"
#include "document/ZoomDevice.h"

class ResultsDocumentView : public QTextEdit {
    Q_OBJECT
public:
    explicit ResultsDocumentView(QWidget* parent = nullptr);

    // Page size and margins in twips (values of 0 are not allowed here).
    void SetPage(const PageSetup& page);
    const PageSetup& Page() const { return page_; }
    void SetViewMode(int mode); // 0 normal, 1 page view
    int ViewMode() const { return viewMode_; }
    void SetZoom(int percent);
    int Zoom() const { return zoom_; }
    void SetControlCharacters(bool shown);
    bool ControlCharacters() const { return controlCharacters_; }
    void SetGridLines(bool shown);

    // Loads an RTF file in place of the document; false with the reason.
    bool LoadRtfFile(const std::string& path, std::string& error);
    // Inserts an RTF file or a plain text file at the caret.
    bool InsertFile(const std::string& path, bool asRtf, std::string& error);
    // Writes the document with its page set-up as RTF.
    FileResult SaveRtfFile(const std::string& path);
    // The page set-up the document file carried (0 where it had none).
    const PageSetup& FilePage() const { return filePage_; }

    // Pages as printing lays them out, and the page of a position.
    int PageCount() const;
    int PageAt(int position) const;
    // Prints pages first..last, `copies` times, on `printer` (a printer or a PDF file).
    void PrintPages(class QPrinter& printer, int first, int last, int copies) const;
    // One page as a picture `width` pixels wide (empty past the last page).
    QImage PageImage(int page, int width) const;

signals:
    void rightClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    double ToDevice(int twips) const { return twips * zoomDevice_->Dpi() / 1440.0; }
    void ApplyMargins();
    void ApplyLayout();
    void CentrePage();

    std::unique_ptr<ZoomDevice> zoomDevice_;
    PageSetup page_{12240, 15840, 1440, 1440, 1440, 1440, false};
    PageSetup filePage_;
    int viewMode_ = 1;
    int zoom_ = 100;
    bool controlCharacters_ = false;
    bool gridLines_ = false;
};
