/*
 * Measures contrast from linear light and moves colours towards black or white until they meet a
 * ratio. WithContrast builds on ContrastRatio and Mix, and WithContrastingEdges applies it pixel
 * by pixel.
 */
#include "framework/Contrast.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB curve for a channel from 0 to 1; the weights in RelativeLuminance apply only to
// linear values.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double amount)
{
    // Rounds to the nearest level: from 100 to 255 by 0.5 is 177.5, stored as 178.
    const auto channel = [amount](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * amount)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  from.alpha());
}

} // namespace

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor WithContrast(const QColor& colour, const QColor& background, double ratio)
{
    if (ContrastRatio(colour, background) >= ratio)
        return colour;
    // Near 0.18 both ends serve about equally: white gives 1.05 / 0.23 = 4.57, black 0.23 / 0.05 =
    // 4.6. So 4.5 can be reached on any background; for a ratio out of reach, high stays 1 and the
    // result is plain black or white.
    const QColor target = RelativeLuminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // The ratio grows with the amount of mixing: search the least amount, in
    // steps finer than one colour level.
    double low = 0, high = 1;
    // Twelve halvings leave a span of 1/4096. high keeps an amount that met the ratio, which is
    // why it is the one returned.
    for (int step = 0; step < 12; ++step) {
        const double middle = (low + high) / 2;
        (ContrastRatio(Mix(colour, target, middle), background) >= ratio ? high : low) = middle;
    }
    return Mix(colour, target, high);
}

bool IsDarkPalette(const QPalette& colours)
{
    return RelativeLuminance(colours.color(QPalette::Button)) < RelativeLuminance(colours.color(QPalette::ButtonText));
}

QImage WithContrastingEdges(const QImage& image, const QColor& face, double ratio)
{
    // An indexed image has no free pixel colours to set, hence the conversion.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage result = source;
    const auto transparent = [&source](int x, int y) {
        return x < 0 || y < 0 || x >= source.width() || y >= source.height() || qAlpha(source.pixel(x, y)) == 0;
    };
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (transparent(x, y))
                continue;
            // Diagonal neighbours don't count, and a partly transparent pixel counts as opaque.
            if (transparent(x - 1, y) || transparent(x + 1, y) || transparent(x, y - 1) || transparent(x, y + 1))
                result.setPixelColor(x, y, WithContrast(source.pixelColor(x, y), face, ratio));
        }
    }
    return result;
}
