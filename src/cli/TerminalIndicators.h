#pragma once
// The engine's progress bar, status line and keep-alive, for a terminal.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Progress.h"

// The ten steps of a create as a percentage on standard error, redrawn in
// place; nothing at all when quiet (standard error is no terminal).
class TerminalProgress : public ProgressIndicator {
public:
    explicit TerminalProgress(bool quiet) : quiet_(quiet) {}
    ~TerminalProgress() override { EndLine(); }
    int Position() const override { return position_; }
    void SetPosition(int position) override;
    // Ends a line of steps drawn, so that a message starts on its own.
    void EndLine();

private:
    bool quiet_;
    bool drawn_ = false;
    int position_ = 0;
};

// Keeps the last text; the program prints it once the operation is done.
class LastStatus : public StatusLine {
public:
    void SetText(std::string_view text) override { text_ = text; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Ends the operation with EAbort once termination is asked for, or once
// stop() says so (the guard: the space fell below its mark), checked after
// every call. Runs every blocking call in place.
class TerminationKeepAlive : public KeepAlive {
public:
    explicit TerminationKeepAlive(std::function<bool()> stop = {}) : stop_(std::move(stop)) {}
    void Run(const std::function<void()>& call) override;
    void Beat() override;

private:
    std::function<bool()> stop_;
};
