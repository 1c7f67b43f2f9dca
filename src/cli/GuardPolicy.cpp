#include "cli/GuardPolicy.h"

#include <algorithm>
#include <limits>

std::int64_t SaturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

GuardPolicy::GuardPolicy(const GuardSizes& sizes, Clock::duration settle, Clock::time_point start)
    : sizes_(sizes), baseSettle_(settle), settle_(settle), since_(start - settle)
{
    // A first create needs no settling: nothing was released.
}

bool GuardPolicy::Ours(const ReserveFacts& reserve) const
{
    return written_ && reserve.regular && reserve.device == written_->device && reserve.inode == written_->inode;
}

// The file this guard wrote, whole, with the room it took then: a hole
// punched since, or a sparse file put in its place, is no reserve.
bool GuardPolicy::Intact(const ReserveFacts& reserve) const
{
    return Ours(reserve) && reserve.length == sizes_.length &&
           reserve.allocated >= std::min(written_->allocated, sizes_.length);
}

GuardPolicy::Action GuardPolicy::Next(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve)
{
    if (lastRelease_ && now - *lastRelease_ >= QuietReset) {
        settle_ = baseSettle_;
        lastRelease_.reset();
    }
    if (available < sizes_.mark)
        return Below(now, available, reserve);
    fullSince_.reset();
    return Above(now, available, reserve);
}

GuardPolicy::Action GuardPolicy::Below(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve)
{
    since_.reset();
    // Any length that holds room, even none with room allocated past it.
    const bool holds = reserve.regular && (reserve.length > 0 || reserve.allocated > 0);
    if (!holds) {
        fullSince_.reset();
        if (!heldOnce_ && !toldCannotHold_) {
            toldCannotHold_ = true;
            return Action::CannotHold;
        }
        return Action::Wait;
    }
    if (!Ours(reserve) || sizes_.keep == 0 || stage_ == Stage::Released)
        return Action::Release;
    if (stage_ == Stage::Holding) {
        if (reserve.length > sizes_.keep)
            return Action::Cut;
        // Room allocated past a short length is no create's (one killed
        // half-way): a cut would keep it.
        if (reserve.allocated > SaturatedSum(sizes_.keep, AllocationSlack))
            return Action::Release;
        // A create stopped within the kept part: that is the kept part.
        stage_ = Stage::Kept;
    }
    return Full(now, available);
}

// The kept part is held until the space has stayed under the floor, and
// about still, for a second.
GuardPolicy::Action GuardPolicy::Full(Clock::time_point now, std::int64_t available)
{
    if (available >= sizes_.floor) {
        fullSince_.reset();
        return Action::Wait;
    }
    if (!fullSince_ || available < fullLevel_ - FullDrift) {
        fullSince_ = now;
        fullLevel_ = available;
    }
    return now - *fullSince_ >= FullFor ? Action::Release : Action::Wait;
}

GuardPolicy::Action GuardPolicy::Above(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve)
{
    if (stage_ == Stage::Holding) {
        if (Intact(reserve)) {
            since_.reset();
            return Action::Wait;
        }
        // A reserve of the right length that takes its room, found at the
        // start (a guard before this one wrote it), is kept.
        if (!written_ && reserve.regular && reserve.length == sizes_.length && reserve.allocated >= sizes_.length) {
            Wrote(reserve);
            heldOnce_ = true;
            since_.reset();
            return Action::Wait;
        }
    }
    // Rewriting the file frees what it holds first.
    const std::int64_t room = SaturatedSum(available, reserve.regular ? reserve.allocated : 0);
    if (room <= SaturatedSum(sizes_.mark, sizes_.length)) {
        since_.reset();
        if (!heldOnce_ && !toldCannotHold_) {
            toldCannotHold_ = true;
            return Action::CannotHold;
        }
        return Action::Wait;
    }
    if (!since_)
        since_ = now;
    if (now - *since_ < settle_)
        return Action::Wait;
    since_.reset();
    return Action::Create;
}

void GuardPolicy::Wrote(const ReserveFacts& written)
{
    written_ = Written{written.device, written.inode, written.allocated};
    stage_ = Stage::Holding;
}

void GuardPolicy::Created(Clock::time_point now)
{
    heldOnce_ = true;
    toldCannotHold_ = false;
    lastCreate_ = now;
}

void GuardPolicy::Cut(Clock::time_point now)
{
    AfterRelease(now);
    stage_ = Stage::Kept;
    fullSince_.reset();
}

void GuardPolicy::Released(Clock::time_point now)
{
    AfterRelease(now);
    stage_ = Stage::Released;
    fullSince_.reset();
}

// A release soon after the guard's own create: the writer wobbles about the
// mark, and each rewrite would be given to it again.
void GuardPolicy::AfterRelease(Clock::time_point now)
{
    if (stage_ == Stage::Holding) {
        if (lastCreate_ && now - *lastCreate_ < FlapWithin)
            settle_ = std::min<Clock::duration>(2 * settle_, LongestSettle);
        lastCreate_.reset();
    }
    lastRelease_ = now;
}

CheckPace::Clock::duration CheckPace::Pause(Clock::time_point now, std::int64_t available, std::int64_t watched)
{
    double fall = AssumedFall;
    if (last_ && now > *last_) {
        const double seconds = std::chrono::duration<double>(now - *last_).count();
        fall = std::max(fall, static_cast<double>(lastAvailable_ - available) / seconds);
    }
    last_ = now;
    lastAvailable_ = available;
    if (available < watched)
        return every_;
    // Half the time the fastest writer would take to the watched level.
    const double seconds = static_cast<double>(available - watched) / fall / 2;
    const double everySeconds = std::chrono::duration<double>(every_).count();
    if (seconds >= everySeconds)
        return every_;
    return std::max<Clock::duration>(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
                                     Shortest);
}
