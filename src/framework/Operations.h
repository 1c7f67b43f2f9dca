#pragma once
// The operation machinery's own part: the helper thread, one thread beside
// the window's, started on first use and kept, that runs one call at a time
// while the window's thread waits for it in short turns. The rest of the
// machinery is the application object's (RunOperation, Operation, WhenIdle,
// RunBlocking, KeepAlive in TApplication.h), defined with it in
// Operations.cpp.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class HelperThread {
public:
    HelperThread() = default;
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Starts call on the thread. False, with nothing started, when no
    // thread can be had or a call is still under way.
    bool Start(const std::function<void()>& call);
    // Waits up to timeout for the call to end; true once it has.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Once the call has ended: raises what it raised.
    void Finish();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* call_ = nullptr;
    bool running_ = false;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};
