/*
 * Refits the label to its text after a caption or font change, and on a palette change checks its
 * own text colour against the background. For each colour group, designed_ holds the colour asked
 * for and shown_ the one last applied.
 */
#include "framework/TLabel.h"

#include <QEvent>
#include <QFontMetrics>

#include "framework/Contrast.h"

TLabel::TLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    AdjustBounds();
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    AdjustBounds();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
    if (event->type() == QEvent::PaletteChange)
        KeepReadable();
}

void TLabel::KeepReadable()
{
    QPalette colours = palette();
    bool changed = false;
    for (int i = 0; i < QPalette::NColorGroups; ++i) {
        const auto group = QPalette::ColorGroup(i);
        // Only a colour set on the label itself; the palette's own text
        // colour suits its face already.
        if (!colours.isBrushSet(group, QPalette::WindowText))
            continue;
        const QColor text = colours.color(group, QPalette::WindowText);
        // A colour other than the one shown last was set from outside.
        if (text != shown_[i])
            designed_[i] = text;
        // Starting from designed_, not from the colour in the palette, keeps adjustments from
        // piling up.
        shown_[i] = WithContrast(designed_[i], colours.color(group, QPalette::Window), kTextContrast);
        if (shown_[i] != text) {
            colours.setColor(group, QPalette::WindowText, shown_[i]);
            changed = true;
        }
    }
    // setPalette raises PaletteChange and so runs this method again; that pass finds shown_ in the
    // palette and leaves designed_ alone.
    if (changed)
        setPalette(colours);
}

void TLabel::AdjustBounds()
{
    const QFontMetrics metrics(font());
    const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
    setGeometry(x(), y(), metrics.horizontalAdvance(shown), metrics.height());
}
