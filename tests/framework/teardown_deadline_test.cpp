// The watch over the exit's teardown: a teardown that hangs (as Qt 6.4's
// Wayland client can, stopping its event threads) ends in the program's
// exit code once the bound has passed; one that finishes ends as the
// program does, untouched. Each case runs in a child process of its own,
// which the test waits for and, past a generous bound, kills.

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "framework/TeardownDeadline.h"

namespace {

using namespace std::chrono_literals;

// The child's exit status, or -1 when it had not ended within bound.
int StatusWithin(pid_t child, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0)
            return -2;
        std::this_thread::sleep_for(10ms);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

} // namespace

class TeardownDeadlineTest : public QObject {
    Q_OBJECT

private slots:
    void endsWithTheProgramsCode_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<int>("expected");
        // Armed with 7; a finished teardown leaves the program's own 3.
        QTest::newRow("teardown hangs") << true << 7;
        QTest::newRow("teardown finishes") << false << 3;
    }
    void endsWithTheProgramsCode()
    {
        QFETCH(bool, hangs);
        QFETCH(int, expected);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            {
                TeardownDeadline deadline;
                deadline.Arm(100ms, 7);
                while (hangs)
                    pause();
            }
            _exit(3);
        }
        const int status = StatusWithin(child, 20s);
        QVERIFY2(status != -1, "the child did not end");
        QVERIFY(status >= 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), expected);
    }
};

QTEST_GUILESS_MAIN(TeardownDeadlineTest)
#include "teardown_deadline_test.moc"
