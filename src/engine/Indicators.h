#pragma once
// What the engine sees of the window: its progress bar and status line, and
// what keeps it alive while an operation runs.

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

// The engine calls Beat() between pieces of work, often (every write block),
// so the window can answer the desktop meanwhile; it must be cheap when
// there is nothing to do. Beat() may raise EAbort to end the operation there.
class KeepAlive {
public:
    virtual ~KeepAlive() = default;
    virtual void Beat() = 0;
    // Whether a single call that can block for seconds should run on a
    // helper thread while this thread goes on calling Beat().
    virtual bool WaitsOnHelperThread() const = 0;
};

// Does nothing; for callers with no window to keep alive.
KeepAlive& NoKeepAlive();
