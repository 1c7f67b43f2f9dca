// Preloaded into a Qt program on X11 (LD_PRELOAD), ends the process as the
// first painted frame goes to the X server: Qt hands the window's backing
// store over with xcb_shm_put_image (xcb_put_image without shared memory)
// only once everything is painted. Writes the CLOCK_MONOTONIC time in
// nanoseconds to the descriptor named by TUVRA_PROBE_FD first. The program
// itself is not changed.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {

[[noreturn]] void FirstFrame()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* fd = std::getenv("TUVRA_PROBE_FD")) {
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%lld\n",
                                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        if (length > 0) {
            // Nothing to do about a failure: the bench sees no time and says so.
            [[maybe_unused]] const ssize_t written = write(std::atoi(fd), text, static_cast<size_t>(length));
        }
    }
    _exit(0);
}

// The functions never return, so their parameters are never read.
struct Cookie {
    unsigned int sequence;
};

} // namespace

extern "C" Cookie xcb_shm_put_image()
{
    FirstFrame();
}

extern "C" Cookie xcb_put_image()
{
    FirstFrame();
}
