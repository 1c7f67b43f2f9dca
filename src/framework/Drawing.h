#pragma once
// Painting helpers for the controls that draw themselves.
//
// At a fractional scale factor a one-pixel line at logical coordinates
// straddles device pixels, and the next frame inward paints over part of it.
// So frames are painted in whole device pixels: DevicePixels turns the
// painter to device coordinates and gives the control's bounds there and the
// width of a "one-pixel" line, the whole number of device pixels nearest
// below the scale factor (at least one).

#include <QColor>
#include <QRect>
#include <QSize>

class QPainter;
class QPalette;
class QWidget;

class DevicePixels {
public:
    DevicePixels(QPainter& painter, const QWidget& widget);

    // The widget's rectangle in device pixels.
    const QRect& Bounds() const { return bounds_; }
    // The width of a one-pixel line, in device pixels.
    int Line() const { return line_; }
    // A logical length in whole device pixels.
    int Length(int logical) const;
    // The scale from logical to device pixels.
    qreal Ratio() const { return ratio_; }

private:
    qreal ratio_;
    QRect bounds_;
    int line_;
};

// A frame of the given width inside rect, the top and left sides in one
// colour and the bottom and right ones in another (the bottom-left and
// top-right corner pixels belong to the bottom and right sides).
void FillFrame(QPainter& painter, const QRect& rect, int width, const QColor& topLeft, const QColor& bottomRight);

// A raised push-button frame, two lines deep: light and shadow outside,
// button face and dark inside.
void FillButtonFrame(QPainter& painter, const QRect& rect, int width, const QPalette& colours);

// The sunken one-line frame of a status panel: dark above and left, light
// below and right.
void FillSunkenPanel(QPainter& painter, const QRect& rect, int width, const QPalette& colours);

// The dotted rectangle that marks the focus, in the text colour, inside rect.
void DrawFocusRect(QPainter& painter, const QRect& rect, const QPalette& colours, int width = 1);
