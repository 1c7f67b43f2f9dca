#pragma once
// The guard: keeps a reserve while the space available stays above a mark,
// releases it at once when the space falls below, and creates it again once
// the space has been back above mark + size for a while.

#include <chrono>
#include <cstdint>
#include <optional>

#include "cli/Arguments.h"
#include "cli/Space.h"

// How long the space must stay above mark + size before the reserve is
// created again: a writer that paused, or a file removed only to be written
// again, does not make the guard rewrite the reserve each time.
inline constexpr std::chrono::seconds SettleTime{5};

// The decisions, without the disk or the clock: the loop feeds it what it
// sees at each check.
class GuardPolicy {
public:
    using Clock = std::chrono::steady_clock;
    enum class Action { Wait, Release, Create };

    // length: the reserve's length (ten whole chunks of the count).
    GuardPolicy(std::int64_t mark, std::int64_t length, Clock::duration settle, Clock::time_point start);

    Action Next(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve);
    // The reserve is there, written by this guard.
    void Created() { written_ = true; }
    // The create failed: wait the settle time again before the next try.
    void CreateFailed(Clock::time_point now) { since_ = now; }

private:
    bool Kept(const ReserveFacts& reserve) const;

    std::int64_t mark_;
    std::int64_t length_;
    Clock::duration settle_;
    // Since when the space has been enough for the reserve.
    std::optional<Clock::time_point> since_;
    bool written_ = false;
};

// Runs the guard in the current folder until termination is asked for;
// returns the exit code.
int RunGuard(const Command& command);
