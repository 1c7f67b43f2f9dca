// The program as a real process: start-ups that must fail with one line, and
// the faults that used to kill or freeze it (a file-size limit, no file
// descriptor left), driven through its window on a virtual X display that
// the test starts itself (Xvfb, keys sent with xdotool). The error box's
// text is read over AT-SPI on a private D-Bus daemon, where the test itself
// answers for the accessibility bus.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "AccessibleDesktop.h"
#include "RealProgram.h"
#include "SignalSupport.h"
#include "UnixSocket.h"

Q_DECLARE_METATYPE(ChildSetup)

namespace {

// The main window's caption and the error box's (the application title).
const QString mainCaption = QStringLiteral("^Тувра v1\\.0\\.$");
const QString boxCaption = QStringLiteral("^Тувра v\\.1\\.0$");

// Runs in the child between fork and exec: only async-signal-safe calls.
// Whatever the test runner left open is closed at the exec, so the program
// starts with standard input, output and error, and `inherited` more.
ChildSetup DescriptorLimit(rlim_t soft, int inherited = 0)
{
    return [soft, inherited] {
        struct rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        for (int fd = 3; fd < 4096 && static_cast<rlim_t>(fd) < limit.rlim_cur; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        for (int i = 0; i < inherited; ++i)
            dup2(2, 3 + i); // left open across the exec, as a careless parent does
        limit.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &limit);
    };
}

ChildSetup FileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

int LowestFreeDescriptor(pid_t pid)
{
    const QStringList open = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System);
    int fd = 0;
    while (open.contains(QString::number(fd)))
        ++fd;
    return fd;
}

bool SetDescriptorLimit(pid_t pid, rlim_t soft)
{
    struct rlimit limit {};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = soft;
    return ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

// Leaves the program no descriptor to open. It may hold a passing one at the
// moment it is looked at, which would free a place below the limit later, so
// the limit stands only once two looks a little apart agree.
bool LimitToLowestFreeDescriptor(pid_t pid)
{
    int previous = -1;
    QDeadlineTimer deadline(bounded);
    while (!deadline.hasExpired()) {
        const int lowest = LowestFreeDescriptor(pid);
        if (!SetDescriptorLimit(pid, static_cast<rlim_t>(lowest)))
            return false;
        if (lowest == previous)
            return true;
        previous = lowest;
        QTest::qWait(50);
    }
    return false;
}

QByteArray FileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program draws its error box once, unseen, a moment after it starts,
// so that the box's font is loaded while descriptors are free. A test that
// then takes every descriptor away waits for that, however busy the
// machine: until the program maps the file of the desktop's default font,
// which the box draws with (as fontconfig names it). False where that
// cannot be told within the bound.
bool BoxFontLoaded(pid_t pid)
{
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("--format=%{file}"), QStringLiteral("Sans Serif")});
    if (!match.waitForFinished(bounded) || match.exitCode() != 0)
        return false;
    const QByteArray file = match.readAllStandardOutput().trimmed();
    if (file.isEmpty())
        return false;
    const QString maps = QStringLiteral("/proc/%1/maps").arg(pid);
    QDeadlineTimer deadline(bounded);
    while (!deadline.hasExpired()) {
        if (FileContent(maps).contains(file))
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

// The display server a case needs.
enum class Server { None, X11, Wayland };
Q_DECLARE_METATYPE(Server)

class ProcessTest : public QObject {
    Q_OBJECT

    QTemporaryDir directory;
    QTemporaryDir runtimeDirectory; // an XDG_RUNTIME_DIR with no Wayland socket
    QTemporaryDir staleRuntime;     // sockets "stale" and "wayland-0" that nobody listens on
    QTemporaryDir liveRuntime;      // a socket "wayland-0" that the test listens on
    int liveSocket = -1;
    int deadX11 = 93; // a display number with no server
    // A headless Wayland compositor (weston) with its socket wayland-0 here.
    QTemporaryDir compositorDirectory;
    QString compositorRuntime;
    QString noCompositorReason;
    std::unique_ptr<QProcess> compositor;
    AccessibleDesktop desktop;
    QString display; // empty where the display or its bus did not start
    QString noDisplayReason;

    QString ReservePath() const { return directory.filePath(QStringLiteral("Rez.rez")); }

    // The folders and the dead display by the names the tables use.
    QString Expanded(QString text) const
    {
        return text.replace(QStringLiteral("@EMPTY@"), runtimeDirectory.path())
            .replace(QStringLiteral("@STALE@"), staleRuntime.path())
            .replace(QStringLiteral("@LIVE@"), liveRuntime.path())
            .replace(QStringLiteral("@DEAD@"), QString::number(deadX11));
    }

    void AddVariables(QProcessEnvironment& environment, const QStringList& variables) const
    {
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), Expanded(variable.section(u'=', 1)));
    }

    // The environment of a desktop with no display at all.
    QProcessEnvironment Bare() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE", "QT_XCB_NO_MITSHM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory.path());
        return environment;
    }

    QProcessEnvironment OnDisplay() const
    {
        QProcessEnvironment environment = Bare();
        environment.insert(QStringLiteral("DISPLAY"), display);
        // Under LeakSanitizer: what D-Bus keeps, which Qt uses on X11 only.
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=" TUVRA_LSAN_SUPPRESSIONS ":print_suppressions=0"));
        return environment;
    }

    // The program's environment on the display, with its accessible tree
    // published on the test's bus.
    QProcessEnvironment Accessible() const
    {
        QProcessEnvironment environment = OnDisplay();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.BusAddress());
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return environment;
    }

    void CollectNames(const AccessibleReference& object, QStringList& names)
    {
        names << desktop.Name(object);
        for (const AccessibleReference& child : desktop.Children(object))
            CollectNames(child, names);
    }

    // The texts of the program's open error box; empty while there is none.
    QStringList BoxTexts(const Program& program)
    {
        QStringList texts;
        for (const AccessibleReference& window : desktop.AccessibleWindows(program.Pid())) {
            if (desktop.Name(window) == QStringLiteral("Тувра v.1.0"))
                CollectNames(window, texts);
        }
        return texts;
    }

    bool StartCompositor()
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty() || !compositorDirectory.isValid()) {
            noCompositorReason = QStringLiteral("weston is not installed");
            return false;
        }
        compositor = std::make_unique<QProcess>();
        QProcessEnvironment environment = Bare();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), compositorDirectory.path());
        compositor->setProcessEnvironment(environment);
        compositor->setStandardOutputFile(compositorDirectory.filePath(QStringLiteral("weston.log")));
        compositor->setStandardErrorFile(compositorDirectory.filePath(QStringLiteral("weston.log")));
        compositor->setChildProcessModifier(EndingWithTheTest({}, SIGTERM));
        compositor->start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-0"),
                                   QStringLiteral("--idle-time=0"), QStringLiteral("--width=1024"),
                                   QStringLiteral("--height=768")});
        const QString socket = compositorDirectory.filePath(QStringLiteral("wayland-0"));
        QDeadlineTimer deadline(bounded);
        while (!QFile::exists(socket) && !deadline.hasExpired() && compositor->state() != QProcess::NotRunning)
            QTest::qWait(20);
        if (!QFile::exists(socket)) {
            noCompositorReason = QStringLiteral("weston did not start: ") +
                                 QString::fromUtf8(FileContent(compositorDirectory.filePath(QStringLiteral("weston.log"))))
                                     .trimmed()
                                     .section(u'\n', -1);
            return false;
        }
        compositorRuntime = compositorDirectory.path();
        return true;
    }

    // The program's environment on the compositor, its accessible tree on
    // the test's bus.
    QProcessEnvironment OnWayland() const
    {
        QProcessEnvironment environment = Bare();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), compositorRuntime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.BusAddress());
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Under LeakSanitizer: Qt's Wayland plugin is unloaded before the
        // check, so what it keeps has no stack to be told apart by.
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return environment;
    }

    // Whether the program shows a window of that name, as its accessible
    // tree says (on Wayland no client sees another's windows).
    bool ShowsWindow(const Program& program, const QString& name)
    {
        constexpr uint showing = 25; // ATSPI_STATE_SHOWING
        for (const AccessibleReference& window : desktop.AccessibleWindows(program.Pid())) {
            if (desktop.Name(window) != name)
                continue;
            const QDBusReply<QList<uint>> state =
                desktop.Call(window, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
            if (state.isValid() && !state.value().isEmpty() && (state.value().first() >> showing & 1) != 0)
                return true;
        }
        return false;
    }

    // A picture of a window (ImageMagick's import); null without import.
    QImage WindowPicture(const QString& window)
    {
        const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
        if (import.isEmpty() || window.isEmpty())
            return {};
        const QString file = directory.filePath(QStringLiteral("window.png"));
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(environment);
        tool.start(import, {QStringLiteral("-window"), window, QStringLiteral("png:") + file});
        if (!tool.waitForFinished(bounded) || tool.exitCode() != 0)
            return {};
        QImage picture(file);
        QFile::remove(file);
        return picture;
    }

    // Pixels that differ between two pictures; -1 for a null one or
    // another size.
    static qsizetype Differing(const QImage& one, const QImage& other)
    {
        if (one.isNull() || other.isNull() || one.size() != other.size())
            return -1;
        qsizetype differing = 0;
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x)
                differing += one.pixel(x, y) != other.pixel(x, y);
        }
        return differing;
    }

    // The program's windows whose caption matches.
    QStringList Windows(const Program& program, const QString& caption)
    {
        return desktop.Xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                        QString::number(program.Pid()), QStringLiteral("--name"), caption});
    }

    QString FocusedWindow()
    {
        const QStringList lines = desktop.Xdotool({QStringLiteral("getwindowfocus")});
        return lines.isEmpty() ? QString() : lines.first();
    }

    // A window manager's close of the window (WM_DELETE_WINDOW).
    bool SendDelete(const QString& window)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(environment);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(TUVRA_SEND_WM_DELETE), {window});
        return tool.waitForFinished(bounded) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    void Type(const QString& text) { desktop.Xdotool({QStringLiteral("type"), text}); }
    void Key(const QString& key) { desktop.Xdotool({QStringLiteral("key"), key}); }

    // Waits until the program's window of that caption has the keys, and
    // for the box to be gone when the main window has them again.
    bool WaitForKeys(Program& program, const QString& caption)
    {
        QDeadlineTimer deadline(bounded);
        while (!deadline.hasExpired() && program.Running()) {
            const QStringList found = Windows(program, caption);
            if (!found.isEmpty() && FocusedWindow() == found.first() &&
                (caption == boxCaption || Windows(program, boxCaption).isEmpty()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Esc closes the program; it must end by itself with 0.
    void CloseAndExpectZero(Program& program)
    {
        Key(QStringLiteral("Escape"));
        QVERIFY(program.process.waitForFinished(bounded));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(directory.isValid());
        QVERIFY(runtimeDirectory.isValid());
        QVERIFY(staleRuntime.isValid() && liveRuntime.isValid());
        for (const char* name : {"stale", "wayland-0"}) {
            const int fd = BoundSocket(staleRuntime.filePath(QString::fromLatin1(name)));
            QVERIFY(fd >= 0);
            ::close(fd); // the file stays, as a compositor that died leaves it
        }
        liveSocket = BoundSocket(liveRuntime.filePath(QStringLiteral("wayland-0")));
        QVERIFY(liveSocket >= 0);
        QCOMPARE(::listen(liveSocket, 4), 0);
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(deadX11)))
            ++deadX11;
        if (desktop.StartDisplay() && desktop.StartBus(QStringLiteral("process_test"))) {
            display = desktop.Display();
        } else {
            noDisplayReason = desktop.Problem();
            qWarning("Tests on a display are skipped: %s", qPrintable(noDisplayReason));
        }
        if (!desktop.BusStarted()) {
            noCompositorReason = noDisplayReason;
        } else if (!StartCompositor()) {
            qWarning("Tests on Wayland are skipped: %s", qPrintable(noCompositorReason));
        }
    }

    void cleanupTestCase()
    {
        if (liveSocket >= 0)
            ::close(liveSocket);
        AccessibleDesktop::StopServer(compositor.get());
        desktop.Stop();
    }

    void init() { QFile::remove(ReservePath()); }

    void startupFailsWithOneLine_data()
    {
        QTest::addColumn<bool>("onDisplay");
        QTest::addColumn<QStringList>("variables"); // NAME=value, added
        QTest::addColumn<ChildSetup>("setup");
        QTest::addColumn<QString>("line"); // the whole of standard error, a pattern

        // Qt tries the platforms it chooses; the one line says why each failed.
        const QString cannot = QStringLiteral("tuvra: cannot start: ");
        const QString noX = QStringLiteral("cannot connect to an X display: DISPLAY is not set");
        QTest::newRow("no display at all") << false << QStringList() << ChildSetup() << cannot + noX;
        QTest::newRow("X11 asked for, only Wayland set")
            << false << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("WAYLAND_DISPLAY=wayland-7")}
            << ChildSetup() << cannot + noX;
        QTest::newRow("Wayland asked for, only X11 set")
            << true << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("XDG_RUNTIME_DIR=@EMPTY@")}
            << ChildSetup()
            << cannot + QStringLiteral("cannot connect to Wayland display wayland-0: @EMPTY@/wayland-0: No such file "
                                       "or directory");
        // Qt 6.4 picks Wayland by WAYLAND_DISPLAY or XDG_SESSION_TYPE alone.
        QTest::newRow("only a stale wayland-0") << false << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@STALE@")}
                                                << ChildSetup() << cannot + noX;
        QTest::newRow("only a live wayland-0") << false << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@LIVE@")}
                                               << ChildSetup() << cannot + noX;

        // Displays that are named but not there: what was tried and why.
        const QString deadX = QStringLiteral("cannot connect to X display :@DEAD@: /tmp/\\.X11-unix/X@DEAD@: "
                                             "No such file or directory");
        const QString stale = QStringLiteral("cannot connect to Wayland display %1: @STALE@/%1: Connection refused");
        QTest::newRow("DISPLAY with no server")
            << false << QStringList{QStringLiteral("DISPLAY=:@DEAD@")} << ChildSetup() << cannot + deadX;
        QTest::newRow("WAYLAND_DISPLAY naming no socket")
            << false << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-9")} << ChildSetup()
            << cannot + QStringLiteral("cannot connect to Wayland display wayland-9: @EMPTY@/wayland-9: No such file or "
                                       "directory") + QStringLiteral("; ") + noX;
        QTest::newRow("stale WAYLAND_DISPLAY")
            << false << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@STALE@"), QStringLiteral("WAYLAND_DISPLAY=stale")}
            << ChildSetup() << cannot + stale.arg(u"stale") + QStringLiteral("; ") + noX;
        QTest::newRow("QT_QPA_PLATFORM=wayland, stale socket")
            << false
            << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@STALE@"), QStringLiteral("WAYLAND_DISPLAY=stale"),
                           QStringLiteral("QT_QPA_PLATFORM=wayland")}
            << ChildSetup() << cannot + stale.arg(u"stale");
        QTest::newRow("Wayland session, stale wayland-0")
            << false << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@STALE@"), QStringLiteral("XDG_SESSION_TYPE=wayland")}
            << ChildSetup() << cannot + stale.arg(u"wayland-0") + QStringLiteral("; ") + noX;
        QTest::newRow("dead DISPLAY and dead Wayland socket")
            << false
            << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@STALE@"), QStringLiteral("WAYLAND_DISPLAY=stale"),
                           QStringLiteral("DISPLAY=:@DEAD@")}
            << ChildSetup() << cannot + stale.arg(u"stale") + QStringLiteral("; ") + deadX;
        // Other failures Qt reports at start, in its own words.
        QTest::newRow("a platform Qt does not have")
            << false << QStringList{QStringLiteral("QT_QPA_PLATFORM=nosuch")} << ChildSetup()
            << cannot + QStringLiteral("Could not find the Qt platform plugin \"nosuch\" in \"\"");
        // Under LeakSanitizer: the failed linuxfb plugin leaves libinput's
        // and xkbcommon's memory behind, which is not the program's.
        QTest::newRow("a platform without a screen")
            << false
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=linuxfb:fb=/dev/tuvra-no-fb"),
                           QStringLiteral("LSAN_OPTIONS=detect_leaks=0")}
            << ChildSetup()
            << cannot + QStringLiteral("Failed to open framebuffer /dev/tuvra-no-fb \\(No such file or directory\\); "
                                       ".*; no screen to show the window on");

        const QString descriptors = QStringLiteral("tuvra: cannot start: only %1 file descriptors are free and 32 are "
                                                   "needed; raise the limit \\(ulimit -n\\) or close the descriptors "
                                                   "the program inherits");
        // Standard input, output and error take three of the limit.
        QTest::newRow("descriptor limit 12") << true << QStringList() << DescriptorLimit(12) << descriptors.arg(9);
        QTest::newRow("descriptor limit 20") << true << QStringList() << DescriptorLimit(20) << descriptors.arg(17);
        QTest::newRow("descriptor limit 34") << true << QStringList() << DescriptorLimit(34) << descriptors.arg(31);
        QTest::newRow("40 inherited descriptors under a limit of 64")
            << true << QStringList() << DescriptorLimit(64, 40) << descriptors.arg(21);

        QTest::newRow("session-end pipe refused")
            << true
            << QStringList{QStringLiteral("LD_PRELOAD=" TUVRA_REFUSE_PIPE),
                           // Under AddressSanitizer its runtime is then not the first library.
                           QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0")}
            << ChildSetup()
            << QStringLiteral("tuvra: cannot start: pipe2 for the session-end signals: Too many open files");
    }
    void startupFailsWithOneLine()
    {
        QFETCH(bool, onDisplay);
        QFETCH(QStringList, variables);
        QFETCH(ChildSetup, setup);
        QFETCH(QString, line);
        if (onDisplay && display.isEmpty())
            QSKIP(qPrintable(noDisplayReason));

        QProcessEnvironment environment = onDisplay ? OnDisplay() : Bare();
        AddVariables(environment, variables);
        QElapsedTimer clock;
        clock.start();
        Program program(directory.path(), environment, setup);
        QVERIFY(program.process.waitForFinished(bounded));
        qInfo("ended after %lld ms", static_cast<long long>(clock.elapsed()));
        // An abort would be a crash exit with SIGABRT.
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 1);
        const QString error = QString::fromUtf8(program.process.readAllStandardError());
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(Expanded(line) + u'\n')).match(error).hasMatch(),
                 qPrintable(error));
        QVERIFY(!QFile::exists(ReservePath()));
    }

    // Where Qt can show the window the program starts: platforms without a
    // display server, X11 beside Wayland settings that are dead or that Qt
    // does not use, and a Wayland compositor however it is named.
    void startsWhereQtCan_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("QT_QPA_PLATFORM=offscreen")
            << Server::None << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << QStringList();
        QTest::newRow("a list ending in offscreen")
            << Server::None << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland;xcb;offscreen")} << QStringList();
        QTest::newRow("-platform offscreen over QT_QPA_PLATFORM=xcb")
            << Server::None << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")};

        QTest::newRow("X11") << Server::X11 << QStringList() << QStringList();
        QTest::newRow("X11 after a stale WAYLAND_DISPLAY")
            << Server::X11 << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@STALE@"), QStringLiteral("WAYLAND_DISPLAY=stale")}
            << QStringList();
        QTest::newRow("X11 beside a live wayland-0 Qt does not use")
            << Server::X11 << QStringList{QStringLiteral("XDG_RUNTIME_DIR=@LIVE@")} << QStringList();

        QTest::newRow("WAYLAND_DISPLAY") << Server::Wayland << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")}
                                         << QStringList();
        QTest::newRow("QT_QPA_PLATFORM=wayland, the default socket")
            << Server::Wayland << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")} << QStringList();
        QTest::newRow("Wayland session, the default socket")
            << Server::Wayland << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland")} << QStringList();
        QTest::newRow("Wayland before a dead DISPLAY")
            << Server::Wayland << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("DISPLAY=:@DEAD@")}
            << QStringList();
    }
    void startsWhereQtCan()
    {
        QFETCH(Server, server);
        QFETCH(QStringList, variables);
        QFETCH(QStringList, arguments);
        if (server == Server::X11 && display.isEmpty())
            QSKIP(qPrintable(noDisplayReason));
        if (server == Server::Wayland && compositorRuntime.isEmpty())
            QSKIP(qPrintable(noCompositorReason));
        QProcessEnvironment environment = server == Server::X11 ? OnDisplay() : server == Server::Wayland ? OnWayland() : Bare();
        AddVariables(environment, variables);
        Program program(directory.path(), environment, {}, arguments, QProcess::ForwardedErrorChannel);
        QVERIFY(program.Running());
        // The session-end handler is the application object's last step.
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(program.Pid(), SIGTERM) || !program.Running(), bounded);
        QVERIFY(program.Running());
        if (server == Server::X11)
            QTRY_VERIFY_WITH_TIMEOUT(!Windows(program, mainCaption).isEmpty(), bounded);
        else if (server == Server::Wayland)
            QTRY_VERIFY_WITH_TIMEOUT(ShowsWindow(program, QStringLiteral("Тувра v1.0.")), bounded);
        QCOMPARE(::kill(program.Pid(), SIGTERM), 0);
        QVERIFY(program.process.waitForFinished(bounded));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    // Under `ulimit -f 64` a 100 Kb create stops at the limit: the box
    // shows the I/O error, what was written stays, the program carries on.
    void fileSizeLimitShowsTheBox()
    {
        if (display.isEmpty())
            QSKIP(qPrintable(noDisplayReason));
        constexpr qint64 limit = 64 * 1024;
        Program program(directory.path(), Accessible(), FileSizeLimit(limit), {}, QProcess::ForwardedErrorChannel);
        QVERIFY(WaitForKeys(program, mainCaption));

        Type(QStringLiteral("104857600")); // in 1/1024 bytes: 102400 bytes
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, boxCaption), "no error box");
        QTRY_VERIFY_WITH_TIMEOUT(BoxTexts(program).contains(QStringLiteral("I/O error 112.")), bounded);
        const QByteArray content = FileContent(ReservePath());
        QCOMPARE(content.size(), limit);
        QVERIFY(std::all_of(content.begin(), content.end(), [](char byte) { return byte == 2; }));

        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, mainCaption), "the box stays");
        QVERIFY(program.Running());
        QCOMPARE(FileContent(ReservePath()).size(), limit);
        CloseAndExpectZero(program);
    }

    // A window manager's close of the main window while the error box is
    // open does nothing; after the box it ends the program as usual.
    void closeWhileTheBoxIsOpen()
    {
        if (display.isEmpty())
            QSKIP(qPrintable(noDisplayReason));
        // Debian's python3, whose python3-xlib the tool uses.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import Xlib")}) != 0)
            QSKIP("python3-xlib is not installed for /usr/bin/python3");
        Program program(directory.path(), OnDisplay(), {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY(WaitForKeys(program, mainCaption));
        const QString main = Windows(program, mainCaption).value(0);

        Key(QStringLiteral("Return")); // an empty size
        QVERIFY2(WaitForKeys(program, boxCaption), "no error box");
        QVERIFY(SendDelete(main));
        // The close is handled before the key that closes the box.
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, mainCaption), "the program did not carry on after the box");
        QVERIFY(program.Running());

        QVERIFY(SendDelete(main));
        QVERIFY(program.process.waitForFinished(bounded));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    // With no descriptor left the create fails at the open; the box must
    // still come up and go, and once descriptors are free again the next
    // create works.
    void noDescriptorLeftShowsTheBox()
    {
        if (display.isEmpty())
            QSKIP(qPrintable(noDisplayReason));
#if defined(TUVRA_UNDEFINED_SANITIZER)
        // Its vptr check tests memory through a pipe of its own, so with no
        // descriptor left it reports every new event type as invalid.
        QSKIP("UndefinedBehaviorSanitizer needs a free descriptor itself");
#endif
        Program program(directory.path(), Accessible(), {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY(WaitForKeys(program, mainCaption));
        // The bridge needs a descriptor of its own to reach the bus.
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.AccessibleWindows(program.Pid()).isEmpty(), bounded);
        if (!BoxFontLoaded(program.Pid()))
            qInfo("cannot tell whether the program has loaded the error box's font; going on");
        struct rlimit original {};
        QCOMPARE(::prlimit(program.Pid(), RLIMIT_NOFILE, nullptr, &original), 0);
        QVERIFY(LimitToLowestFreeDescriptor(program.Pid()));

        Type(QStringLiteral("1024000")); // 1000 bytes
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, boxCaption), "no error box");
        QTRY_VERIFY_WITH_TIMEOUT(BoxTexts(program).contains(QStringLiteral("Too many open files.")), bounded);
        QVERIFY(!QFile::exists(ReservePath()));

        // Beside it the same box where only the open of Rez.rez fails and
        // nothing else is short: drawn alike, pixel for pixel. The pictures
        // of both are taken again until they agree, for 30 s at most: a
        // box's first frames need not be its last, and the session's first
        // box loads its font only now.
        QProcessEnvironment environment = Accessible();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TUVRA_REFUSE_OPEN));
        Program normal(directory.path(), environment, {}, {}, QProcess::ForwardedErrorChannel);
        QVERIFY(WaitForKeys(normal, mainCaption));
        Type(QStringLiteral("1024000"));
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(normal, boxCaption), "no error box where the open is refused");
        QTRY_VERIFY_WITH_TIMEOUT(BoxTexts(normal).contains(QStringLiteral("Too many open files.")), bounded);
        const QString exhaustedBox = Windows(program, boxCaption).value(0);
        const QString normalBox = Windows(normal, boxCaption).value(0);
        QVERIFY(!exhaustedBox.isEmpty() && !normalBox.isEmpty());
        // Apart and on top, so that each picture shows its own box alone.
        for (const auto& [box, x] : {std::pair{exhaustedBox, 0}, std::pair{normalBox, 512}}) {
            desktop.Xdotool({QStringLiteral("windowmove"), box, QString::number(x), QStringLiteral("500")});
            desktop.Xdotool({QStringLiteral("windowraise"), box});
        }
        QImage exhausted, expected;
        qsizetype differing = -1;
        QDeadlineTimer deadline(30000);
        do {
            QTest::qWait(100);
            exhausted = WindowPicture(exhaustedBox);
            expected = WindowPicture(normalBox);
            differing = Differing(exhausted, expected);
        } while (differing != 0 && !deadline.hasExpired());
        if (differing != 0) {
            exhausted.save(directory.filePath(QStringLiteral("exhausted-box.png")));
            expected.save(directory.filePath(QStringLiteral("expected-box.png")));
            directory.setAutoRemove(false);
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ (-1: the sizes, or no picture); pictures "
                                                           "in %2")
                                                .arg(differing)
                                                .arg(directory.path())));
        desktop.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), normalBox});
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(normal, mainCaption), "the box stays where the open is refused");
        CloseAndExpectZero(normal);

        desktop.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), exhaustedBox});
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, mainCaption), "the box stays");
        QVERIFY(SetDescriptorLimit(program.Pid(), original.rlim_cur));
        Key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(FileContent(ReservePath()).size(), qsizetype(1000), bounded);
        QVERIFY(Windows(program, boxCaption).isEmpty());
        CloseAndExpectZero(program);
    }

    // The same on Wayland, where each new window needs a descriptor for its
    // shared-memory buffer: the box comes up with its text, goes, and the
    // next create works once descriptors are free again.
    void noDescriptorLeftShowsTheBoxOnWayland()
    {
        if (compositorRuntime.isEmpty())
            QSKIP(qPrintable(noCompositorReason));
#if defined(TUVRA_UNDEFINED_SANITIZER)
        QSKIP("UndefinedBehaviorSanitizer needs a free descriptor itself");
#endif
        const QString main = QStringLiteral("Тувра v1.0.");
        const QString create = QStringLiteral("Создать резервирующий файл");
        QProcessEnvironment environment = OnWayland();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        Program program(directory.path(), environment, {}, {}, QProcess::ForwardedErrorChannel);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsWindow(program, main) || !program.Running(), bounded);
        if (!BoxFontLoaded(program.Pid()))
            qInfo("cannot tell whether the program has loaded the error box's font; going on");
        struct rlimit original {};
        QCOMPARE(::prlimit(program.Pid(), RLIMIT_NOFILE, nullptr, &original), 0);
        QVERIFY(LimitToLowestFreeDescriptor(program.Pid()));

        QVERIFY(desktop.SetSize(program.Pid(), QStringLiteral("1024000"))); // 1000 bytes
        QVERIFY(desktop.Press(program.Pid(), main, create));
        QTRY_VERIFY_WITH_TIMEOUT(BoxTexts(program).contains(QStringLiteral("Too many open files.")) ||
                                     !program.Running(),
                                 bounded);
        QVERIFY2(program.Running(), "the program ended at the box");
        QTRY_VERIFY_WITH_TIMEOUT(ShowsWindow(program, QStringLiteral("Тувра v.1.0")), bounded);
        QVERIFY(!QFile::exists(ReservePath()));
        QVERIFY(desktop.Press(program.Pid(), QStringLiteral("Тувра v.1.0"), QStringLiteral("OK")));
        QTRY_VERIFY_WITH_TIMEOUT(BoxTexts(program).isEmpty(), bounded);
        QVERIFY(program.Running());

        QVERIFY(SetDescriptorLimit(program.Pid(), original.rlim_cur));
        QVERIFY(desktop.Press(program.Pid(), main, create));
        QTRY_COMPARE_WITH_TIMEOUT(FileContent(ReservePath()).size(), qsizetype(1000), bounded);
        QVERIFY(BoxTexts(program).isEmpty());
        QCOMPARE(::kill(program.Pid(), SIGTERM), 0);
        QVERIFY(program.process.waitForFinished(bounded));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "process_test.moc"
