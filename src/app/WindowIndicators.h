#pragma once
// The window's progress bar, status line and keep-alive as the engine sees
// them.

#include <QString>

#include <string_view>

#include "engine/Progress.h"
#include "framework/TApplication.h"
#include "framework/TProgressBar.h"
#include "framework/TStatusBar.h"

class BarIndicator : public ProgressIndicator {
public:
    explicit BarIndicator(TProgressBar& bar) : bar_(bar) {}
    int Position() const override { return bar_.Position(); }
    void SetPosition(int position) override { bar_.SetPosition(position); }

private:
    TProgressBar& bar_;
};

class BarStatusLine : public StatusLine {
public:
    explicit BarStatusLine(TStatusBar& bar) : bar_(bar) {}
    void SetText(std::string_view text) override
    {
        bar_.SetText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

private:
    TStatusBar& bar_;
};

// The window stays alive through the operation: it repaints and answers the
// desktop while a blocking call runs on the application's helper thread,
// and the user's input waits for the end.
class WindowKeepAlive : public KeepAlive {
public:
    explicit WindowKeepAlive(TApplication& application) : application_(application) {}
    void Run(const std::function<void()>& call) override { application_.RunBlocking(call); }
    void Beat() override { application_.KeepAlive(); }

private:
    TApplication& application_;
};
