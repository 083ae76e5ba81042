#pragma once
// A tip over one control: shown whenever the mouse rests on the area the
// control had when Create was called, optionally as a balloon, centred under
// the control, with a title line, colours of its own and text of several
// lines. Set the properties, then call Create; the tip lives until the object
// goes or Create is called again.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

class CTooltip : public QObject {
    Q_OBJECT
public:
    // Markers of the system's tooltip colours (not colour values).
    static constexpr int32_t kSystemToolTipForeColor = static_cast<int32_t>(0x80000017u);
    static constexpr int32_t kSystemToolTipBackColor = static_cast<int32_t>(0x80000018u);

    explicit CTooltip(QObject* parent = nullptr);
    ~CTooltip() override;

    // Builds the tip from the properties. True when it got through; with no
    // control it makes no tip and returns True.
    bool Create();

    QWidget* HwndParentControl() const { return control_; }
    void SetHwndParentControl(QWidget* lHwnd) { control_ = lHwnd; }
    int32_t Style() const { return style_; } // 1 balloon, anything else a rectangle
    void SetStyle(int32_t lngToolTipStyle) { style_ = lngToolTipStyle; }
    bool Centered() const { return centered_; }
    void SetCentered(bool blnCentered) { centered_ = blnCentered; }
    int32_t ForeColor() const { return foreColor_; }
    void SetForeColor(int32_t lngForeColor) { foreColor_ = lngForeColor; }
    int32_t BackColor() const { return backColor_; }
    void SetBackColor(int32_t lngBackColor) { backColor_ = lngBackColor; }
    QString Title() const { return title_; }
    void SetTitle(const QString& vData) { title_ = vData; }
    QString Text() const { return text_; }
    void SetText(const QString& strText) { text_ = strText; }
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool blnMultiLine) { multiLine_ = blnMultiLine; }
    static int32_t SystemToolTipForeColor() { return kSystemToolTipForeColor; }
    static int32_t SystemToolTipBackColor() { return kSystemToolTipBackColor; }

    // The tip window (null before Create or without a control).
    QLabel* TipWindow() const { return tip_; }
    // Shows the tip as resting the mouse at `local` (the control's coordinates) does.
    bool ShowAt(const QPoint& local);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DestroyTip();

    QPointer<QWidget> control_;
    int32_t style_ = 0;
    bool centered_ = false;
    int32_t foreColor_ = kSystemToolTipForeColor;
    int32_t backColor_ = kSystemToolTipBackColor;
    QString title_;
    QString text_;
    bool multiLine_ = true;

    QLabel* tip_ = nullptr;
    QRect area_; // the control's area at Create
};
