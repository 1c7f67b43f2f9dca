#pragma once
// Records the events that the controls send to assistive technology.
//
// Qt sends none while no assistive technology is active, and the offscreen
// platform has none; the probe switches Qt's platform accessibility on, as
// a screen reader would, and catches the events before any bridge.

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

struct AccessibleEventSeen {
    QPointer<QObject> object;
    QAccessible::Event type;
    QString name;  // the object's accessible name when the event came
    QVariant value; // for a value change
};

class AccessibilityProbe {
public:
    AccessibilityProbe()
    {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        events().clear();
        QAccessible::installUpdateHandler(&AccessibilityProbe::Record);
    }
    ~AccessibilityProbe() { QAccessible::installUpdateHandler(nullptr); }
    AccessibilityProbe(const AccessibilityProbe&) = delete;
    AccessibilityProbe& operator=(const AccessibilityProbe&) = delete;

    static QList<AccessibleEventSeen>& events()
    {
        static QList<AccessibleEventSeen> seen;
        return seen;
    }

    // The events of one kind for one object, in order.
    static QList<AccessibleEventSeen> Of(const QObject* object, QAccessible::Event type)
    {
        QList<AccessibleEventSeen> found;
        for (const AccessibleEventSeen& event : events()) {
            if (event.object == object && event.type == type)
                found.append(event);
        }
        return found;
    }

private:
    static void Record(QAccessibleEvent* event)
    {
        AccessibleEventSeen seen{event->object(), event->type(), {}, {}};
        if (QAccessibleInterface* described = event->accessibleInterface())
            seen.name = described->text(QAccessible::Name);
        if (event->type() == QAccessible::ValueChanged)
            seen.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        events().append(seen);
    }
};
