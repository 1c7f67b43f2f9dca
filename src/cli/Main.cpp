// tuvra-cli: the reserve without a window. Creates, releases and shows
// Rez.rez in the current folder (or -C DIR) with the window's engine, and
// guards it against a filling disk.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "cli/Arguments.h"
#include "cli/Guard.h"
#include "cli/Indicators.h"
#include "cli/Operations.h"
#include "cli/Service.h"
#include "cli/Space.h"
#include "engine/Reserve.h"
#include "runtime/Errors.h"
#include "runtime/IOCodes.h"
#include "runtime/Locale.h"
#include "runtime/Termination.h"

namespace {

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

void PrintLine(const std::string& text)
{
    std::fprintf(stdout, "%s\n", text.c_str());
}

int Create(const Command& command)
{
    TerminalProgress progress(isatty(2) == 0);
    LastStatus status;
    TerminationKeepAlive alive;
    try {
        CreateReserve(command.size, progress, status, alive);
    } catch (const EAbort&) {
        // Asked to end: the bytes written stay, as in the window.
        return Done;
    }
    PrintLine(status.Text());
    return Done;
}

int Release()
{
    // The window's hundred thousand steps of progress have nothing to draw
    // on here; the no-op indicator takes them at no cost.
    TerminalProgress progress(true);
    LastStatus status;
    TerminationKeepAlive alive;
    try {
        engine::Reserve().Empty(progress, status, alive);
    } catch (const EAbort&) {
        // The cut is done before the steps; they are all that is left out.
        return Done;
    }
    PrintLine(status.Text());
    return Done;
}

int Status(const Command& command)
{
    const ReserveFacts reserve = ReserveHere();
    // What the engine would refuse is no reserve to report on.
    if (reserve.exists && !reserve.regular)
        throw EInOutError(IOCode::AccessDenied);
    std::fputs(StatusText(reserve, SpaceHere(), command.json).c_str(), stdout);
    return Done;
}

int Run(const Command& command)
{
    switch (command.kind) {
    case Command::Kind::Help: PrintLine(UsageLine); return Done;
    case Command::Kind::Version: PrintLine("tuvra-cli 1.0"); return Done;
    case Command::Kind::Create: return Create(command);
    case Command::Kind::Release: return Release();
    case Command::Kind::Status: return Status(command);
    case Command::Kind::Guard: return RunGuard(command);
    case Command::Kind::Service: return RunService(command);
    }
    return Failed;
}

int Fail(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "tuvra-cli: %s\n", WithFullStop(message).c_str());
    return Failed;
}

} // namespace

int main(int argc, char** argv)
{
    Command command;
    try {
        command = ReadCommand(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tuvra-cli: %s\n%s\n", error.what(), UsageLine);
        return Usage;
    }
    try {
        ReadLocaleSettings();
        const TerminationHandlers termination;
        if (!command.folder.empty()) {
            std::error_code error;
            std::filesystem::current_path(command.folder, error);
            if (error)
                return Fail(command.folder + ": " + error.message());
        }
        const int code = Run(command);
        return std::fflush(stdout) == 0 ? code : Failed;
    } catch (const Exception& error) {
        return Fail(error.Message());
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
