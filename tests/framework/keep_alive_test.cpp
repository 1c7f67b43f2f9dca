// The application's keep-alive during an operation: it handles what is no
// user input (timers, paints) at most every few milliseconds, while keys,
// clicks and close requests wait, in order, for the operation's end; a
// termination request ends the operation with a silent EAbort and then the
// loop. Input comes queued as a platform delivers it (QWindowSystemInterface,
// asynchronously), not sent at once as QTest's key clicks are.

#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <thread>

#include "QtTestSupport.h"
#include "TestForm.h"
#include "framework/Events.h"
#include "runtime/Errors.h"

namespace {

// Lets the keep-alive's interval pass, so that the next call takes its turn.
void PastTheInterval()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void QueueKey(QWindow* window, Qt::Key key, const QString& text)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

} // namespace

class KeepAliveTest : public QObject {
    Q_OBJECT

    TestForm* form = nullptr;

private slots:
    void init()
    {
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
    }

    // Keys wait for the end and then arrive in order; a timer and a paint
    // asked for meanwhile are done during the operation.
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
            PastTheInterval();
            Application->KeepAlive();
            QVERIFY(timerRan);
            QVERIFY(!painted.values.empty());
            QCOMPARE(form->Edit->text(), QString());
            // Within the interval the keep-alive does nothing at all.
            bool early = false;
            QTimer::singleShot(0, [&early] { early = true; });
            Application->KeepAlive();
            QVERIFY(!early);
            PastTheInterval();
            Application->KeepAlive();
            QVERIFY(early);
            QCOMPARE(form->Edit->text(), QString());
        }
        QVERIFY(!Application->Busy());
        QTRY_COMPARE(form->Edit->text(), QStringLiteral("42"));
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
            PastTheInterval();
            Application->KeepAlive();
            QVERIFY(form->isVisible());
            QCOMPARE(closed.count(), 0);
            // A second request while the first waits closes no second time.
            if (!queued)
                QVERIFY(!form->close());
        }
        QTRY_VERIFY(!form->isVisible());
        QTest::qWait(20);
        QCOMPARE(closed.count(), 1);
    }

    // A request that is no input (an accessibility action) and would start
    // another operation waits for the end, and then runs once, guarded; at
    // rest it runs at once.
    void requestsFromElsewhereWaitForTheEnd()
    {
        ErrorBoxProbe boxes;
        int runs = 0;
        Application->WhenIdle(form, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        {
            const TApplication::Operation operation(*Application);
            Application->WhenIdle(form, [&runs] {
                ++runs;
                throw Exception("Disk full");
            });
            PastTheInterval();
            Application->KeepAlive();
            QCOMPARE(runs, 1);
        }
        QTRY_COMPARE(runs, 2);
        QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
        QTest::qWait(20);
        QCOMPARE(runs, 2);
    }

    // EAbort ends a handler without a box; any other error shows one.
    void abortShowsNoBox()
    {
        ErrorBoxProbe boxes;
        Guarded([] { throw EAbort(); });
        QTest::qWait(30);
        QCOMPARE(boxes.seen.size(), std::size_t(0));
        Guarded([] { throw Exception("Disk full"); });
        QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
        QCOMPARE(boxes.seen.front().text, QStringLiteral("Disk full."));
    }

    // Last: once termination is requested, it stays requested. During an
    // operation the request only ends the operation (the next keep-alive
    // raises EAbort); the loop ends once the operation is over.
    void terminationEndsTheOperationThenTheLoop()
    {
        bool aborted = false;
        bool stillRunning = false;
        const bool ended = RunLoop([&] {
            const TApplication::Operation operation(*Application);
            Application->RequestTermination();
            stillRunning = form->isVisible();
            try {
                Application->KeepAlive();
            } catch (const EAbort&) {
                aborted = true;
            }
        });
        QVERIFY(stillRunning);
        QVERIFY(aborted);
        QVERIFY(ended);
    }
};

TUVRA_TEST_MAIN(KeepAliveTest)
#include "keep_alive_test.moc"
