#include "runtime/Termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Only lock-free atomics and write() may be used inside a handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> terminationSignal{0};
std::atomic<int> wakeUpWriteEnd{-1};

constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnTerminationSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    terminationSignal.compare_exchange_strong(none, signal);
    const char byte = 1;
    // Nothing useful can be done about a failure inside a handler; a full
    // pipe already holds a pending termination.
    if (const int fd = wakeUpWriteEnd.load(); fd >= 0)
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    errno = saved;
}

[[noreturn]] void ThrowSystemError(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void SetHandlers(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write goes on, and the beat after it ends the work.
    action.sa_flags = SA_RESTART;
    for (const int signal : terminationSignals)
        if (sigaction(signal, &action, nullptr) != 0)
            ThrowSystemError("sigaction for a session-end signal");
}

} // namespace

int TerminationSignal()
{
    return terminationSignal.load();
}

TerminationHandlers::TerminationHandlers()
{
    terminationSignal = 0;
    wakeUpWriteEnd = -1;
    try {
        SetHandlers(OnTerminationSignal);
    } catch (...) {
        Restore(false);
        throw;
    }
}

TerminationHandlers::~TerminationHandlers()
{
    Restore(false);
}

int TerminationHandlers::OpenWakeUp()
{
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        ThrowSystemError("pipe2 for the session-end signals");
    wakeUpWriteEnd = pipe_[1];
    return pipe_[0];
}

void TerminationHandlers::DrainWakeUp()
{
    char buffer[16];
    while (read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
}

void TerminationHandlers::Restore(bool terminating)
{
    if (restored_)
        return;
    restored_ = true;
    struct sigaction action = {};
    action.sa_handler = terminating ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Runs from a destructor: a failure can only be reported.
    for (const int signal : terminationSignals)
        if (sigaction(signal, &action, nullptr) != 0)
            std::fprintf(stderr, "restoring the handler of signal %d: %s\n", signal, std::strerror(errno));
    wakeUpWriteEnd = -1;
    for (int& fd : pipe_) {
        if (fd >= 0 && close(fd) != 0)
            std::fprintf(stderr, "closing the termination pipe: %s\n", std::strerror(errno));
        fd = -1;
    }
}
