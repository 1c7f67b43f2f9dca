#pragma once
// Stand-ins for the window's progress bar and status line, for the engine's
// tests and its benchmark.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Progress.h"

// Holds its position within 0..100, as the progress bar does, and records
// every position it is set to.
class FakeProgress : public ProgressIndicator {
public:
    int Position() const override { return position_; }
    void SetPosition(int position) override
    {
        position_ = std::clamp(position, 0, 100);
        history.push_back(position_);
    }
    std::vector<int> history;

private:
    int position_ = 0;
};

class FakeStatus : public StatusLine {
public:
    void SetText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};
