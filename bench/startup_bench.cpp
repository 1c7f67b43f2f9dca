// Start-up to the first painted frame: the program against minimal Qt
// Widgets windows, started in turn (which one goes first moves on each
// round), each time from the moment before fork() to the first frame handed
// to the X server, as the preloaded probe reports it. Prints every round,
// the medians and the program's ratio to each baseline, in time and in the
// processor time the process took (less moved by other work on the machine).
//
// Usage: tuvra_startup_bench PROBE ROUNDS PROGRAM BASELINE...   (needs DISPLAY)

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <libgen.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "startup bench: %s\n", what.c_str());
    std::exit(1);
}

long long Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

constexpr int probeFd = 3;

// One start: the time to the first frame, and the processor time the
// process took up to it (user and system, all its threads), in ms.
struct Start {
    double wall = 0;
    double cpu = 0;
};

double Milliseconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// Runs program once with the probe.
Start TimeToFirstFrame(const char* program, const char* probe, const char* directory)
{
    int fds[2];
    if (pipe(fds) != 0)
        Fail(std::string("pipe: ") + std::strerror(errno));
    const long long start = Now();
    const pid_t child = fork();
    if (child < 0)
        Fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        if (dup2(fds[1], probeFd) < 0 || chdir(directory) != 0)
            _exit(127);
        if (fds[0] != probeFd)
            close(fds[0]);
        if (fds[1] != probeFd)
            close(fds[1]);
        setenv("LD_PRELOAD", probe, 1);
        setenv("TUVRA_PROBE_FD", "3", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);

    std::string text;
    pollfd wait{fds[0], POLLIN, 0};
    for (;;) {
        const int ready = poll(&wait, 1, 30000);
        if (ready == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            Fail(std::string(program) + " painted nothing within 30 s");
        }
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            Fail(std::string("poll: ") + std::strerror(errno));
        char buffer[64];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        Fail(std::string("wait4: ") + std::strerror(errno));
    if (text.empty())
        Fail(std::string(program) + " ended before its first frame (status " + std::to_string(status) + ")");
    return {static_cast<double>(std::atoll(text.c_str()) - start) / 1e6,
            Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime)};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5)
        Fail("usage: tuvra_startup_bench PROBE ROUNDS PROGRAM BASELINE...");
    const char* probe = argv[1];
    const int rounds = std::atoi(argv[2]);
    if (rounds < 1)
        Fail("ROUNDS must be at least 1");
    const std::vector<const char*> programs(argv + 3, argv + argc);
    if (std::getenv("DISPLAY") == nullptr)
        Fail("DISPLAY is not set (run it under xvfb-run -a)");

    // Started from an empty directory of their own; the program writes nothing at start.
    char directory[] = "/tmp/tuvra-startup-XXXXXX";
    if (mkdtemp(directory) == nullptr)
        Fail(std::string("mkdtemp: ") + std::strerror(errno));

    // One unmeasured round brings them all into the page cache.
    for (const char* program : programs)
        TimeToFirstFrame(program, probe, directory);

    // times[i][round]; in each round the programs start one after the other,
    // the first one moving on by one each round.
    const size_t count = programs.size();
    std::vector<std::vector<double>> times(count), cpu(count);
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (static_cast<size_t>(round) + k) % count;
            const Start one = TimeToFirstFrame(programs[i], probe, directory);
            times[i].push_back(one.wall);
            cpu[i].push_back(one.cpu);
        }
        std::printf("round %2d:", round + 1);
        for (size_t i = 0; i < count; ++i)
            std::printf(" %7.2f ms", times[i].back());
        std::printf("\n");
    }
    rmdir(directory);

    std::printf("median of %d rounds, from fork() to the first painted frame:\n", rounds);
    const auto name = [](const char* path) {
        std::string copy(path);
        return std::string(basename(copy.data()));
    };
    const double program = Median(times[0]), programCpu = Median(cpu[0]);
    std::printf("  %-28s %7.2f ms (processor %6.2f ms)\n", name(programs[0]).c_str(), program, programCpu);
    for (size_t i = 1; i < count; ++i) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round)
            ratios.push_back(times[0][static_cast<size_t>(round)] / times[i][static_cast<size_t>(round)]);
        const double baseline = Median(times[i]), baselineCpu = Median(cpu[i]);
        std::printf("  %-28s %7.2f ms (processor %6.2f ms)   ratio %.3f (median of the round ratios %.3f; "
                    "processor %.3f)\n",
                    name(programs[i]).c_str(), baseline, baselineCpu, program / baseline, Median(ratios),
                    programCpu / baselineCpu);
    }
    return 0;
}
