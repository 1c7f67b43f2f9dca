#pragma once
// Some platforms (Wayland's xdg_toplevel close) close a window straight away
// rather than queue the request with the user's input; during an operation
// it waits, like a click, and is acted on once the operation ends.

class QEvent;
class QObject;
class TApplication;

// True when event is a form's close that now waits for the operation's
// end; the event is then ignored.
bool DeferredClose(TApplication& application, QObject* watched, QEvent* event);
