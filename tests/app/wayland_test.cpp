// The program as a real process on a headless Wayland compositor of the
// test's own (sway, no input devices): typed to with wtype, its windows
// found and closed over sway's IPC (swaymsg), pictures taken with grim.
// sway refuses to run as root, so as root the compositor, the program and
// the tools run as the user nobody, in a runtime folder made for it.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <memory>
#include <optional>

#include "WriteGate.h"

namespace {

constexpr int bounded = 20000; // ms, for every wait on a process
constexpr uid_t nobody = 65534;

const QString mainCaption = QStringLiteral("Тувра v1.0.");
const QString boxCaption = QStringLiteral("Тувра v.1.0");

// Runs in the child between fork and exec: only async-signal-safe calls.
void AsTheSessionUser()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(126);
}

// A folder the session user owns, mode 0700.
bool GiveToTheSessionUser(const QString& path)
{
    if (geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), nobody, nobody) != 0)
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

// One of the program's windows as sway shows it.
struct Window {
    qint64 id = 0;
    QString name;
    bool focused = false;
    QRect rect; // the window's outer geometry on the output
};

void CollectWindows(const QJsonObject& node, qint64 pid, QList<Window>& windows)
{
    if (node.value(QStringLiteral("pid")).toInteger() == pid) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        windows << Window{node.value(QStringLiteral("id")).toInteger(), node.value(QStringLiteral("name")).toString(),
                          node.value(QStringLiteral("focused")).toBool(),
                          QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                                rect.value(QStringLiteral("width")).toInt(),
                                rect.value(QStringLiteral("height")).toInt())};
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QString::fromLatin1(children)).toArray())
            CollectWindows(child.toObject(), pid, windows);
    }
}

// Where a picture is dark enough to be a letter's ink.
std::vector<bool> Ink(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<bool> ink(static_cast<std::size_t>(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ink[static_cast<std::size_t>(y) * grey.width() + x] = line[x] < 110;
    }
    return ink;
}

// The text as Qt's Wayland title bar draws it: the default family at 14
// pixels, in black, at the output's scale.
QImage Rendering(const QString& text, int scale)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text).adjusted(-1, -1, 1, 1);
    QImage image(bounds.size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(-bounds.topLeft(), text);
    painter.end();
    return image;
}

// The least share of the rendering's ink that differs from the picture's,
// over every place of the rendering in the picture's top rows.
double BestMismatch(const QImage& picture, int rows, const QImage& rendering)
{
    const std::vector<bool> seen = Ink(picture);
    const std::vector<bool> wanted = Ink(rendering);
    const int width = picture.width(), w = rendering.width(), h = rendering.height();
    const auto inked = std::count(wanted.begin(), wanted.end(), true);
    if (inked == 0 || w > width)
        return 1.0;
    long best = inked;
    for (int top = 0; top + h <= std::min(rows, picture.height()); ++top) {
        for (int left = 0; left + w <= width; ++left) {
            long differ = 0;
            for (int y = 0; y < h && differ < best; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (wanted[static_cast<std::size_t>(y) * w + x] !=
                        seen[static_cast<std::size_t>(top + y) * width + left + x])
                        ++differ;
                }
            }
            best = std::min(best, differ);
        }
    }
    return double(best) / double(inked);
}

// The least share of the inner picture's pixels that differ clearly from
// the outer one's, over every place of the inner picture in the outer one.
double BestPlace(const QImage& outer, const QImage& inner)
{
    const QImage big = outer.convertToFormat(QImage::Format_Grayscale8);
    const QImage small = inner.convertToFormat(QImage::Format_Grayscale8);
    if (small.isNull() || small.width() > big.width() || small.height() > big.height())
        return 1.0;
    const long all = long(small.width()) * small.height();
    long best = all;
    for (int top = 0; top + small.height() <= big.height(); ++top) {
        for (int left = 0; left + small.width() <= big.width(); ++left) {
            long differ = 0;
            for (int y = 0; y < small.height() && differ < best; ++y) {
                const uchar* a = big.constScanLine(top + y) + left;
                const uchar* b = small.constScanLine(y);
                for (int x = 0; x < small.width(); ++x)
                    differ += std::abs(int(a[x]) - int(b[x])) > 48;
            }
            best = std::min(best, differ);
        }
    }
    return double(best) / double(all);
}

QByteArray FileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtimeDirectory; // the session's XDG_RUNTIME_DIR
    QTemporaryDir directory;        // where the program writes Rez.rez
    std::unique_ptr<QProcess> sway;
    std::unique_ptr<QProcess> keyboard;
    QProcessEnvironment session;
    QString noCompositorReason;

    QString ReservePath() const { return directory.filePath(QStringLiteral("Rez.rez")); }

    // Every window floats at the size its program asks for; decorations are
    // the server's unless a test asks the client to draw them.
    bool WriteConfiguration(const QString& path)
    {
        QFile configuration(path);
        if (!configuration.open(QIODevice::WriteOnly))
            return false;
        configuration.write("output HEADLESS-1 resolution 1024x768 scale 1\n"
                            "default_border none\n"
                            "default_floating_border none\n"
                            "for_window [app_id=\".*\"] floating enable\n"
                            // The program under the name tuvra_csd draws its own.
                            "for_window [app_id=\"^tuvra_csd$\"] border csd\n");
        return configuration.flush();
    }

    bool StartCompositor()
    {
        const QStringList tools{QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("wtype"),
                                QStringLiteral("grim")};
        for (const QString& tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                noCompositorReason = tool + QStringLiteral(" is not installed");
                return false;
            }
        }
        if (!runtimeDirectory.isValid() || !directory.isValid() || !GiveToTheSessionUser(runtimeDirectory.path()) ||
            !GiveToTheSessionUser(directory.path())) {
            noCompositorReason = QStringLiteral("no folder for the session user");
            return false;
        }
        const QString configuration = runtimeDirectory.filePath(QStringLiteral("sway.conf"));
        if (!WriteConfiguration(configuration)) {
            noCompositorReason = QStringLiteral("cannot write the compositor's configuration");
            return false;
        }
        if (geteuid() == 0 && ::access(TUVRA_PROGRAM, R_OK) == 0) {
            // The user nobody must reach the program through the build folder.
            QProcess probe;
            probe.setChildProcessModifier(AsTheSessionUser);
            probe.start(QStringLiteral("/bin/test"), {QStringLiteral("-x"), QStringLiteral(TUVRA_PROGRAM)});
            if (!probe.waitForFinished(bounded) || probe.exitCode() != 0) {
                noCompositorReason = QStringLiteral("the user nobody cannot run " TUVRA_PROGRAM
                                                    " (a folder on the way is closed to it)");
                return false;
            }
        }

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), directory.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory.path());
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        session = environment;
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        sway = std::make_unique<QProcess>();
        sway->setProcessEnvironment(environment);
        sway->setChildProcessModifier(AsTheSessionUser);
        sway->setStandardOutputFile(runtimeDirectory.filePath(QStringLiteral("sway.log")));
        sway->setStandardErrorFile(runtimeDirectory.filePath(QStringLiteral("sway.log")));
        sway->start(QStandardPaths::findExecutable(QStringLiteral("sway")),
                    {QStringLiteral("--config"), configuration});

        // Ready once both its sockets are there and its IPC answers.
        QDeadlineTimer deadline(bounded);
        while (!deadline.hasExpired() && sway->state() != QProcess::NotRunning) {
            const QDir runtime(runtimeDirectory.path());
            const QStringList display = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System)
                                            .filter(QRegularExpression(QStringLiteral("^wayland-\\d+$")));
            const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            if (!display.isEmpty() && !ipc.isEmpty()) {
                session.insert(QStringLiteral("WAYLAND_DISPLAY"), display.first());
                session.insert(QStringLiteral("SWAYSOCK"), runtime.filePath(ipc.first()));
                if (Run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_version")}).has_value())
                    return StartKeyboard();
            }
            QTest::qWait(50);
        }
        noCompositorReason = QStringLiteral("sway did not start: ") +
                             QString::fromUtf8(FileContent(runtimeDirectory.filePath(QStringLiteral("sway.log"))))
                                 .trimmed()
                                 .split(u'\n')
                                 .last();
        return false;
    }

    // With no input device the seat has no keyboard, and each wtype's own
    // comes and goes before the program has bound it; a virtual keyboard
    // held for the whole session (a wtype that waits a day) keeps one there.
    bool StartKeyboard()
    {
        keyboard = std::make_unique<QProcess>();
        keyboard->setProcessEnvironment(session);
        keyboard->setChildProcessModifier(AsTheSessionUser);
        keyboard->start(QStandardPaths::findExecutable(QStringLiteral("wtype")),
                        {QStringLiteral("-s"), QStringLiteral("86400000"), QStringLiteral("-k"), QStringLiteral("Shift_L")});
        keyboard->waitForStarted(bounded);
        QDeadlineTimer deadline(bounded);
        while (!deadline.hasExpired() && keyboard->state() == QProcess::Running) {
            const std::optional<QByteArray> inputs =
                Run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_inputs")});
            if (inputs && inputs->contains("\"keyboard\""))
                return true;
            QTest::qWait(50);
        }
        noCompositorReason = QStringLiteral("wtype's virtual keyboard did not appear in the seat");
        return false;
    }

    void StopKeyboard()
    {
        keyboard->terminate();
        if (!keyboard->waitForFinished(bounded)) {
            keyboard->kill();
            keyboard->waitForFinished(bounded);
        }
    }

    // A tool of the session; its standard output, or nothing when it failed.
    std::optional<QByteArray> Run(const QString& tool, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(session);
        process.setChildProcessModifier(AsTheSessionUser);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStandardPaths::findExecutable(tool), arguments);
        if (!process.waitForFinished(bounded)) {
            process.kill();
            process.waitForFinished(bounded);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }

    QList<Window> Windows(const QProcess& program)
    {
        QList<Window> windows;
        const QJsonDocument tree =
            QJsonDocument::fromJson(Run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")})
                                        .value_or(QByteArray()));
        CollectWindows(tree.object(), program.processId(), windows);
        return windows;
    }

    std::optional<Window> Find(const QProcess& program, const QString& caption)
    {
        const QList<Window> windows = Windows(program);
        const auto found = std::find_if(windows.begin(), windows.end(),
                                        [&](const Window& window) { return window.name == caption; });
        return found == windows.end() ? std::nullopt : std::optional<Window>(*found);
    }

    // Waits until the program's window of that caption has the keys, and
    // for the box to be gone when the main window has them again.
    bool WaitForKeys(const QProcess& program, const QString& caption)
    {
        QDeadlineTimer deadline(bounded);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            const std::optional<Window> window = Find(program, caption);
            if (window && window->focused && (caption == boxCaption || !Find(program, boxCaption)))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Each wtype brings a keyboard of its own, and the seat's switch to it
    // and back makes the compositor take the keyboard focus from the window
    // and give it again; Qt makes the window active again only after a round
    // trip to the compositor, and drops keys that come before. So each wtype
    // waits a little before its keys.
    void Wtype(QStringList arguments)
    {
        Run(QStringLiteral("wtype"), QStringList{QStringLiteral("-s"), QStringLiteral("300")} + arguments);
    }
    void Type(const QString& text) { Wtype({text}); }
    void Key(const QString& key) { Wtype({QStringLiteral("-k"), key}); }
    void AltKey(const QString& key)
    {
        Wtype({QStringLiteral("-M"), QStringLiteral("alt"), key, QStringLiteral("-m"), QStringLiteral("alt")});
    }

    // A picture of the window as the compositor shows it.
    QImage Picture(const Window& window)
    {
        const QString file = runtimeDirectory.filePath(QStringLiteral("picture.png"));
        QFile::remove(file);
        const QString geometry = QStringLiteral("%1,%2 %3x%4")
                                     .arg(window.rect.x())
                                     .arg(window.rect.y())
                                     .arg(window.rect.width())
                                     .arg(window.rect.height());
        if (!Run(QStringLiteral("grim"), {QStringLiteral("-g"), geometry, file}))
            return {};
        return QImage(file);
    }

    // The program's main window once the compositor shows it.
    std::optional<Window> WaitForWindow(const QProcess& program)
    {
        QDeadlineTimer deadline(bounded);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            if (std::optional<Window> window = Find(program, mainCaption))
                return window;
            QTest::qWait(50);
        }
        qWarning("no window \"%s\" of process %lld within %d ms", qPrintable(mainCaption), program.processId(),
                 bounded);
        return std::nullopt;
    }

    bool Move(const Window& window, int x, int y)
    {
        return Run(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] move position %2 %3").arg(window.id).arg(x).arg(y)})
            .has_value();
    }

    // Qt takes keys once it has made its window active, which may come a
    // little after the compositor has given the window the keyboard (a slow
    // build shows it); keys sent meanwhile are lost. So the unit's key goes
    // again until the "Единицы:" box, at the window's right, shows the
    // choice; the chosen unit has the focus then.
    bool ChooseUnitOnceKeysArrive(const QProcess& program, const QString& key)
    {
        const std::optional<Window> main = Find(program, mainCaption);
        if (!main)
            return false;
        const QImage first = Picture(*main);
        const QRect units(first.width() * 115 / 203, 0, first.width() - first.width() * 115 / 203, first.height());
        const QImage before = first.copy(units);
        QDeadlineTimer deadline(bounded);
        while (!before.isNull() && !deadline.hasExpired() && program.state() == QProcess::Running) {
            AltKey(key);
            QTest::qWait(100);
            const QImage now = Picture(*main);
            if (!now.isNull() && now.copy(units) != before)
                return true;
        }
        return false;
    }

    // The compositor's close of a window, as its close button or shortcut
    // would send it.
    bool CloseWindow(const Window& window)
    {
        return Run(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] kill").arg(window.id)}).has_value();
    }

    // With a gate, the program's writes to Rez.rez wait at it after the
    // first `pass` of them.
    void StartProgram(QProcess& program, const QString& path = QStringLiteral(TUVRA_PROGRAM),
                      const WriteGate* gate = nullptr, int pass = 0)
    {
        QProcessEnvironment environment = session;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // Under LeakSanitizer: what Qt's Wayland client keeps until exit,
        // found through the whole stack of each allocation.
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=" TUVRA_LSAN_SUPPRESSIONS ":print_suppressions=0"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("fast_unwind_on_malloc=0"));
        if (gate != nullptr)
            gate->AddTo(environment, QStringLiteral("Rez.rez"), pass);
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(directory.path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier(AsTheSessionUser);
        program.start(path, QStringList());
        program.waitForStarted(bounded);
    }

    void ExpectEndWithZero(QProcess& program)
    {
        QVERIFY(program.waitForFinished(bounded));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        if (!StartCompositor())
            qWarning("Tests on Wayland are skipped: %s", qPrintable(noCompositorReason));
    }

    void cleanupTestCase()
    {
        for (QProcess* process : {keyboard.get(), sway.get()}) {
            if (process == nullptr)
                continue;
            process->terminate();
            if (!process->waitForFinished(bounded)) {
                process->kill();
                process->waitForFinished(bounded);
            }
        }
    }

    void init()
    {
        if (!noCompositorReason.isEmpty())
            QSKIP(qPrintable(noCompositorReason));
        QFile::remove(ReservePath());
    }

    // A size typed, a unit chosen with its key, Enter creates Rez.rez; Esc
    // ends the program with 0.
    void createAndEsc()
    {
        QProcess program;
        StartProgram(program);
        QVERIFY2(WaitForKeys(program, mainCaption), "the main window does not get the keys");

        QVERIFY2(ChooseUnitOnceKeysArrive(program, QStringLiteral("k")), "Alt+K did not choose Kb");
        Key(QStringLiteral("Tab")); // from the chosen unit to the size field
        Type(QStringLiteral("5"));
        Key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(FileContent(ReservePath()), QByteArray(5120, '\2'), bounded);
        QVERIFY(!Find(program, boxCaption));

        Key(QStringLiteral("Escape"));
        ExpectEndWithZero(program);
    }

    // An empty size brings up the error box, and Enter closes it. The
    // compositor's close of the main window while the box is open does
    // nothing; after the box it ends the program as usual. (Keys sent at
    // once after the box may come before Qt has made the main window
    // active again, so the close after it is the compositor's too.)
    void errorBoxAndCloseWhileItIsOpen()
    {
        QProcess program;
        StartProgram(program);
        QVERIFY2(WaitForKeys(program, mainCaption), "the main window does not get the keys");
        const std::optional<Window> main = Find(program, mainCaption);
        QVERIFY(main);

        QVERIFY2(ChooseUnitOnceKeysArrive(program, QStringLiteral("g")), "Alt+G did not choose Gb");
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, boxCaption), "no error box for an empty size");
        QVERIFY(!QFile::exists(ReservePath()));
        QVERIFY(CloseWindow(*main));
        // The close is handled before the key that closes the box.
        Key(QStringLiteral("Return"));
        QVERIFY2(WaitForKeys(program, mainCaption), "the program did not carry on after the box");
        QCOMPARE(program.state(), QProcess::Running);

        QVERIFY(CloseWindow(*main));
        ExpectEndWithZero(program);
    }

    // Keys typed during a create wait for its end. The virtual keyboard that
    // typed them is the seat's only one and leaves at once, which takes the
    // keyboard focus from the window while the keys wait; afterwards they
    // act as typed all the same: Alt+K chooses Kb rather than typing "k"
    // into the field, and Tab and the size that follow reach the field.
    // The create waits at the write gate until the keys are in and the
    // keyboard has gone.
    void keysQueuedDuringCreateFromAKeyboardThatLeft()
    {
        WriteGate gate;
        QVERIFY(gate.IsValid());
        QVERIFY(GiveToTheSessionUser(QString::fromStdString(gate.Folder())));
        constexpr int writesBeforeTheGate = 2;
        QProcess program;
        StartProgram(program, QStringLiteral(TUVRA_PROGRAM), &gate, writesBeforeTheGate);
        QVERIFY2(WaitForKeys(program, mainCaption), "the main window does not get the keys");
        QVERIFY2(ChooseUnitOnceKeysArrive(program, QStringLiteral("m")), "Alt+M did not choose Mb");
        Key(QStringLiteral("Tab"));
        Type(QStringLiteral("20"));
        StopKeyboard();

        // One keyboard starts the create and types on while it runs. The
        // gate, not the size, keeps it running; a small one waits little for
        // a slow disk afterwards.
        const qint64 count = 20LL << 20;
        Wtype({QStringLiteral("-k"), QStringLiteral("Return"), QStringLiteral("-s"), QStringLiteral("300"),
               QStringLiteral("-M"), QStringLiteral("alt"), QStringLiteral("k"), QStringLiteral("-m"),
               QStringLiteral("alt"), QStringLiteral("-k"), QStringLiteral("Tab"), QStringLiteral("2E1")});
        QVERIFY(gate.WaitUntilReached([&program] { return program.state() == QProcess::Running; }));
        const qint64 written = QFileInfo(ReservePath()).size();
        QVERIFY2(written < count,
                 qPrintable(QStringLiteral("the keys did not come during the create (%1 bytes written)").arg(written)));
        QCOMPARE(written, writesBeforeTheGate << 20);
        gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(ReservePath()).size(), count / 10 * 10, bounded * 3);
        QVERIFY(StartKeyboard());
        QVERIFY2(WaitForKeys(program, mainCaption), "the main window does not get the keys after the create");

        Key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(ReservePath()).size(), qint64(20480), bounded);
        QVERIFY(!Find(program, boxCaption));
        Key(QStringLiteral("Escape"));
        ExpectEndWithZero(program);
    }

    // With client-side decorations Qt draws the title bar; the whole caption
    // must be readable there at scale 1 and 2. Its picture is searched for
    // the caption as Qt renders it; the part "Тувра v1." shows that the
    // search finds the title at all.
    void captionWithClientSideDecorations_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("scale 1") << 1;
        QTest::newRow("scale 2") << 2;
    }
    void captionWithClientSideDecorations()
    {
        QFETCH(int, scale);
        // The same program under another name, so that the compositor's
        // rule for client-side decorations applies to it alone.
        const QString copy = runtimeDirectory.filePath(QStringLiteral("tuvra_csd"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(QStringLiteral(TUVRA_PROGRAM), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(Run(QStringLiteral("swaymsg"), {QStringLiteral("output HEADLESS-1 scale %1").arg(scale)}).has_value());
        const int titleRows = 40 * scale;
        const QImage partRendering = Rendering(QStringLiteral("Тувра v1."), scale);

        // Both at once, side by side: the form as the compositor shows it
        // without any title bar (its client area alone, at the designed
        // size), and with Qt's. Their pictures are taken again until the
        // form shows whole under the title bar and the title is found, or
        // for 30 s: a window's first frames may still change (the scale
        // comes after the first), and a picture of one of them is no answer.
        QProcess plainProgram;
        StartProgram(plainProgram);
        QProcess program;
        StartProgram(program, copy);
        std::optional<Window> plainWindow = WaitForWindow(plainProgram);
        std::optional<Window> main = WaitForWindow(program);
        QVERIFY(plainWindow && main);
        QVERIFY(Move(*plainWindow, 0, 0));
        QVERIFY(Move(*main, plainWindow->rect.width() + 16, 0));
        // Qt draws an inactive window's title in grey.
        QVERIFY(Run(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] focus").arg(main->id)}).has_value());

        QImage plain, picture;
        double ink = 0, client = 1, part = 1;
        QDeadlineTimer deadline(30000);
        do {
            QTest::qWait(100);
            plainWindow = Find(plainProgram, mainCaption);
            main = Find(program, mainCaption);
            QVERIFY(plainWindow && main);
            plain = Picture(*plainWindow);
            picture = Picture(*main);
            if (plain.isNull() || picture.isNull())
                continue;
            const std::vector<bool> plainInk = Ink(plain);
            ink = double(std::count(plainInk.begin(), plainInk.end(), true)) / double(plainInk.size());
            client = BestPlace(picture, plain);
            part = BestMismatch(picture, titleRows, partRendering);
        } while ((ink < 0.01 || client >= 0.02 || part >= 0.10) && !deadline.hasExpired());

        const QString file = runtimeDirectory.filePath(QStringLiteral("window-%1.png").arg(scale));
        const QString plainFile = runtimeDirectory.filePath(QStringLiteral("plain-%1.png").arg(scale));
        QVERIFY(!picture.isNull() && picture.save(file) && !plain.isNull() && plain.save(plainFile));
        QVERIFY(CloseWindow(*plainWindow));
        ExpectEndWithZero(plainProgram);
        Run(QStringLiteral("swaymsg"), {QStringLiteral("output HEADLESS-1 scale 1")});
        QVERIFY(CloseWindow(*main));
        ExpectEndWithZero(program);

        // Under the title bar the whole form shows, each control where it is
        // without one.
        qInfo("scale %d: window %dx%d around a form of %dx%d (%.3f of it ink); the least share of differing pixels "
              "where the form lies: %.3f",
              scale, main->rect.width(), main->rect.height(), plain.width() / scale, plain.height() / scale, ink,
              client);
        QVERIFY2(ink >= 0.01, qPrintable(QStringLiteral("the form shows nothing in %1").arg(plainFile)));
        QVERIFY2(client < 0.02, qPrintable(QStringLiteral("the form is not whole in %1").arg(file)));

        const double whole = BestMismatch(picture, titleRows, Rendering(mainCaption, scale));
        qInfo("scale %d: window %dx%d; the least mismatch of the ink: %.3f for \"Тувра v1.\", %.3f for the whole "
              "caption",
              scale, main->rect.width(), main->rect.height(), part, whole);
        QVERIFY2(part < 0.10, qPrintable(QStringLiteral("no title found in %1").arg(file)));
        // Qt 6.4's title bar (the bradient decoration) centres the title over
        // the whole width, draws it at 14 pixels and clips it at the
        // minimize button: at 203 pixels wide no more than about 55 pixels
        // of text show on the right of the centre's reach, and the caption
        // takes 72 even in DejaVu Sans Condensed. No fix yet.
        QEXPECT_FAIL("", "Qt's own title bar cuts the caption to \"Тувра v1.\"; not fixed yet", Continue);
        QVERIFY2(whole < 0.10, qPrintable(QStringLiteral("the caption is cut in %1").arg(file)));
    }
};

QTEST_MAIN(WaylandTest)
#include "wayland_test.moc"
