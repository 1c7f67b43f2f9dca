#include "framework/TBitBtn.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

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
    glyph_ = glyph;
    SplitGlyph();
    update();
}

void TBitBtn::SetNumGlyphs(int count)
{
    numGlyphs_ = count < 1 ? 1 : (count > 2 ? 2 : count);
    SplitGlyph();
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

void TBitBtn::SplitGlyph()
{
    images_[0] = images_[1] = QPixmap();
    AdaptToFace();
    if (glyph_.isNull())
        return;
    QImage whole = glyph_.toImage().convertToFormat(QImage::Format_ARGB32);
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
        images_[i] = QPixmap::fromImage(whole.copy(i * width, 0, width, whole.height()));
    AdaptToFace();
}

QPixmap TBitBtn::CurrentImage() const
{
    if (!isEnabled() && !shown_[1].isNull())
        return shown_[1];
    return shown_[0];
}

QSize TBitBtn::sizeHint() const
{
    return {75, 25};
}

void TBitBtn::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        AdaptToFace();
}

// On a dark face the glyphs' dark outlines would vanish; there their edges
// are lightened to a legible contrast. A light face shows them as designed.
void TBitBtn::AdaptToFace()
{
    const QColor face = palette().color(QPalette::Button);
    const bool dark = IsDarkPalette(palette());
    for (int i = 0; i < 2; ++i) {
        shown_[i] = dark && !images_[i].isNull()
                        ? QPixmap::fromImage(WithContrastingEdges(images_[i].toImage(), face, kGraphicContrast))
                        : images_[i];
    }
}

// Painted in whole device pixels, so that at any scale factor every frame is
// complete and the glyph is enlarged by whole pixels only.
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

    const QPixmap image = CurrentImage();
    if (!image.isNull()) {
        const QRect bounds = device.Bounds();
        // Inside the frames, whichever of them are drawn.
        const QSize room = bounds.adjusted(3 * line, 3 * line, -3 * line, -3 * line).size();
        const QSize size = image.size() * device.ImageScale(image.size(), room);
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
