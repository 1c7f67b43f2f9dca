#pragma once
// What the tests of the real program read of its signal handling.

#include <fstream>
#include <sstream>
#include <string>

// A field of /proc/PID/status as a mask of signals; 0 if unreadable.
inline unsigned long long SignalMask(long long pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = field + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoull(line.substr(prefix.size()), nullptr, 16);
    }
    return 0;
}

// Whether a signal sent to the process is still waiting for a thread to
// take it: once taken, its handler has run or is running.
inline bool SignalPending(long long pid, int signal)
{
    return (SignalMask(pid, "ShdPnd") >> (signal - 1)) & 1;
}

// Whether the process has a handler for the signal (/proc/PID/status): the
// program has come far enough to be ended by it as a session end.
inline bool CatchesSignal(long long pid, int signal)
{
    return (SignalMask(pid, "SigCgt") >> (signal - 1)) & 1;
}
