// Creates a reservation of whole GiB with the engine in the given directory,
// one way of writing, and prints one line:
//   SECONDS CACHED_MIB RELEASE_SECONDS PEAK_KIB
// SECONDS is the create's wall time, to its return or, with --on-disk,
// until the file is on the disk (fsync); CACHED_MIB how much of Rez.rez the
// page cache holds at that moment; RELEASE_SECONDS the release that follows
// at once; PEAK_KIB the create's peak memory above the process's baseline.
// Rez.rez is left, empty, for the caller to remove.
// Usage: tuvra_bench [--on-disk] WAY GIB DIR
//   engine   as built
//   cached   the same writes through the page cache, with the allocation ahead
//   plain    the same writes without the allocation ahead: a plain loop
//   refused  the engine where the kernel refuses the first write's flag
//   unsynced the engine without its wait for the disk before the success
//            text (what that wait costs)

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Reserve.h"
#include "runtime/Errors.h"
#include "runtime/FilePosix.h"

#include "Fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The flag dropped: a buffered write at the same position.
ssize_t ThroughTheCache(int fd, const iovec* vectors, int count, off_t offset, int)
{
    return ::pwritev2(fd, vectors, count, offset, 0);
}

int NoWait(int) { return 0; }

ssize_t RefuseTheFlag(int fd, const iovec* vectors, int count, off_t offset, int flags)
{
    if ((flags & RWF_DONTCACHE) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::pwritev2(fd, vectors, count, offset, flags);
}

// MiB of the file in the page cache; -1 when it cannot be told.
long CachedMiB(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return fd < 0 ? -1 : 0;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    const bool known = ::mincore(map, length, resident.data()) == 0;
    ::munmap(map, length);
    if (!known)
        return -1;
    std::uint64_t pages = 0;
    for (const unsigned char r : resident)
        pages += r & 1u;
    return static_cast<long>(pages * page >> 20);
}

bool SetWay(std::string_view way)
{
    if (way == "cached")
        FileCalls.pwritev2 = ThroughTheCache;
    else if (way == "plain") {
        FileCalls.pwritev2 = ThroughTheCache;
        FileCalls.fallocate = Unsupported;
    } else if (way == "refused")
        FileCalls.pwritev2 = RefuseTheFlag;
    else if (way == "unsynced")
        FileCalls.fdatasync = NoWait;
    else if (way != "engine")
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool onDisk = argc > 1 && std::strcmp(argv[1], "--on-disk") == 0;
    const int first = onDisk ? 2 : 1;
    if (argc != first + 3 || !SetWay(argv[first]) || std::atoi(argv[first + 1]) <= 0) {
        std::fprintf(stderr, "usage: %s [--on-disk] engine|cached|plain|refused|unsynced GIB DIR\n", argv[0]);
        return 2;
    }
    const long gib = std::atol(argv[first + 1]);
    const char* dir = argv[first + 2];
    if (::chdir(dir) != 0) {
        std::fprintf(stderr, "chdir %s: %s\n", dir, std::strerror(errno));
        return 1;
    }
    FakeProgress bar;
    FakeStatus line;

    // Reset the peak to the present size, so the peak after the create is
    // what the create itself needed above the baseline.
    bool peakReset = false;
    if (std::ofstream clear("/proc/self/clear_refs"); clear)
        peakReset = static_cast<bool>(clear << "5" << std::flush);
    const long baseline = peakReset ? StatusKiB("VmRSS") : StatusKiB("VmHWM");

    const std::int64_t count = std::int64_t{gib} << 30;
    engine::Reserve reserve;
    const auto start = Clock::now();
    try {
        reserve.Create(count, bar, line);
    } catch (const Exception& e) {
        std::fprintf(stderr, "create failed: %s\n", e.Message().c_str());
        return 1;
    }
    if (onDisk) {
        const int fd = ::open(engine::ReserveFileName, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            std::fprintf(stderr, "writing Rez.rez out: %s\n", std::strerror(errno));
            return 1;
        }
        ::close(fd);
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const long peak = StatusKiB("VmHWM");
    const long cached = CachedMiB(engine::ReserveFileName);

    struct stat info {};
    if (::stat(engine::ReserveFileName, &info) != 0) {
        std::fprintf(stderr, "stat Rez.rez: %s\n", std::strerror(errno));
        return 1;
    }
    const long long expected = engine::ReserveLength(count);
    if (info.st_size != expected) {
        std::fprintf(stderr, "Rez.rez holds %lld bytes, not %lld\n", static_cast<long long>(info.st_size), expected);
        return 1;
    }
    const auto releaseStart = Clock::now();
    try {
        reserve.Empty(bar, line);
    } catch (const Exception& e) {
        std::fprintf(stderr, "release failed: %s\n", e.Message().c_str());
        return 1;
    }
    const std::chrono::duration<double> release = Clock::now() - releaseStart;
    std::printf("%.3f %ld %.3f %ld\n", elapsed.count(), cached, release.count(), peak - baseline);
    return 0;
}
