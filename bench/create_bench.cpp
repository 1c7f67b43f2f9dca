// Creates a 1 Gb reservation with the engine in the given directory and
// prints the create's wall time and its peak memory above the baseline
// (seconds, then KiB); then puts the file on the disk, drops its pages from
// the cache and prints the wall time of the release that follows
// (seconds). Rez.rez is left, empty, for the caller to remove.
// Usage: tuvra_bench [--previous] DIR
//   --previous  the way before allocating ahead: the same 1 MiB writes,
//               with the file system's allocation ahead refused as
//               unsupported.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "engine/Reservation.h"
#include "runtime/Errors.h"
#include "runtime/FilePosix.h"

#include "Fakes.h"

namespace {

// A "Vm...:  N kB" field of /proc/self/status, in KiB; -1 if absent.
long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

int Unsupported(int, int, off_t, off_t)
{
    errno = EOPNOTSUPP;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool previous = argc == 3 && std::strcmp(argv[1], "--previous") == 0;
    if (argc != (previous ? 3 : 2)) {
        std::fprintf(stderr, "usage: %s [--previous] DIR\n", argv[0]);
        return 2;
    }
    const char* dir = argv[argc - 1];
    if (::chdir(dir) != 0) {
        std::fprintf(stderr, "chdir %s: %s\n", dir, std::strerror(errno));
        return 1;
    }
    if (previous)
        FileCalls.fallocate = Unsupported;
    FakeProgress bar;
    FakeStatus line;
    SizeUnit = 4; // Gb

    // Reset the peak to the present size, so the peak after the create is
    // what the create itself needed above the baseline.
    bool peakReset = false;
    if (std::ofstream clear("/proc/self/clear_refs"); clear)
        peakReset = static_cast<bool>(clear << "5" << std::flush);
    const long baseline = peakReset ? StatusKiB("VmRSS") : StatusKiB("VmHWM");

    const auto start = std::chrono::steady_clock::now();
    try {
        CreateReserveFile("1", bar, line);
    } catch (const Exception& e) {
        std::fprintf(stderr, "create failed: %s\n", e.Message().c_str());
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const long peak = StatusKiB("VmHWM");

    struct stat info {};
    if (::stat("Rez.rez", &info) != 0) {
        std::fprintf(stderr, "stat Rez.rez: %s\n", std::strerror(errno));
        return 1;
    }
    if (info.st_size != 1073741820) {
        std::fprintf(stderr, "Rez.rez holds %lld bytes, not 1073741820\n", static_cast<long long>(info.st_size));
        return 1;
    }
    // The release of a file whose pages are no longer cached, as after a
    // while or a restart.
    const int fd = ::open("Rez.rez", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::fprintf(stderr, "writing Rez.rez out: %s\n", std::strerror(errno));
        return 1;
    }
    if (const int error = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED)) {
        std::fprintf(stderr, "dropping the cached pages of Rez.rez: %s\n", std::strerror(error));
        return 1;
    }
    ::close(fd);
    const auto releaseStart = std::chrono::steady_clock::now();
    try {
        EmptyReserveFile(bar, line);
    } catch (const Exception& e) {
        std::fprintf(stderr, "release failed: %s\n", e.Message().c_str());
        return 1;
    }
    const std::chrono::duration<double> release = std::chrono::steady_clock::now() - releaseStart;
    std::printf("%.3f %ld %.3f\n", elapsed.count(), peak - baseline, release.count());
    return 0;
}
