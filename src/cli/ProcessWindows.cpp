#include "cli/Process.h"

// A console program's streams are the C run-time's own there, and there is
// no file-size signal.
bool PrepareProcess()
{
    return true;
}
