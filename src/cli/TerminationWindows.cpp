/*
 * Turns console control events into the flag that running work polls.
 */
#include "cli/Termination.h"

#include <windows.h>

#include "runtime/Errors.h"
#include "runtime/IOCodes.h"

volatile std::sig_atomic_t TerminationRequested = 0;

namespace {

BOOL WINAPI OnConsoleEvent(DWORD)
{
    TerminationRequested = 1;
    // TRUE keeps the default handler from ending the process at Ctrl+C.
    return TRUE;
}

} // namespace

void InstallTerminationHandlers()
{
    if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
        throw EInOutError(IOCode::GeneralFailure, static_cast<int>(GetLastError()));
}
