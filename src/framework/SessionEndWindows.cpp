/*
 * Runs the stored callback synchronously when a confirmed session end passes through the native
 * messages.
 */
#include "framework/SessionEndWindows.h"

#include <QByteArray>

#include <windows.h>

bool SessionEndFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const auto* msg = static_cast<const MSG*>(message);
    // wParam FALSE: the end was called off.
    if (msg->message == WM_ENDSESSION && msg->wParam != 0)
        onEnd_();
    // False lets Qt handle the message too.
    return false;
}
