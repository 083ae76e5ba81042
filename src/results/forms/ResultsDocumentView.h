#pragma once
// The results window's document control: a QTextEdit over the document that
// shows it in normal view (one long page of the paper's width) or in page
// view (the pages one below the other with a gap between them), at a zoom
// of 10 to 400 %. Zoom lays the document out for a device of that many
// per cent of the screen's resolution, so editing works at every zoom; the
// paragraphs' indents, which that layout takes as device pixels, are kept at
// the zoom in the document (ParagraphScale.h).

#include <QFont>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextEdit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "document/PageLayout.h"
#include "document/PageSetup.h"
#include "document/ZoomDevice.h"

class QThread;
class StopControl;
class TaskControl;

class ResultsDocumentView : public QTextEdit {
    Q_OBJECT
public:
    explicit ResultsDocumentView(QWidget* parent = nullptr);

    // Page size and margins in twips (values of 0 are not allowed here).
    void SetPage(const PageSetup& page);
    const PageSetup& Page() const { return page_; }
    void SetViewMode(int mode); // 0 normal, 1 page view
    int ViewMode() const { return viewMode_; }
    // The sheets page view shows (1 in normal view): the pages the shown
    // document fills, as printing counts them. Lays the document out to its
    // end.
    int SheetCount() const;
    void SetZoom(int percent);
    int Zoom() const { return zoom_; }
    void SetControlCharacters(bool shown);
    bool ControlCharacters() const { return controlCharacters_; }
    void SetGridLines(bool shown);

    // Loads an RTF file in place of the document; false with the reason.
    bool LoadRtfFile(const std::string& path, std::string& error);

    // The same load in two steps, for a window that reads on a worker:
    // ReadRtfFile (any thread) reads and parses the file into a document of
    // its own, which it hands to the `owner` thread; AdoptDocument (the
    // view's thread) shows it in place of the document. A stop request ends
    // the reading with no document and no error.
    struct ReadDocument {
        std::unique_ptr<QTextDocument> Document;
        PageSetup Page;     // the page set-up the file carried
        double Scale = 0.0; // the zoom its paragraphs were scaled to
        std::string Path;   // the file read (empty: a text)
        std::string Stamp;  // its size and time of change when it was read
    };
    // What the view sets on a document it shows, set by the reading thread:
    // the font a document starts from, the page's margins, the zoom. (Each
    // change to a document on show lays all of it out anew.)
    struct Preparation {
        QFont BaseFont;
        PageSetup Page;
        double Scale = 1.0;
    };
    Preparation DocumentPreparation() const;
    static bool ReadRtfFile(const std::string& path, const Preparation& preparation, QThread* owner,
                            ReadDocument& read, std::string& error, const StopControl* stop = nullptr);
    // The same from an RTF text (any thread).
    static bool ReadRtfText(std::string_view rtf, const Preparation& preparation, QThread* owner,
                            ReadDocument& read, std::string& error, const StopControl* stop = nullptr);
    void AdoptDocument(ReadDocument read);
    // The file the document was read from while it still holds what was
    // read (the view's own changes, its zoom and its page, do not count) and
    // the file is as it was then; empty otherwise.
    std::string UnchangedSource() const;
    // Inserts an RTF file or a plain text file at the caret.
    bool InsertFile(const std::string& path, bool asRtf, std::string& error);
    // Writes the document with its page set-up as RTF.
    FileResult SaveRtfFile(const std::string& path);
    // The same save in two steps, for a window that writes on a worker: the
    // document's RTF with its page set-up (the view's thread: making it costs
    // less than a copy of the document would), then WriteRtfText on any
    // thread, with its progress. A stop request before the file is replaced
    // leaves the file untouched.
    std::string RtfText() const;
    // The same text made a paragraph at a time: `progress` hears how far it
    // has come (characters written, of all) after each, and ends it when it
    // answers false (no text then). A caller that lets the window's events
    // through in `progress` keeps the document from being changed meanwhile.
    std::optional<std::string> RtfText(const PagedLayout::Progress& progress) const;
    static FileResult WriteRtfText(const std::string& rtf, const std::string& path,
                                   TaskControl* control = nullptr);
    // Whether a change of the document now comes from the view itself (its
    // zoom, its view, its page's margins): no edit of the text.
    bool ChangingItself() const { return ownChanges_ > 0; }
    // The page set-up the document file carried (0 where it had none).
    const PageSetup& FilePage() const { return filePage_; }

    // Pages as printing lays them out, and the page of a position.
    int PageCount() const;
    int PageAt(int position) const;
    // Prints pages first..last, `copies` times, on `printer`: a printer, or
    // a PDF file (its output file name), which is written whole or not at
    // all. Fails when the printer would not start or the file could not be
    // written. `progress` hears of every sheet (sheets done, of all); when
    // it answers false the print stops: the printer's job is cancelled, no
    // file is written, and the failure has no message.
    FileResult PrintPages(class QPrinter& printer, int first, int last, int copies,
                          const PagedLayout::Progress& progress = {}) const;
    // One page as a picture `width` pixels wide (empty past the last page).
    QImage PageImage(int page, int width) const;
    // Lays the shown document out down to `position` a step at a time,
    // telling `progress` (characters laid out, of those to lay out) after
    // each; false when it answered false. Quick where the view's own steps
    // have been already. Where the layout has come far past `position` (an
    // edit there would lay out again everything down to where it has come),
    // it starts over from the top, the caret and the view going to the top
    // meanwhile, and stays close behind the caret put there.
    bool LayOutTo(int position, const PagedLayout::Progress& progress);
    // The characters LayOutTo(position) lays out.
    int ToLayOut(int position) const;
    // How far the shown document is laid out already (a position).
    int LaidOut() const;
    // Scrolls the page that holds `position` to the top of the view (in
    // normal view, the line that holds it).
    void ShowPageOf(int position);
    // Where `position` lies far below where the layout has come while it
    // lays out again what an edit or a zoom left (laying out all between at
    // once would take seconds): the view goes at once to sheet `sheet`
    // (from 0; -1 the last), which shows blank until the layout's steps come
    // to it, and the caret goes to `position` once they have (the keys
    // typed meanwhile follow it there), its page to the top of the view
    // when `showPage`. False, and nothing done, where the position is near.
    bool MoveWhenLaidOut(int position, int sheet, bool showPage);
    bool MovePending() const { return pendingMove_ >= 0; }
    // Whether the layout lays out again what an edit or a zoom left, below
    // the view (in the background steps).
    bool LayingOutAgain() const;
    // The pages as printed: laid out once for each state of the document
    // and its page set-up, and kept until either changes (laid out here
    // when not kept).
    std::shared_ptr<const PagedLayout> PrintLayout() const;
    bool PrintLayoutKept() const { return static_cast<bool>(pages_); }
    // The layout made elsewhere (a worker) for the document of `revision`
    // (PrintRevision when its copy was made); false, and not kept, when the
    // document or page has changed since.
    bool KeepPrintLayout(std::shared_ptr<const PagedLayout> layout, quint64 revision);
    quint64 PrintRevision() const { return printRevision_; }
    static QImage PageImage(const PagedLayout& layout, const PageSetup& page, int number, int width);

signals:
    void rightClicked();
    // AdoptDocument put another document in place: connections to the old
    // one are gone.
    void documentReplaced();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Return, splitting the paragraph with its page breaks kept apart.
    bool SplitParagraph(QKeyEvent* event);
    PageSetup RtfPage() const;
    double ToDevice(int twips) const { return twips * zoomDevice_->Dpi() / 1440.0; }
    static void ApplyMargins(QTextDocument& document, const PageSetup& page);
    // `scaled`: the paragraphs are known to be at the zoom already.
    void ApplyLayout(bool scaled = false);
    void CentrePage();
    // The height of a sheet in page view, in device pixels: the paper's, and
    // what the screen's rounding of lines adds to its text.
    double SheetHeight() const;
    // How much wider the layout sets the document's widest-set font than
    // printing does (1 at the least).
    double LineStretch() const;
    // The fonts the document's text is set in (each once).
    std::vector<QFont> DocumentFonts() const;
    // Keeps the scroll range within the sheets shown, once the document is
    // laid out to its end (the layout gives the empty paragraph after a
    // closing page break a sheet of its own).
    void FitScrollRange();
    // The view's settings on its document (the constructor's and AdoptDocument's).
    void PrepareDocument(QTextDocument& document);
    // Draws the pages on a printer or a PDF writer; false when it would not start.
    enum class Drawn { Done, Failed, Stopped };
    Drawn DrawPages(class QPagedPaintDevice& device, int resolution, const PagedLayout& layout, int first,
                    int last, int copies, const PagedLayout::Progress& progress) const;

    // How far down the view the layout has come while it lays out again
    // what an edit left below the view, or the whole document after a zoom
    // (-1 when it is not doing so), and whether height `y` lies far below
    // that.
    double UnlaidBelow() const;
    bool FarBelowTheLayout(double y) const;
    // The sheets past this many below where the layout has come are shown
    // blank until it comes to them.
    static constexpr int kUnlaidPages = 3;
    bool unlaidShown_ = false; // the view shows blank sheets

    // The last paragraph that starts at height `y` or above (its top in
    // the document's own units), or the first paragraph.
    QTextBlock BlockAtHeight(double y) const;
    mutable int paintedBlock_ = 0; // where the last search ended (a paragraph's number)
    int paintedEnd_ = 0;           // the end of what the view last showed (a position)

    // Holds the scroll range as it stands (the whole document's) while the
    // layout comes down again, instead of following the size of what it has
    // laid out (the editor's own control of the text reports that).
    void HoldScrollRange(bool hold);
    // Lets the range follow the layout again once it has come to the end
    // (or started over).
    void ReleaseScrollRange();
    // Whether the caret lies far below where the layout has come while it
    // comes down again (more characters below than this).
    static constexpr int kUnlaidCharacters = 20000;
    bool CaretFarBelowTheLayout() const;
    bool FarBelowTheFront(int position) const;
    // The caret's move that waits for the layout (-1: none), and whether its
    // page then goes to the top of the view.
    int pendingMove_ = -1;
    bool pendingShowsPage_ = false;
    std::vector<std::unique_ptr<class QKeyEvent>> pendingKeys_; // typed meanwhile
    void ApplyPendingMove();
    void LandPendingMove();
    QObject* textControl_ = nullptr;
    bool rangeHeld_ = false;
    // The paragraphs are being shown at a new zoom (the printed pages keep theirs).
    bool zoomScaling_ = false;

    std::unique_ptr<ZoomDevice> zoomDevice_;
    PageSetup page_{12240, 15840, 1440, 1440, 1440, 1440, false};
    PageSetup filePage_;
    int viewMode_ = 1;
    double sheetHeight_ = 1056.0;
    double layoutWidth_ = 816.0; // the page's width in the layout, in device pixels
    int zoom_ = 100;
    bool controlCharacters_ = false;
    bool gridLines_ = false;
    // The pages as printed and the state they were laid out for.
    mutable std::shared_ptr<const PagedLayout> pages_;
    quint64 printRevision_ = 0;
    void DropPrintLayout();
    // Edits of the document, and where and when it was read.
    quint64 edits_ = 0;
    int ownChanges_ = 0; // the view's own changes under way (not edits)
    std::string sourcePath_;
    std::string sourceStamp_;
    quint64 sourceEdits_ = 0;
    friend class OwnChange;
    // Lays the shown document out in short steps in place of the text
    // layout's own, which grow to seconds on a long document.
    class LayoutPacer* pacer_ = nullptr;
};
