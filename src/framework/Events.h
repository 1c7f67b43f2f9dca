#pragma once
// Event properties of the controls, and the wrapper through which the layer
// calls program code.
//
// Qt does not support exceptions unwinding through its own frames, so a
// handler is never connected straight to a Qt signal: the control keeps it
// here and runs it through RunShowingErrors(), which hands any error to the
// application's error display and returns normally.

#include <QObject>

#include <functional>
#include <string>
#include <utility>

#include "framework/ErrorDisplay.h"
#include "runtime/Errors.h"

using TObject = QObject;

// The text of the error being handled (call only inside a catch block).
std::string CurrentExceptionMessage() noexcept;

// Runs f; an error it raises ends f there and is shown, never propagated.
// EAbort ends it silently.
template <class F>
void RunShowingErrors(F&& f) noexcept
{
    std::string message;
    try {
        std::forward<F>(f)();
        return;
    } catch (const EAbort&) {
        return;
    } catch (...) {
        message = CurrentExceptionMessage();
    }
    // The box runs a loop of its own: only once the error is done with.
    ShowErrorMessage(message);
}

// Whether a modal box (the error box) holds off the control: it is open,
// and the control is not in it. Qt blocks the user's input then, but not a
// request from elsewhere (an accessibility action).
bool HeldOffByModalBox(const TObject* sender);

// A handler bound to its object: `void Receiver::Handler(TObject* Sender)`.
class TNotifyEvent {
public:
    TNotifyEvent() = default;

    template <class Receiver, class Class>
    TNotifyEvent(Receiver* receiver, void (Class::*handler)(TObject*))
        : call_([receiver, handler](TObject* sender) { (receiver->*handler)(sender); })
    {
    }

    // Runs the handler, if one is set, showing its errors.
    void operator()(TObject* sender) const
    {
        if (call_)
            RunShowingErrors([&] { call_(sender); });
    }

private:
    std::function<void(TObject*)> call_;
};
