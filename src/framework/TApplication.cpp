#include "framework/TApplication.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>

#include "framework/Accessibility.h"
#include "framework/CaptionWidth.h"
#include "framework/ErrorDisplay.h"
#include "framework/Events.h"
#include "framework/PaintThreads.h"
#include "framework/TForm.h"
#include "framework/Translations.h"
#include "runtime/Errors.h"
#include "runtime/Locale.h"
#include "runtime/Termination.h"

TApplication* Application = nullptr;

namespace {

// Set on a form whose close request waits for the end of an operation.
constexpr char closeDeferredProperty[] = "TuvraCloseDeferred";

} // namespace

namespace {

// 130 after SIGINT, as a program ended by Ctrl+C gives; 0 otherwise.
int TerminationExitCode()
{
    return TerminationSignal() == SIGINT ? 128 + SIGINT : 0;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : platformStartReport_(argc, argv)
    , qt_(argc, argv)
{
    // Without a screen the first window would end in Qt's fatal message.
    if (QGuiApplication::primaryScreen() == nullptr)
        throw StartupError(platformStartReport_.Failure(QStringLiteral("no screen to show the window on")));
    // Before any window paints, while threads and descriptors are there;
    // Qt's own complaint about a thread it could not start joins the line.
    if (const std::string missing = PreparePaintThreads(); !missing.empty())
        throw StartupError(platformStartReport_.Failure(QString::fromStdString(missing)));
    platformStartReport_.Done();
    // Only the main form's closing ends the program, not the last window.
    qt_.setQuitOnLastWindowClosed(false);
    // The designed font is a Windows one; where it is missing, use a sans
    // font with Cyrillic letters, preferring those of about its width so
    // that the texts fit the designed layout.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    // Windows names its dialog and message-box font by the aliases "MS
    // Shell Dlg" and "MS Shell Dlg 2", which Qt does not find among the
    // installed families where they are only a registry entry (Wine): the
    // error box came out in a serif face. Tahoma is what Windows and Wine
    // map them to.
    for (const QString& alias : {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")})
        QFont::insertSubstitutions(alias, {QStringLiteral("Tahoma"), QStringLiteral("Microsoft Sans Serif"),
                                           QStringLiteral("DejaVu Sans")});
    ReadLocaleSettings();
    // At home on the user's desktop: Qt's own texts in the user's language,
    // and our controls described to assistive technology.
    InstallTranslations(qt_, QLocale::system());
    InstallAccessibility();
    qt_.installEventFilter(this);
    systemEvents_.Watch(*this);
    // About 20 ms of work: late enough not to hold up the main window's
    // first frame, and before anyone can have typed a size and pressed
    // create. An earlier box has the spare descriptors all the same.
    QTimer::singleShot(std::chrono::milliseconds(300), this, &TApplication::PrepareErrorBox);
    // Last, so that a constructor that throws leaves no dangling pointer.
    SetErrorDisplay([this](const std::string& message) { ShowException(message); });
    Application = this;
}

TApplication::~TApplication()
{
    SetErrorDisplay(nullptr);
    qt_.removeEventFilter(this);
    for (const QPointer<TForm>& form : forms_)
        delete form.data();
    systemEvents_.Stop(TerminationRequested());
    Application = nullptr;
    // What is left is Qt's own clean-up, which can hang on Wayland; a
    // desktop calls a window hung after 5 s.
    teardownDeadline_.Arm(std::chrono::seconds(5), TerminationExitCode());
}

void TApplication::Initialize()
{
    if (InitializeHook)
        InitializeHook();
}

void TApplication::SetIcon(const QIcon& icon)
{
    QApplication::setWindowIcon(icon);
}

TApplication::FormConstruction::FormConstruction(TApplication& application)
    : application_(application)
    , desktopFont_(QApplication::font())
{
    application_.buildingForm_ = true;
}

TApplication::FormConstruction::~FormConstruction()
{
    application_.buildingForm_ = false;
    if (QApplication::font() != desktopFont_)
        QApplication::setFont(desktopFont_);
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    // The native window exists from here on, hidden until Run().
    form->winId();
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
        connect(mainForm_, &TForm::Closed, this, &TApplication::Terminate);
    }
    forms_.emplace_back(form.get());
    form.release();
}

int TApplication::Run()
{
    if (!TerminationRequested()) {
        if (mainForm_ != nullptr)
            ShowForm(*mainForm_, LauncherShowCommand());
        qt_.exec();
    }
    return TerminationExitCode();
}

void TApplication::Terminate()
{
    QApplication::quit();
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
        this, &TApplication::OperationEnded, context, [call = std::move(call)] { Guarded(call); },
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

void TApplication::RequestTermination()
{
    terminationRequested_ = true;
    if (!Busy())
        Terminate();
}

bool TApplication::TerminationRequested() const
{
    return terminationRequested_ || ::TerminationRequested();
}

void TApplication::ShowForm(TForm& form, ShowCommand command)
{
    switch (command) {
    case ShowCommand::Maximized:
        form.showMaximized();
        form.activateWindow();
        break;
    case ShowCommand::MinimizedNoActivate:
        form.showMinimized();
        break;
    case ShowCommand::Normal:
        form.showNormal();
        form.activateWindow();
        break;
    }
}

void TApplication::ShowException(const std::string& message)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    // Parented to the active window, the box is centred over it on its
    // screen, and as a modal box it blocks input to every other window.
    // Activated again afterwards, that window gives the focus back to the
    // control that had it (Qt does that part).
    QPointer<QWidget> active = QApplication::activeWindow();
    {
        // The error may be that no descriptor is left.
        const SpareDescriptors::Released spares(spareDescriptors_);
        QMessageBox box(QMessageBox::Critical, title_, QString::fromStdString(WithFullStop(message)),
                        QMessageBox::Ok, active);
        WidenForCaption(box);
        box.exec();
    }
    if (active)
        active->activateWindow();
}

void TApplication::PrepareErrorBox()
{
    QMessageBox box(QMessageBox::Critical, title_, QStringLiteral("Too many open files. Нет места на диске."),
                    QMessageBox::Ok);
    box.grab();
    errorBoxFont_ = box.font();
}

// Some platforms (Wayland's xdg_toplevel close) close a window straight away
// rather than queue the request with the user's input; during an operation
// it waits, like a click, and is acted on once the operation ends.
void TApplication::DeferClose(TForm& form)
{
    if (form.property(closeDeferredProperty).toBool())
        return;
    form.setProperty(closeDeferredProperty, true);
    WhenIdle(&form, [&form] {
        form.setProperty(closeDeferredProperty, false);
        form.close();
    });
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &qt_ && event->type() == QEvent::LocaleChange) {
        ReadLocaleSettings();
        return false;
    }
    if (event->type() == QEvent::Close && Busy() && qobject_cast<TForm*>(watched) != nullptr) {
        DeferClose(*static_cast<TForm*>(watched));
        event->ignore();
        return true;
    }
    if (buildingForm_ && event->type() == QEvent::FontChange && qobject_cast<TForm*>(watched) != nullptr)
        QApplication::setFont(static_cast<TForm*>(watched)->font());
    // Keys go to the form's own keyboard rules before the focused control
    // sees them; only the first delivery counts, not Qt's propagation of an
    // ignored key to the parents.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* form = qobject_cast<TForm*>(widget->window());
        if (form != nullptr && (widget == form->focusWidget() || (widget == form && form->focusWidget() == nullptr)))
            return form->DialogKey(static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}
