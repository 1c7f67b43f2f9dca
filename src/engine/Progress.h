#pragma once
// What the engine sees of the window: its progress bar and status line, and
// what keeps it alive while an operation runs.

#include <functional>
#include <string_view>

class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual int Position() const = 0;
    // The indicator holds the position within 0..100 and draws it at once.
    virtual void SetPosition(int position) = 0;
};

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // UTF-8 text; replaces the previous one and is drawn at once.
    virtual void SetText(std::string_view text) = 0;
};

// Decides how the engine's work runs so that the window stays alive: the
// engine hands every call that can block (the open that cuts, the writes,
// the allocation ahead and its give-back) to Run(), and calls Beat()
// between steps that cannot block. Run() returns once the call has ended
// and raises what it raised. Either may raise EAbort to end the operation,
// never while a call is still running, so the file is never left in use.
class KeepAlive {
public:
    virtual ~KeepAlive() = default;
    virtual void Run(const std::function<void()>& call) = 0;
    // Cheap when there is nothing to do.
    virtual void Beat() = 0;
};

// Runs the calls in place and never aborts; for callers with no window.
KeepAlive& NoKeepAlive();
