#pragma once
// What the engine sees of the window's progress bar and status line.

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
