#pragma once
// The results window's formatting dialogs: the current picture's attributes,
// paragraph frames, and the character, paragraph and table attributes of the
// selection. Each is made for one use, reads the document when it opens and
// changes it on OK (one undo step); Cancel changes nothing. Controls are
// public for the tests.

#include <QDialog>
#include <QTextCharFormat>
#include <array>

#include "document/ParagraphFrames.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextTable;
class ResultsDocumentView;

// "Image Attributes": size and scale, placement (in the line or floating
// at the left or right with the text beside it) and, for a floating
// picture, its distances to the text.
class ImageDialog : public QDialog {
    Q_OBJECT
public:
    // `position`: the picture's position in the view's document.
    ImageDialog(ResultsDocumentView* view, int position, QWidget* parent = nullptr);
    void btnOk_Click();

    QGroupBox* frmOptions = nullptr;
    QCheckBox* chkFastDisplay = nullptr;
    QCheckBox* chkSaveAsData = nullptr;
    QGroupBox* frmSize = nullptr;
    QLineEdit* txtWidth = nullptr;
    QLineEdit* txtHeight = nullptr;
    QSpinBox* spnScale = nullptr;
    QCheckBox* chkKeepProportions = nullptr;
    QGroupBox* frmPlacement = nullptr;
    std::array<QRadioButton*, 3> optTextFlow{}; // in the line, floating left, floating right
    QGroupBox* frm3D = nullptr;                 // "Image Borders"
    QLineEdit* txtLeftBorder = nullptr;
    QLineEdit* txtTopBorder = nullptr;
    QLineEdit* txtRightBorder = nullptr;
    QLineEdit* txtBottomBorder = nullptr;
    std::array<QLabel*, 4> lblBorder{};
    std::array<QLabel*, 6> lblMeasurement{}; // four borders, width, height
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FlowChanged();
    void WidthEdited();
    void HeightEdited();
    void ScaleChanged(int percent);

    ResultsDocumentView* view_;
    int position_;
    PictureAttributes attributes_;
    QSize natural_; // the picture's own size in pixels
    bool updating_ = false;
};

// "Paragraph Frames": lines on chosen sides of the selected paragraphs.
class FramesDialog : public QDialog {
    Q_OBJECT
public:
    explicit FramesDialog(ResultsDocumentView* view, QWidget* parent = nullptr);
    void cmdOK_Click();
    // What the dialog read: the style bits, the line width and the distance
    // in twips (-1: no value).
    int FrameStyle() const { return frameStyle_; }
    int FrameLineWidth() const { return lineWidth_; }
    int FrameDistance() const { return distance_; }

    QCheckBox* chkLeft = nullptr;
    QCheckBox* chkRight = nullptr;
    QCheckBox* chkTop = nullptr;
    QCheckBox* chkBottom = nullptr;
    QCheckBox* chkTabLines = nullptr;
    QCheckBox* chkConnectedFrames = nullptr;
    QCheckBox* chkDoubleLines = nullptr;
    QComboBox* cboLineWidth = nullptr;
    QComboBox* cboTextDistance = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    ResultsDocumentView* view_;
    int frameStyle_ = 0;
    int lineWidth_ = -1;
    int distance_ = -1;
};

// "Character": font, size, style and position of the selected text. A box
// the selection holds more than one value of starts undecided and leaves
// that property alone.
class CharacterDialog : public QDialog {
    Q_OBJECT
public:
    explicit CharacterDialog(ResultsDocumentView* view, QWidget* parent = nullptr);
    void btnOk_Click();
    // The properties OK sets.
    QTextCharFormat Chosen() const;

    QFontComboBox* cboFont = nullptr;
    QComboBox* cboSize = nullptr;
    QCheckBox* chkBold = nullptr;
    QCheckBox* chkItalic = nullptr;
    QCheckBox* chkUnderline = nullptr;
    QCheckBox* chkStrikeout = nullptr;
    std::array<QRadioButton*, 3> optPosition{}; // normal, superscript, subscript
    QLabel* Sample = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void UpdateSample();

    ResultsDocumentView* view_;
    QString startFont_;
    QString startSize_;
    int startPosition_ = -1;
};

// "Paragraph": alignment, indents, spacing, line spacing and page break of the selected
// paragraphs. An empty box (more than one value) leaves that property alone.
class ParagraphDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParagraphDialog(ResultsDocumentView* view, QWidget* parent = nullptr);
    void btnOk_Click();

    QComboBox* cboAlignment = nullptr;
    QLineEdit* txtLeftIndent = nullptr;
    QLineEdit* txtRightIndent = nullptr;
    QLineEdit* txtFirstIndent = nullptr;
    QLineEdit* txtSpaceBefore = nullptr;
    QLineEdit* txtSpaceAfter = nullptr;
    // Single, 1.5 lines, Double, At least, Exactly (the last two a length).
    QComboBox* cboLineSpacing = nullptr;
    QLineEdit* txtLineSpacing = nullptr;
    QCheckBox* chkPageBreakBefore = nullptr;
    std::array<QLabel*, 5> lblMeasurement{};
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    ResultsDocumentView* view_;
    std::array<QString, 5> start_;
    int startAlignment_ = -1;
    int startLineKind_ = -1;
    QString startLineHeight_;
};

// "Table Attributes" of the table the caret is in: the width of the
// selected columns, the gap between cell edge and text, and the lines
// around the selected cells.
class TableAttributesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TableAttributesDialog(ResultsDocumentView* view, QWidget* parent = nullptr);
    void btnOk_Click();

    QLineEdit* txtColumnWidth = nullptr;
    QLineEdit* txtCellGap = nullptr;
    QCheckBox* chkTop = nullptr;
    QCheckBox* chkLeft = nullptr;
    QCheckBox* chkBottom = nullptr;
    QCheckBox* chkRight = nullptr;
    QComboBox* cboLineWidth = nullptr;
    std::array<QLabel*, 2> lblMeasurement{};
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    ResultsDocumentView* view_;
    QTextTable* table_ = nullptr;
    int firstRow_ = 0, rows_ = 1, firstColumn_ = 0, columns_ = 1;
    QString startWidth_;
    QString startGap_;
    std::array<Qt::CheckState, 4> startSides_{};
    QString startLine_;
};
