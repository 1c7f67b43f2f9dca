// The operation machinery: RunOperation and the Operation it runs under,
// the keep-alive, and the helper thread that runs the blocking calls.

#include "framework/Operations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <system_error>
#include <utility>

#include "framework/Events.h"
#include "framework/TApplication.h"
#include "framework/TForm.h"
#include "runtime/Errors.h"

HelperThread::~HelperThread()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool HelperThread::Start(const std::function<void()>& call)
{
    std::unique_lock lock(mutex_);
    if (running_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&HelperThread::Loop, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    call_ = &call;
    running_ = true;
    error_ = nullptr;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool HelperThread::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !running_; });
}

void HelperThread::Finish()
{
    std::exception_ptr error;
    {
        const std::lock_guard lock(mutex_);
        error = std::exchange(error_, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void HelperThread::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || call_ != nullptr; });
        if (call_ == nullptr)
            return;
        const std::function<void()>* call = std::exchange(call_, nullptr);
        lock.unlock();
        std::exception_ptr error;
        try {
            (*call)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        running_ = false;
        changed_.notify_all();
    }
}

namespace {

// Well inside the desktop's patience (a ping answered within 100 ms), and
// rare enough to cost nothing beside the writes.
constexpr std::chrono::milliseconds keepAliveInterval{10};

} // namespace

void TApplication::RunOperation(QObject* context, std::function<void()> work)
{
    if (TerminationRequested() || QApplication::activeModalWidget() != nullptr)
        return;
    if (Busy()) {
        WhenIdle(context, [this, context, work = std::move(work)] { RunOperation(context, work); });
        return;
    }
    const Operation operation(*this);
    work();
}

TApplication::Operation::Operation(TApplication& application)
    : application_(application)
{
    if (application_.operations_++ == 0)
        application_.lastKeptAlive_ = application_.clock_();
}

TApplication::Operation::~Operation()
{
    if (--application_.operations_ > 0)
        return;
    emit application_.OperationEnded();
    if (application_.TerminationRequested())
        QMetaObject::invokeMethod(&application_, &TApplication::Terminate, Qt::QueuedConnection);
}

void TApplication::WhenIdle(QObject* context, std::function<void()> call)
{
    if (!Busy()) {
        call();
        return;
    }
    connect(
        this, &TApplication::OperationEnded, context, [call = std::move(call)] { RunShowingErrors(call); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void TApplication::ProcessPending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TApplication::RunBlocking(const std::function<void()>& call)
{
    if (helper_.Start(call)) {
        try {
            while (!helper_.WaitFor(keepAliveInterval))
                ProcessPending();
        } catch (...) {
            // Whatever went wrong here, call still uses its captures.
            while (!helper_.WaitFor(keepAliveInterval)) {
            }
            throw;
        }
        lastKeptAlive_ = clock_();
        helper_.Finish();
    } else {
        call();
    }
    if (TerminationRequested())
        throw EAbort();
}

void TApplication::KeepAlive()
{
    if (!TerminationRequested()) {
        const auto now = clock_();
        if (now - lastKeptAlive_ < keepAliveInterval)
            return;
        ProcessPending();
        lastKeptAlive_ = now;
    }
    if (TerminationRequested())
        throw EAbort();
}

void TApplication::SetKeepAliveClock(Clock clock)
{
    clock_ = std::move(clock);
}
