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
    // QProgressBar repaints on some changes and only schedules it on others;
    // commands run without returning to the loop, so hold its own painting
    // and paint exactly once, now.
    setUpdatesEnabled(false);
    setValue(std::clamp(position, minimum(), maximum()));
    setUpdatesEnabled(true);
    repaint();
}
