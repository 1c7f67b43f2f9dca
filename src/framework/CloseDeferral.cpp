#include "framework/CloseDeferral.h"

#include <QEvent>

#include "framework/TApplication.h"
#include "framework/TForm.h"

namespace {

// Set on a form whose close request waits for the end of an operation.
constexpr char closeDeferredProperty[] = "TuvraCloseDeferred";

void DeferClose(TApplication& application, TForm& form)
{
    if (form.property(closeDeferredProperty).toBool())
        return;
    form.setProperty(closeDeferredProperty, true);
    application.WhenIdle(&form, [&form] {
        form.setProperty(closeDeferredProperty, false);
        form.close();
    });
}

} // namespace

bool DeferredClose(TApplication& application, QObject* watched, QEvent* event)
{
    auto* form = qobject_cast<TForm*>(watched);
    if (event->type() != QEvent::Close || !application.Busy() || form == nullptr)
        return false;
    DeferClose(application, *form);
    event->ignore();
    return true;
}
