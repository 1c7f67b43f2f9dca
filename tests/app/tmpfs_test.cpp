// A large create on tmpfs, where the allocation ahead and its give-back take
// seconds of memory work: the real program, on an Xvfb display of the
// test's own, answers the window manager's pings (_NET_WM_PING, every
// 100 ms) through the create and through the exit a SIGTERM halfway asks
// for; the bytes written stay and no room is held beyond them. Prints the
// figures; fails only past the desktops' patience (5 s). Halfway the
// create's writes wait at a write gate until the program has taken the
// signal, so that it surely comes during the create.
// Needs root for the mount; otherwise it says why and exits 77.
// Usage: tmpfs_test PROGRAM

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SignalSupport.h"
#include "WriteGate.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int skip = 77;
constexpr long long MiB = 1 << 20;
constexpr long long megabytes = 5000;
// The writes of 1 MiB before the gate: half the file.
constexpr long long halfway = megabytes / 2;
constexpr double patience = 5.0; // s, before a desktop calls a window hung
// Allocation goes by whole blocks, so a file may hold a little more than its length.
constexpr long long slack = 64 * 1024;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct FileState {
    // Stays -1 when stat fails, so a file not yet created compares as shorter than any size waited
    // for.
    long long length = -1;
    long long allocated = 0;
};

FileState Look(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // st_blocks counts units of 512 bytes whatever the file system's block size; room allocated
    // ahead shows here before the length grows.
    return {static_cast<long long>(info.st_size), static_cast<long long>(info.st_blocks) * 512};
}

// Reads 1 MiB at a time and stops at the first other byte. An empty file passes, one that cannot
// be opened does not.
bool AllTwos(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> block(MiB);
    bool twos = true;
    ssize_t got;
    while (twos && (got = ::read(fd, block.data(), block.size())) > 0) {
        for (ssize_t i = 0; i < got && twos; ++i)
            twos = block[static_cast<std::size_t>(i)] == 2;
    }
    ::close(fd);
    return twos;
}

// Returns the child's pid to the caller, or -1 if the fork failed. The child never returns: it
// becomes the command or ends with 127. The death signal set in it keeps it from outliving a test
// that is killed and so runs no destructors.
pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            const std::string& directory = {}, int outputFd = -1)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0)
        ::_exit(127);
    // The copy made by dup2 does not inherit close-on-exec, so the command keeps its output while
    // the pipe's own descriptors close.
    if (outputFd >= 0)
        ::dup2(outputFd, 1);
    // Added to the inherited environment. putenv keeps the pointer itself, which is good here
    // because the child's copy of the strings lasts until the exec.
    for (const std::string& variable : environment)
        ::putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
}

// Runs a tool to its end; its first line of output.
std::string Output(const std::vector<std::string>& command, const std::vector<std::string>& environment)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // The parent's copy of the write end has to be closed before the reading starts, or the loop
    // below would never see the end of the output.
    const pid_t pid = Spawn(command, environment, {}, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    // Reads everything although one line is wanted, so that the tool cannot block on a full pipe
    // while waitpid waits for it.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    // Without a newline find gives npos and the whole text is returned; no output gives an empty
    // string, which main takes as "no window yet".
    return text.substr(0, text.find('\n'));
}

// An X error (the window gone, say) is a finding, not the end of the test:
// Xlib's own handler would exit without the clean-up.
int xErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// Plays the window manager's part. Each ping carries a serial number, and its reply is matched by
// that number and booked under the phase the ping was sent in, even if it comes during a later
// one. Replies are read only inside Run, so one that arrives between two calls is timed when the
// next call reads it.
class Pinger {
public:
    Pinger(Display* display, Window window) : display_(display), window_(window)
    {
        protocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display, "_NET_WM_PING", False);
        // Qt sends its reply to the root window for StructureNotify.
        XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
    }

    // Pings every 100 ms and takes the replies, for span seconds.
    void Run(const std::string& phase, double span)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(span);
        while (Clock::now() < until) {
            // next_ outlives the call, so the 100 ms rhythm holds across main's short spans: with
            // calls of 50 ms, about every second one sends a ping.
            if (Clock::now() >= next_) {
                XEvent event {};
                event.xclient.type = ClientMessage;
                event.xclient.window = window_;
                event.xclient.message_type = protocols_;
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(ping_);
                // The protocol has a timestamp here, which the client sends back unchanged; the
                // serial takes its place to identify the reply.
                event.xclient.data.l[1] = static_cast<long>(serial_);
                event.xclient.data.l[2] = static_cast<long>(window_);
                XSendEvent(display_, window_, False, NoEventMask, &event);
                // XSendEvent only fills Xlib's buffer; flushing first lets the time noted next be
                // that of the ping's leaving.
                XFlush(display_);
                sent_[serial_++] = {Clock::now(), phase};
                next_ = Clock::now() + std::chrono::milliseconds(100);
            }
            // Waits 10 ms at most, so that the next ping and the end of the span are not missed
            // when nothing arrives.
            pollfd ready{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&ready, 1, 10);
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // The root window's mask also brings in window changes, which are dropped here.
                if (event.type != ClientMessage || static_cast<Atom>(event.xclient.data.l[0]) != ping_)
                    continue;
                const auto found = sent_.find(static_cast<unsigned long>(event.xclient.data.l[1]));
                if (found == sent_.end())
                    continue;
                replies_[found->second.phase].push_back(Since(found->second.at));
                sent_.erase(found);
            }
        }
    }

    // The longest reply in the phase; a ping still unanswered counts until
    // now.
    double Longest(const std::string& phase, std::size_t* answered) const
    {
        // With replies after 0.02 s and 0.3 s and a third ping unanswered for 6 s, the result is
        // 6. It uses only the stored times, so main may call it after closing the display.
        double longest = 0;
        for (double delay : replies_.count(phase) ? replies_.at(phase) : std::vector<double>{})
            longest = std::max(longest, delay);
        for (const auto& [serial, ping] : sent_) {
            if (ping.phase == phase)
                longest = std::max(longest, Since(ping.at));
        }
        *answered = replies_.count(phase) ? replies_.at(phase).size() : 0;
        return longest;
    }

private:
    struct Ping {
        Clock::time_point at;
        std::string phase;
    };
    Display* display_;
    Window window_;
    Atom protocols_, ping_;
    unsigned long serial_ = 1;
    Clock::time_point next_ = Clock::now();
    std::map<unsigned long, Ping> sent_;
    std::map<std::string, std::vector<double>> replies_;
};

// Declared in main before the children, hence destroyed after them: they are killed first, then
// the mount goes, then its directory. This relies on main leaving by return, since exit would skip
// the destructors.
struct Mounted {
    std::string path;
    bool mounted = false;
    ~Mounted()
    {
        // Detaching works even if something still uses the mount.
        if (mounted && ::umount2(path.c_str(), MNT_DETACH) != 0)
            std::fprintf(stderr, "umount %s: %s\n", path.c_str(), std::strerror(errno));
        if (!path.empty())
            ::rmdir(path.c_str());
    }
};

struct Child {
    pid_t pid = -1;
    // Not yet ended; it stays to be reaped.
    bool Running() const
    {
        siginfo_t info {};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    if (::geteuid() != 0) {
        std::printf("SKIP: needs root to mount a tmpfs\n");
        return skip;
    }
    char mountTemplate[] = "/tmp/tuvra-tmpfs-XXXXXX";
    char runtimeTemplate[] = "/tmp/tuvra-tmpfs-runtime-XXXXXX";
    Mounted disk;
    if (::mkdtemp(mountTemplate) == nullptr || ::mkdtemp(runtimeTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    disk.path = mountTemplate;
    if (::mount("tmpfs", disk.path.c_str(), "tmpfs", 0, "size=6g") != 0) {
        std::printf("SKIP: mount -t tmpfs on %s: %s\n", disk.path.c_str(), std::strerror(errno));
        return skip;
    }
    disk.mounted = true;

    int displayFds[2];
    if (::pipe(displayFds) != 0)
        return 1;
    Child xvfb;
    xvfb.pid = Spawn({"Xvfb", "-displayfd", std::to_string(displayFds[1]), "-noreset", "-nolisten", "tcp",
                      "-screen", "0", "1024x768x24"},
                     {});
    ::close(displayFds[1]);
    std::string number;
    char c;
    while (::read(displayFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(displayFds[0]);
    if (number.empty()) {
        std::printf("SKIP: Xvfb did not start\n");
        return skip;
    }
    const std::string display = "DISPLAY=:" + number;

    WriteGate gate;
    if (!gate.IsValid()) {
        std::perror("the write gate's folder");
        return 1;
    }
    Child program;
    char* executable = ::realpath(argv[1], nullptr);
    if (executable == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const std::string programPath = executable;
    std::free(executable);
    std::vector<std::string> environment{display, "QT_QPA_PLATFORM=xcb",
                                         std::string("XDG_RUNTIME_DIR=") + runtimeTemplate, "LC_ALL=C.UTF-8"};
    const char* preload = std::getenv("LD_PRELOAD");
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    for (const auto& [variable, value] :
         gate.Variables("Rez.rez", halfway, preload ? preload : "", asanOptions ? asanOptions : ""))
        environment.push_back(variable + '=' + value);
    program.pid = Spawn({programPath}, environment, disk.path);
    std::string window;
    for (const auto start = Clock::now(); window.empty() && Since(start) < 20; ::usleep(100 * 1000))
        window = Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid), "--name", "Тувра"},
                        {display});
    if (window.empty()) {
        std::printf("FAIL: the program's window did not appear\n");
        return 1;
    }
    Output({"xdotool", "windowfocus", "--sync", window}, {display});
    Display* x = XOpenDisplay((":" + number).c_str());
    if (x == nullptr)
        return 1;
    XSetErrorHandler(CountXError);
    Pinger pinger(x, static_cast<Window>(std::stoul(window)));
    pinger.Run("rest", 0.5);

    // Into the size field, which has the focus, in the default unit of
    // 1/1024 byte.
    Output({"xdotool", "type", std::to_string(megabytes * MiB * 1024)}, {display});
    Output({"xdotool", "key", "Return"}, {display});
    const std::string rez = disk.path + "/Rez.rez";
    const auto created = Clock::now();
    if (!gate.WaitUntilReached([&program] { return program.Running(); }, [&pinger] { pinger.Run("create", 0.05); },
                               std::chrono::seconds(120))) {
        std::printf("FAIL: the create did not come halfway to the gate\n");
        return 1;
    }
    // Pinged for a while at the gate, where the file stays as it is.
    const FileState before = Look(rez);
    pinger.Run("create", 0.5);
    const FileState held = Look(rez);
    // Pings that reach the window as it goes are refused; those before are
    // what counts.
    const int errorsBefore = xErrors;
    const auto signalled = Clock::now();
    ::kill(program.pid, SIGTERM);
    while (SignalPending(program.pid, SIGTERM) && Since(signalled) < 60)
        pinger.Run("exit", 0.001);
    // One write at a time from here, until the create sees the request and
    // the program ends.
    // WNOWAIT leaves the exit status for the wait below.
    const auto running = [&program] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
               && info.si_pid == 0;
    };
    while (gate.LetOneMore(running, [&pinger] { pinger.Run("exit", 0.001); }) == WriteGate::Step::HeldAgain) {
    }
    gate.Open();
    int status = 0;
    while (::waitpid(program.pid, &status, WNOHANG) == 0 && Since(signalled) < 60)
        pinger.Run("exit", 0.02);
    const double exitTook = Since(signalled);
    program.pid = -1;
    XCloseDisplay(x);

    int failures = 0;
    const auto fail = [&failures](const std::string& what) {
        std::printf("FAIL: %s\n", what.c_str());
        ++failures;
    };
    for (const char* phase : {"rest", "create"}) {
        std::size_t answered = 0;
        const double longest = pinger.Longest(phase, &answered);
        std::printf("%s: %zu pings answered, longest reply %.3f s\n", phase, answered, longest);
        if (longest > patience)
            fail(std::string(phase) + ": a ping waited past the desktops' patience");
        if (answered == 0)
            fail(std::string(phase) + ": no ping answered");
    }
    if (errorsBefore > 0)
        fail(std::to_string(errorsBefore) + " X errors before the signal (the window gone?)");
    const FileState after = Look(rez);
    std::printf("SIGTERM at %lld bytes after %.3f s of create: exit after %.3f s, %lld bytes kept, %lld held\n",
                before.length, std::chrono::duration<double>(signalled - created).count(), exitTook, after.length,
                after.allocated);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the program did not exit with 0");
    if (exitTook > patience)
        fail("the program did not end within the desktops' patience of SIGTERM");
    if (before.length != halfway * MiB || held.length != before.length)
        fail("the create was not held at the gate halfway: " + std::to_string(before.length) + " bytes, then " +
             std::to_string(held.length));
    if (before.length >= megabytes * MiB / 10 * 10 || after.length < before.length)
        fail("the bytes written before the signal are not all kept, or the create had ended");
    if (after.allocated > after.length + slack)
        fail("room is held beyond the bytes kept");
    if (!AllTwos(rez))
        fail("the bytes kept are not all 2");
    return failures == 0 ? 0 : 1;
}
