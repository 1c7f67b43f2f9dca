#include "framework/TProgressBar.h"

#include <QPainter>

#include <algorithm>

#include "framework/Drawing.h"

TProgressBar::TProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
}

void TProgressBar::SetPosition(int position)
{
    const int held = std::clamp(position, minimum(), maximum());
    // Nothing to draw: the release animation sets the same position
    // thousands of times, and painting each would take seconds.
    if (held == value())
        return;
    // QProgressBar paints some changes at once and leaves others to the loop,
    // which a command does not return to until it ends; so hold its own
    // painting and paint now. (Enabling updates again also queues a paint,
    // which the loop does after the command.)
    setUpdatesEnabled(false);
    setValue(held);
    setUpdatesEnabled(true);
    repaint();
}

void TProgressBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    const DevicePixels device(painter, *this);
    const int inset = device.Length(2);
    DrawFocusRect(painter, device.Bounds().adjusted(inset, inset, -inset, -inset), palette(), device.Line());
}
