/*
 * Turns termination signals and X11 events into termination requests. Handlers exist from
 * construction; Watch() links them to the running Qt loop through a notifier and an event filter.
 * Stop() undoes both and frees the state, so Watch() cannot follow it.
 */
#include "framework/SystemEvents.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include "framework/TApplication.h"
#include "framework/TForm.h"
#include "framework/X11Destroy.h"
#include "runtime/Termination.h"

// The handlers come first, the pipe they wake the loop through after the
// start-up checks, which count the descriptors free for Qt.
struct SystemEvents::Watching {
    TerminationHandlers handlers;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<X11DestroyFilter> destroyFilter;
};

SystemEvents::SystemEvents()
    : watching_(std::make_unique<Watching>())
{
}

SystemEvents::~SystemEvents()
{
    Stop(false);
}

void SystemEvents::Watch(TApplication& application)
{
    Watching& watching = *watching_;
    watching.notifier = std::make_unique<QSocketNotifier>(watching.handlers.OpenWakeUp(), QSocketNotifier::Read);
    QObject::connect(watching.notifier.get(), &QSocketNotifier::activated, &application, [&watching, &application] {
        // Unread bytes would keep the descriptor readable and fire the notifier again every loop
        // turn.
        watching.handlers.DrainWakeUp();
        application.RequestTermination();
    });
    watching.destroyFilter = std::make_unique<X11DestroyFilter>(application);
    QCoreApplication::instance()->installNativeEventFilter(watching.destroyFilter.get());
}

void SystemEvents::Stop(bool terminating)
{
    // After Stop(true), the destructor's Stop(false) ends here and cannot restore the handlers a
    // second time.
    if (!watching_)
        return;
    // Null when Watch() never got this far.
    if (watching_->destroyFilter)
        QCoreApplication::instance()->removeNativeEventFilter(watching_->destroyFilter.get());
    watching_->notifier.reset();
    watching_->handlers.Restore(terminating);
    watching_.reset();
}
