#pragma once
// What the system tells the program beside the input, each a termination
// request of the application: on POSIX SIGTERM, SIGHUP and SIGINT (a
// session end, a closed terminal, Ctrl+C) and the main window destroyed by
// another client; on Windows the session's end (a log-off, a shut-down).
// Windows also tells of a change of its regional settings, for which Qt
// raises no event: the decimal separator is read again.

#include <memory>

class TApplication;

class SystemEvents {
public:
    // Catches the signals from here on: until Watch() a signal only sets
    // the request that TerminationRequested() (runtime/Termination.h)
    // reads. Raises std::runtime_error when that cannot be set up.
    SystemEvents();
    ~SystemEvents();
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

    // Once Qt runs: each event from now on reaches the application at
    // once. Raises std::runtime_error when that cannot be set up.
    void Watch(TApplication& application);
    // Ends the watch, once. After a termination a further signal is
    // ignored, so that it cannot kill the teardown halfway.
    void Stop(bool terminating);

private:
    struct Watching;
    std::unique_ptr<Watching> watching_;
};
