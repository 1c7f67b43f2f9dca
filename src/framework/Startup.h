#pragma once
// What the process checks and prepares before Qt starts. Without a display
// or with too few file descriptors Qt aborts or hangs instead of saying what
// is wrong, so these are checked first and reported as one StartupError.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The platforms Qt 6.4 tries in turn, lower case and without options: the
// -platform argument, else QT_QPA_PLATFORM, else Wayland when
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then X11 ("xcb").
std::vector<std::string> QtPlatforms(std::span<char* const> arguments, const EnvironmentLookup& environment);

// Empty when one of the platforms that Qt would try names a display it can
// try (or needs none); otherwise what is missing and how to get it.
std::string MissingDisplay(std::span<char* const> arguments, const EnvironmentLookup& environment);

// How many more descriptors the process can open, counted up to `wanted`.
int FreeDescriptors(int wanted);

// Descriptors Qt's start-up takes on X11 with accessibility on, measured:
// 12; the rest is room for a desktop's input method, portal and theme
// connections and for the reservation file.
inline constexpr int descriptorsNeeded = 32;

// Held by TApplication ahead of its QApplication, so it runs before Qt
// starts: throws StartupError when the display or the descriptors are
// missing.
class StartupChecks {
public:
    StartupChecks(int argc, char** argv);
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
