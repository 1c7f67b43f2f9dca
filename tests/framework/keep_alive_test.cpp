// The application's keep-alive during an operation: its beat handles what is
// no user input (timers, paints) once a turn has passed on its clock (here
// the test's own), and a blocking call runs on the helper thread while the
// window's thread goes on handling it; keys, clicks and close requests wait,
// in order, for the operation's end. The one way into an operation defers a
// request during another and drops it while a modal box is open or once
// termination was requested, which ends the operation with a silent EAbort
// and then the loop. Input comes queued as a platform delivers it
// (QWindowSystemInterface, asynchronously), not sent at once as QTest's key
// clicks are.

#include <QCloseEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "QtTestSupport.h"
#include "TestForm.h"
#include "framework/Events.h"
#include "runtime/Errors.h"

namespace {

using namespace std::chrono_literals;

// The keep-alive's clock, moved on by the test alone.
struct TestClock {
    std::chrono::steady_clock::time_point now{};
    void Pass(std::chrono::milliseconds span) { now += span; }
};

void QueueKey(QWindow* window, Qt::Key key, const QString& text)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// Everything queued so far, delivered: what would still come of it has come.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Waits on the helper thread until the window's thread has set flag; gives
// up after the desktops' patience so a fault fails instead of hanging.
bool AwaitFromHelper(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 5000 && !flag; ++i)
        std::this_thread::sleep_for(1ms);
    return flag;
}

} // namespace

class KeepAliveTest : public QObject {
    Q_OBJECT

    TestForm* form = nullptr;
    TestClock clock;

private slots:
    void init()
    {
        Application->SetKeepAliveClock([this] { return clock.now; });
        form = new TestForm;
        QVERIFY(ShowAndActivate(*form));
        form->Edit->setFocus();
        form->Edit->clear();
        QTRY_COMPARE(QApplication::focusWidget(), form->Edit);
    }

    void cleanup()
    {
        delete form;
        form = nullptr;
        Application->SetKeepAliveClock([] { return std::chrono::steady_clock::now(); });
    }

    // Keys wait for the end and then arrive in order; a timer and a paint
    // asked for meanwhile are done during the operation, but only once a
    // turn has passed since the last.
    void inputWaitsAndTheRestIsHandled()
    {
        int paints = 0;
        PaintRecorder<int> painted(form->Status, [&paints] { return ++paints; });
        bool timerRan = false;
        {
            const TApplication::Operation operation(*Application);
            QVERIFY(Application->Busy());
            QueueKey(form->windowHandle(), Qt::Key_4, QStringLiteral("4"));
            QueueKey(form->windowHandle(), Qt::Key_2, QStringLiteral("2"));
            QTimer::singleShot(0, [&timerRan] { timerRan = true; });
            form->Status->update();
            clock.Pass(10ms);
            Application->KeepAlive();
            QVERIFY(timerRan);
            QVERIFY(!painted.values.empty());
            QCOMPARE(form->Edit->text(), QString());
            // Within the turn the keep-alive does nothing at all.
            bool early = false;
            QTimer::singleShot(0, [&early] { early = true; });
            clock.Pass(9ms);
            Application->KeepAlive();
            QVERIFY(!early);
            clock.Pass(1ms);
            Application->KeepAlive();
            QVERIFY(early);
            QCOMPARE(form->Edit->text(), QString());
        }
        QVERIFY(!Application->Busy());
        QTRY_COMPARE(form->Edit->text(), QStringLiteral("42"));
    }

    // A blocking call runs on the helper thread, the same one every time,
    // while the window's thread handles timers meanwhile (here the one the
    // call waits for); the call's error reaches the caller once it ended.
    void blockingCallsRunOnTheHelperThread()
    {
        const TApplication::Operation operation(*Application);
        std::thread::id first, second;
        for (std::thread::id* id : {&first, &second}) {
            std::atomic<bool> released{false};
            QTimer::singleShot(0, [&released] { released = true; });
            bool waited = false;
            Application->RunBlocking([&] {
                *id = std::this_thread::get_id();
                waited = AwaitFromHelper(released);
            });
            QVERIFY2(waited, "the window's thread handled nothing during the call");
        }
        QVERIFY(first != std::this_thread::get_id());
        QCOMPARE(second, first);
        try {
            Application->RunBlocking([] { throw Exception("Disk full"); });
            QFAIL("the call's error was lost");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(), std::string("Disk full"));
        }
    }

    // A close request the platform queues (X11's WM_DELETE_WINDOW, Windows'
    // WM_CLOSE) waits with the input; one that closes the window at once
    // (Wayland's xdg_toplevel close) is deferred by the form. Either closes
    // the form once, after the operation.
    void closeWaitsForTheEnd_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("queued by the platform") << true;
        QTest::newRow("closed at once") << false;
    }
    void closeWaitsForTheEnd()
    {
        QFETCH(bool, queued);
        QSignalSpy closed(form, &TForm::Closed);
        {
            const TApplication::Operation operation(*Application);
            if (queued)
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    form->windowHandle());
            else
                QVERIFY(!form->close());
            clock.Pass(10ms);
            Application->KeepAlive();
            QVERIFY(form->isVisible());
            QCOMPARE(closed.count(), 0);
            // A second request while the first waits closes no second time.
            if (!queued)
                QVERIFY(!form->close());
        }
        QTRY_VERIFY(!form->isVisible());
        Settle();
        QCOMPARE(closed.count(), 1);
    }

    // The one way into an operation: at rest the work runs at once, under
    // an operation; during another it waits for the end and then runs once,
    // with its errors shown, also when it raises.
    void operationsWaitForTheEnd()
    {
        ErrorBoxProbe boxes;
        int runs = 0;
        bool busyInside = false;
        Application->RunOperation(form, [&] {
            ++runs;
            busyInside = Application->Busy();
        });
        QCOMPARE(runs, 1);
        QVERIFY(busyInside);
        QVERIFY(!Application->Busy());
        {
            const TApplication::Operation operation(*Application);
            Application->RunOperation(form, [&runs] {
                ++runs;
                throw Exception("Disk full");
            });
            clock.Pass(10ms);
            Application->KeepAlive();
            QCOMPARE(runs, 1);
        }
        QTRY_COMPARE(runs, 2);
        QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
        Settle();
        QCOMPARE(runs, 2);
    }

    // While a modal box is open the window takes no request, accessibility
    // included: the work is dropped, also one that waited for an operation's
    // end; once the box is gone requests work again.
    void aModalBoxDropsRequests()
    {
        int runs = 0;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Тувра v.1.0"), QStringLiteral("Disk full."),
                        QMessageBox::Ok, form);
        box.setWindowModality(Qt::ApplicationModal);
        {
            const TApplication::Operation operation(*Application);
            Application->RunOperation(form, [&runs] { ++runs; });
            box.show();
            QTRY_VERIFY(QApplication::activeModalWidget() == &box);
        }
        Settle();
        Application->RunOperation(form, [&runs] { ++runs; });
        QCOMPARE(runs, 0);
        // A button pressed past the box (as an accessibility action does)
        // does nothing either.
        form->clicks.clear();
        form->Create->click();
        form->Release->click();
        QCOMPARE(form->clicks, QStringList());
        box.close();
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        Application->RunOperation(form, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        form->Create->click();
        QCOMPARE(form->clicks, QStringList{QStringLiteral("Create")});
    }

    // EAbort ends a handler without a box; any other error shows one.
    void abortShowsNoBox()
    {
        ErrorBoxProbe boxes;
        RunShowingErrors([] { throw EAbort(); });
        QCOMPARE(boxes.seen.size(), std::size_t(0));
        RunShowingErrors([] { throw Exception("Disk full"); });
        QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
        QCOMPARE(boxes.seen.front().text, QStringLiteral("Disk full."));
    }

    // Last: once termination is requested, it stays requested. During an
    // operation the request ends it: a blocking call under way is waited
    // for, then EAbort; the beat raises it too. A request deferred meanwhile
    // never runs, nor does one made afterwards; the loop ends once the
    // operation is over.
    void terminationEndsTheOperationThenTheLoop()
    {
        bool callEnded = false;
        bool endedBeforeTheAbort = false;
        bool beatAborted = false;
        bool stillRunning = false;
        int deferredRuns = 0;
        const bool ended = RunLoop([&] {
            try {
                const TApplication::Operation operation(*Application);
                Application->RunOperation(form, [&deferredRuns] { ++deferredRuns; });
                std::atomic<bool> requested{false};
                QTimer::singleShot(0, [&requested] {
                    Application->RequestTermination();
                    requested = true;
                });
                try {
                    Application->RunBlocking([&] {
                        AwaitFromHelper(requested);
                        callEnded = true;
                    });
                } catch (const EAbort&) {
                    endedBeforeTheAbort = callEnded;
                }
                stillRunning = form->isVisible();
                try {
                    Application->KeepAlive();
                } catch (const EAbort&) {
                    beatAborted = true;
                }
            } catch (...) {
            }
            Application->RunOperation(form, [&deferredRuns] { ++deferredRuns; });
        });
        QVERIFY(ended);
        QVERIFY(Application->TerminationRequested());
        QVERIFY2(endedBeforeTheAbort, "the call was not waited for, or no EAbort came");
        QVERIFY(stillRunning);
        QVERIFY(beatAborted);
        Settle();
        QCOMPARE(deferredRuns, 0);
    }
};

TUVRA_TEST_MAIN(KeepAliveTest)
#include "keep_alive_test.moc"
