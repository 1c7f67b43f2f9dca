#include "framework/TProgressBar.h"

#include <algorithm>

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
    // QProgressBar repaints on some changes and only schedules it on others;
    // commands run without returning to the loop, so hold its own painting
    // and paint exactly once, now.
    setUpdatesEnabled(false);
    setValue(held);
    setUpdatesEnabled(true);
    repaint();
}
