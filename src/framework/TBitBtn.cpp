#include "framework/TBitBtn.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <qdrawutil.h>

#include "framework/TForm.h"

TBitBtn::TBitBtn(QWidget* parent)
    : QAbstractButton(parent)
{
    // Keyboard focus moves by the form's rules only.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { onClick_(this); });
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
    update();
}

void TBitBtn::SplitGlyph()
{
    images_[0] = images_[1] = QPixmap();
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
}

bool TBitBtn::Active() const
{
    const auto* form = qobject_cast<const TForm*>(window());
    return form != nullptr && form->ActiveButton() == this;
}

QPixmap TBitBtn::CurrentImage() const
{
    if (!isEnabled() && !images_[1].isNull())
        return images_[1];
    return images_[0];
}

QSize TBitBtn::sizeHint() const
{
    return {75, 25};
}

void TBitBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    QRect face = rect();
    painter.fillRect(face, colours.button());

    const bool pressed = isDown();
    if (Active() || hasFocus()) {
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawRect(face.adjusted(0, 0, -1, -1));
        face.adjust(1, 1, -1, -1);
    }
    if (pressed) {
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawRect(face.adjusted(0, 0, -1, -1));
    } else {
        qDrawWinButton(&painter, face, colours, false, nullptr);
    }

    const QPixmap image = CurrentImage();
    if (!image.isNull()) {
        const int shift = pressed ? 1 : 0;
        painter.drawPixmap((width() - image.width() + 1) / 2 + shift, (height() - image.height() + 1) / 2 + shift,
                           image);
    }

    if (hasFocus()) {
        QPen dotted(colours.color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}
