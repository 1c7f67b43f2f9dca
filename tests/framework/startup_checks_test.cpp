// The checks made before Qt starts and the start's failure: why a display
// could not be reached, the count of free descriptors, holes below the
// limit included, and the spare descriptors kept for the error box. The program's own start-up is tested
// as a process in tests/app.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/SpareDescriptors.h"
#include "framework/Startup.h"
#include "UnixSocket.h"

using Variables = QMap<QByteArray, QByteArray>;

EnvironmentLookup Lookup(const Variables& variables)
{
    return [&variables](const char* name) -> const char* {
        const auto found = variables.constFind(QByteArray(name));
        return found == variables.constEnd() ? nullptr : found->constData();
    };
}

// A command line: the program's name, then these.
struct Arguments {
    explicit Arguments(const QStringList& arguments)
    {
        texts.push_back("tuvra");
        for (const QString& argument : arguments)
            texts.push_back(argument.toStdString());
        for (std::string& text : texts)
            pointers.push_back(text.data());
    }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

class StartupChecksTest : public QObject {
    Q_OBJECT

    QTemporaryDir emptyRuntime;
    QTemporaryDir socketRuntime;  // sockets "stale" and "wayland-0" with no listener, "live" with one
    int liveSocket = -1;
    int unusedX11 = 0; // a display number with no server

private slots:
    void initTestCase()
    {
        QVERIFY(emptyRuntime.isValid());

        QVERIFY(socketRuntime.isValid());
        for (const char* name : {"stale", "wayland-0"}) {
            const int fd = BoundSocket(socketRuntime.filePath(QString::fromLatin1(name)));
            QVERIFY(fd >= 0);
            ::close(fd); // the file stays, with nobody behind it
        }
        liveSocket = BoundSocket(socketRuntime.filePath(QStringLiteral("live")));
        QVERIFY(liveSocket >= 0);
        QCOMPARE(::listen(liveSocket, 4), 0);
        unusedX11 = 93;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unusedX11)))
            ++unusedX11;
    }

    void cleanupTestCase()
    {
        if (liveSocket >= 0)
            ::close(liveSocket);
    }

    // Why a display could not be reached, told by a connection to its
    // socket: none there, one nobody listens on (left by a compositor that
    // died), and a live one, where only Qt can tell.
    void unreachableDisplay_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<QString>("reason"); // %1 stands for the runtime folder; empty: nothing to add

        const QByteArray runtime = socketRuntime.path().toUtf8();
        const QString x11 = QStringLiteral("cannot connect to X display :%1: /tmp/.X11-unix/X%1: "
                                           "No such file or directory").arg(unusedX11);
        const QByteArray dead = ":" + QByteArray::number(unusedX11);
        QTest::newRow("X11, no server") << QStringLiteral("xcb") << QStringList() << Variables{{"DISPLAY", dead}} << x11;
        QTest::newRow("X11, no server, with a screen")
            << QStringLiteral("xcb") << QStringList() << Variables{{"DISPLAY", "unix" + dead + ".0"}}
            << QStringLiteral("cannot connect to X display unix%1.0: /tmp/.X11-unix/X%2: No such file or directory")
                   .arg(QString::fromLatin1(dead)).arg(unusedX11);
        QTest::newRow("X11, -display over DISPLAY")
            << QStringLiteral("xcb") << QStringList{QStringLiteral("-display"), QString::fromLatin1(dead)}
            << Variables{{"DISPLAY", "elsewhere:0"}} << x11;
        QTest::newRow("X11 over the network") << QStringLiteral("xcb") << QStringList()
                                              << Variables{{"DISPLAY", "remote:0"}} << QString();
        QTest::newRow("X11 without DISPLAY") << QStringLiteral("xcb") << QStringList() << Variables()
                                             << QStringLiteral("cannot connect to an X display: DISPLAY is not set");

        const QString refused = QStringLiteral("cannot connect to Wayland display %2: %1/%2: Connection refused");
        QTest::newRow("Wayland, stale socket")
            << QStringLiteral("wayland") << QStringList()
            << Variables{{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "stale"}} << refused.arg(u"%1", u"stale");
        QTest::newRow("Wayland, stale wayland-0 by default")
            << QStringLiteral("wayland-egl") << QStringList() << Variables{{"XDG_RUNTIME_DIR", runtime}}
            << refused.arg(u"%1", u"wayland-0");
        QTest::newRow("Wayland, no such socket")
            << QStringLiteral("wayland") << QStringList()
            << Variables{{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "wayland-9"}}
            << QStringLiteral("cannot connect to Wayland display wayland-9: %1/wayland-9: No such file or directory");
        QTest::newRow("Wayland, an absolute path")
            << QStringLiteral("wayland") << QStringList() << Variables{{"WAYLAND_DISPLAY", runtime + "/stale"}}
            << QStringLiteral("cannot connect to Wayland display %1/stale: %1/stale: Connection refused");
        QTest::newRow("Wayland, live socket") << QStringLiteral("wayland") << QStringList()
                                              << Variables{{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "live"}}
                                              << QString();
        QTest::newRow("Wayland without XDG_RUNTIME_DIR")
            << QStringLiteral("wayland") << QStringList() << Variables{{"WAYLAND_DISPLAY", "live"}}
            << QStringLiteral("cannot connect to Wayland display live: XDG_RUNTIME_DIR is not set");
        QTest::newRow("Wayland, empty WAYLAND_DISPLAY")
            << QStringLiteral("wayland") << QStringList()
            << Variables{{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", ""}}
            << QStringLiteral("cannot connect to a Wayland display: WAYLAND_DISPLAY is empty");
        QTest::newRow("Wayland, a connection handed over")
            << QStringLiteral("wayland") << QStringList()
            << Variables{{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_SOCKET", "5"}} << QString();
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << QStringList() << Variables() << QString();
    }
    void unreachableDisplay()
    {
        QFETCH(QString, platform);
        QFETCH(QStringList, arguments);
        QFETCH(Variables, variables);
        QFETCH(QString, reason);
        Arguments argv(arguments);
        const std::string name = platform.toStdString();
        QCOMPARE(QString::fromStdString(UnreachableDisplay(name, argv.pointers, Lookup(variables))),
                 QString(reason).replace(QStringLiteral("%1"), socketRuntime.path()));
    }

    // Runs under a lowered limit of its own: `free` descriptors below it,
    // one of them a hole left among open ones.
    void freeDescriptors_data()
    {
        QTest::addColumn<int>("free");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("counted");
        QTest::newRow("none free") << 0 << 32 << 0;
        QTest::newRow("a few free") << 5 << 32 << 5;
        QTest::newRow("more free than wanted") << 40 << 32 << 32;
    }
    void freeDescriptors()
    {
        QFETCH(int, free);
        QFETCH(int, wanted);
        QFETCH(int, counted);

        // Three open descriptors with a hole in the middle: the lowest free
        // one. The limit goes where `free` unused numbers lie below it.
        std::vector<int> open;
        for (int i = 0; i < 3; ++i)
            open.push_back(::open("/", O_PATH | O_CLOEXEC));
        ::close(open[1]);
        int limit = 0;
        for (int unused = 0;; ++limit) {
            if (fcntl(limit, F_GETFD) == -1 && unused++ == free)
                break;
        }
        QVERIFY(free == 0 || open[1] < limit);
        struct rlimit original {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        struct rlimit lowered = original;
        lowered.rlim_cur = static_cast<rlim_t>(limit);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);

        const int result = FreeDescriptors(wanted);

        QCOMPARE(setrlimit(RLIMIT_NOFILE, &original), 0);
        ::close(open[0]);
        ::close(open[2]);
        QCOMPARE(result, counted);
    }

    // The spares for the error box: as many as the limit allows, all free
    // while released, all held again afterwards, and the shortfall made up
    // once descriptors are free again.
    void spareDescriptors()
    {
        struct rlimit original {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        int limit = 0; // where five unused numbers lie below
        for (int unused = 0;; ++limit) {
            if (fcntl(limit, F_GETFD) == -1 && unused++ == 5)
                break;
        }
        struct rlimit lowered = original;
        lowered.rlim_cur = static_cast<rlim_t>(limit);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const int free = FreeDescriptors(64);

        int held = -1, freeWhileHeld = -1, freeWhileReleased = -1, heldAfter = -1, heldShort = -1,
            heldMadeUp = -1;
        {
            SpareDescriptors spares(3);
            held = spares.Held();
            freeWhileHeld = FreeDescriptors(64);
            {
                const SpareDescriptors::Released released(spares);
                freeWhileReleased = FreeDescriptors(64);
            }
            heldAfter = spares.Held();
        }
        {
            SpareDescriptors spares(free + 2);
            heldShort = spares.Held();
            lowered.rlim_cur += 2;
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
            { const SpareDescriptors::Released released(spares); }
            heldMadeUp = spares.Held();
        }
        const int freeAfter = FreeDescriptors(64);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &original), 0);

        QCOMPARE(free, 5);
        QCOMPARE(held, 3);
        QCOMPARE(freeWhileHeld, free - 3);
        QCOMPARE(freeWhileReleased, free);
        QCOMPARE(heldAfter, 3);
        QCOMPARE(heldShort, free);
        QCOMPARE(heldMadeUp, free + 2);
        QCOMPARE(freeAfter, free + 2); // every one closed with its holder
    }
};

QTEST_APPLESS_MAIN(StartupChecksTest)
#include "startup_checks_test.moc"
