// The checks made before Qt starts: which platform settings can reach a
// display, and the count of free descriptors, holes below the limit
// included. The program's own start-up is tested as a process in tests/app.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/Startup.h"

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
    QTemporaryDir waylandRuntime; // holds the default socket name, wayland-0

private slots:
    void initTestCase()
    {
        QVERIFY(emptyRuntime.isValid() && waylandRuntime.isValid());
        QFile socket(waylandRuntime.filePath(QStringLiteral("wayland-0")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }

    void missingDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the program's name
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<QString>("missing"); // empty: Qt can start

        const QByteArray empty = emptyRuntime.path().toUtf8();
        const QByteArray wayland = waylandRuntime.path().toUtf8();
        const QString neither = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        const QString noX11 = QStringLiteral("DISPLAY is not set");
        QTest::newRow("nothing set") << QStringList() << Variables{{"XDG_RUNTIME_DIR", empty}} << neither;
        QTest::newRow("DISPLAY") << QStringList() << Variables{{"DISPLAY", ":0"}} << QString();
        QTest::newRow("WAYLAND_DISPLAY") << QStringList() << Variables{{"WAYLAND_DISPLAY", "wayland-1"}} << QString();
        // A connection handed over by a parent is used only once Wayland is chosen.
        QTest::newRow("WAYLAND_SOCKET alone") << QStringList() << Variables{{"WAYLAND_SOCKET", "5"}} << neither;
        QTest::newRow("WAYLAND_SOCKET for wayland")
            << QStringList() << Variables{{"WAYLAND_SOCKET", "5"}, {"QT_QPA_PLATFORM", "wayland"}} << QString();
        QTest::newRow("empty DISPLAY") << QStringList() << Variables{{"DISPLAY", ""}, {"XDG_RUNTIME_DIR", empty}}
                                       << neither;
        // Qt picks Wayland by its variables alone; then the client library
        // falls back to the socket wayland-0.
        QTest::newRow("only wayland-0 in XDG_RUNTIME_DIR") << QStringList() << Variables{{"XDG_RUNTIME_DIR", wayland}}
                                                           << neither;
        QTest::newRow("wayland-0 in a Wayland session")
            << QStringList() << Variables{{"XDG_RUNTIME_DIR", wayland}, {"XDG_SESSION_TYPE", "wayland"}} << QString();
        QTest::newRow("a Wayland session without its socket")
            << QStringList() << Variables{{"XDG_RUNTIME_DIR", empty}, {"XDG_SESSION_TYPE", "wayland"}} << neither;
        QTest::newRow("empty WAYLAND_DISPLAY beside wayland-0")
            << QStringList() << Variables{{"XDG_RUNTIME_DIR", wayland}, {"WAYLAND_DISPLAY", ""}} << neither;
        QTest::newRow("QT_QPA_PLATFORM=wayland with wayland-0")
            << QStringList() << Variables{{"XDG_RUNTIME_DIR", wayland}, {"QT_QPA_PLATFORM", "wayland"}} << QString();
        QTest::newRow("xcb without DISPLAY")
            << QStringList() << Variables{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}} << noX11;
        QTest::newRow("xcb with options") << QStringList()
                                          << Variables{{"QT_QPA_PLATFORM", "xcb:x=1"}, {"DISPLAY", ":0"}} << QString();
        QTest::newRow("-display for xcb") << QStringList{QStringLiteral("-display"), QStringLiteral(":3")}
                                          << Variables{{"QT_QPA_PLATFORM", "xcb"}} << QString();
        QTest::newRow("wayland-egl without Wayland")
            << QStringList() << Variables{{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", empty}}
            << noWayland();
        QTest::newRow("a list, none reachable")
            << QStringList() << Variables{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"XDG_RUNTIME_DIR", empty}} << neither;
        QTest::newRow("a list, the second reachable")
            << QStringList() << Variables{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}} << QString();
        QTest::newRow("empty QT_QPA_PLATFORM is Qt's default")
            << QStringList() << Variables{{"QT_QPA_PLATFORM", ""}, {"XDG_RUNTIME_DIR", empty}} << neither;
        for (const char* platform : {"offscreen", "minimal", "vnc", "linuxfb", "eglfs"})
            QTest::addRow("%s", platform) << QStringList()
                                          << Variables{{"QT_QPA_PLATFORM", platform}, {"XDG_RUNTIME_DIR", empty}}
                                          << QString();
        QTest::newRow("--platform over QT_QPA_PLATFORM")
            << QStringList{QStringLiteral("--platform"), QStringLiteral("offscreen")}
            << Variables{{"QT_QPA_PLATFORM", "xcb"}} << QString();
        QTest::newRow("-platform xcb over offscreen")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}
            << Variables{{"QT_QPA_PLATFORM", "offscreen"}} << noX11;
        QTest::newRow("-platform without its value")
            << QStringList{QStringLiteral("-platform")} << Variables{{"QT_QPA_PLATFORM", "offscreen"}} << QString();
    }
    void missingDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Variables, variables);
        QFETCH(QString, missing);

        Arguments argv(arguments);
        const QString text = QString::fromStdString(MissingDisplay(argv.pointers, Lookup(variables)));
        if (missing.isEmpty()) {
            QCOMPARE(text, QString());
        } else {
            QVERIFY2(text.startsWith(QStringLiteral("no graphical session: ") + missing + u';'), qPrintable(text));
            // The way out is named: a desktop session, and for X11 a virtual display.
            QVERIFY(text.contains(QStringLiteral("start it from a desktop session")));
            QCOMPARE(text.contains(QStringLiteral("xvfb-run -a tuvra")), missing != noWayland());
        }
    }

    // The order in which Qt 6.4 tries its platforms.
    void qtPlatforms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<QStringList>("platforms");
        const QStringList x11{QStringLiteral("xcb")};
        const QStringList both{QStringLiteral("wayland"), QStringLiteral("xcb")};
        QTest::newRow("nothing set") << QStringList() << Variables() << x11;
        QTest::newRow("DISPLAY") << QStringList() << Variables{{"DISPLAY", ":0"}} << x11;
        QTest::newRow("WAYLAND_DISPLAY and DISPLAY")
            << QStringList() << Variables{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}} << both;
        QTest::newRow("empty WAYLAND_DISPLAY") << QStringList() << Variables{{"WAYLAND_DISPLAY", ""}} << both;
        QTest::newRow("Wayland session") << QStringList() << Variables{{"XDG_SESSION_TYPE", "wayland"}} << both;
        QTest::newRow("X11 session") << QStringList() << Variables{{"XDG_SESSION_TYPE", "x11"}} << x11;
        QTest::newRow("WAYLAND_SOCKET alone") << QStringList() << Variables{{"WAYLAND_SOCKET", "5"}} << x11;
        QTest::newRow("QT_QPA_PLATFORM list with options and capitals")
            << QStringList() << Variables{{"QT_QPA_PLATFORM", "Wayland:a=1;;XCB"}} << both;
        QTest::newRow("the last -platform counts")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--platform"),
                           QStringLiteral("offscreen")}
            << Variables{{"QT_QPA_PLATFORM", "wayland"}} << QStringList{QStringLiteral("offscreen")};
    }
    void qtPlatforms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Variables, variables);
        QFETCH(QStringList, platforms);
        Arguments argv(arguments);
        QStringList found;
        for (const std::string& name : QtPlatforms(argv.pointers, Lookup(variables)))
            found << QString::fromStdString(name);
        QCOMPARE(found, platforms);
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

private:
    static QString noWayland() { return QStringLiteral("WAYLAND_DISPLAY is not set"); }
};

QTEST_APPLESS_MAIN(StartupChecksTest)
#include "startup_checks_test.moc"
