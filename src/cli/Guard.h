#pragma once
// The guard: keeps a reserve while the space available stays above a mark;
// below it cuts the reserve to its kept part at once, releases that part
// once the disk has stayed full, and creates the reserve again once the
// space has been back above mark + size for the settle time
// (GuardPolicy.h).

#include "cli/Arguments.h"

// Runs the guard in the current folder until TerminationRequested is set (a
// signal, or a service's stop); returns the exit code: 0 when asked to end,
// 1 when the folder is gone or another guard watches it, 2 when the reserve
// could never fit.
int RunGuard(const Command& command);
