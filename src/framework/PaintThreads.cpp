#include "framework/PaintThreads.h"

#ifndef _WIN32
#include <pthread.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QAccessible>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Enough to split a fill of the window; each thread's stack counts against
// an address-space limit.
constexpr int MostPaintThreads = 4;
// What Windows gives every thread, where the same painting runs in it.
constexpr std::size_t PaintStackSize = std::size_t{1} << 20;

// Each start waits here until all have started, so that each holds a thread
// of its own.
class StartGate {
public:
    void Arrive()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitFor(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }
    void Open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

// Why no thread with that stack size (0: the system's default) can be had
// now; empty when one can. Asked before each start, which gives Qt no
// answer: a pool thread that cannot start leaves its part unrun, and the
// D-Bus connection waits for its thread for ever. The stack the C library
// keeps from the probe serves the thread that follows, instead of taking
// room of its own under an address-space limit.
std::string ThreadShortage(std::size_t stackSize)
{
#ifdef _WIN32
    (void)stackSize;
    try {
        std::thread([] {}).join();
        return {};
    } catch (const std::system_error& error) {
        return error.code().message();
    }
#else
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes))
        return std::strerror(error);
    pthread_t thread;
    int error = stackSize == 0 ? 0 : pthread_attr_setstacksize(&attributes, stackSize);
    if (error == 0)
        error = pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return std::strerror(error);
    pthread_join(thread, nullptr);
    return {};
#endif
}

// Watches Qt's messages while its threads start, for the one that says a
// start failed all the same (another process took the last thread since
// the probe). What waits for that thread would wait for ever, and the
// pool's end with it: nothing of Qt may run down, so the program ends here.
const char* startingFor = nullptr;
QtMessageHandler previousHandler = nullptr;

void WatchStarts(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QStringLiteral("QThread::start: "))) {
        std::fprintf(stderr, "tuvra: cannot start: no thread for %s: %s\n", startingFor, qPrintable(text));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
}

class StartWatch {
public:
    StartWatch() { previousHandler = qInstallMessageHandler(WatchStarts); }
    ~StartWatch() { qInstallMessageHandler(previousHandler); }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;
};

} // namespace

std::string PreparePaintThreads()
{
#ifdef __GLIBC__
    // Each thread's first allocation would reserve an arena of 64 MiB of
    // address space; under an address-space limit that reservation left
    // GLib's next allocation without room, which aborts. The threads here
    // allocate little, so one arena serves them all.
    (void)mallopt(M_ARENA_MAX, 1);
#endif
    const StartWatch watch;
    startingFor = "the accessibility bridge";
    if (const std::string shortage = ThreadShortage(0); !shortage.empty())
        return std::string("no thread for ") + startingFor + ": " + shortage;
    (void)QAccessible::isActive();

    startingFor = "painting";
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, MostPaintThreads);
    pool.setMaxThreadCount(count);
    pool.setExpiryTimeout(-1);
    pool.setStackSize(static_cast<uint>(PaintStackSize));
    const auto gate = std::make_shared<StartGate>();
    for (int started = 0; started < count; ++started) {
        if (const std::string shortage = ThreadShortage(PaintStackSize); !shortage.empty()) {
            gate->Open();
            return std::string("no thread for ") + startingFor + ": " + shortage;
        }
        pool.start([gate] { gate->Arrive(); });
    }
    gate->WaitFor(count);
    gate->Open();
    return {};
}
