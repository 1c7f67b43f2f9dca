#pragma once
// Colour contrast as WCAG 2 measures it, and the adjustments that keep the
// designed colours legible on a face of another brightness (a dark palette).

#include <QColor>
#include <QImage>

class QPalette;

// WCAG's relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// The colour itself when it has at least the ratio against the background;
// otherwise the least mix of it with white (on a dark background) or black
// (on a light one) that has, which keeps its hue.
QColor WithContrast(const QColor& colour, const QColor& background, double ratio);

// Whether the palette draws light text on a dark face.
bool IsDarkPalette(const QPalette& colours);

// The image with each opaque pixel on its outline (next to a transparent
// pixel or the border) given at least the ratio against face; the inner
// pixels keep their colours.
QImage WithContrastingEdges(const QImage& image, const QColor& face, double ratio);

// What the controls ask for: WCAG's minimum for text, and for the parts of a
// picture that carry its shape.
constexpr double kTextContrast = 4.5;
constexpr double kGraphicContrast = 3.0;
