// The ways out of the real program, on an Xvfb display of the test's own
// with its accessible tree on a private D-Bus daemon, pressed there as a
// screen reader does (an accessibility action still arrives during an
// operation and while the error box is open): a termination signal during a
// create keeps the bytes written and holds no room beyond them, also when a
// create or a release was pressed meanwhile; a signal right at the start, a
// termination while the box is open and a main window destroyed by another
// client end the program cleanly; the box holds off every press.
// A preloaded write gate (tests/support/write_gate.cpp) holds the create's
// writes until the test has acted, so that the create is surely running.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "AccessibleDesktop.h"
#include "RealProgram.h"
#include "SignalSupport.h"
#include "WriteGate.h"

namespace {

const QString mainWindow = QStringLiteral("Тувра v1.0.");
const QString boxWindow = QStringLiteral("Тувра v.1.0");
const QString createButton = QStringLiteral("Создать резервирующий файл");
const QString releaseButton = QStringLiteral("Освободить место");

constexpr long long MiB = 1 << 20;
// A create of 256 MiB in the default unit (1/1024 byte), held at the gate
// after its first writes.
const QString largeSize = QString::number(256 * MiB * 1024);
constexpr int writesBeforeTheGate = 2;
// Within a file system block or two of the length.
constexpr long long slack = 64 * 1024;

struct FileState {
    long long length = -1;
    long long allocated = 0;
};

FileState Look(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {static_cast<long long>(info.st_size), static_cast<long long>(info.st_blocks) * 512};
}

bool AllTwos(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray block = file.read(MiB);
        if (block.count('\2') != block.size())
            return false;
    }
    return true;
}

} // namespace

class TerminationTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtimeDirectory;
    AccessibleDesktop desktop;
    std::unique_ptr<QTemporaryDir> directory;
    std::unique_ptr<WriteGate> gate;

    QString ReservePath() const { return directory->filePath(QStringLiteral("Rez.rez")); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory.path());
        environment.insert(QStringLiteral("DISPLAY"), desktop.Display());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.BusAddress());
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        gate->AddTo(environment, QStringLiteral("Rez.rez"), writesBeforeTheGate);
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=" TUVRA_LSAN_SUPPRESSIONS ":print_suppressions=0"));
        return environment;
    }

    int WindowsNamed(const Program& program, const QString& name)
    {
        int count = 0;
        for (const AccessibleReference& window : desktop.AccessibleWindows(program.Pid()))
            count += desktop.Name(window) == name;
        return count;
    }

    // Once the main window's controls are on the bus.
    bool Ready(const Program& program)
    {
        QDeadlineTimer deadline(bounded);
        while (!deadline.hasExpired() && program.Running()) {
            if (desktop.FindInWindow(program.Pid(), mainWindow, QStringLiteral("push button"), createButton))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The bridge answers a press before it acts on it, queued; a request
    // sent after it is answered only once that has been handled.
    bool Handled(const Program& program)
    {
        return desktop.FindInWindow(program.Pid(), mainWindow, QStringLiteral("push button"), createButton).has_value();
    }

    // Starts the large create and waits until it is held at the gate, some
    // blocks written.
    bool StartLargeCreate(const Program& program)
    {
        if (!desktop.SetSize(program.Pid(), largeSize) || !desktop.Press(program.Pid(), mainWindow, createButton))
            return false;
        return gate->WaitUntilReached([&program] { return program.Running(); });
    }

    // Until no thread of the program has the signal still to take.
    bool Taken(const Program& program, int signal)
    {
        QDeadlineTimer deadline(bounded);
        while (SignalPending(program.Pid(), signal)) {
            if (deadline.hasExpired()) {
                qWarning("signal %d still pending after %d ms", signal, bounded);
                return false;
            }
            QTest::qWait(1);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtimeDirectory.isValid());
        if (!desktop.StartDisplay() || !desktop.StartBus(QStringLiteral("termination_test")))
            qWarning("skipped: %s", qPrintable(desktop.Problem()));
    }

    void init()
    {
        if (!desktop.BusStarted())
            QSKIP(qPrintable(desktop.Problem()));
        directory = std::make_unique<QTemporaryDir>();
        QVERIFY(directory->isValid());
        gate = std::make_unique<WriteGate>();
        QVERIFY(gate->IsValid());
    }

    void cleanup()
    {
        gate.reset();
        directory.reset();
    }

    void cleanupTestCase() { desktop.Stop(); }

    // A termination signal during a create, also with a create or a release
    // pressed meanwhile (waiting for the end of the running one), and with
    // a second signal right after: the bytes written before the signal stay,
    // all 2, no room is held beyond them, and the program ends by itself.
    // Once the program has taken the signals the test lets the create on
    // one write at a time, each time until it is held again or gone: it
    // ends at its next look, long before its end.
    void signalDuringACreate_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("exitCode");
        for (const auto& [name, signal, code] : {std::tuple{"SIGTERM", SIGTERM, 0}, std::tuple{"SIGHUP", SIGHUP, 0},
                                                std::tuple{"SIGINT", SIGINT, 128 + SIGINT}}) {
            QTest::addRow("create pressed, %s", name) << createButton << signal << 0 << code;
            QTest::addRow("release pressed, %s", name) << releaseButton << signal << 0 << code;
        }
        QTest::newRow("SIGINT alone") << QString() << int(SIGINT) << 0 << 128 + SIGINT;
        QTest::newRow("SIGTERM, then SIGTERM") << QString() << int(SIGTERM) << int(SIGTERM) << 0;
        QTest::newRow("SIGTERM, then SIGHUP") << QString() << int(SIGTERM) << int(SIGHUP) << 0;
    }
    void signalDuringACreate()
    {
        QFETCH(QString, pressed);
        QFETCH(int, signal);
        QFETCH(int, second);
        QFETCH(int, exitCode);
        Program program(directory->path(), Environment(), {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY2(Ready(program), "the main window did not come up on the bus");
        QVERIFY2(StartLargeCreate(program), "the create did not start");
        if (!pressed.isEmpty()) {
            QVERIFY(desktop.Press(program.Pid(), mainWindow, pressed));
            QVERIFY(Handled(program));
        }
        const FileState before = Look(ReservePath());
        QVERIFY2(before.length < 256 * MiB, "the create ended before the signal");
        QCOMPARE(before.length, writesBeforeTheGate * MiB);
        QCOMPARE(::kill(program.Pid(), signal), 0);
        QVERIFY(Taken(program, signal));
        if (second != 0) {
            QTest::qWait(1);
            ::kill(program.Pid(), second);
            QVERIFY(Taken(program, second));
        }
        // One write at a time until the program is gone: the create may
        // write on until the thread that took the signal has told it.
        WriteGate::Step step = WriteGate::Step::HeldAgain;
        while (step == WriteGate::Step::HeldAgain)
            step = gate->LetOneMore([&program] { return program.Running(); });
        QCOMPARE(step, WriteGate::Step::Gone);
        QVERIFY(program.EndsWith(exitCode));
        const FileState after = Look(ReservePath());
        QVERIFY2(after.length >= before.length,
                 qPrintable(QStringLiteral("%1 bytes left, %2 were written").arg(after.length).arg(before.length)));
        QVERIFY(after.length < 256 * MiB);
        QVERIFY(AllTwos(ReservePath()));
        QVERIFY2(after.allocated <= after.length + slack,
                 qPrintable(QStringLiteral("%1 bytes held for %2").arg(after.allocated).arg(after.length)));
    }

    // A SIGTERM as soon as the program catches it, before its window is
    // up, ends it as cleanly as later, with no file touched. (Before that
    // the dynamic loader is still at work, and no program can catch it.)
    void signalAtTheStart()
    {
        Program program(directory->path(), Environment(), {}, {}, QProcess::ForwardedErrorChannel);
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(program.Pid(), SIGTERM) || !program.Running(), bounded);
        QCOMPARE(::kill(program.Pid(), SIGTERM), 0);
        QVERIFY(program.EndsWith(0));
        QVERIFY(!QFile::exists(ReservePath()));
    }

    // A second signal during the teardown after a first one at rest
    // changes nothing: the program still ends with 0.
    void secondSignalDuringTheTeardown_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("delay");
        for (int delay : {0, 1, 2, 5}) {
            QTest::addRow("SIGTERM %d ms after", delay) << int(SIGTERM) << delay;
            QTest::addRow("SIGHUP %d ms after", delay) << int(SIGHUP) << delay;
        }
    }
    void secondSignalDuringTheTeardown()
    {
        QFETCH(int, second);
        QFETCH(int, delay);
        Program program(directory->path(), Environment(), {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY2(Ready(program), "the main window did not come up on the bus");
        QCOMPARE(::kill(program.Pid(), SIGTERM), 0);
        if (delay > 0)
            QTest::qSleep(delay);
        ::kill(program.Pid(), second); // gone already is as good
        QVERIFY(program.EndsWith(0));
    }

    // While the error box is open the main window takes no press: the file
    // stays as it is and no second box comes. A termination then ends the
    // program with 0.
    void theBoxHoldsOffPresses()
    {
        {
            QFile file(ReservePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(1000, '\2')), qint64(1000));
        }
        Program program(directory->path(), Environment(), {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY2(Ready(program), "the main window did not come up on the bus");
        QVERIFY(desktop.SetSize(program.Pid(), QStringLiteral("abc")));
        QVERIFY(desktop.Press(program.Pid(), mainWindow, createButton));
        QTRY_VERIFY_WITH_TIMEOUT(WindowsNamed(program, boxWindow) == 1 || !program.Running(), bounded);
        QVERIFY(desktop.SetSize(program.Pid(), QStringLiteral("2048")));
        QVERIFY(desktop.Press(program.Pid(), mainWindow, releaseButton));
        QVERIFY(desktop.Press(program.Pid(), mainWindow, createButton));
        QVERIFY(Handled(program));
        QTest::qWait(200);
        QCOMPARE(Look(ReservePath()).length, 1000LL);
        QCOMPARE(WindowsNamed(program, boxWindow), 1);
        QCOMPARE(::kill(program.Pid(), SIGTERM), 0);
        QVERIFY(program.EndsWith(0));
        QCOMPARE(Look(ReservePath()).length, 1000LL);
    }

    // Another client destroys the main window (xdotool windowclose sends
    // XDestroyWindow): the program ends instead of running on without it.
    void destroyedWindowEndsTheProgram()
    {
        Program program(directory->path(), Environment(), {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY2(Ready(program), "the main window did not come up on the bus");
        const QStringList windows =
            desktop.SearchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(program.Pid()), QStringLiteral("--name"), QStringLiteral("^Тувра v1\\.0\\.$")});
        QVERIFY(!windows.isEmpty());
        desktop.Xdotool({QStringLiteral("windowclose"), windows.first()});
        QVERIFY(program.EndsWith(0));
    }
};

QTEST_GUILESS_MAIN(TerminationTest)
#include "termination_test.moc"
