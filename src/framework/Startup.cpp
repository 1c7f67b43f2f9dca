#include "framework/Startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
// "--platform xcb"; the last one counts, as in Qt; nullptr without it.
const char* OptionValue(std::span<char* const> arguments, std::string_view name)
{
    const char* value = nullptr;
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.size() == name.size() + 1 && argument.front() == '-' && argument.substr(1) == name)
            value = arguments[++i];
    }
    return value;
}

// Without WAYLAND_DISPLAY the client library connects to "wayland-0".
bool WaylandReachable(const EnvironmentLookup& environment)
{
    if (IsSet(environment("WAYLAND_DISPLAY")) || IsSet(environment("WAYLAND_SOCKET")))
        return true;
    if (environment("WAYLAND_DISPLAY") != nullptr)
        return false; // set but empty: no socket has that name
    const char* runtime = environment("XDG_RUNTIME_DIR");
    std::error_code error;
    return IsSet(runtime) && std::filesystem::exists(std::filesystem::path(runtime) / "wayland-0", error);
}

} // namespace

std::vector<std::string> QtPlatforms(std::span<char* const> arguments, const EnvironmentLookup& environment)
{
    std::string list;
    if (const char* option = OptionValue(arguments, "platform")) {
        list = option;
    } else if (const char* variable = environment("QT_QPA_PLATFORM"); IsSet(variable)) {
        list = variable;
    } else {
        // Qt's default: Wayland first where the session says so, even by an
        // empty WAYLAND_DISPLAY; a wayland-0 socket alone does not count.
        const char* session = environment("XDG_SESSION_TYPE");
        if (environment("WAYLAND_DISPLAY") != nullptr || (session != nullptr && std::string_view(session) == "wayland"))
            list = "wayland;";
        list += "xcb";
    }
    // A list such as "wayland;xcb" is tried in turn; options follow a colon.
    std::vector<std::string> platforms;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::string name(entry.substr(0, entry.find(':')));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!name.empty())
            platforms.push_back(std::move(name));
    }
    return platforms;
}

std::string MissingDisplay(std::span<char* const> arguments, const EnvironmentLookup& environment)
{
    const bool x11 = IsSet(environment("DISPLAY")) || OptionValue(arguments, "display") != nullptr;
    const bool wayland = WaylandReachable(environment);
    bool wantsX11 = false;
    bool wantsWayland = false;
    for (const std::string& name : QtPlatforms(arguments, environment)) {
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
    // Left to choose for itself, Qt takes Wayland too once WAYLAND_DISPLAY
    // is set.
    if (OptionValue(arguments, "platform") == nullptr && !IsSet(environment("QT_QPA_PLATFORM")))
        wantsWayland = true;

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
