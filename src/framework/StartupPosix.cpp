#include "framework/Startup.h"

#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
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

// 0 when something listens on the Unix socket, else the error of the
// connection. Never waits: a full backlog still means a listener.
int ConnectError(std::string_view path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
    ::close(fd);
    return error == EAGAIN || error == EINPROGRESS ? 0 : error;
}

// The socket of a local X display such as ":93", ":93.0" or "unix:93";
// empty for one reached over the network.
std::string LocalXSocket(std::string_view display)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return {};
    const std::string_view host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return {};
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {};
    return "/tmp/.X11-unix/X" + std::string(number);
}

std::string UnreachableX11(std::span<char* const> arguments, const EnvironmentLookup& environment)
{
    const char* display = OptionValue(arguments, "display");
    if (display == nullptr)
        display = environment("DISPLAY");
    if (!IsSet(display))
        return "cannot connect to an X display: DISPLAY is not set";
    const std::string socket = LocalXSocket(display);
    // libxcb tries the abstract socket of that name first.
    if (socket.empty() || ConnectError(socket, true) == 0)
        return {};
    const int error = ConnectError(socket, false);
    if (error == 0)
        return {};
    return std::string("cannot connect to X display ") + display + ": " + socket + ": " + std::strerror(error);
}

std::string UnreachableWayland(const EnvironmentLookup& environment)
{
    if (IsSet(environment("WAYLAND_SOCKET")))
        return {}; // a connection handed over: only Qt can tell
    const char* variable = environment("WAYLAND_DISPLAY");
    if (variable != nullptr && *variable == '\0')
        return "cannot connect to a Wayland display: WAYLAND_DISPLAY is empty";
    const std::string display = variable != nullptr ? variable : "wayland-0";
    const std::string prefix = "cannot connect to Wayland display " + display + ": ";
    std::string path = display;
    if (!display.starts_with('/')) {
        const char* runtime = environment("XDG_RUNTIME_DIR");
        if (!IsSet(runtime))
            return prefix + "XDG_RUNTIME_DIR is not set";
        path = std::string(runtime) + '/' + display;
    }
    const int error = ConnectError(path, false);
    return error == 0 ? std::string() : prefix + path + ": " + std::strerror(error);
}

} // namespace

std::string UnreachableDisplay(std::string_view platform, std::span<char* const> arguments,
                               const EnvironmentLookup& environment)
{
    if (platform == "xcb")
        return UnreachableX11(arguments, environment);
    if (platform.starts_with("wayland"))
        return UnreachableWayland(environment);
    return {};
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

StartupChecks::StartupChecks()
{
    // A missing display is Qt's to find: it tries the platforms it would
    // choose, and PlatformStartReport gives its failure as one line.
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

namespace {

// One of Qt's messages, kept back while Qt starts.
struct KeptMessage {
    QtMsgType type;
    bool hasCategory; // Qt's qErrnoWarning() gives none
    std::string category;
    std::string file;
    std::string function;
    int line;
    QString text;
};

// What the message handler works with; one start at a time.
struct StartState {
    std::mutex mutex;
    std::vector<KeptMessage> kept;
    QtMessageHandler previous = nullptr;
    std::vector<std::string> arguments; // Qt removes its own from argv
};

StartState& State()
{
    static StartState state;
    return state;
}

std::string OneLine(const QString& text)
{
    std::string line = text.trimmed().toStdString();
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// The plugin named by Qt's "Could not load (find) the Qt platform plugin
// "name" ...", which follows the messages of that plugin's attempt; empty
// for any other message.
std::string FailedPlugin(const KeptMessage& message)
{
    if (message.category != "qt.qpa.plugin" || !message.text.contains(QStringLiteral(" the Qt platform plugin \"")))
        return {};
    return message.text.section(u'"', 1, 1).toStdString();
}

// What each platform tried and why it failed, then the final reason.
std::string StartFailure(const std::vector<KeptMessage>& kept, const QString& fatal, std::span<char* const> arguments)
{
    const EnvironmentLookup environment = [](const char* name) -> const char* { return std::getenv(name); };
    std::vector<std::string> parts;
    std::vector<std::string> attempt; // Qt's warnings since the last plugin's end
    for (const KeptMessage& message : kept) {
        if (const std::string plugin = FailedPlugin(message); !plugin.empty()) {
            std::string part = UnreachableDisplay(plugin, arguments, environment);
            if (part.empty()) {
                for (const std::string& text : attempt)
                    part += (part.empty() ? "" : ", ") + text;
            }
            parts.push_back(part.empty() ? OneLine(message.text) : part);
            attempt.clear();
        } else if (message.type != QtDebugMsg && message.type != QtInfoMsg) {
            attempt.push_back(OneLine(message.text));
        }
    }
    parts.insert(parts.end(), attempt.begin(), attempt.end());
    // A plugin's own fatal message says more than Qt's general one.
    if (parts.empty() || !fatal.startsWith(QStringLiteral("This application failed to start because no Qt platform plugin")))
        parts.push_back(OneLine(fatal.section(u'\n', 0, 0)));

    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : "; ") + parts[i];
    return text;
}

std::string StartFailure(StartState& state, const QString& fatal)
{
    std::vector<char*> arguments;
    for (std::string& argument : state.arguments)
        arguments.push_back(argument.data());
    return StartFailure(state.kept, fatal, arguments);
}

void KeepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    StartState& state = State();
    std::unique_lock lock(state.mutex);
    if (type == QtFatalMsg) {
        const std::string line = "tuvra: cannot start: " + StartFailure(state, text) + '\n';
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        // Qt is half started: nothing of it may run any more.
        std::_Exit(EXIT_FAILURE);
    }
    state.kept.push_back({type, context.category != nullptr, context.category != nullptr ? context.category : "",
                          context.file != nullptr ? context.file : "",
                          context.function != nullptr ? context.function : "", context.line, text});
}

} // namespace

PlatformStartReport::PlatformStartReport(int argc, char** argv)
{
    StartState& state = State();
    const std::lock_guard lock(state.mutex);
    state.kept.clear();
    state.arguments.assign(argv, argv + argc);
    state.previous = qInstallMessageHandler(KeepMessage);
    active_ = true;
}

PlatformStartReport::~PlatformStartReport()
{
    Done();
}

std::string PlatformStartReport::Failure(const QString& reason)
{
    StartState& state = State();
    std::string text;
    {
        const std::lock_guard lock(state.mutex);
        text = StartFailure(state, reason);
        state.kept.clear();
    }
    Done();
    return text;
}

void PlatformStartReport::Done()
{
    if (!active_)
        return;
    active_ = false;
    StartState& state = State();
    std::vector<KeptMessage> kept;
    {
        const std::lock_guard lock(state.mutex);
        qInstallMessageHandler(state.previous);
        kept.swap(state.kept);
    }
    for (const KeptMessage& message : kept) {
        const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                         message.hasCategory ? message.category.c_str() : nullptr);
        state.previous(message.type, context, message.text);
    }
}
