#include "framework/PaintThreads.h"

#include <QAccessible>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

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
    ShareOneAllocationArena();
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
