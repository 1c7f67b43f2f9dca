#include "framework/StartupChecks.h"

// Windows always has its desktop, and the file and the windows are handles,
// of which a process has plenty: nothing to check before Qt starts.
StartupChecks::StartupChecks(int, char**) {}
