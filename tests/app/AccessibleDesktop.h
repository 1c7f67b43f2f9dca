#pragma once
// A desktop of the test's own for the real program: an Xvfb display and a
// private D-Bus daemon on which the test itself answers for the
// accessibility bus, so that the program's accessible tree can be read and
// its controls pressed there as a screen reader does.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>
#include <memory>
#include <optional>

constexpr int bounded = 20000; // ms, for every wait on a process
// How long a desktop's own calls wait for an answer: a search or a call on
// the accessible tree is retried within it before a test gives up.
constexpr int desktopPatience = 5000; // ms

// An accessible object as AT-SPI names it: its connection and path.
struct AccessibleReference {
    QString service;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(AccessibleReference)

inline QDBusArgument& operator<<(QDBusArgument& argument, const AccessibleReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, AccessibleReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// Tells Qt where the accessibility bus is: the session bus itself, so no
// AT-SPI daemon is needed.
class AccessibilityBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    QString address;
public slots:
    QString GetAddress() const { return address; }
};

class AccessibleDesktop {
public:
    const QString& Display() const { return display_; }
    const QString& BusAddress() const { return accessibilityBus_.address; }
    // Why the display or the bus is not there.
    const QString& Problem() const { return problem_; }
    bool BusStarted() const { return busStarted_; }

    // -displayfd: the server picks a free display and writes its number.
    // -noreset: a program started right after another ended does not meet
    // a server resetting because its last client left.
    bool StartDisplay()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (server.isEmpty() || xdotool_.isEmpty()) {
            problem_ = QStringLiteral("Xvfb or xdotool is not installed");
            return false;
        }
        xvfb_ = StartServer(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                     QStringLiteral("0"), QStringLiteral("1024x768x24")});
        QDeadlineTimer deadline(bounded);
        QByteArray number;
        while (!number.contains('\n') && !deadline.hasExpired() && xvfb_->state() != QProcess::NotRunning) {
            xvfb_->waitForReadyRead(100);
            number += xvfb_->readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            problem_ = QStringLiteral("Xvfb did not start");
            return false;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }

    // The test's connection to the bus goes by `connection`.
    bool StartBus(const QString& connection)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !busDirectory_.isValid()) {
            problem_ = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        QFile configuration(busDirectory_.filePath(QStringLiteral("bus.conf")));
        if (!configuration.open(QIODevice::WriteOnly))
            return false;
        configuration.write("<busconfig><type>session</type><listen>unix:dir=" + busDirectory_.path().toUtf8() +
                            "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        configuration.close();
        busDaemon_ = StartServer(daemon, {QStringLiteral("--config-file=") + configuration.fileName(),
                                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QDeadlineTimer deadline(bounded);
        while (!busDaemon_->canReadLine() && !deadline.hasExpired() && busDaemon_->state() != QProcess::NotRunning)
            busDaemon_->waitForReadyRead(100);
        accessibilityBus_.address = QString::fromUtf8(busDaemon_->readLine()).trimmed();
        connection_ = connection;
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(accessibilityBus_.address, connection));
        if (accessibilityBus_.address.isEmpty() || !bus_->isConnected() ||
            !bus_->registerObject(QStringLiteral("/org/a11y/bus"), &accessibilityBus_, QDBusConnection::ExportAllSlots) ||
            !bus_->registerService(QStringLiteral("org.a11y.Bus"))) {
            problem_ = QStringLiteral("the D-Bus daemon did not start");
            return false;
        }
        qDBusRegisterMetaType<AccessibleReference>();
        qDBusRegisterMetaType<QList<AccessibleReference>>();
        busStarted_ = true;
        return true;
    }

    void Stop()
    {
        if (bus_) {
            bus_.reset();
            QDBusConnection::disconnectFromBus(connection_);
        }
        for (QProcess* server : {busDaemon_.get(), xvfb_.get()})
            StopServer(server);
    }

    // Ends a server of the test's, killed where it does not end by itself.
    static void StopServer(QProcess* server)
    {
        if (server == nullptr)
            return;
        server->terminate();
        if (!server->waitForFinished(bounded)) {
            server->kill();
            server->waitForFinished(bounded);
        }
    }

    QDBusMessage Call(const AccessibleReference& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
        call.setArguments(arguments);
        return bus_->call(call, QDBus::Block, 5000);
    }

    QString Name(const AccessibleReference& object)
    {
        const QDBusReply<QDBusVariant> name =
            Call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        return name.isValid() ? name.value().variant().toString() : QString();
    }

    QList<AccessibleReference> Children(const AccessibleReference& object)
    {
        const QDBusReply<QList<AccessibleReference>> children =
            Call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        return children.isValid() ? children.value() : QList<AccessibleReference>();
    }

    // The top-level windows of the process in its accessible tree. Its
    // bridge reaches the bus on its own time, which may be after the first
    // window is shown.
    QList<AccessibleReference> AccessibleWindows(qint64 pid)
    {
        QList<AccessibleReference> windows;
        for (const QString& service : bus_->interface()->registeredServiceNames().value()) {
            if (bus_->interface()->servicePid(service).value() != static_cast<uint>(pid))
                continue;
            const AccessibleReference root{service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
            windows << Children(root);
        }
        return windows;
    }

    // The first object below `object` with that role (AT-SPI's role name)
    // and, unless empty, that name.
    std::optional<AccessibleReference> Find(const AccessibleReference& object, const QString& role,
                                            const QString& name = {})
    {
        const QDBusReply<QString> found =
            Call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
        if (found.isValid() && found.value() == role && (name.isEmpty() || Name(object) == name))
            return object;
        for (const AccessibleReference& child : Children(object)) {
            if (std::optional<AccessibleReference> match = Find(child, role, name))
                return match;
        }
        return std::nullopt;
    }

    std::optional<AccessibleReference> FindInWindow(qint64 pid, const QString& window, const QString& role,
                                                    const QString& name = {})
    {
        for (const AccessibleReference& top : AccessibleWindows(pid)) {
            if (Name(top) == window) {
                if (std::optional<AccessibleReference> match = Find(top, role, name))
                    return match;
            }
        }
        return std::nullopt;
    }

    // Calls method on the control of that role and name in the window, as
    // assistive technology does; the search, and a call the tree refused
    // (the control gone meanwhile), are tried again within the desktop's
    // patience. A call left unanswered is not: it may have acted. Says what
    // it waited for when it fails.
    bool Act(qint64 pid, const QString& window, const QString& role, const QString& name, const QString& interface,
             const QString& method, const QVariantList& arguments)
    {
        QDeadlineTimer deadline(desktopPatience);
        QString last = QStringLiteral("no such control");
        for (;;) {
            if (const std::optional<AccessibleReference> control = FindInWindow(pid, window, role, name)) {
                const QDBusMessage reply = Call(*control, interface, method, arguments);
                const QDBusReply<bool> done = reply;
                if (done.isValid())
                    return done.value();
                last = reply.errorName() + u' ' + reply.errorMessage();
                if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                    reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout"))
                    break;
            }
            if (deadline.hasExpired())
                break;
            QTest::qWait(50);
        }
        qWarning("%s on the %s \"%s\" in the window \"%s\" of process %lld: %s (waited up to %d ms)",
                 qPrintable(method), qPrintable(role), qPrintable(name), qPrintable(window), pid, qPrintable(last),
                 desktopPatience);
        return false;
    }

    // Presses a button as assistive technology does; no keyboard reaches a
    // Wayland client from outside.
    bool Press(qint64 pid, const QString& window, const QString& name)
    {
        return Act(pid, window, QStringLiteral("push button"), name, QStringLiteral("org.a11y.atspi.Action"),
                   QStringLiteral("DoAction"), {0});
    }

    // The text of the main window's size field.
    bool SetSize(qint64 pid, const QString& text)
    {
        return Act(pid, QStringLiteral("Тувра v1.0."), QStringLiteral("text"), QString(),
                   QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), {text});
    }

    // The windows xdotool's search finds, looked for again within the
    // desktop's patience (a window is mapped on the server's time); says
    // what it looked for when none comes.
    QStringList SearchWindows(const QStringList& arguments) const
    {
        QDeadlineTimer deadline(desktopPatience);
        for (;;) {
            const QStringList found = Xdotool(QStringList{QStringLiteral("search")} + arguments);
            if (!found.isEmpty())
                return found;
            if (deadline.hasExpired()) {
                qWarning("no window for xdotool search %s within %d ms", qPrintable(arguments.join(u' ')),
                         desktopPatience);
                return {};
            }
            QTest::qWait(50);
        }
    }

    // xdotool's output lines on the display; bounded like every other wait.
    QStringList Xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        tool.setProcessEnvironment(environment);
        tool.start(xdotool_, arguments);
        if (!tool.waitForFinished(bounded)) {
            tool.kill();
            tool.waitForFinished(bounded);
            return {};
        }
        return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Ends with the test, also when the test is killed before its clean-up.
    static std::unique_ptr<QProcess> StartServer(const QString& program, const QStringList& arguments)
    {
        auto server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server->start(program, arguments);
        return server;
    }

    QString display_;
    QString xdotool_;
    QString problem_;
    std::unique_ptr<QProcess> xvfb_;
    QTemporaryDir busDirectory_;
    std::unique_ptr<QProcess> busDaemon_;
    AccessibilityBus accessibilityBus_;
    std::unique_ptr<QDBusConnection> bus_;
    QString connection_;
    bool busStarted_ = false;
};
