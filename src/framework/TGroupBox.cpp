#include "framework/TGroupBox.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <utility>

#include "framework/Drawing.h"
#include "framework/TRadioButton.h"

TGroupBox::TGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QList<TRadioButton*> TGroupBox::RadioButtons() const
{
    return findChildren<TRadioButton*>(Qt::FindDirectChildrenOnly);
}

TRadioButton* TGroupBox::EntryButton() const
{
    const QList<TRadioButton*> radios = RadioButtons();
    for (TRadioButton* radio : radios) {
        if (radio->isChecked())
            return radio;
    }
    const auto topmost = std::min_element(radios.begin(), radios.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    return topmost == radios.end() ? nullptr : *topmost;
}

void TGroupBox::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
}

bool TGroupBox::event(QEvent* event)
{
    // Before QGroupBox, which takes Space for its own check box.
    if (event->type() == QEvent::KeyPress && EnterGroup(*static_cast<QKeyEvent*>(event)))
        return true;
    return QGroupBox::event(event);
}

bool TGroupBox::EnterGroup(const QKeyEvent& key)
{
    const bool plainSpace = key.key() == Qt::Key_Space &&
                            !(key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (!plainSpace || key.isAutoRepeat())
        return false;
    // A focus reason that does not check the radio button: here the user
    // only enters the group.
    if (TRadioButton* entry = EntryButton())
        entry->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void TGroupBox::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // By now the radio buttons have their captions.
    UpdateAccelerators();
}

// Alt with the first letter of each radio button's caption; a letter that an
// earlier button already took is skipped.
void TGroupBox::UpdateAccelerators()
{
    qDeleteAll(accelerators_);
    accelerators_.clear();
    QList<QChar> taken;
    for (TRadioButton* radio : RadioButtons()) {
        const QString caption = radio->text();
        if (caption.isEmpty() || !caption.front().isLetterOrNumber() || taken.contains(caption.front().toUpper()))
            continue;
        const QChar letter = caption.front().toUpper();
        taken.append(letter);
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + letter), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, radio, [radio] {
            radio->setChecked(true);
            radio->setFocus(Qt::ShortcutFocusReason);
        });
        accelerators_.append(shortcut);
    }
}

void TGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    PaintFrame(painter);
    if (!title().isEmpty()) {
        const QRect text = TitleRect();
        painter.fillRect(text, colours.window());
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
    }
    // The arrows reach the group box: show the focus around its title.
    if (hasFocus())
        DrawFocusRect(painter, TitleRect().adjusted(-1, 0, 1, 0), colours);
}

// The etched line: a light frame one pixel right and down, under a dark one,
// in whole device pixels so that no edge is lost at a fractional scale.
void TGroupBox::PaintFrame(QPainter& painter) const
{
    painter.save();
    const DevicePixels device(painter, *this);
    const int line = device.Line();
    const QRect bounds = device.Bounds();
    const int top = device.Length(QFontMetrics(font()).height() / 2 - 1);
    const QRect dark(0, top, bounds.width() - line, bounds.height() - top - line);
    const QColor light = palette().color(QPalette::Light);
    FillFrame(painter, dark.translated(line, line), line, light, light);
    FillFrame(painter, dark, line, palette().color(QPalette::Dark), palette().color(QPalette::Dark));
    painter.restore();
}

QRect TGroupBox::TitleRect() const
{
    const QFontMetrics metrics(font());
    return {8, 0, metrics.horizontalAdvance(title()), metrics.height()};
}
