#include "framework/TBitBtn.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <utility>

#include "framework/Contrast.h"
#include "framework/Drawing.h"

TBitBtn::TBitBtn(QWidget* parent)
    : QAbstractButton(parent)
{
    // Keyboard focus moves by the form's rules only.
    setFocusPolicy(Qt::ClickFocus);
    // A press that reaches the button past a modal box does nothing; a
    // radio button's is let through, since its check mark moves anyway.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!HeldOffByModalBox(this))
            onClick_(this);
    });
}

void TBitBtn::SetGlyph(const QPixmap& glyph)
{
    drawings_.front().glyph = glyph;
    Split(drawings_.front());
    update();
}

void TBitBtn::SetNumGlyphs(int count)
{
    numGlyphs_ = count < 1 ? 1 : (count > 2 ? 2 : count);
    SplitGlyphs();
    update();
}

void TBitBtn::SetGlyphSizes(const std::vector<QPixmap>& drawings)
{
    drawings_.resize(1);
    for (const QPixmap& glyph : drawings) {
        drawings_.push_back({glyph, {}, {}});
        Split(drawings_.back());
    }
    update();
}

void TBitBtn::SetDefault(bool value)
{
    default_ = value;
    SetActive(value);
}

void TBitBtn::SetActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    update();
}

void TBitBtn::SplitGlyphs()
{
    for (Drawing& drawing : drawings_)
        Split(drawing);
}

void TBitBtn::Split(Drawing& drawing) const
{
    drawing.images[0] = drawing.images[1] = QPixmap();
    drawing.shown[0] = drawing.shown[1] = QPixmap();
    if (drawing.glyph.isNull())
        return;
    QImage whole = drawing.glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = whole.pixel(0, whole.height() - 1);
    for (int y = 0; y < whole.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(whole.scanLine(y));
        for (int x = 0; x < whole.width(); ++x) {
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    const int width = whole.width() / numGlyphs_;
    for (int i = 0; i < numGlyphs_; ++i)
        drawing.images[i] = QPixmap::fromImage(whole.copy(i * width, 0, width, whole.height()));
    AdaptToFace(drawing);
}

const QPixmap& TBitBtn::Drawing::Current(bool enabled) const
{
    return !enabled && !shown[1].isNull() ? shown[1] : shown[0];
}

const QPixmap& TBitBtn::CurrentImage() const
{
    return drawings_.front().Current(isEnabled());
}

// The glyph is designed at 100 %: at a scale it should take the scaled
// share of the button. Of every drawing at every whole factor that fits,
// the one nearest that size; on a tie the smaller, which leaves the frames
// their room.
const QPixmap& TBitBtn::ImageFor(qreal ratio, const QSize& room, QSize* size) const
{
    const QPixmap& designed = CurrentImage();
    const double wanted = designed.height() * ratio;
    // Too large for the room at any factor: as drawn.
    const QPixmap* best = &designed;
    *size = designed.size();
    std::pair<double, int> bestFit{INFINITY, 0}; // how far from wanted, and the height
    for (const Drawing& drawing : drawings_) {
        const QPixmap& image = drawing.Current(isEnabled());
        if (image.isNull())
            continue;
        for (int factor = 1; image.width() * factor <= room.width() && image.height() * factor <= room.height();
             ++factor) {
            const int height = image.height() * factor;
            const std::pair<double, int> fit{std::abs(height - wanted), height};
            if (fit < bestFit) {
                best = &image;
                *size = image.size() * factor;
                bestFit = fit;
            }
        }
    }
    return *best;
}

QSize TBitBtn::sizeHint() const
{
    return {75, 25};
}

void TBitBtn::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (Drawing& drawing : drawings_)
            AdaptToFace(drawing);
    }
}

// On a dark face the glyphs' dark outlines would vanish; there their edges
// are lightened to a legible contrast. A light face shows them as designed.
void TBitBtn::AdaptToFace(Drawing& drawing) const
{
    const QColor face = palette().color(QPalette::Button);
    const bool dark = IsDarkPalette(palette());
    for (int i = 0; i < 2; ++i) {
        drawing.shown[i] = dark && !drawing.images[i].isNull()
                               ? QPixmap::fromImage(WithContrastingEdges(drawing.images[i].toImage(), face, kGraphicContrast))
                               : drawing.images[i];
    }
}

// Painted in whole device pixels, so that at any scale factor every frame is
// complete and a glyph's drawing is enlarged by whole pixels only.
void TBitBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const DevicePixels device(painter, *this);
    const int line = device.Line();
    const QPalette& colours = palette();
    QRect face = device.Bounds();
    painter.fillRect(face, colours.button());

    const bool pressed = isDown();
    if (active_ || hasFocus()) {
        FillFrame(painter, face, line, colours.color(QPalette::WindowText), colours.color(QPalette::WindowText));
        face.adjust(line, line, -line, -line);
    }
    if (pressed) {
        FillFrame(painter, face, line, colours.color(QPalette::Dark), colours.color(QPalette::Dark));
    } else {
        FillButtonFrame(painter, face, line, colours);
    }

    if (!CurrentImage().isNull()) {
        const QRect bounds = device.Bounds();
        // Inside the frames, whichever of them are drawn.
        const QSize room = bounds.adjusted(3 * line, 3 * line, -3 * line, -3 * line).size();
        QSize size;
        const QPixmap& image = ImageFor(device.Ratio(), room, &size);
        const int shift = pressed ? line : 0;
        const QRect target(QPoint((bounds.width() - size.width() + 1) / 2 + shift,
                                  (bounds.height() - size.height() + 1) / 2 + shift),
                           size);
        painter.drawPixmap(target, image);
    }

    if (hasFocus()) {
        const int inset = device.Length(4);
        DrawFocusRect(painter, device.Bounds().adjusted(inset, inset, -inset, -inset), colours, line);
    }
}
