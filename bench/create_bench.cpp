// Creates a 1 Gb reservation with the engine in the given directory and
// prints the create's wall time and its peak memory above the baseline
// (seconds, then KiB). Rez.rez is left for the caller to remove.
// Usage: tuvra_bench DIR

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "engine/Reservation.h"
#include "runtime/Errors.h"

namespace {

class Bar : public ProgressIndicator {
public:
    int Position() const override { return position_; }
    void SetPosition(int position) override { position_ = std::clamp(position, 0, 100); }

private:
    int position_ = 0;
};

class Line : public StatusLine {
public:
    void SetText(std::string_view) override {}
};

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    if (::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "chdir %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    Bar bar;
    Line line;
    SizeUnit = 4;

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
    // The caller removes the file once its clock has stopped, as for dd.
    std::printf("%.3f %ld\n", elapsed.count(), peak - baseline);
    return 0;
}
