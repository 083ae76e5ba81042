/*
 * Lets the user see and change the formatting of the picture, text or table at the view's cursor,
 * through five dialogs built to one pattern. Each constructor makes the controls and loads them
 * from the document; the document is written only in the OK handler, so Cancel has nothing to
 * undo. In the character, paragraph and table dialogs a value that differs across the selection
 * shows as an empty box or an undecided tick, and stays as it is unless the user sets it. Lengths
 * are text in the user's unit on screen, whole twips in between, and pixels in Qt's formats.
 */
#include "results/forms/FormatDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "document/ParagraphScale.h"
#include "document/QtText.h"
#include "document/TableFormats.h"
#include "forms/DocumentDialogs.h"
#include "results/ResultsRules.h"
#include "results/forms/ResultsDocumentView.h"
#include "startup/DialogRules.h"

namespace {

// A twip is 1/1440 inch, so at 96 pixels to the inch a pixel is 15 twips. The limit of 31680 twips
// used in the OK handlers is 22 inches on the same scale.
constexpr double kTwipsPerPixel = 15.0;

// Read when a dialog is built, so its captions keep the unit that was set at that moment.
QString UnitText() {
    return DialogUnits().MeasurementUnit == kUnitInches ? QStringLiteral("inch") : QStringLiteral("cm");
}

// Rounds to the nearest twip, halves away from zero: 10.5 pixels are 157.5 twips and give 158.
// Comparing whole twips keeps tiny floating-point differences from counting as different values.
int Twips(qreal pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

// The box has no validator, so any text can be typed; the handlers that read it must bring the
// number into range themselves.
QLineEdit* LengthBox(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaximumWidth(80);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// The OK and Cancel buttons at the dialog's foot, OK the default.
QHBoxLayout* Buttons(QDialog* dialog, QPushButton*& ok, const QString& okText, QPushButton*& cancel) {
    // The row has no parent yet; the caller's addLayout takes it over. Only Cancel is connected
    // here: each dialog must connect OK to its own handler once its controls are loaded.
    auto* row = new QHBoxLayout;
    ok = new QPushButton(okText, dialog);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    ok->setDefault(true);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// Every character format of the selection (the one at the caret without one).
std::vector<QTextCharFormat> SelectedCharFormats(const QTextCursor& cursor) {
    // The result is never empty, which matters because Common gives nothing for an empty list, and
    // that would look like a mixed selection.
    std::vector<QTextCharFormat> formats;
    if (!cursor.hasSelection()) {
        formats.push_back(cursor.charFormat());
        return formats;
    }
    QTextDocument* document = cursor.document();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    // The selection's end is exclusive, so a block that starts exactly at `to` adds nothing.
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Skips fragments that only touch the selection. With a selection from 5 to 10, a
            // fragment at 2 of length 3 ends at 5 and is skipped, and so is one that starts at 10.
            if (fragment.position() + fragment.length() <= from || fragment.position() >= to) continue;
            formats.push_back(fragment.charFormat());
        }
    // A selection can hold no fragment at all, for example when it covers just the break between
    // two empty paragraphs; the cursor's own format then stands in.
    if (formats.empty()) formats.push_back(cursor.charFormat());
    return formats;
}

// The selection's paragraphs.
std::vector<QTextBlock> SelectedBlocks(const QTextCursor& cursor) {
    // Without a selection start and end are the same position, which gives the one paragraph of
    // the caret.
    std::vector<QTextBlock> blocks;
    QTextDocument* document = cursor.document();
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        blocks.push_back(block);
        // The test comes after the push, so the paragraph in which the selection ends is included,
        // even when the selection ends at its very start.
        if (block == last) break;
    }
    return blocks;
}

// The one value all items give, or nothing when they differ.
template <typename T, typename Items, typename Get> std::optional<T> Common(const Items& items, Get get) {
    // Stops at the first item unlike the one before: 10, 10, 12 gives nothing at the third. An
    // empty list also gives nothing, so callers can't tell it from differing items.
    std::optional<T> value;
    for (const auto& item : items) {
        const T v = get(item);
        if (value && !(*value == v)) return std::nullopt;
        value = v;
    }
    return value;
}

// No value means that the selection is mixed, and the box starts undecided.
QCheckBox* TriState(const QString& text, std::optional<bool> value, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    if (value) {
        box->setChecked(*value);
    } else {
        // The third state is turned on only for a mixed selection. There the user can click back
        // to undecided and leave the text alone; elsewhere a click just switches between on and
        // off.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    return box;
}

// Four significant digits without trailing zeros, so 12.0 gives "12" and 10.5 gives "10.5". The
// results are also kept as start texts, to be compared with what the box holds on OK.
QString PointsText(double points) {
    return QString::number(points, 'g', 4);
}

} // namespace

// ---- image attributes -----------------------------------------------------------------

ImageDialog::ImageDialog(ResultsDocumentView* view, int position, QWidget* parent)
    : QDialog(parent), view_(view), position_(position) {
    setWindowTitle(QStringLiteral("Image Attributes"));
    // When no attributes can be read at the position, attributes_ keeps its initial values and the
    // dialog still opens with those.
    const std::optional<PictureAttributes> read = PictureAttributesAt(*view->document(), position);
    if (read) attributes_ = *read;
    QTextCursor cursor(view->document());
    // A cursor reports the format of the character before it, so it has to stand just behind the
    // picture to give the picture's own format and resource name.
    cursor.setPosition(position + 1);
    const QVariant resource = view->document()->resource(QTextDocument::ImageResource,
                                                         QUrl(cursor.charFormat().toImageFormat().name()));
    // The resource may be a decoded image or the bytes of an image file; both are handled, and
    // anything else leaves the image null.
    QImage image;
    if (resource.userType() == QMetaType::QImage)
        image = resource.value<QImage>();
    else if (resource.userType() == QMetaType::QByteArray)
        image.loadFromData(resource.toByteArray());
    // The natural size is in pixels. Without a readable image the current size takes its place,
    // turned from twips to pixels, so that the present size counts as about 100 %.
    natural_ = image.isNull() ? QSize(attributes_.width / 15, attributes_.height / 15) : image.size();
    // The proportion and scale sums divide by this width and height, so neither may be zero.
    if (natural_.isEmpty()) natural_ = QSize(1, 1);
    const QString unit = UnitText();
    auto* layout = new QGridLayout(this);

    frmOptions = new QGroupBox(QStringLiteral("Options"), this);
    auto* options = new QVBoxLayout(frmOptions);
    chkFastDisplay = new QCheckBox(QStringLiteral("&Fast Display"), frmOptions);
    chkSaveAsData = new QCheckBox(QStringLiteral("&Save As Data"), frmOptions);
    // Pictures are always drawn in full and kept inside the document file.
    chkSaveAsData->setChecked(true);
    chkFastDisplay->setEnabled(false);
    chkSaveAsData->setEnabled(false);
    chkFastDisplay->setToolTip(QStringLiteral("Pictures are always drawn in full."));
    chkSaveAsData->setToolTip(QStringLiteral("Pictures are always saved inside the document."));
    options->addWidget(chkFastDisplay);
    options->addWidget(chkSaveAsData);
    options->addStretch(1);
    layout->addWidget(frmOptions, 0, 0);

    frmSize = new QGroupBox(QStringLiteral("Size"), this);
    auto* size = new QGridLayout(frmSize);
    txtWidth = LengthBox(frmSize);
    txtHeight = LengthBox(frmSize);
    spnScale = new QSpinBox(frmSize);
    spnScale->setRange(1, 1000);
    spnScale->setSuffix(QStringLiteral(" %"));
    spnScale->setAlignment(Qt::AlignRight);
    chkKeepProportions = new QCheckBox(QStringLiteral("&Keep proportions"), frmSize);
    chkKeepProportions->setChecked(true);
    // Adds one line of caption, box and unit to the size grid. The scale passes no unit label,
    // because its spin box shows the percent sign itself.
    auto addRow = [&](int row, const QString& caption, QWidget* box, QLabel** unitLabel) {
        auto* label = new QLabel(caption, frmSize);
        label->setBuddy(box);
        size->addWidget(label, row, 0);
        size->addWidget(box, row, 1);
        if (unitLabel) {
            *unitLabel = new QLabel(unit, frmSize);
            size->addWidget(*unitLabel, row, 2);
        }
    };
    // Slots 0 to 3 of lblMeasurement belong to the four border rows below, so the two size rows
    // take 4 and 5.
    addRow(0, QStringLiteral("&Width:"), txtWidth, &lblMeasurement[4]);
    addRow(1, QStringLiteral("&Height:"), txtHeight, &lblMeasurement[5]);
    addRow(2, QStringLiteral("S&cale:"), spnScale, nullptr);
    size->addWidget(chkKeepProportions, 3, 0, 1, 3);
    layout->addWidget(frmSize, 0, 1);

    frmPlacement = new QGroupBox(QStringLiteral("Placement"), this);
    auto* placement = new QVBoxLayout(frmPlacement);
    optTextFlow[0] = new QRadioButton(QStringLiteral("&In line with the text"), frmPlacement);
    optTextFlow[1] = new QRadioButton(QStringLiteral("At the le&ft, text beside it"), frmPlacement);
    optTextFlow[2] = new QRadioButton(QStringLiteral("At the r&ight, text beside it"), frmPlacement);
    for (QRadioButton* option : optTextFlow)
        placement->addWidget(option);
    layout->addWidget(frmPlacement, 1, 0);

    frm3D = new QGroupBox(QStringLiteral("Image Borders"), this);
    auto* borders = new QGridLayout(frm3D);
    const QString captions[4] = {QStringLiteral("&Left:"), QStringLiteral("&Top:"), QStringLiteral("&Right:"),
                                 QStringLiteral("&Bottom:")};
    // The order left, top, right, bottom is that of attributes_.distance and of the array in
    // btnOk_Click; all of them must change together, or distances land on the wrong side.
    QLineEdit** boxes[4] = {&txtLeftBorder, &txtTopBorder, &txtRightBorder, &txtBottomBorder};
    for (int i = 0; i < 4; ++i) {
        *boxes[i] = LengthBox(frm3D);
        lblBorder[static_cast<size_t>(i)] = new QLabel(captions[i], frm3D);
        lblBorder[static_cast<size_t>(i)]->setBuddy(*boxes[i]);
        lblMeasurement[static_cast<size_t>(i)] = new QLabel(unit, frm3D);
        borders->addWidget(lblBorder[static_cast<size_t>(i)], i, 0);
        borders->addWidget(*boxes[i], i, 1);
        borders->addWidget(lblMeasurement[static_cast<size_t>(i)], i, 2);
    }
    layout->addWidget(frm3D, 1, 1);
    layout->addLayout(Buttons(this, btnOK, QStringLiteral("Ok"), btnCancel), 2, 0, 1, 2);

    // The load.
    updating_ = true;
    // Sizes are kept in twips and turned into the user's unit only for the text boxes.
    txtWidth->setText(Twips2DlgText(static_cast<float>(attributes_.width)));
    txtHeight->setText(Twips2DlgText(static_cast<float>(attributes_.height)));
    // The scale shown comes from the width alone. A picture 200 pixels wide is 3000 twips at
    // natural size, so a width of 1500 twips shows 50 %. The result is held to the spin box's
    // range of 1 to 1000.
    spnScale->setValue(std::clamp(
        static_cast<int>(std::lround(attributes_.width * 100.0 / (natural_.width() * kTwipsPerPixel))), 1,
        1000));
    // The flow value serves as the index of the button, so the enumerators must number in the
    // order of the buttons: in line, left, right.
    optTextFlow[static_cast<size_t>(attributes_.flow)]->setChecked(true);
    if (cursor.currentTable()) {
        // A picture in a table cell stays in its line.
        optTextFlow[1]->setEnabled(false);
        optTextFlow[2]->setEnabled(false);
    }
    for (int i = 0; i < 4; ++i)
        (*boxes[i])->setText(Twips2DlgText(static_cast<float>(attributes_.distance[static_cast<size_t>(i)])));
    updating_ = false;
    // The buttons are connected only below, so the first state of the border boxes has to be set
    // by a direct call.
    FlowChanged();

    for (QRadioButton* option : optTextFlow)
        connect(option, &QRadioButton::toggled, this, &ImageDialog::FlowChanged);
    // textEdited reports only typing, not setText, so the two size handlers can fill each other's
    // box without calling each other.
    connect(txtWidth, &QLineEdit::textEdited, this, &ImageDialog::WidthEdited);
    connect(txtHeight, &QLineEdit::textEdited, this, &ImageDialog::HeightEdited);
    // Unlike textEdited, valueChanged also fires when the code sets the value; this is why the
    // size handlers raise updating_ before they touch the spin box.
    connect(spnScale, &QSpinBox::valueChanged, this, &ImageDialog::ScaleChanged);
    connect(btnOK, &QPushButton::clicked, this, &ImageDialog::btnOk_Click);
}

// Runs twice for one choice, once for the button switched off and once for the one switched on. It
// works only from the present state, so the second run just settles it.
void ImageDialog::FlowChanged() {
    // Distances to the text mean something only for a picture the text flows beside.
    const bool flowing = !optTextFlow[0]->isChecked();
    frm3D->setEnabled(flowing);
    for (QWidget* w : {static_cast<QWidget*>(txtLeftBorder), static_cast<QWidget*>(txtTopBorder),
                       static_cast<QWidget*>(txtRightBorder), static_cast<QWidget*>(txtBottomBorder)})
        w->setEnabled(flowing);
    for (size_t i = 0; i < 4; ++i) {
        lblBorder[i]->setEnabled(flowing);
        lblMeasurement[i]->setEnabled(flowing);
    }
}

// With proportions kept, works out the height and scale that go with the typed width. Without
// them, the height and the scale shown stay as they are.
void ImageDialog::WidthEdited() {
    if (updating_ || !chkKeepProportions->isChecked()) return;
    updating_ = true;
    const double width = DlgText2Twips(txtWidth->text());
    // The ratio is that of the natural size, not of the sizes now in the boxes, so earlier unequal
    // edits don't carry on. For a 200 by 100 picture a width of 3000 twips gives a height of 1500.
    txtHeight->setText(Twips2DlgText(static_cast<float>(width * natural_.height() / natural_.width())));
    // Only the scale shown is held to 1 to 1000. At twelve times the natural width it reads 1000
    // %, while the boxes keep the typed size, because updating_ stops ScaleChanged from rewriting
    // them.
    spnScale->setValue(
        std::clamp(static_cast<int>(std::lround(width * 100.0 / (natural_.width() * 15.0))), 1, 1000));
    updating_ = false;
}

// The mirror of WidthEdited: the width follows from the natural ratio, and the scale is taken from
// the height.
void ImageDialog::HeightEdited() {
    if (updating_ || !chkKeepProportions->isChecked()) return;
    updating_ = true;
    const double height = DlgText2Twips(txtHeight->text());
    txtWidth->setText(Twips2DlgText(static_cast<float>(height * natural_.width() / natural_.height())));
    spnScale->setValue(
        std::clamp(static_cast<int>(std::lround(height * 100.0 / (natural_.height() * 15.0))), 1, 1000));
    updating_ = false;
}

// Sets both sides from the natural size, whether or not proportions are to be kept. At 50 % a
// picture of 200 by 100 pixels becomes 1500 by 750 twips.
void ImageDialog::ScaleChanged(int percent) {
    if (updating_) return;
    // The flag is also what makes this handler ignore the changes that the two size handlers make
    // to the spin box.
    updating_ = true;
    txtWidth->setText(Twips2DlgText(static_cast<float>(natural_.width() * 15.0 * percent / 100.0)));
    txtHeight->setText(Twips2DlgText(static_cast<float>(natural_.height() * 15.0 * percent / 100.0)));
    updating_ = false;
}

// Starts from the loaded attributes, so whatever is not taken from the boxes goes back unchanged.
void ImageDialog::btnOk_Click() {
    PictureAttributes chosen = attributes_;
    const int width = DlgText2Twips(txtWidth->text());
    const int height = DlgText2Twips(txtHeight->text());
    // A size of nothing, or beyond 22 inches, keeps the picture's size.
    if (width > 0 && width <= 31680) chosen.width = width;
    if (height > 0 && height <= 31680) chosen.height = height;
    chosen.flow = optTextFlow[1]->isChecked()   ? PictureFlow::FloatLeft
                  : optTextFlow[2]->isChecked() ? PictureFlow::FloatRight
                                                : PictureFlow::Inline;
    // For a picture in line the border boxes are disabled and not read; the distances loaded
    // before are kept.
    if (chosen.flow != PictureFlow::Inline) {
        const QLineEdit* boxes[4] = {txtLeftBorder, txtTopBorder, txtRightBorder, txtBottomBorder};
        for (size_t i = 0; i < 4; ++i)
            chosen.distance[i] = std::clamp(DlgText2Twips(boxes[i]->text()), 0, 31680);
    }
    // The position that comes back is the one to use from here on, not position_, to find the
    // picture after the change.
    const int at = SetPictureAttributes(*view_->document(), position_, chosen);
    QTextCursor cursor(view_->document());
    cursor.setPosition(at);
    // A picture is one character of the document, so a selection one character long covers it and
    // leaves it selected in the view.
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    view_->setTextCursor(cursor);
    accept();
}

// ---- paragraph frames -----------------------------------------------------------------

FramesDialog::FramesDialog(ResultsDocumentView* view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle(QStringLiteral("Paragraph Frames"));
    auto* layout = new QGridLayout(this);
    auto* parts = new QGroupBox(QStringLiteral("Parts:"), this);
    auto* partsLayout = new QVBoxLayout(parts);
    chkLeft = new QCheckBox(QStringLiteral("&Left"), parts);
    chkRight = new QCheckBox(QStringLiteral("&Right"), parts);
    chkTop = new QCheckBox(QStringLiteral("&Top"), parts);
    chkBottom = new QCheckBox(QStringLiteral("&Bottom"), parts);
    chkTabLines = new QCheckBox(QStringLiteral("T&ab Lines"), parts);
    for (QCheckBox* box : {chkLeft, chkRight, chkTop, chkBottom, chkTabLines})
        partsLayout->addWidget(box);
    layout->addWidget(parts, 0, 0, 2, 1);

    auto* styles = new QGroupBox(QStringLiteral("Styles:"), this);
    auto* stylesLayout = new QVBoxLayout(styles);
    chkConnectedFrames = new QCheckBox(QStringLiteral("Connected &Frames"), styles);
    chkDoubleLines = new QCheckBox(QStringLiteral("&Double Lines"), styles);
    stylesLayout->addWidget(chkConnectedFrames);
    stylesLayout->addWidget(chkDoubleLines);
    layout->addWidget(styles, 0, 1);

    auto* lists = new QFormLayout;
    cboLineWidth = new QComboBox(this);
    cboTextDistance = new QComboBox(this);
    // The lists are only suggestions: other values can be typed, and NoInsert keeps Enter from
    // adding them to the list.
    for (QComboBox* box : {cboLineWidth, cboTextDistance}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(90);
    }
    // Twenty twips make a point, so the list runs from 1 to 12 points. It matches the limits given
    // for the line width in cmdOK_Click.
    for (int i = 1; i <= 12; ++i)
        cboLineWidth->addItem(FromCp1252(FrameTwipsText(i * 20)));
    // Unlike the line width, the distance may be zero, so this list begins at 0.
    for (int i = 0; i <= 12; ++i)
        cboTextDistance->addItem(FromCp1252(FrameTwipsText(i * 20)));
    lists->addRow(QStringLiteral("&Line Width:"), cboLineWidth);
    lists->addRow(QStringLiteral("&Text Distance:"), cboTextDistance);
    layout->addLayout(lists, 1, 1);
    layout->addLayout(Buttons(this, cmdOK, QStringLiteral("OK"), cmdCancel), 2, 0, 1, 2);

    // The load: the frame the selection starts in.
    QTextCursor start(view->document());
    // A cursor of its own, placed at the selection's start, leaves the user's selection untouched.
    // For a selection over several paragraphs only the first one's frame is shown.
    start.setPosition(view->textCursor().selectionStart());
    // When there is no frame to read, the three members keep their initial values and the boxes
    // are filled from those.
    if (const std::optional<ParagraphFrame> frame = ParagraphFrameOf(CurrentParagraphFrame(start))) {
        frameStyle_ = frame->style;
        lineWidth_ = frame->lineWidth;
        distance_ = frame->distance;
    }
    const FrameBoxes boxes = FrameBoxesOf(frameStyle_);
    chkLeft->setChecked(boxes.Left);
    chkRight->setChecked(boxes.Right);
    chkTop->setChecked(boxes.Top);
    chkBottom->setChecked(boxes.Bottom);
    chkTabLines->setChecked(boxes.TabLines);
    chkConnectedFrames->setChecked(boxes.ConnectedFrames);
    chkDoubleLines->setChecked(boxes.DoubleLines);
    // A value of -1 stands for "not known" and shows as an empty box, which cmdOK_Click in turn
    // reads as "not given".
    cboLineWidth->setEditText(lineWidth_ == -1 ? QString() : FromCp1252(FrameTwipsText(lineWidth_)));
    cboTextDistance->setEditText(distance_ == -1 ? QString() : FromCp1252(FrameTwipsText(distance_)));
    connect(cmdOK, &QPushButton::clicked, this, &FramesDialog::cmdOK_Click);
}

// Builds one whole frame from the boxes and gives it to the selection. Unlike the character and
// paragraph dialogs it doesn't compare with the loaded values, so every tick counts, changed or
// not.
void FramesDialog::cmdOK_Click() {
    FrameBoxes boxes;
    boxes.Left = chkLeft->isChecked();
    boxes.Right = chkRight->isChecked();
    boxes.Top = chkTop->isChecked();
    boxes.Bottom = chkBottom->isChecked();
    boxes.TabLines = chkTabLines->isChecked();
    boxes.ConnectedFrames = chkConnectedFrames->isChecked();
    boxes.DoubleLines = chkDoubleLines->isChecked();
    ParagraphFrame frame;
    // The low byte holds the ticked boxes; the cleared ones (moved up) have nothing to keep here.
    frame.style = FrameStyleOf(boxes) & 0xFF & ~32;
    // An empty box leaves its value as it was (a new frame: 1 pt, no distance).
    frame.lineWidth = lineWidth_ == -1 ? 20 : lineWidth_;
    frame.distance = distance_ == -1 ? 0 : distance_;
    const QString width = cboLineWidth->currentText();
    // The typed number is in points, with limits of 1 and 12; the frame itself holds twips.
    if (!width.isEmpty()) frame.lineWidth = FramePointsToTwips(ToCp1252(width), 1, 12);
    const QString distance = cboTextDistance->currentText();
    if (!distance.isEmpty()) frame.distance = FramePointsToTwips(ToCp1252(distance), 0, 12);
    // textCursor() hands out a copy, so the cursor is set on the view again after the change.
    QTextCursor cursor = view_->textCursor();
    SetParagraphFrames(cursor, frame);
    view_->setTextCursor(cursor);
    accept();
}

// ---- character ------------------------------------------------------------------------

CharacterDialog::CharacterDialog(ResultsDocumentView* view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle(QStringLiteral("Character"));
    // These formats are the basis of every control below: a property they share fills its control,
    // one they don't share leaves it undecided.
    const std::vector<QTextCharFormat> formats = SelectedCharFormats(view->textCursor());
    // Text need not carry a family or size of its own; it then shows in the document's default
    // font, and the two readers below fall back on that.
    const QFont base = view->document()->defaultFont();
    // A format may name several families; the first one is the one shown.
    auto family = [&base](const QTextCharFormat& f) {
        const QStringList families = f.fontFamilies().toStringList();
        return families.isEmpty() || families.front().isEmpty() ? base.family() : families.front();
    };
    // Qt gives a size of 0 when the format sets none.
    auto points = [&base](const QTextCharFormat& f) {
        return f.fontPointSize() > 0 ? f.fontPointSize() : base.pointSizeF();
    };
    const std::optional<QString> font = Common<QString>(formats, family);
    const std::optional<double> size = Common<double>(formats, points);

    auto* layout = new QVBoxLayout(this);
    auto* fontBox = new QGroupBox(this); // its labels say what it holds
    auto* fontGrid = new QGridLayout(fontBox);
    cboFont = new QFontComboBox(fontBox);
    cboFont->setMinimumWidth(220);
    cboSize = new QComboBox(fontBox);
    cboSize->setEditable(true);
    cboSize->setInsertPolicy(QComboBox::NoInsert);
    for (int p : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72})
        cboSize->addItem(QString::number(p));
    auto* fontLabel = new QLabel(QStringLiteral("&Font:"), fontBox);
    fontLabel->setBuddy(cboFont);
    auto* sizeLabel = new QLabel(QStringLiteral("&Size:"), fontBox);
    sizeLabel->setBuddy(cboSize);
    fontGrid->addWidget(fontLabel, 0, 0);
    fontGrid->addWidget(cboFont, 0, 1);
    fontGrid->addWidget(sizeLabel, 0, 2);
    fontGrid->addWidget(cboSize, 0, 3);
    layout->addWidget(fontBox);

    auto* row = new QHBoxLayout;
    auto* style = new QGroupBox(QStringLiteral("Style"), this);
    auto* styleLayout = new QVBoxLayout(style);
    // A weight of DemiBold (600) or more counts as bold.
    chkBold = TriState(
        QStringLiteral("&Bold"),
        Common<bool>(formats, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; }),
        style);
    chkItalic =
        TriState(QStringLiteral("&Italic"),
                 Common<bool>(formats, [](const QTextCharFormat& f) { return f.fontItalic(); }), style);
    chkUnderline =
        TriState(QStringLiteral("&Underline"),
                 Common<bool>(formats, [](const QTextCharFormat& f) { return f.fontUnderline(); }), style);
    chkStrikeout =
        TriState(QStringLiteral("S&trikeout"),
                 Common<bool>(formats, [](const QTextCharFormat& f) { return f.fontStrikeOut(); }), style);
    for (QCheckBox* box : {chkBold, chkItalic, chkUnderline, chkStrikeout})
        styleLayout->addWidget(box);
    row->addWidget(style);
    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    auto* positionLayout = new QVBoxLayout(position);
    // The index is the code for the position: 0 normal, 1 superscript, 2 subscript. The load below
    // and Chosen use the same numbers.
    optPosition[0] = new QRadioButton(QStringLiteral("&Normal"), position);
    optPosition[1] = new QRadioButton(QStringLiteral("Su&perscript"), position);
    optPosition[2] = new QRadioButton(QStringLiteral("Subs&cript"), position);
    for (QRadioButton* option : optPosition)
        positionLayout->addWidget(option);
    positionLayout->addStretch(1);
    row->addWidget(position);
    layout->addLayout(row);

    Sample = new QLabel(QStringLiteral("AaBbYyZz 123"), this);
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setFrameShape(QFrame::StyledPanel);
    Sample->setMinimumHeight(56);
    // A label doesn't paint its own background by default; without this the white set in the
    // palette would not show.
    Sample->setAutoFillBackground(true);
    QPalette palette = Sample->palette();
    palette.setColor(QPalette::Window, Qt::white);
    Sample->setPalette(palette);
    layout->addWidget(Sample);
    layout->addLayout(Buttons(this, btnOK, QStringLiteral("OK"), btnCancel));

    // The load: undecided boxes for what the selection holds more than one of.
    if (font) {
        cboFont->setCurrentFont(QFont(*font));
        // The start font is read back from the box instead of taken from the document. If the box
        // settles on another family, say because the font isn't installed, that alone must not
        // count as the user's change.
        startFont_ = cboFont->currentFont().family();
    } else {
        // Both steps are needed for an empty box, and Chosen and UpdateSample take the empty text
        // to mean that no font was chosen.
        cboFont->setCurrentIndex(-1);
        cboFont->setEditText(QString());
    }
    // Kept as text because Chosen compares text with text; it is empty when the sizes differ.
    startSize_ = size ? PointsText(*size) : QString();
    cboSize->setEditText(startSize_);
    const std::optional<int> vertical = Common<int>(formats, [](const QTextCharFormat& f) {
        return f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
               : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                          : 0;
    });
    // With -1 no button is ticked, and whichever one the user then picks counts as a change.
    startPosition_ = vertical ? *vertical : -1;
    if (vertical) optPosition[static_cast<size_t>(*vertical)]->setChecked(true);
    // Called by hand, because the connections below are made after the load and nothing before
    // them draws the sample.
    UpdateSample();

    connect(cboFont, &QFontComboBox::currentFontChanged, this, &CharacterDialog::UpdateSample);
    connect(cboSize, &QComboBox::editTextChanged, this, &CharacterDialog::UpdateSample);
    for (QCheckBox* box : {chkBold, chkItalic, chkUnderline, chkStrikeout})
        connect(box, &QCheckBox::stateChanged, this, &CharacterDialog::UpdateSample);
    connect(btnOK, &QPushButton::clicked, this, &CharacterDialog::btnOk_Click);
}

// Gives a format that holds just the properties to be set. It is merged into the text, so what is
// missing from it, such as a mixed size or the colour, stays as it was.
QTextCharFormat CharacterDialog::Chosen() const {
    QTextCharFormat format;
    const QString family = cboFont->currentText().isEmpty() ? QString() : cboFont->currentFont().family();
    if (!family.isEmpty() && family != startFont_) format.setFontFamilies(QStringList{family});
    // A decimal comma is accepted: "10,5" is read as 10.5. Text that is not a number gives 0,
    // which fails the range test below, so the size is left alone.
    const double points = cboSize->currentText().trimmed().replace(u',', u'.').toDouble();
    if (points >= 1 && points <= 1638 && cboSize->currentText() != startSize_)
        format.setFontPointSize(points);
    // An undecided box sets nothing. A decided one is set even if the user didn't touch it.
    auto state = [&format](QCheckBox* box, auto set) {
        if (box->checkState() != Qt::PartiallyChecked) set(format, box->checkState() == Qt::Checked);
    };
    state(chkBold, [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    state(chkItalic, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    state(chkUnderline, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    state(chkStrikeout, [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); });
    // Normal is set outright too, since merging a format without the property would not take
    // superscript or subscript away.
    for (int i = 0; i < 3; ++i)
        if (optPosition[static_cast<size_t>(i)]->isChecked() && i != startPosition_)
            format.setVerticalAlignment(i == 1   ? QTextCharFormat::AlignSuperScript
                                        : i == 2 ? QTextCharFormat::AlignSubScript
                                                 : QTextCharFormat::AlignNormal);
    return format;
}

// Shows the choice on the sample label only; the document is not touched. Undecided styles appear
// as switched off.
void CharacterDialog::UpdateSample() {
    QFont font = cboFont->currentText().isEmpty() ? view_->document()->defaultFont() : cboFont->currentFont();
    const double points = cboSize->currentText().trimmed().replace(u',', u'.').toDouble();
    // Keeps the sample to a size that fits: outside 1 to 72 points, or with an unreadable number,
    // it shows 12. A size of 100 thus previews at 12, though Chosen accepts it.
    font.setPointSizeF(points >= 1 && points <= 72 ? points : 12);
    font.setBold(chkBold->checkState() == Qt::Checked);
    font.setItalic(chkItalic->checkState() == Qt::Checked);
    font.setUnderline(chkUnderline->checkState() == Qt::Checked);
    font.setStrikeOut(chkStrikeout->checkState() == Qt::Checked);
    Sample->setFont(font);
}

// Merges what Chosen gives, so fonts and sizes that vary within the selection survive when their
// boxes were left empty.
void CharacterDialog::btnOk_Click() {
    const QTextCharFormat format = Chosen();
    if (!format.properties().isEmpty()) {
        // The cursor is a copy, which is enough to change selected text in the document. Without a
        // selection the format must go to the view itself, where it applies to what is typed next.
        QTextCursor cursor = view_->textCursor();
        if (cursor.hasSelection())
            cursor.mergeCharFormat(format);
        else
            view_->mergeCurrentCharFormat(format);
    }
    accept();
}

// ---- paragraph ------------------------------------------------------------------------

ParagraphDialog::ParagraphDialog(ResultsDocumentView* view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle(QStringLiteral("Paragraph"));
    // The paragraphs in which the selection starts and ends count in full, because these formats
    // belong to whole paragraphs.
    const std::vector<QTextBlock> blocks = SelectedBlocks(view->textCursor());
    auto* layout = new QVBoxLayout(this);
    auto* alignment = new QHBoxLayout;
    cboAlignment = new QComboBox(this);
    cboAlignment->addItems({QStringLiteral("Left"), QStringLiteral("Centred"), QStringLiteral("Right"),
                            QStringLiteral("Justified")});
    auto* alignmentLabel = new QLabel(QStringLiteral("&Alignment:"), this);
    alignmentLabel->setBuddy(cboAlignment);
    alignment->addWidget(alignmentLabel);
    alignment->addWidget(cboAlignment);
    alignment->addStretch(1);
    layout->addLayout(alignment);

    const QString unit = UnitText();
    // Left, right, first line, before, after: the captions, start_, the getters below and the
    // setters in btnOk_Click all follow this order and must change with it.
    QLineEdit** boxes[5] = {&txtLeftIndent, &txtRightIndent, &txtFirstIndent, &txtSpaceBefore,
                            &txtSpaceAfter};
    const QString captions[5] = {QStringLiteral("&Left:"), QStringLiteral("&Right:"),
                                 QStringLiteral("&First line:"), QStringLiteral("&Before:"),
                                 QStringLiteral("A&fter:")};
    auto* indents = new QGroupBox(QStringLiteral("Indents"), this);
    auto* spacing = new QGroupBox(QStringLiteral("Spacing"), this);
    auto* indentGrid = new QGridLayout(indents);
    auto* spacingGrid = new QGridLayout(spacing);
    // Boxes 0 to 2 go to the indents, 3 and 4 to rows 0 and 1 of the spacing group, so the line
    // spacing can follow in rows 2 and 3.
    for (int i = 0; i < 5; ++i) {
        QGroupBox* group = i < 3 ? indents : spacing;
        QGridLayout* grid = i < 3 ? indentGrid : spacingGrid;
        const int row = i < 3 ? i : i - 3;
        *boxes[i] = LengthBox(group);
        auto* label = new QLabel(captions[i], group);
        label->setBuddy(*boxes[i]);
        lblMeasurement[static_cast<size_t>(i)] = new QLabel(unit, group);
        grid->addWidget(label, row, 0);
        grid->addWidget(*boxes[i], row, 1);
        grid->addWidget(lblMeasurement[static_cast<size_t>(i)], row, 2);
    }
    // Line spacing: single, 1.5 lines, double, or at least / exactly a length.
    cboLineSpacing = new QComboBox(spacing);
    // The index serves as the kind of spacing throughout: 0 to 2 are multiples of the line, 3 and
    // 4 take a length from the "At" box.
    cboLineSpacing->addItems({QStringLiteral("Single"), QStringLiteral("1.5 lines"), QStringLiteral("Double"),
                              QStringLiteral("At least"), QStringLiteral("Exactly")});
    auto* lineLabel = new QLabel(QStringLiteral("Li&ne spacing:"), spacing);
    lineLabel->setBuddy(cboLineSpacing);
    txtLineSpacing = LengthBox(spacing);
    spacingGrid->addWidget(lineLabel, 2, 0);
    spacingGrid->addWidget(cboLineSpacing, 2, 1, 1, 2);
    auto* atLabel = new QLabel(QStringLiteral("A&t:"), spacing);
    atLabel->setBuddy(txtLineSpacing);
    spacingGrid->addWidget(atLabel, 3, 0);
    spacingGrid->addWidget(txtLineSpacing, 3, 1);
    spacingGrid->addWidget(new QLabel(unit, spacing), 3, 2);
    // An empty last row takes up the spare height, so the rows above stay together at the top.
    spacingGrid->setRowStretch(4, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(indents);
    groups->addWidget(spacing);
    layout->addLayout(groups);
    chkPageBreakBefore = new QCheckBox(QStringLiteral("&Page break before"), this);
    layout->addWidget(chkPageBreakBefore);
    layout->addLayout(Buttons(this, btnOK, QStringLiteral("OK"), btnCancel));

    // The load: an empty box where the paragraphs differ.
    const std::optional<int> align = Common<int>(blocks, [](const QTextBlock& b) {
        // The alignment can carry vertical flags too, so they are masked off first. When none of
        // the three flags tested is set, the paragraph counts as left aligned.
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : (a & Qt::AlignJustify) ? 3 : 0;
    });
    // An index of -1 leaves the list blank, and btnOk_Click reads it as no choice.
    startAlignment_ = align ? *align : -1;
    cboAlignment->setCurrentIndex(startAlignment_);
    // Pointers to the five getters let one loop read all the lengths; btnOk_Click has the matching
    // setters.
    qreal (QTextBlockFormat::*lengths[5])()
        const = {&QTextBlockFormat::leftMargin, &QTextBlockFormat::rightMargin, &QTextBlockFormat::textIndent,
                 &QTextBlockFormat::topMargin, &QTextBlockFormat::bottomMargin};
    for (size_t i = 0; i < 5; ++i) {
        const auto get = lengths[i];
        // The view's formats hold lengths at its zoom, so they are unscaled before they are shown.
        // Comparing whole twips hides the small rounding that scaling can bring.
        const std::optional<int> value = Common<int>(blocks, [get](const QTextBlock& b) {
            return Twips((UnscaledParagraph(b.blockFormat()).*get)());
        });
        // The text as shown is kept for comparison on OK. Comparing numbers instead could take a
        // length rounded for display as changed and write it back slightly off.
        start_[i] = value ? Twips2DlgText(static_cast<float>(*value)) : QString();
        (*boxes[i])->setText(start_[i]);
    }
    const std::optional<int> lineKind = Common<int>(blocks, [](const QTextBlock& b) {
        const QTextBlockFormat f = b.blockFormat();
        switch (f.lineHeightType()) {
        case QTextBlockFormat::SingleHeight:
            return 0;
        case QTextBlockFormat::ProportionalHeight: {
            // Only 100, 150 and 200 percent have an entry in the list. Another figure, such as
            // 115, gives -1 and shows as no choice.
            const long percent = std::lround(f.lineHeight());
            return percent == 100 ? 0 : percent == 150 ? 1 : percent == 200 ? 2 : -1;
        }
        case QTextBlockFormat::MinimumHeight:
            return 3;
        case QTextBlockFormat::FixedHeight:
            return 4;
        default:
            return -1;
        }
    });
    // Another spacing (or paragraphs that differ) shows no choice and is left alone.
    startLineKind_ = lineKind ? *lineKind : -1;
    cboLineSpacing->setCurrentIndex(startLineKind_);
    // Kinds 3 and 4 are the ones with a length. If the paragraphs share the kind but not the
    // length, the box stays empty.
    if (startLineKind_ >= 3) {
        const std::optional<int> height =
            Common<int>(blocks, [](const QTextBlock& b) { return Twips(b.blockFormat().lineHeight()); });
        if (height) startLineHeight_ = Twips2DlgText(static_cast<float>(*height));
    }
    txtLineSpacing->setText(startLineHeight_);
    // The length can be typed only for "At least" and "Exactly"; for the other kinds the box is
    // greyed.
    const auto lengthShown = [this](int kind) { txtLineSpacing->setEnabled(kind >= 3); };
    // The connection comes after this, so the first state needs a call of its own.
    lengthShown(startLineKind_);
    connect(cboLineSpacing, &QComboBox::currentIndexChanged, this, lengthShown);
    const std::optional<bool> pageBreak = Common<bool>(blocks, [](const QTextBlock& b) {
        return (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    });
    if (pageBreak) {
        chkPageBreakBefore->setChecked(*pageBreak);
    } else {
        // Paragraphs that differ start undecided, and btnOk_Click leaves their breaks alone in
        // that state.
        chkPageBreakBefore->setTristate(true);
        chkPageBreakBefore->setCheckState(Qt::PartiallyChecked);
    }
    connect(btnOK, &QPushButton::clicked, this, &ParagraphDialog::btnOk_Click);
}

// Gathers the changes into an empty block format and merges it, so paragraphs that differ keep
// whatever was not changed here. Lengths are gathered unscaled and brought to the view's zoom just
// before the merge.
void ParagraphDialog::btnOk_Click() {
    QTextBlockFormat format;
    const int align = cboAlignment->currentIndex();
    if (align >= 0 && align != startAlignment_) {
        const Qt::Alignment alignments[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                             Qt::AlignJustify};
        format.setAlignment(alignments[align]);
    }
    const QLineEdit* boxes[5] = {txtLeftIndent, txtRightIndent, txtFirstIndent, txtSpaceBefore,
                                 txtSpaceAfter};
    void (QTextBlockFormat::*setters[5])(qreal) = {
        &QTextBlockFormat::setLeftMargin, &QTextBlockFormat::setRightMargin, &QTextBlockFormat::setTextIndent,
        &QTextBlockFormat::setTopMargin, &QTextBlockFormat::setBottomMargin};
    for (size_t i = 0; i < 5; ++i) {
        // An emptied box means "leave as it is", not zero; to remove an indent the user has to
        // type 0.
        if (boxes[i]->text().trimmed().isEmpty() || boxes[i]->text() == start_[i]) continue;
        // As an example, one inch is 1440 twips and is set as 96 pixels. Minus one inch becomes 0
        // for a left indent but stays at -96 pixels for the first line, which may hang out.
        int twips = DlgText2Twips(boxes[i]->text());
        // Indents may not be negative except the first line's; all stay within 22 inches.
        twips = std::clamp(twips, i == 2 ? -31680 : 0, 31680);
        (format.*setters[i])(twips / kTwipsPerPixel);
    }
    const int lineKind = cboLineSpacing->currentIndex();
    // For "At least" and "Exactly" a new length counts as a change even when the kind is the same.
    const bool lineChanged =
        lineKind != startLineKind_ || (lineKind >= 3 && txtLineSpacing->text() != startLineHeight_);
    if (lineKind >= 0 && lineChanged) {
        if (lineKind == 0)
            format.setLineHeight(0, QTextBlockFormat::SingleHeight);
        else if (lineKind < 3)
            format.setLineHeight(lineKind == 1 ? 150 : 200, QTextBlockFormat::ProportionalHeight);
        else if (!txtLineSpacing->text().trimmed().isEmpty()) {
            // At least one twip is set. With an empty "At" box this branch is not reached, and the
            // paragraphs keep their old spacing, even if another kind was picked.
            const int twips = std::clamp(DlgText2Twips(txtLineSpacing->text()), 1, 31680);
            format.setLineHeight(twips / kTwipsPerPixel, lineKind == 3 ? QTextBlockFormat::MinimumHeight
                                                                       : QTextBlockFormat::FixedHeight);
        }
    }
    // A decided box is written even when it was not touched, so the format below is empty only if
    // the box is still undecided and nothing else has changed.
    if (chkPageBreakBefore->checkState() != Qt::PartiallyChecked)
        format.setPageBreakPolicy(chkPageBreakBefore->isChecked() ? QTextFormat::PageBreak_AlwaysBefore
                                                                  : QTextFormat::PageBreak_Auto);
    if (!format.properties().isEmpty()) {
        QTextCursor cursor = view_->textCursor();
        // The view shows indents at its zoom (and tab stops from the first line's start).
        const double scale = view_->Zoom() / 100.0;
        // The order matters: the document's paragraphs are brought to the present scale and tab
        // stretch first, then the change is merged at that same scale, then the touched paragraphs
        // are refreshed. A zoom of 150 gives a scale of 1.5.
        const double stretch = ShownTabStretch(*view_->document());
        ScaleParagraphs(*view_->document(), scale, stretch);
        // The merge and the refresh share one edit block, so a single undo takes back both.
        cursor.beginEditBlock();
        cursor.mergeBlockFormat(ScaledParagraphChange(format, scale, cursor.blockFormat()));
        RefreshParagraphs(cursor, scale, stretch);
        cursor.endEditBlock();
    }
    accept();
}

// ---- table attributes -----------------------------------------------------------------

TableAttributesDialog::TableAttributesDialog(ResultsDocumentView* view, QWidget* parent)
    : QDialog(parent), view_(view) {
    setWindowTitle(QStringLiteral("Table Attributes"));
    const QTextCursor cursor = view->textCursor();
    // Null when the caret is not in a table. The boxes then stay empty, and OK only closes the
    // dialog.
    table_ = cursor.currentTable();
    if (table_) {
        // A complex selection is one of whole cells. Qt fills in the first row, the number of
        // rows, the first column and the number of columns, in that order.
        if (cursor.hasComplexSelection()) {
            cursor.selectedTableCells(&firstRow_, &rows_, &firstColumn_, &columns_);
        } else {
            // The cell of the caret, taken with its spans: one merged over 2 rows and 3 columns
            // gives a range of 2 by 3, so its whole width can be set.
            const QTextTableCell cell = table_->cellAt(cursor);
            firstRow_ = cell.row();
            firstColumn_ = cell.column();
            rows_ = std::max(1, cell.rowSpan());
            columns_ = std::max(1, cell.columnSpan());
        }
    }
    const QString unit = UnitText();
    auto* layout = new QVBoxLayout(this);
    auto* sizes = new QGroupBox(QStringLiteral("Columns"), this);
    auto* sizeGrid = new QGridLayout(sizes);
    txtColumnWidth = LengthBox(sizes);
    txtCellGap = LengthBox(sizes);
    auto* widthLabel = new QLabel(QStringLiteral("Column &width:"), sizes);
    widthLabel->setBuddy(txtColumnWidth);
    auto* gapLabel = new QLabel(QStringLiteral("&Gap between cell and text:"), sizes);
    gapLabel->setBuddy(txtCellGap);
    lblMeasurement[0] = new QLabel(unit, sizes);
    lblMeasurement[1] = new QLabel(unit, sizes);
    sizeGrid->addWidget(widthLabel, 0, 0);
    sizeGrid->addWidget(txtColumnWidth, 0, 1);
    sizeGrid->addWidget(lblMeasurement[0], 0, 2);
    sizeGrid->addWidget(gapLabel, 1, 0);
    sizeGrid->addWidget(txtCellGap, 1, 1);
    sizeGrid->addWidget(lblMeasurement[1], 1, 2);
    layout->addWidget(sizes);

    auto* lines = new QGroupBox(QStringLiteral("Cell Lines"), this);
    auto* linesGrid = new QGridLayout(lines);
    chkTop = new QCheckBox(QStringLiteral("&Top"), lines);
    chkLeft = new QCheckBox(QStringLiteral("&Left"), lines);
    chkBottom = new QCheckBox(QStringLiteral("&Bottom"), lines);
    chkRight = new QCheckBox(QStringLiteral("&Right"), lines);
    linesGrid->addWidget(chkTop, 0, 0);
    linesGrid->addWidget(chkBottom, 0, 1);
    linesGrid->addWidget(chkLeft, 1, 0);
    linesGrid->addWidget(chkRight, 1, 1);
    cboLineWidth = new QComboBox(lines);
    cboLineWidth->setEditable(true);
    cboLineWidth->setInsertPolicy(QComboBox::NoInsert);
    // Each entry starts with its number, because btnOk_Click reads the leading digits and ignores
    // the rest.
    for (const char* width : {"0.75 pt", "1 pt", "1.5 pt", "2 pt", "3 pt", "4 pt", "6 pt"})
        cboLineWidth->addItem(QString::fromLatin1(width));
    auto* lineLabel = new QLabel(QStringLiteral("Line &width:"), lines);
    lineLabel->setBuddy(cboLineWidth);
    linesGrid->addWidget(lineLabel, 2, 0);
    linesGrid->addWidget(cboLineWidth, 2, 1);
    layout->addWidget(lines);
    layout->addLayout(Buttons(this, btnOK, QStringLiteral("OK"), btnCancel));

    // The load: the values of the selected columns and cells; an empty box or
    // undecided line where they differ.
    if (table_) {
        // Widths are those of the table's columns, so the row of the selection plays no part.
        std::vector<int> columns;
        for (int c = firstColumn_; c < firstColumn_ + columns_; ++c)
            columns.push_back(ColumnWidth(*table_, c));
        const std::optional<int> width = Common<int>(columns, [](int w) { return w; });
        startWidth_ = width ? Twips2DlgText(static_cast<float>(*width)) : QString();
        // The gap belongs to the table as a whole, so unlike the widths and lines it can't be
        // mixed.
        startGap_ = Twips2DlgText(static_cast<float>(CellGap(*table_)));
        std::vector<std::pair<int, int>> cells;
        for (int r = firstRow_; r < firstRow_ + rows_; ++r)
            for (int c = firstColumn_; c < firstColumn_ + columns_; ++c)
                cells.emplace_back(r, c);
        // Top, left, bottom, right is the order of the bits, of startSides_ and of the arrays in
        // btnOk_Click; they must stay in step.
        QCheckBox* sides[4] = {chkTop, chkLeft, chkBottom, chkRight};
        const int bits[4] = {kCellTop, kCellLeft, kCellBottom, kCellRight};
        for (size_t i = 0; i < 4; ++i) {
            const int bit = bits[i];
            const std::optional<bool> on = Common<bool>(cells, [this, bit](const auto& rc) {
                return (CellBorders(*table_, rc.first, rc.second) & bit) != 0;
            });
            // The loaded state is kept, undecided included, so that OK can tell whether any side
            // was changed.
            startSides_[i] = on ? (*on ? Qt::Checked : Qt::Unchecked) : Qt::PartiallyChecked;
            if (!on) sides[i]->setTristate(true);
            sides[i]->setCheckState(startSides_[i]);
        }
        const std::optional<int> line = Common<int>(cells, [this](const auto& rc) {
            int w = 0;
            CellBorders(*table_, rc.first, rc.second, &w);
            return w;
        });
        // Widths are held in twips, 20 to the point: 15 shows as "0.75 pt". Cells that differ, or
        // a width of 0, leave the box empty.
        startLine_ = line && *line > 0 ? PointsText(*line / 20.0) + QStringLiteral(" pt") : QString();
    }
    txtColumnWidth->setText(startWidth_);
    txtCellGap->setText(startGap_);
    cboLineWidth->setEditText(startLine_);
    connect(btnOK, &QPushButton::clicked, this, &TableAttributesDialog::btnOk_Click);
}

// Sets the width, the gap and the lines separately, each only if its controls were changed, and
// all on the range of cells found when the dialog opened.
void TableAttributesDialog::btnOk_Click() {
    if (!table_) {
        reject();
        return;
    }
    // An edit block counts for the whole document, so the changes that the table functions make
    // until endEditBlock are undone in one step, although this cursor edits nothing itself.
    QTextCursor edit(view_->document());
    edit.beginEditBlock();
    if (!txtColumnWidth->text().trimmed().isEmpty() && txtColumnWidth->text() != startWidth_) {
        // The least width is 72 twips, a twentieth of an inch, so a column can't be typed down to
        // nothing.
        const int width = std::clamp(DlgText2Twips(txtColumnWidth->text()), 72, 31680);
        for (int c = firstColumn_; c < firstColumn_ + columns_; ++c)
            SetColumnWidth(*table_, c, width);
    }
    if (!txtCellGap->text().trimmed().isEmpty() && txtCellGap->text() != startGap_)
        SetCellGap(*table_, DlgText2Twips(txtCellGap->text()));
    const std::array<Qt::CheckState, 4> sides = {chkTop->checkState(), chkLeft->checkState(),
                                                 chkBottom->checkState(), chkRight->checkState()};
    const QString lineText = cboLineWidth->currentText().trimmed();
    // Cells are rewritten only when a side or the width has changed. An emptied width box is no
    // change by itself.
    if (sides != startSides_ || (lineText != startLine_ && !lineText.isEmpty())) {
        // Line width in points (the number the text begins with), 0.25 to 6 points.
        QString number = lineText;
        number.replace(u',', u'.');
        qsizetype end = 0;
        // Reads digits and points up to the first other character: "1,5 pt" has become "1.5 pt"
        // and gives 1.5. Text that doesn't begin with a number gives 0, which leaves the widths
        // alone.
        while (end < number.size() && (number[end].isDigit() || number[end] == u'.'))
            ++end;
        const double points = number.left(end).toDouble();
        const int bits[4] = {kCellTop, kCellLeft, kCellBottom, kCellRight};
        for (int r = firstRow_; r < firstRow_ + rows_; ++r)
            for (int c = firstColumn_; c < firstColumn_ + columns_; ++c) {
                int width = 0;
                // Each cell's own lines and width are read first, so what the user left undecided
                // can differ from cell to cell and still survive.
                int present = CellBorders(*table_, r, c, &width);
                // A width of 0.75 points gives 15 twips, and 10 points is held to 6 and gives 120.
                // When nothing could be read from the box, the cell's own width stays.
                if (points > 0) width = static_cast<int>(std::lround(std::clamp(points, 0.25, 6.0) * 20));
                // A cell with no line width of its own still needs one if lines are added, so it
                // gets 15 twips, or 0.75 points.
                if (width == 0) width = 15;
                for (size_t i = 0; i < 4; ++i) {
                    // A ticked side is added and a cleared one removed; an undecided side passes
                    // neither test and keeps the cell's present line.
                    if (sides[i] == Qt::Checked) present |= bits[i];
                    if (sides[i] == Qt::Unchecked) present &= ~bits[i];
                }
                // Written one cell at a time (one row, one column), because the lines and the
                // width may differ between cells.
                SetCellBorders(*table_, r, 1, c, 1, present, width);
            }
    }
    edit.endEditBlock();
    accept();
}
