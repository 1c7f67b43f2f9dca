// The guard's reaction: a real tuvra-cli guard keeps a reserve of 300 Mb in a
// folder of DIR, which should be on a small file system of its own (a loop
// image of a few GiB), with its mark 200 MiB above a full disk; a writer of
// 1 MiB buffered writes then fills the disk at full speed, started at a
// random point of the guard's check cycle. Per run: from the write that
// takes the space below the mark to the reserve found cut with its blocks
// freed, the lowest space available seen before that, and the writer's
// speed; then the spread of each over the runs. Last, the guard's idle cost
// in CPU seconds an hour, with all the disk's room above its mark and with
// 100 MiB.
// Usage: tuvra_guard_bench TUVRA_CLI DIR [RUNS] [EVERY...]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Reserve.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t ReserveMb = 300;
constexpr std::int64_t Reserve = engine::ReserveLength(ReserveMb * MiB);
constexpr std::int64_t MarkAboveFull = 200 * MiB;
constexpr int IdleSeconds = 30;
// Far more than a file system of its own should hold.
constexpr std::int64_t LargestDisk = std::int64_t{16} << 30;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
    double low = 0, median = 0, high = 0;
};

Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

std::int64_t Available(const std::string& dir)
{
    struct statvfs fs {};
    if (statvfs(dir.c_str(), &fs) != 0) {
        std::perror(dir.c_str());
        std::exit(1);
    }
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

std::int64_t Length(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Cut (to its kept part, or to nothing) and its room given back.
bool Released(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && st.st_size < Reserve && st.st_blocks * 512 <= st.st_size + MiB;
}

pid_t Start(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// SIGTERM, and the CPU time the guard used in all.
double Stop(pid_t guard)
{
    kill(guard, SIGTERM);
    int status = 0;
    struct rusage usage {};
    wait4(guard, &status, 0, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The room of a removed file back: xfs frees it in the background.
void WaitForRoom(const std::string& dir, std::int64_t level)
{
    sync();
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
         Available(dir) < level && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

pid_t StartGuard(const std::string& cli, const std::string& work, std::int64_t mark, const std::string& every)
{
    const pid_t guard = Start({cli, "-C", work, "guard", "--below", std::to_string(mark) + "Byte", "--size",
                               std::to_string(ReserveMb) + "Mb", "--every", every});
    const std::string rez = work + "/Rez.rez";
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
         Length(rez) != Reserve && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return guard;
}

struct Run {
    bool released = false;
    double phaseMs = 0;
    double reactionMs = 0;
    double lowestMiB = 0;
    double writerMiBs = 0;
};

Run OneRun(const std::string& cli, const std::string& dir, const std::string& every, std::mt19937& random)
{
    const std::string work = dir + "/guard-bench." + std::to_string(getpid());
    std::filesystem::create_directory(work);
    const std::string rez = work + "/Rez.rez", fill = dir + "/guard-bench-fill";
    const std::int64_t mark = MarkAboveFull;
    const pid_t guard = StartGuard(cli, work, mark, every);
    // Settled, so that the writer alone moves the figure.
    sync();
    Run run;
    // Somewhere in the guard's cycle.
    run.phaseMs = std::uniform_real_distribution<double>(0, std::stod(every) * 1000)(random);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(run.phaseMs));

    const std::vector<char> block(MiB, 0x55);
    const int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::int64_t written = 0, lowest = Available(dir);
    bool crossed = false;
    Clock::time_point crossing{};
    const Clock::time_point started = Clock::now();
    while (fd >= 0 && write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        written += MiB;
        const std::int64_t room = Available(dir);
        const Clock::time_point now = Clock::now();
        if (Released(rez)) {
            run.released = true;
            run.reactionMs = crossed ? Ms(now - crossing) : 0;
            break;
        }
        lowest = std::min(lowest, room);
        if (!crossed && room < mark) {
            crossed = true;
            crossing = now;
        }
    }
    run.writerMiBs = static_cast<double>(written) / MiB / std::chrono::duration<double>(Clock::now() - started).count();
    run.lowestMiB = static_cast<double>(lowest) / MiB;
    if (fd >= 0)
        close(fd);
    Stop(guard);
    std::filesystem::remove(fill);
    std::filesystem::remove_all(work);
    return run;
}

// CPU seconds an hour of a guard that has nothing to do, gap bytes above
// its mark.
double IdleCost(const std::string& cli, const std::string& dir, const std::string& every, std::int64_t gap,
                int seconds)
{
    WaitForRoom(dir, Reserve + gap);
    const std::string work = dir + "/guard-idle." + std::to_string(getpid());
    std::filesystem::create_directory(work);
    const std::int64_t mark = Available(dir) - Reserve - gap;
    const pid_t guard = StartGuard(cli, work, mark, every);
    // The create's own CPU time is measured apart and taken off.
    const double created = [&] {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(guard));
        FILE* stat = std::fopen(path, "r");
        unsigned long user = 0, system = 0;
        if (stat) {
            if (std::fscanf(stat, "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
                user = system = 0;
            std::fclose(stat);
        }
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = Stop(guard) - created;
    std::filesystem::remove_all(work);
    return used * 3600 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TUVRA_CLI DIR [RUNS] [EVERY...]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1], dir = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    std::vector<std::string> intervals(argv + std::min(argc, 4), argv + argc);
    if (intervals.empty())
        intervals = {"0.1", "0.01"};
    if (Available(dir) > LargestDisk || Available(dir) < Reserve + MarkAboveFull + 256 * MiB) {
        std::fprintf(stderr, "%s: give a folder on a file system of its own with 1 to 16 GiB free\n", argv[0]);
        return 2;
    }
    // What the disk has with nothing of the benchmark's on it.
    const std::int64_t empty = Available(dir) - 16 * MiB;
    std::random_device seed;
    std::mt19937 random(seed());
    for (const std::string& every : intervals) {
        std::vector<double> reaction, lowest, speed;
        int missed = 0;
        for (int i = 0; i < runs; ++i) {
            WaitForRoom(dir, empty);
            const Run run = OneRun(cli, dir, every, random);
            char told[64] = "no release before the disk was full";
            if (run.released)
                std::snprintf(told, sizeof told, "reaction %.1f ms", run.reactionMs);
            std::printf("  --every %s run %d: started %.0f ms into the cycle, %s, lowest %.1f MiB "
                        "available before it, writer %.0f MiB/s\n",
                        every.c_str(), i + 1, run.phaseMs, told, run.lowestMiB, run.writerMiBs);
            if (!run.released) {
                ++missed;
                continue;
            }
            reaction.push_back(run.reactionMs);
            lowest.push_back(run.lowestMiB);
            speed.push_back(run.writerMiBs);
        }
        const Spread r = SpreadOf(reaction), l = SpreadOf(lowest), s = SpreadOf(speed);
        std::printf("--every %s, %zu runs (%d missed): reaction %.1f / %.1f / %.1f ms (least / median / most); "
                    "lowest available before it %.1f / %.1f / %.1f MiB; writer %.0f / %.0f / %.0f MiB/s\n",
                    every.c_str(), reaction.size(), missed, r.low, r.median, r.high, l.low, l.median, l.high, s.low,
                    s.median, s.high);
    }
    // Far: the mark at 1 MiB, all the disk's room above it.
    WaitForRoom(dir, empty);
    const std::int64_t far = Available(dir) - Reserve - MiB;
    for (const std::string& every : intervals)
        std::printf("idle, --every %s: %.2f CPU s/hour %.0f MiB above the mark, %.2f CPU s/hour 100 MiB above it\n",
                    every.c_str(), IdleCost(cli, dir, every, far, IdleSeconds), static_cast<double>(far) / MiB,
                    IdleCost(cli, dir, every, 100 * MiB, IdleSeconds));
    return 0;
}
