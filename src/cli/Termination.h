#pragma once
// SIGTERM, SIGINT and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break
// and close) only set a flag; the work sees it at its next beat.

#include <csignal>

extern volatile std::sig_atomic_t TerminationRequested;

// Raises EInOutError when the handlers cannot be installed.
void InstallTerminationHandlers();
