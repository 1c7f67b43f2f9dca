/*
 * Ends the process with exitCode when this object is not destroyed within the bound given to
 * Arm(). A watcher thread waits on finished_; the destructor sets done_ under mutex_, wakes the
 * thread and joins it.
 */
#include "framework/TeardownDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

TeardownDeadline::~TeardownDeadline()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    thread_.join();
}

void TeardownDeadline::Arm(std::chrono::milliseconds bound, int exitCode)
{
    if (thread_.joinable())
        return;
    try {
        thread_ = std::thread(&TeardownDeadline::Watch, this, bound, exitCode);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "tuvra: no thread to watch the exit: %s\n", error.what());
    }
}

void TeardownDeadline::Watch(std::chrono::milliseconds bound, int exitCode)
{
    std::unique_lock lock(mutex_);
    // Testing done_ covers a notification sent before the wait began.
    if (finished_.wait_for(lock, bound, [this] { return done_; }))
        return;
    std::fprintf(stderr, "tuvra: the window system's clean-up did not end within %lld ms; ending without it\n",
                 static_cast<long long>(bound.count()));
    // _Exit runs no destructors or atexit handlers that could block again.
    std::_Exit(exitCode);
}
