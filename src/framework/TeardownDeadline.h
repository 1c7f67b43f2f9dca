#pragma once
// Ends the process with the program's exit code when a teardown that it
// watches does not finish in time. Qt 6.4's Wayland client can hang for
// good while it stops its event threads at exit (one waits in
// wl_display_read_events for a read that the other, already gone, had
// prepared); by then every file of the program is closed, so ending
// without the rest of Qt's clean-up loses nothing.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TeardownDeadline {
public:
    TeardownDeadline() = default;
    // The teardown is over: the watch ends.
    ~TeardownDeadline();
    TeardownDeadline(const TeardownDeadline&) = delete;
    TeardownDeadline& operator=(const TeardownDeadline&) = delete;

    // From here on the process ends with exitCode unless this object is
    // destroyed within bound. Without a thread for the watch nothing is
    // watched.
    void Arm(std::chrono::milliseconds bound, int exitCode);

private:
    void Watch(std::chrono::milliseconds bound, int exitCode);

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};
