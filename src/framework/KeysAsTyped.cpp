#include "framework/KeysAsTyped.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The top-level widget that a native window belongs to.
QWidget* WidgetOf(const QWindow* window)
{
    if (window == nullptr)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// The window a key event is delivered to, whether to a control or to the
// native window itself.
QWidget* KeyWindow(QObject* receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    if (receiver->isWindowType())
        return WidgetOf(static_cast<QWindow*>(receiver));
    return nullptr;
}

} // namespace

KeysAsTyped::KeysAsTyped(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool KeysAsTyped::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (event->spontaneous() || event->type() == QEvent::ShortcutOverride)
            ActivateFor(KeyWindow(watched));
        break;
    default:
        break;
    }
    return false;
}

void KeysAsTyped::ActivateFor(QWidget* window)
{
    // A modal window decides itself which windows take keys, and a popup
    // takes them without ever being the active window.
    if (window == nullptr || window == QApplication::activeWindow() || !window->isVisible() ||
        QGuiApplication::modalWindow() != nullptr || QApplication::activePopupWidget() != nullptr ||
        (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
        return;
    QApplication::setActiveWindow(window);
    if (!restorePending_) {
        restorePending_ = true;
        // Posted now, it runs after the keys already waiting with this one.
        QTimer::singleShot(0, this, &KeysAsTyped::RestoreActivation);
    }
}

void KeysAsTyped::RestoreActivation()
{
    restorePending_ = false;
    QWidget* reported = WidgetOf(QGuiApplication::focusWindow());
    if (reported != QApplication::activeWindow())
        QApplication::setActiveWindow(reported);
}
