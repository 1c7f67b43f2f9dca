#include "runtime/Termination.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// The console's handler runs on a thread of its own.
std::atomic<int> terminationSignal{0};

int SignalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    RequestTermination(SignalOf(event));
    // Handled: the work ends at its next beat, and a further event is
    // taken the same way.
    return TRUE;
}

} // namespace

int TerminationSignal()
{
    return terminationSignal.load();
}

void RequestTermination(int signal)
{
    int none = 0;
    terminationSignal.compare_exchange_strong(none, signal);
}

TerminationHandlers::TerminationHandlers()
{
    terminationSignal = 0;
    if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
        throw std::runtime_error("SetConsoleCtrlHandler: error " + std::to_string(GetLastError()));
}

TerminationHandlers::~TerminationHandlers()
{
    Restore(false);
}

void TerminationHandlers::Restore(bool terminating)
{
    if (restored_)
        return;
    restored_ = true;
    // Kept after a termination: the handler then takes further events.
    // Runs from a destructor: a failure can only be reported.
    if (!terminating && !SetConsoleCtrlHandler(OnConsoleEvent, FALSE))
        std::fprintf(stderr, "SetConsoleCtrlHandler: error %lu\n", GetLastError());
}
