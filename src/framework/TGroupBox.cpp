#include "framework/TGroupBox.h"

TGroupBox::TGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TGroupBox::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
}
