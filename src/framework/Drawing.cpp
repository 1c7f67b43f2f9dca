#include "framework/Drawing.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>

DevicePixels::DevicePixels(QPainter& painter, const QWidget& widget)
    // The scale to the device painted on, the screen or an image the widget
    // is rendered into (a fresh painter carries no scale of its own).
    : ratio_(painter.deviceTransform().m11())
{
    // A hair above the product, against rounding errors such as 25 x 1.2 = 29.99...
    const auto whole = [this](int logical) { return static_cast<int>(std::floor(logical * ratio_ + 1e-6)); };
    bounds_ = QRect(0, 0, whole(widget.width()), whole(widget.height()));
    line_ = std::max(1, static_cast<int>(std::floor(ratio_ + 1e-6)));
    painter.scale(1 / ratio_, 1 / ratio_);
}

int DevicePixels::Length(int logical) const
{
    return static_cast<int>(std::lround(logical * ratio_));
}

void FillFrame(QPainter& painter, const QRect& rect, int width, const QColor& topLeft, const QColor& bottomRight)
{
    if (rect.width() < width || rect.height() < width)
        return;
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    painter.fillRect(x, y, w - width, width, topLeft);
    painter.fillRect(x, y, width, h - width, topLeft);
    painter.fillRect(x, y + h - width, w, width, bottomRight);
    painter.fillRect(x + w - width, y, width, h, bottomRight);
}

void FillButtonFrame(QPainter& painter, const QRect& rect, int width, const QPalette& colours)
{
    FillFrame(painter, rect, width, colours.color(QPalette::Light), colours.color(QPalette::Shadow));
    const QRect inner = rect.adjusted(width, width, -width, -width);
    FillFrame(painter, inner, width, colours.color(QPalette::Button), colours.color(QPalette::Dark));
}

void FillSunkenPanel(QPainter& painter, const QRect& rect, int width, const QPalette& colours)
{
    FillFrame(painter, rect, width, colours.color(QPalette::Dark), colours.color(QPalette::Light));
}

void DrawFocusRect(QPainter& painter, const QRect& rect, const QPalette& colours, int width)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colours.color(QPalette::WindowText), width, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin));
    if (width == 1) {
        // A one-pixel pen covers the pixels right and below an integer path.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
        // A wider pen is centred on the path: keep it inside rect.
        const qreal half = width / 2.0;
        painter.drawRect(QRectF(rect).adjusted(half, half, -half, -half));
    }
    painter.restore();
}
