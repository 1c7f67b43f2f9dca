/*
 * A mouse click leaves the caret where it lands; Tab, Backtab and focus set with the other reason
 * select the whole text.
 */
#include "framework/TEdit.h"

#include <QFocusEvent>

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason)
        selectAll();
}
