#pragma once
// The window's progress bar and status line as the engine sees them.

#include <QString>

#include <string_view>

#include "engine/Indicators.h"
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
