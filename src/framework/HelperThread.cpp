/*
 * Passes one call at a time to a lasting thread and brings its exception back. The caller goes
 * through Start, WaitFor until it is true, then Finish; mutex_ guards the shared fields, and
 * changed_ wakes both sides.
 */
#include "framework/HelperThread.h"

#include <system_error>
#include <utility>

HelperThread::~HelperThread()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool HelperThread::Start(const std::function<void()>& call)
{
    std::unique_lock lock(mutex_);
    if (running_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&HelperThread::Loop, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    // Only the address is kept, so the caller's function must outlive the call.
    call_ = &call;
    running_ = true;
    error_ = nullptr;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool HelperThread::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !running_; });
}

void HelperThread::Finish()
{
    std::exception_ptr error;
    {
        const std::lock_guard lock(mutex_);
        error = std::exchange(error_, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void HelperThread::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || call_ != nullptr; });
        // A call already handed over still runs before a stop takes effect.
        if (call_ == nullptr)
            return;
        const std::function<void()>* call = std::exchange(call_, nullptr);
        // Unlocked during the call, so that WaitFor can time out and Start can refuse meanwhile.
        lock.unlock();
        std::exception_ptr error;
        try {
            (*call)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        running_ = false;
        changed_.notify_all();
    }
}
