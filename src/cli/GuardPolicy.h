#pragma once
// The guard's decisions, without the disk or the clock: the loop feeds them
// what it sees at each check and does what they say.
//
// Below the mark the reserve is first cut to its kept part, the rest given
// to the writers; the kept part goes only once the disk has stayed full for
// a second (the writers stopped or failed), so that their restart and its
// recovery find room. The reserve is created again once the space has been
// back above mark + length for the settle time.

#include <chrono>
#include <cstdint>
#include <optional>

#include "cli/Space.h"

struct GuardSizes {
    std::int64_t mark = 0;
    // The reserve's length (ten whole chunks of the count) and the part of
    // it that the first release keeps.
    std::int64_t length = 0;
    std::int64_t keep = 0;
    // "Full": less than this available.
    std::int64_t floor = 0;
};

// a + b, or the largest count where that would not fit in 64 bits.
std::int64_t SaturatedSum(std::int64_t a, std::int64_t b);

// How long the disk must stay full before the kept part goes.
inline constexpr std::chrono::seconds FullFor{1};
// Within that second the space may fall this much without restarting it:
// a writer still going moves it more.
inline constexpr std::int64_t FullDrift = std::int64_t{1} << 20;
// What a file of a given length may take beyond it: its last blocks.
inline constexpr std::int64_t AllocationSlack = std::int64_t{1} << 20;
// A release this soon after the guard's own create doubles the settle
// time, up to the longest; an hour without a release sets it back.
inline constexpr std::chrono::minutes FlapWithin{1};
inline constexpr std::chrono::minutes LongestSettle{10};
inline constexpr std::chrono::hours QuietReset{1};

class GuardPolicy {
public:
    using Clock = std::chrono::steady_clock;
    enum class Action {
        Wait,
        Cut,        // to the kept length
        Release,    // everything
        Create,
        CannotHold, // at the start, no room now for mark + length; told once
    };

    GuardPolicy(const GuardSizes& sizes, Clock::duration settle, Clock::time_point start);

    Action Next(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve);

    // What the loop did. Wrote: the file the guard wrote (also a create
    // stopped half-way), as it is on the disk; Created: that create ended.
    void Wrote(const ReserveFacts& written);
    void Created(Clock::time_point now);
    void CreateFailed(Clock::time_point now) { since_ = now; }
    void Cut(Clock::time_point now);
    void Released(Clock::time_point now);

    Clock::duration Settle() const { return settle_; }
    enum class Stage { Holding, Kept, Released };
    Stage Now() const { return stage_; }
    // Cut to the kept part, which a release now lets go.
    bool Keeping() const { return stage_ == Stage::Kept; }
    // Whether the guard ever held a reserve; before that, a failed create
    // means it cannot hold one.
    bool HeldOnce() const { return heldOnce_; }
    // The space whose crossing matters next: the mark, or the floor once the
    // reserve is cut to its kept part.
    std::int64_t Watched() const { return stage_ == Stage::Kept ? sizes_.floor : sizes_.mark; }

private:

    bool Ours(const ReserveFacts& reserve) const;
    bool Intact(const ReserveFacts& reserve) const;
    Action Below(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve);
    Action Full(Clock::time_point now, std::int64_t available);
    Action Above(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve);
    void AfterRelease(Clock::time_point now);

    GuardSizes sizes_;
    Clock::duration baseSettle_;
    Clock::duration settle_;
    Stage stage_ = Stage::Holding;
    // The file this guard wrote: where it is and what it took.
    struct Written {
        std::uint64_t device;
        std::uint64_t inode;
        std::int64_t allocated;
    };
    std::optional<Written> written_;
    bool heldOnce_ = false;
    bool toldCannotHold_ = false;
    // Since when the space has been enough for the reserve.
    std::optional<Clock::time_point> since_;
    // Since when, and from what level, the disk has been full.
    std::optional<Clock::time_point> fullSince_;
    std::int64_t fullLevel_ = 0;
    std::optional<Clock::time_point> lastCreate_;
    std::optional<Clock::time_point> lastRelease_;
};

// How long to wait before the next check: the fixed interval far from the
// watched level, less as the space nears it, from the fall seen since the
// last check or a writer assumed to go at AssumedFall, whichever is faster,
// so that the crossing is seen before the space falls much below.
class CheckPace {
public:
    using Clock = GuardPolicy::Clock;
    // Bytes a second: a writer into the page cache at a few GiB/s, and on
    // xfs the room it reserves ahead of a growing file, which takes the
    // figure down in steps of up to hundreds of MiB.
    static constexpr std::int64_t AssumedFall = std::int64_t{8} << 30;
    static constexpr std::chrono::milliseconds Shortest{1};

    explicit CheckPace(Clock::duration every) : every_(every) {}
    Clock::duration Pause(Clock::time_point now, std::int64_t available, std::int64_t watched);

private:
    Clock::duration every_;
    std::optional<Clock::time_point> last_;
    std::int64_t lastAvailable_ = 0;
};
