// A write gate, preloaded into a program under test (LD_PRELOAD): each write
// to a chosen regular file waits while the gate is closed, so that an
// operation is surely still running while the test acts on it; the test
// opens the gate when it is done. Writes to anything else (sockets, pipes,
// other files) pass untouched.
//
// Environment of the program:
//   TUVRA_WRITE_GATE       a folder of the test's own; the gate is closed
//                          while the file "closed" exists in it
//   TUVRA_WRITE_GATE_NAME  the file's name (last path component) whose
//                          writes are held; without it every regular file
//   TUVRA_WRITE_GATE_PASS  writes let through before the gate applies (0);
//                          only those that wrote something count, not one
//                          refused (as a write with a flag the file system
//                          lacks is)
// At the first write the gate applies to, the module creates "reached" in
// the folder, then waits for "closed" to go (inotify, no polling). Once it
// has seen the gate open it stays open for the process.
// To let writes through one at a time while the gate stays closed, the test
// puts the number of writes to let through in all in the file "pass"
// (renamed into place); each time the module holds a write it creates
// "held-N", N the writes let through so far.
//
// From C++: WriteGate.h (CMake: tuvra_use_write_gate(target)), e.g.
//     WriteGate gate;                                   // closed
//     gate.AddTo(environment, "Rez.rez", 2);            // two writes pass
//     ... start the program, start the create ...
//     QVERIFY(gate.WaitUntilReached([&] { return program.Running(); }));
//     ... press, type, signal ...
//     gate.Open();
// (without Qt, gate.Variables("Rez.rez", 2) gives the variables).
// From Python: write_gate.py (pass it $<TARGET_FILE:write_gate>), e.g.
//     with write_gate.WriteGate(module, "Rez.rez", passed=2) as gate:
//         process = subprocess.Popen(..., env=gate.environment())
//         gate.wait_until_reached(process.poll)
//         ... keys, signals ...
//         gate.open()
// or by hand: mkdir G; touch G/closed; LD_PRELOAD=module TUVRA_WRITE_GATE=G
// TUVRA_WRITE_GATE_NAME=Rez.rez program; wait for G/reached; rm G/closed.
// Under AddressSanitizer the program also needs
// ASAN_OPTIONS=verify_asan_link_order=0.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Settings {
    char closed[PATH_MAX] = {};
    char reached[PATH_MAX] = {};
    char passFile[PATH_MAX] = {};
    const char* folder = nullptr;
    const char* name = nullptr;
    long pass = 0;
    bool active = false;
};

Settings settings;
std::atomic<long> counted{0};
std::atomic<bool> opened{false};
std::atomic<bool> reachedTold{false};

bool Join(char (&out)[PATH_MAX], const char* folder, const char* leaf)
{
    const size_t length = std::strlen(folder) + 1 + std::strlen(leaf);
    if (length >= PATH_MAX)
        return false;
    std::strcpy(out, folder);
    std::strcat(out, "/");
    std::strcat(out, leaf);
    return true;
}

__attribute__((constructor)) void ReadSettings()
{
    const char* folder = std::getenv("TUVRA_WRITE_GATE");
    if (folder == nullptr || *folder == '\0')
        return;
    if (!Join(settings.closed, folder, "closed") || !Join(settings.reached, folder, "reached")
        || !Join(settings.passFile, folder, "pass"))
        return;
    settings.folder = folder;
    const char* name = std::getenv("TUVRA_WRITE_GATE_NAME");
    settings.name = name != nullptr && *name != '\0' ? name : nullptr;
    if (const char* pass = std::getenv("TUVRA_WRITE_GATE_PASS"))
        settings.pass = std::strtol(pass, nullptr, 10);
    settings.active = true;
}

// Whether the gate applies to writes to fd. Only fstat, readlink, open and
// inotify: a signal handler writes too.
bool Watched(int fd)
{
    if (!settings.active || opened.load())
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (settings.name != nullptr) {
        char link[32];
        char path[PATH_MAX];
        std::strcpy(link, "/proc/self/fd/");
        char digits[16];
        int n = 0;
        for (unsigned value = static_cast<unsigned>(fd); n == 0 || value != 0; value /= 10)
            digits[n++] = static_cast<char>('0' + value % 10);
        size_t at = std::strlen(link);
        while (n > 0)
            link[at++] = digits[--n];
        link[at] = '\0';
        const ssize_t length = ::readlink(link, path, sizeof path - 1);
        if (length <= 0)
            return false;
        path[length] = '\0';
        const char* slash = std::strrchr(path, '/');
        if (std::strcmp(slash != nullptr ? slash + 1 : path, settings.name) != 0)
            return false;
    }
    return true;
}

// A gate the program cannot see (a folder closed to its user) is no open
// gate: it stays closed, and says so once.
bool Closed()
{
    if (::access(settings.closed, F_OK) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        static const char message[] = "write gate: cannot look at the gate in $TUVRA_WRITE_GATE\n";
        [[maybe_unused]] const ssize_t written = ::syscall(SYS_write, 2, message, sizeof message - 1);
    }
    return true;
}

// Digits of value after out's text. Only plain code: a signal handler writes.
void AppendNumber(char (&out)[PATH_MAX], long value)
{
    char digits[24];
    int n = 0;
    for (unsigned long rest = static_cast<unsigned long>(value < 0 ? 0 : value); n == 0 || rest != 0; rest /= 10)
        digits[n++] = static_cast<char>('0' + rest % 10);
    size_t at = std::strlen(out);
    while (n > 0 && at + 1 < PATH_MAX)
        out[at++] = digits[--n];
    out[at] = '\0';
}

void Touch(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

void TellHeld()
{
    if (!reachedTold.exchange(true))
        Touch(settings.reached);
    char held[PATH_MAX];
    if (!Join(held, settings.folder, "held-"))
        return;
    AppendNumber(held, counted.load());
    Touch(held);
}

// The writes to let through: the test's "pass" file once it has put one.
long Passed()
{
    const int fd = ::open(settings.passFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return settings.pass;
    char text[24];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    long value = 0;
    bool any = false;
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i, any = true)
        value = value * 10 + (text[i] - '0');
    return any ? value : settings.pass;
}

bool Held()
{
    return counted.load() >= Passed() && Closed();
}

// The gate's folder is watched before the gate is looked at, so its removal
// cannot fall between the two.
void WaitForOpen()
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch >= 0
        && ::inotify_add_watch(watch, settings.folder, IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF) >= 0) {
        alignas(inotify_event) char events[4096];
        while (Held()) {
            if (::read(watch, events, sizeof events) < 0 && errno != EINTR)
                break;
        }
    }
    if (watch >= 0)
        ::close(watch);
    // No descriptor for inotify (a program out of them): look now and then.
    const timespec pause{0, 1000 * 1000};
    while (Held())
        ::nanosleep(&pause, nullptr);
    if (!Closed())
        opened.store(true);
}

// Holds a watched write while the gate is closed, once the writes to let
// through have gone; true if fd is watched.
bool Hold(int fd)
{
    const int saved = errno;
    const bool watched = Watched(fd);
    if (watched && counted.load() >= Passed()) {
        TellHeld();
        WaitForOpen();
    }
    errno = saved;
    return watched;
}

ssize_t Counted(bool watched, ssize_t result)
{
    if (watched && result > 0)
        counted.fetch_add(1);
    return result;
}

// The next definitions (libc's, or a sanitizer's before it), looked up at
// load: dlsym is no call for a signal handler.
struct Next {
    ssize_t (*write)(int, const void*, size_t);
    ssize_t (*pwrite)(int, const void*, size_t, off_t);
    ssize_t (*pwrite64)(int, const void*, size_t, off64_t);
    ssize_t (*writev)(int, const struct iovec*, int);
    ssize_t (*pwritev)(int, const struct iovec*, int, off_t);
    ssize_t (*pwritev64)(int, const struct iovec*, int, off64_t);
    ssize_t (*pwritev2)(int, const struct iovec*, int, off_t, int);
    ssize_t (*pwritev64v2)(int, const struct iovec*, int, off64_t, int);
};

Next next;

template <typename Function>
void Find(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void FindNext()
{
    Find(next.write, "write");
    Find(next.pwrite, "pwrite");
    Find(next.pwrite64, "pwrite64");
    Find(next.writev, "writev");
    Find(next.pwritev, "pwritev");
    Find(next.pwritev64, "pwritev64");
    Find(next.pwritev2, "pwritev2");
    Find(next.pwritev64v2, "pwritev64v2");
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    if (next.write == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.write(fd, data, size));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    if (next.pwrite == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.pwrite(fd, data, size, offset));
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    if (next.pwrite64 == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.pwrite64(fd, data, size, offset));
}

ssize_t writev(int fd, const struct iovec* vectors, int count)
{
    if (next.writev == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.writev(fd, vectors, count));
}

ssize_t pwritev(int fd, const struct iovec* vectors, int count, off_t offset)
{
    if (next.pwritev == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.pwritev(fd, vectors, count, offset));
}

ssize_t pwritev64(int fd, const struct iovec* vectors, int count, off64_t offset)
{
    if (next.pwritev64 == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.pwritev64(fd, vectors, count, offset));
}

ssize_t pwritev2(int fd, const struct iovec* vectors, int count, off_t offset, int flags)
{
    if (next.pwritev2 == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.pwritev2(fd, vectors, count, offset, flags));
}

ssize_t pwritev64v2(int fd, const struct iovec* vectors, int count, off64_t offset, int flags)
{
    if (next.pwritev64v2 == nullptr)
        FindNext();
    const bool watched = Hold(fd);
    return Counted(watched, next.pwritev64v2(fd, vectors, count, offset, flags));
}

} // extern "C"
