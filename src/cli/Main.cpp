// tuvra-cli: the reserve without a window. Creates, releases and shows
// Rez.rez in the current folder (or -C DIR) with the window's engine, and
// guards it against a filling disk.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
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
#include "cli/Help.h"
#include "cli/Guard.h"
#include "cli/Metrics.h"
#include "cli/Operations.h"
#include "cli/Process.h"
#include "cli/Service.h"
#include "cli/Space.h"
#include "cli/TerminalIndicators.h"
#include "cli/Texts.h"
#include "engine/Reserve.h"
#include "runtime/Console.h"
#include "runtime/Errors.h"
#include "runtime/IOCodes.h"
#include "runtime/Termination.h"

namespace {

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
// A shell's code for a program that a signal ended.
constexpr int SignalBase = 128;

// An error with the file it happened on, as err(3) shows it.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window's text with the system's reason behind it.
std::string Described(const EInOutError& error)
{
    std::string text = error.Message();
    // The lock of another opener: the system's "resource temporarily
    // unavailable" would not tell who.
    if (error.ErrorCode() == IOCode::SharingViolation)
        return text + " (" + Tr("another program is creating or releasing it") + ")";
    if (error.SystemError() != 0)
        text += " (" + std::system_category().message(error.SystemError()) + ")";
    return text;
}

// The name of a file in the folder worked in, as the user gave it.
std::string Named(const Command& command, const char* name)
{
    if (command.folder.empty())
        return name;
    return (std::filesystem::path(command.folder) / name).string();
}

std::string FolderNamed(const Command& command)
{
    return command.folder.empty() ? "." : command.folder;
}

// Runs step; an I/O error becomes one that names file.
template <typename Step>
auto On(const std::string& file, Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const EInOutError& error) {
        throw FileError(file + ": " + Described(error));
    }
}

// Every text for the user goes out here, so that a Windows console shows
// it as typed; a failed write fails the run.
bool printed = true;

void Print(std::FILE* stream, const std::string& text)
{
    printed = WriteText(stream, text) && printed;
}

void PrintLine(const std::string& text)
{
    Print(stdout, text + '\n');
}

void PrintError(const std::string& text)
{
    std::fflush(stdout);
    Print(stderr, "tuvra-cli: " + WithFullStop(text) + '\n');
}

std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP: return "SIGHUP";
#endif
    default: return Fill(Tr("signal %1"), {std::to_string(signal)});
    }
}

// What the engine would refuse is no reserve to count on.
ReserveFacts RegularReserve(const Command& command)
{
    const ReserveFacts reserve = On(Named(command, engine::ReserveFileName), ReserveHere);
    if (reserve.exists && !reserve.regular)
        throw FileError(Named(command, engine::ReserveFileName) + ": " + Described(EInOutError(IOCode::AccessDenied)));
    return reserve;
}

// The count, refused up front when the reserve would be empty or when the
// file system cannot give it: its space available, plus what the old
// Rez.rez gives back when it is cut.
std::int64_t CountToCreate(const Command& command)
{
    const FileSystemSpace space = On(FolderNamed(command), SpaceHere);
    const std::int64_t count = ByteCountOf(command.size, space.size);
    if (count < 10)
        throw UsageError(Fill(Tr("'%1' is %2 bytes of this file system: Rez.rez holds ten chunks of a tenth of "
                                 "the size, so under 10 bytes it would be empty"),
                              {command.size.text, std::to_string(count)}));
    const ReserveFacts reserve = RegularReserve(command);
    const std::int64_t held = reserve.exists ? reserve.allocated : 0;
    if (engine::ReserveLength(count) > space.available + held)
        throw FileError(Fill(Tr("%1: %2 bytes do not fit: the file system can give %3 (%4 available, %5 held by "
                                "Rez.rez)"),
                             {Named(command, engine::ReserveFileName), std::to_string(engine::ReserveLength(count)),
                              std::to_string(space.available + held), std::to_string(space.available),
                              std::to_string(held)}));
    return count;
}

int Create(const Command& command)
{
    const std::int64_t count = CountToCreate(command);
    TerminalProgress progress(isatty(2) == 0);
    LastStatus status;
    TerminationKeepAlive alive;
    try {
        On(Named(command, engine::ReserveFileName), [&] { engine::Reserve().Create(count, progress, status, alive); });
    } catch (const EAbort&) {
        // Asked to end: the bytes written stay, as in the window; a script
        // learns that the reserve is short.
        const int signal = TerminationSignal();
        const ReserveFacts kept = On(Named(command, engine::ReserveFileName), ReserveHere);
        progress.EndLine();
        PrintError(Fill(Tr("%1: stopped by %2, %3 of %4 bytes kept"),
                        {Named(command, engine::ReserveFileName), SignalName(signal), std::to_string(kept.length),
                         std::to_string(engine::ReserveLength(count))}));
        return SignalBase + signal;
    }
    PrintLine(Tr("Space reserved!"));
    return Done;
}

int Release(const Command& command)
{
    // The window's hundred thousand steps of progress have nothing to draw
    // on here; the no-op indicator takes them at no cost.
    TerminalProgress progress(true);
    LastStatus status;
    TerminationKeepAlive alive;
    try {
        On(Named(command, engine::ReserveFileName), [&] { engine::Reserve().Empty(progress, status, alive); });
    } catch (const EAbort&) {
        // The cut is done before the steps; they are all that is left out.
    }
    PrintLine(Tr("Reserve file emptied"));
    return Done;
}

int Status(const Command& command)
{
    const ReserveFacts reserve = RegularReserve(command);
    const FileSystemSpace space = On(FolderNamed(command), SpaceHere);
    if (command.metrics) {
        MetricsText metrics(ReserveFolder(reserve));
        AddReserveMetrics(metrics, reserve, space);
        Print(stdout, metrics.Text());
    } else {
        Print(stdout, StatusText(reserve, space, command.json));
    }
    return Done;
}

int Run(const Command& command)
{
    switch (command.kind) {
    case Command::Kind::Help: Print(stdout, HelpText(command.helpOf)); return Done;
    case Command::Kind::Version: PrintLine("tuvra-cli (tuvra) " TUVRA_VERSION); return Done;
    case Command::Kind::Create: return Create(command);
    case Command::Kind::Release: return Release(command);
    case Command::Kind::Status: return Status(command);
    case Command::Kind::Guard: return RunGuard(command);
    case Command::Kind::Service: return RunService(command);
    }
    return Failed;
}

void EnterFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error)
        throw FileError(folder + ": " + error.message());
}

// Everything written reached standard output, or the program says not.
int Flushed(int code)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && printed)
        return code;
    const int error = errno;
    WriteText(stderr, std::string("tuvra-cli: ") + Tr("write error on standard output") + " (" +
                          std::system_category().message(error) + ")\n");
    return Failed;
}

int UsageFailure(const std::string& reason)
{
    WriteText(stderr, "tuvra-cli: " + reason + '\n' + Tr("Try 'tuvra-cli --help' for more information.") + '\n');
    return Usage;
}

} // namespace

int main(int argc, char** argv)
{
    if (!PrepareProcess())
        return Failed;
    ReadMessageLocale();
    Command command;
    try {
        command = ReadCommand(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        return UsageFailure(error.what());
    }
    try {
        const TerminationHandlers termination;
        if (!command.folder.empty())
            EnterFolder(command.folder);
        return Flushed(Run(command));
    } catch (const UsageError& error) {
        return UsageFailure(error.what());
    } catch (const Exception& error) {
        PrintError(error.Message());
    } catch (const std::exception& error) {
        PrintError(error.what());
    }
    return Failed;
}
