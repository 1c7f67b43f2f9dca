#include "framework/TApplication.h"

#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <csignal>

#include "framework/Accessibility.h"
#include "framework/CloseDeferral.h"
#include "framework/ErrorDisplay.h"
#include "framework/FontSubstitution.h"
#include "framework/KeyRouting.h"
#include "framework/PaintThreads.h"
#include "framework/TForm.h"
#include "framework/Translations.h"
#include "runtime/Locale.h"
#include "runtime/Termination.h"

TApplication* Application = nullptr;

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
    SubstituteDesignedFonts();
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
    QTimer::singleShot(std::chrono::milliseconds(300), this, [this] { errorBox_.Prepare(title_); });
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
    errorBox_.Show(title_, message);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &qt_ && event->type() == QEvent::LocaleChange) {
        ReadLocaleSettings();
        return false;
    }
    if (DeferredClose(*this, watched, event))
        return true;
    if (buildingForm_ && event->type() == QEvent::FontChange && qobject_cast<TForm*>(watched) != nullptr)
        QApplication::setFont(static_cast<TForm*>(watched)->font());
    return RoutedToForm(watched, event);
}
