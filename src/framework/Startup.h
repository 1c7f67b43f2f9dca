#pragma once
// What the process checks and prepares before Qt starts, and how a start
// that fails is told. With too few file descriptors Qt hangs instead of
// saying what is wrong, so they are counted first and reported as one
// StartupError; a platform that cannot start is Qt's to find, and its
// messages are turned into one line that names the display and the reason.

#include <QString>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Why the platform ("xcb", "wayland", ...) could not reach its display
// server, which Qt's own messages leave out: the display it tried and the error of a connection to its socket,
// as in "cannot connect to X display :93: /tmp/.X11-unix/X93: No such file
// or directory". Empty for a platform without a display server.
std::string UnreachableDisplay(std::string_view platform, std::span<char* const> arguments,
                               const EnvironmentLookup& environment);

// How many more descriptors the process can open, counted up to `wanted`.
int FreeDescriptors(int wanted);

// Descriptors Qt's start-up takes on X11 with accessibility on, measured:
// 12; the rest is room for a desktop's input method, portal and theme
// connections and for the reservation file.
inline constexpr int descriptorsNeeded = 32;

// Held by TApplication ahead of its QApplication, so it runs before Qt
// starts: throws StartupError when the descriptors are missing.
class StartupChecks {
public:
    StartupChecks();
};

// Held next to StartupChecks: turns the faults the program reports into
// errors it can show. SIGXFSZ is ignored, so a file-size limit fails the
// write instead of killing the process, and X shared memory is turned off
// (QT_XCB_NO_MITSHM), so a window needs no descriptor of its own. Throws
// StartupError when either cannot be done.
class ProcessPreparation {
public:
    ProcessPreparation();
};

// Held by TApplication from just before its QApplication until Qt has
// started. Qt reports a platform that cannot start with a few warnings and
// then a fatal message, which would abort; meanwhile its messages are kept
// back, and at the fatal one the program prints one line that says what
// each platform tried and why it failed, and exits with 1. Started, Qt's
// messages go out as they would have.
class PlatformStartReport {
public:
    PlatformStartReport(int argc, char** argv);
    ~PlatformStartReport();
    PlatformStartReport(const PlatformStartReport&) = delete;
    PlatformStartReport& operator=(const PlatformStartReport&) = delete;

    // Qt has started: messages are no longer kept back.
    void Done();
    // Qt has started but cannot show a window: what its platform said and
    // then the reason, for a StartupError; the messages kept are dropped.
    std::string Failure(const QString& reason);

private:
    bool active_ = false;
};
