#include "framework/KeyRouting.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "framework/TForm.h"

bool RoutedToForm(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* form = qobject_cast<TForm*>(widget->window());
    if (form == nullptr || !(widget == form->focusWidget() || (widget == form && form->focusWidget() == nullptr)))
        return false;
    return form->DialogKey(static_cast<QKeyEvent*>(event));
}
