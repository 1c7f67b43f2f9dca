#include "framework/TRadioButton.h"

#include <QFocusEvent>

TRadioButton::TRadioButton(QWidget* parent)
    : QRadioButton(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAutoExclusive(true);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            onClick_(this);
    });
}

void TRadioButton::focusInEvent(QFocusEvent* event)
{
    QRadioButton::focusInEvent(event);
    // Reached from the keyboard, a radio button checks itself, as the
    // system's radio buttons do; by the mouse the click does it.
    const Qt::FocusReason reason = event->reason();
    if (!isChecked() &&
        (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason))
        setChecked(true);
}
