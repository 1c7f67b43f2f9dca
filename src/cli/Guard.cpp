#include "cli/Guard.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/TerminalIndicators.h"
#include "cli/Operations.h"
#include "engine/Reserve.h"
#include "runtime/Errors.h"
#include "runtime/Termination.h"

GuardPolicy::GuardPolicy(std::int64_t mark, std::int64_t length, Clock::duration settle, Clock::time_point start)
    : mark_(mark), length_(length), settle_(settle), since_(start - settle)
{
    // A first create needs no settling: nothing was released.
}

bool GuardPolicy::Kept(const ReserveFacts& reserve) const
{
    // A file of the right length that does not take its room (sparse, or
    // compressed) is no reserve, unless this guard wrote it as it is.
    return reserve.regular && reserve.length == length_ && (reserve.allocated >= length_ || written_);
}

GuardPolicy::Action GuardPolicy::Next(Clock::time_point now, std::int64_t available, const ReserveFacts& reserve)
{
    if (available < mark_) {
        since_.reset();
        written_ = false;
        return reserve.regular && reserve.length > 0 ? Action::Release : Action::Wait;
    }
    if (Kept(reserve)) {
        since_.reset();
        return Action::Wait;
    }
    // Rewriting the file frees what it holds first.
    const std::int64_t room = available + (reserve.regular ? reserve.allocated : 0);
    if (room <= mark_ + length_) {
        since_.reset();
        return Action::Wait;
    }
    if (!since_)
        since_ = now;
    if (now - *since_ < settle_)
        return Action::Wait;
    since_.reset();
    return Action::Create;
}

namespace {

using Clock = GuardPolicy::Clock;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

std::string Shown(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

// Action lines go to standard output (the journal under systemd), errors
// to standard error; each at once.
void Log(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

class Guard {
public:
    Guard(const Command& command, std::int64_t mark, std::int64_t count)
        : command_(command), mark_(mark), count_(count), length_(engine::ReserveLength(count)),
          policy_(mark, length_, SettleTime, Clock::now())
    {
    }

    void Run()
    {
        Log("guard: watching " + std::filesystem::current_path().string() + ": a reserve of " +
            std::to_string(length_) + " bytes, released below " + std::to_string(mark_) +
            " bytes available, checked every " + Shown(Seconds(command_.every)) + " s");
        while (!TerminationRequested()) {
            Check();
            Pause();
        }
    }

private:
    void Check()
    {
        try {
            const Clock::time_point now = Clock::now();
            const std::int64_t available = SpaceHere().available;
            switch (policy_.Next(now, available, ReserveHere())) {
            case GuardPolicy::Action::Release: Release(available); break;
            case GuardPolicy::Action::Create: Create(); break;
            case GuardPolicy::Action::Wait: break;
            }
            lastError_.clear();
        } catch (const EAbort&) {
            // Termination: the loop ends.
        } catch (const Exception& error) {
            Report(error.Message());
        }
    }

    void Release(std::int64_t available)
    {
        const Clock::time_point start = Clock::now();
        TerminalProgress progress(true); // the guard draws no progress
        LastStatus status;
        // Termination waits for the cut: the bytes are given back either way.
        reserve_.Empty(progress, status, NoKeepAlive());
        Log("guard: released Rez.rez in " + Shown(Seconds(Clock::now() - start)) + " s: " +
            std::to_string(available) + " bytes available, below " + std::to_string(mark_));
    }

    void Create()
    {
        const Clock::time_point start = Clock::now();
        Clock::time_point checked = start;
        bool low = false;
        // The space is watched meanwhile, at the guard's own interval.
        TerminationKeepAlive alive([&] {
            const Clock::time_point now = Clock::now();
            if (now - checked >= command_.every) {
                checked = now;
                low = SpaceHere().available < mark_;
            }
            return low;
        });
        TerminalProgress progress(true); // the guard draws no progress
        LastStatus status;
        try {
            reserve_.Create(count_, progress, status, alive);
        } catch (const EAbort&) {
            if (TerminationRequested())
                throw;
            // The next check releases what was written.
            Log("guard: stopped creating Rez.rez: the space available fell below " + std::to_string(mark_));
            return;
        } catch (const Exception&) {
            policy_.CreateFailed(Clock::now());
            throw;
        }
        policy_.Created();
        Log("guard: created Rez.rez of " + std::to_string(length_) + " bytes in " +
            Shown(Seconds(Clock::now() - start)) + " s");
    }

    // One line per new error, not one per check.
    void Report(const std::string& message)
    {
        if (message == lastError_)
            return;
        lastError_ = message;
        std::fprintf(stderr, "tuvra-cli: %s\n", WithFullStop(message).c_str());
        std::fflush(stderr);
    }

    // Until the next check, waking often enough to end within a second of
    // a termination request.
    void Pause() const
    {
        constexpr std::chrono::milliseconds slice{50};
        const Clock::time_point until = Clock::now() + command_.every;
        for (Clock::time_point now = Clock::now(); now < until && !TerminationRequested(); now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, slice));
    }

    const Command& command_;
    std::int64_t mark_;
    std::int64_t count_;
    std::int64_t length_;
    GuardPolicy policy_;
    engine::Reserve reserve_;
    std::string lastError_;
};

} // namespace

int RunGuard(const Command& command)
{
    GuardLock lock;
    if (!lock.TryLock()) {
        std::fprintf(stderr, "tuvra-cli: another guard already watches %s\n",
                     std::filesystem::current_path().string().c_str());
        return 1;
    }
    const FileSystemSpace space = SpaceHere();
    const std::int64_t mark = ByteCountOf(command.mark, space.size);
    const std::int64_t count = ByteCountOf(command.size, space.size);
    if (count < 10) {
        std::fprintf(stderr, "tuvra-cli: a reserve of %lld bytes would be empty\n", static_cast<long long>(count));
        return 1;
    }
    Guard(command, mark, count).Run();
    return 0;
}
