#include "cli/Termination.h"

#include <cerrno>

#include "runtime/Errors.h"
#include "runtime/IOCodes.h"

volatile std::sig_atomic_t TerminationRequested = 0;

namespace {

extern "C" void OnTermination(int signal)
{
    TerminationRequested = signal;
}

} // namespace

void InstallTerminationHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write goes on, and the beat after it ends the work.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (sigaction(signal, &action, nullptr) != 0)
            throw EInOutError(IOCode::GeneralFailure, errno);
}
