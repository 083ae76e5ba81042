#pragma once
// A layout device for zooming a document view: the document is laid out for
// a screen of this many dots per inch, so a zoom of z per cent is a device of
// z per cent of the screen's resolution (96 is 100 % on the usual screen).
// Editing and hit-testing then work at every zoom without scaling the painter.

#include <QPaintDevice>

class ZoomDevice : public QPaintDevice {
public:
    void SetDpi(int dpi) { dpi_ = dpi; }
    int Dpi() const { return dpi_; }
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int dpi_ = 96;
};
