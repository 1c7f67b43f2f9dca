#include "framework/Startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// The value of Qt's own command-line option, as in "-platform xcb" or
// "--platform xcb"; nullptr without it.
const char* OptionValue(std::span<char* const> arguments, std::string_view name)
{
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.size() == name.size() + 1 && argument.front() == '-' && argument.substr(1) == name)
            return arguments[i + 1];
    }
    return nullptr;
}

bool WaylandReachable(const EnvironmentLookup& environment)
{
    if (IsSet(environment("WAYLAND_DISPLAY")) || IsSet(environment("WAYLAND_SOCKET")))
        return true;
    // Without WAYLAND_DISPLAY the client library tries "wayland-0".
    const char* runtime = environment("XDG_RUNTIME_DIR");
    std::error_code error;
    return IsSet(runtime) && std::filesystem::exists(std::filesystem::path(runtime) / "wayland-0", error);
}

} // namespace

std::string MissingDisplay(std::span<char* const> arguments, const EnvironmentLookup& environment)
{
    std::string_view platforms = "xcb;wayland";
    if (const char* option = OptionValue(arguments, "platform"))
        platforms = option;
    else if (const char* variable = environment("QT_QPA_PLATFORM"); IsSet(variable))
        platforms = variable;

    const bool x11 = IsSet(environment("DISPLAY")) || OptionValue(arguments, "display") != nullptr;
    const bool wayland = WaylandReachable(environment);
    bool wantsX11 = false;
    bool wantsWayland = false;
    // A list such as "wayland;xcb" is tried in turn; options follow a colon.
    while (!platforms.empty()) {
        const std::size_t end = platforms.find(';');
        std::string_view name = platforms.substr(0, end);
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
        name = name.substr(0, name.find(':'));
        if (name.empty())
            continue;
        if (name == "xcb") {
            if (x11)
                return {};
            wantsX11 = true;
        } else if (name.starts_with("wayland")) {
            if (wayland)
                return {};
            wantsWayland = true;
        } else {
            return {}; // offscreen, minimal, vnc, eglfs, ...: no display server
        }
    }
    if (!wantsX11 && !wantsWayland)
        return {};

    std::string text = "no graphical session: ";
    if (wantsX11 && wantsWayland)
        text += "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
        text += wantsX11 ? "DISPLAY is not set" : "WAYLAND_DISPLAY is not set";
    text += "; start it from a desktop session";
    if (wantsX11)
        text += ", or on a virtual display: xvfb-run -a tuvra";
    return text;
}

int FreeDescriptors(int wanted)
{
    // Counting by opening finds the gaps below the limit too, where
    // descriptors inherited from the parent leave some free.
    std::vector<int> taken;
    taken.reserve(static_cast<std::size_t>(wanted));
    while (static_cast<int>(taken.size()) < wanted) {
        const int fd = ::open("/", O_PATH | O_CLOEXEC);
        if (fd < 0)
            break;
        taken.push_back(fd);
    }
    for (int fd : taken)
        ::close(fd);
    return static_cast<int>(taken.size());
}

StartupChecks::StartupChecks(int argc, char** argv)
{
    if (std::string missing = MissingDisplay(std::span<char* const>(argv, static_cast<std::size_t>(argc)),
                                                 [](const char* name) -> const char* { return std::getenv(name); });
        !missing.empty())
        throw StartupError(missing);

    if (const int free = FreeDescriptors(descriptorsNeeded); free < descriptorsNeeded)
        throw StartupError("only " + std::to_string(free) + " file descriptors are free and " +
                           std::to_string(descriptorsNeeded) +
                           " are needed; raise the limit (ulimit -n) or close the descriptors the program inherits");
}

ProcessPreparation::ProcessPreparation()
{
    // Under a file-size limit (ulimit -f) the signal would kill the program
    // in the middle of a create; ignored, the write fails with EFBIG, which
    // the file layer reports as an I/O error, and the bytes so far stay.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, &ignore, nullptr) != 0)
        throw StartupError(std::string("ignoring SIGXFSZ: ") + std::strerror(errno));

    // With X shared memory every new or resized window needs a free
    // descriptor, and with none left Qt waits for ever for the server's
    // reply: the program freezes instead of showing "Too many open files.".
    // Sent over the connection, this window's pixels cost nothing. Qt turns
    // shared memory off whenever the variable is set, so a user's value
    // stays as it is.
    if (setenv("QT_XCB_NO_MITSHM", "1", 0) != 0)
        throw StartupError(std::string("setting QT_XCB_NO_MITSHM: ") + std::strerror(errno));
}
