#include "cli/TerminalIndicators.h"

#include <algorithm>

#include "runtime/Errors.h"
#include "runtime/Termination.h"

void TerminalProgress::SetPosition(int position)
{
    position = std::clamp(position, 0, 100);
    if (position == position_)
        return;
    position_ = position;
    if (quiet_)
        return;
    if (position == 0) {
        EndLine();
        return;
    }
    std::fprintf(stderr, "\r%3d%%", position);
    std::fflush(stderr);
    drawn_ = true;
}

void TerminalProgress::EndLine()
{
    if (!drawn_)
        return;
    std::fputc('\n', stderr);
    drawn_ = false;
}

void TerminationKeepAlive::Run(const std::function<void()>& call)
{
    call();
    Beat();
}

void TerminationKeepAlive::Beat()
{
    if (TerminationRequested() || (stop_ && stop_()))
        throw EAbort();
}
