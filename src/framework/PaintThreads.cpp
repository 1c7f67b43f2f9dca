#include "framework/PaintThreads.h"

#ifndef _WIN32
#include <pthread.h>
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
constexpr uint PaintStackSize = 1u << 20;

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

// Why no thread can be had now; empty when one can. Asked before each of
// the pool's starts, which give no answer: a thread the pool cannot start
// leaves its part unrun. With the pool's stack size, so that the stack the
// C library keeps from it serves the pool's thread next, instead of taking
// room of its own under an address-space limit.
std::string ThreadShortage()
{
#ifdef _WIN32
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
    int error = pthread_attr_setstacksize(&attributes, PaintStackSize);
    if (error == 0)
        error = pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return std::strerror(error);
    pthread_join(thread, nullptr);
    return {};
#endif
}

// Watches Qt's messages while the pool starts its threads, for the one that
// says a start failed all the same (another process took the last thread
// in between).
QtMessageHandler previousHandler = nullptr;
std::string failedStart;

void WatchStarts(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QStringLiteral("QThread::start: ")) && failedStart.empty())
        failedStart = text.toStdString();
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
}

class StartWatch {
public:
    StartWatch()
    {
        failedStart.clear();
        previousHandler = qInstallMessageHandler(WatchStarts);
    }
    ~StartWatch() { qInstallMessageHandler(previousHandler); }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;
};

} // namespace

std::string PreparePaintThreads()
{
    if (const std::string shortage = ThreadShortage(); !shortage.empty())
        return "no thread for the accessibility bridge: " + shortage;
    (void)QAccessible::isActive();
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, MostPaintThreads);
    pool.setMaxThreadCount(count);
    pool.setExpiryTimeout(-1);
    pool.setStackSize(PaintStackSize);
    const auto gate = std::make_shared<StartGate>();
    {
        const StartWatch watch;
        for (int started = 0; started < count; ++started) {
            if (const std::string shortage = ThreadShortage(); !shortage.empty()) {
                gate->Open();
                return "no thread for painting: " + shortage;
            }
            pool.start([gate] { gate->Arrive(); });
            if (!failedStart.empty()) {
                // The pool counts the part that never ran as running, and
                // its end would wait for it for ever: nothing of Qt may
                // run down.
                gate->Open();
                std::fprintf(stderr, "tuvra: cannot start: no thread for painting: %s\n", failedStart.c_str());
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }
    gate->WaitFor(count);
    gate->Open();
    return {};
}
