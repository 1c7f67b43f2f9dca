/*
 * Watches the raw xcb events for the destruction of the main form's native window and then
 * requests the application's termination.
 */
#include "framework/X11Destroy.h"

#include <QByteArray>

#include <cstdint>

#include "framework/TApplication.h"
#include "framework/TForm.h"

namespace {

// X11's DestroyNotify as the xcb event carries it.
struct XcbDestroyNotify {
    std::uint8_t responseType;
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};
constexpr std::uint8_t xcbDestroyNotify = 17;

} // namespace

bool X11DestroyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const XcbDestroyNotify*>(message);
    TForm* main = application_.MainForm();
    // The mask drops the top bit, which X11 sets on events sent by a client: 145 also counts as
    // 17.
    if ((event->responseType & 0x7f) == xcbDestroyNotify && main != nullptr &&
        event->window == static_cast<std::uint32_t>(main->internalWinId()))
        application_.RequestTermination();
    // False even on a match, so Qt still handles the event itself.
    return false;
}
