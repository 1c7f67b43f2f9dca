// The guard's reaction: a real tuvra-cli guard keeps a reserve in a folder
// of DIR with its mark a little below the space available; a writer then
// fills the disk at full speed. Per run: from the write that takes the space
// available below the mark to the reserve found cut with its blocks freed,
// and what the writer wrote meanwhile; the time from SIGTERM to the guard's exit. Medians per
// check interval, and what a writer at 1.5 GiB/s would write in the median
// reaction. Then the release itself in process: EmptyReserveFile (with its
// 100000 progress steps into the guard's silent indicator) against the bare
// open that cuts.
// Usage: tuvra_guard_bench TUVRA_CLI DIR [RUNS]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/TerminalIndicators.h"
#include "engine/Reserve.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t ReserveMb = 64;
constexpr std::int64_t Reserve = engine::ReserveLength(ReserveMb * MiB);
// How far the writer goes past the mark at most before the run counts as
// missed: the reserve would have been gone long before.
constexpr std::int64_t Margin = 1024 * MiB;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

// Cut and its room given back: the length falls to 0 before the blocks are
// freed.
bool Released(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && st.st_size == 0 && st.st_blocks == 0;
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

struct Run {
    bool released = false;
    double reactionMs = 0;
    std::int64_t writtenMeanwhile = 0;
    double writerBytesPerSecond = 0;
    double terminateMs = 0;
};

Run OneRun(const std::string& cli, const std::string& dir, const std::string& every)
{
    const std::string work = dir + "/guard-bench." + std::to_string(getpid());
    std::filesystem::create_directory(work);
    const std::string rez = work + "/Rez.rez", fill = work + "/fill";
    const std::int64_t mark = Available(dir) - Reserve - 256 * MiB;
    const pid_t guard = Start({cli, "-C", work, "guard", "--below", std::to_string(mark) + "Byte", "--size",
                               std::to_string(ReserveMb) + "Mb", "--every", every});
    Run run;
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
         Length(rez) != Reserve && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Settled, so that the writer alone moves the figure.
    sync();

    const std::vector<char> block(MiB, 0x55);
    const int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::int64_t written = 0, atCross = -1;
    Clock::time_point crossed{};
    const Clock::time_point started = Clock::now();
    while (fd >= 0 && written < Margin + 256 * MiB + Reserve) {
        if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            break;
        written += MiB;
        const Clock::time_point now = Clock::now();
        if (atCross < 0 && Available(dir) < mark) {
            atCross = written;
            crossed = now;
        }
        if (atCross >= 0 && Released(rez)) {
            run.released = true;
            run.reactionMs = Ms(now - crossed);
            run.writtenMeanwhile = written - atCross;
            run.writerBytesPerSecond = static_cast<double>(written) / std::chrono::duration<double>(now - started).count();
            break;
        }
        if (atCross >= 0 && written - atCross > Margin)
            break;
    }
    if (fd >= 0)
        close(fd);

    const Clock::time_point signalled = Clock::now();
    kill(guard, SIGTERM);
    int status = 0;
    waitpid(guard, &status, 0);
    run.terminateMs = Ms(Clock::now() - signalled);
    std::filesystem::remove_all(work);
    return run;
}

// The release through the engine against the open that cuts alone.
void ReleaseCost(const std::string& dir, int runs)
{
    const std::string work = dir + "/release-bench." + std::to_string(getpid());
    std::filesystem::create_directory(work);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    std::vector<double> released, bare;
    engine::Reserve reserve;
    // The guard's own: a progress that draws nothing, the last text kept.
    TerminalProgress progress(true);
    LastStatus status;
    for (int i = 0; i < runs; ++i) {
        reserve.Create(ReserveMb * MiB, progress, status);
        Clock::time_point start = Clock::now();
        reserve.Empty(progress, status);
        released.push_back(Ms(Clock::now() - start));
        reserve.Create(ReserveMb * MiB, progress, status);
        start = Clock::now();
        FileOfByte file;
        file.Assign(engine::ReserveFileName);
        file.Rewrite();
        file.Close();
        bare.push_back(Ms(Clock::now() - start));
    }
    reserve.Close();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(work);
    std::printf("release of %lld MiB, median of %d: Reserve::Empty %.3f ms, the bare cutting open %.3f ms\n",
                static_cast<long long>(ReserveMb), runs, Median(released), Median(bare));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TUVRA_CLI DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1], dir = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    for (const char* every : {"0.1", "0.01"}) {
        std::vector<double> reaction, meanwhile, speed, terminate;
        int missed = 0;
        for (int i = 0; i < runs; ++i) {
            const Run run = OneRun(cli, dir, every);
            terminate.push_back(run.terminateMs);
            if (!run.released) {
                ++missed;
                std::printf("  --every %s run %d: no release seen within %lld MiB past the mark\n", every, i + 1,
                            static_cast<long long>(Margin / MiB));
                continue;
            }
            reaction.push_back(run.reactionMs);
            meanwhile.push_back(static_cast<double>(run.writtenMeanwhile) / MiB);
            speed.push_back(run.writerBytesPerSecond / MiB);
            std::printf("  --every %s run %d: reaction %.1f ms, writer %.0f MiB/s wrote %.0f MiB meanwhile, "
                        "SIGTERM to exit %.1f ms\n",
                        every, i + 1, run.reactionMs, run.writerBytesPerSecond / MiB,
                        static_cast<double>(run.writtenMeanwhile) / MiB, run.terminateMs);
        }
        const double median = Median(reaction);
        std::printf("--every %s, median of %zu runs (%d missed): reaction %.1f ms; the writer (%.0f MiB/s) wrote "
                    "%.0f MiB meanwhile; at 1.5 GiB/s that is %.0f MiB; SIGTERM to exit %.1f ms\n",
                    every, reaction.size(), missed, median, Median(speed), Median(meanwhile), 1536 * median / 1000,
                    Median(terminate));
    }
    ReleaseCost(dir, runs);
    return 0;
}
