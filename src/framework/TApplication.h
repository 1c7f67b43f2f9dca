#pragma once
// The application object: starts Qt, owns the forms, runs the loop and shows
// the errors that escape program code.

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ErrorBox.h"
#include "framework/KeysAsTyped.h"
#include "framework/Operations.h"
#include "framework/ShowCommand.h"
#include "framework/Startup.h"
#include "framework/SystemEvents.h"
#include "framework/TeardownDeadline.h"

class TForm;

class TApplication : public QObject {
    Q_OBJECT
public:
    // Starts the platform: Qt, the locale's number settings, the fallback
    // for the designed font, and a termination on SIGTERM, SIGHUP or SIGINT
    // (a session end, a closed terminal, Ctrl+C), caught from the start.
    // Throws StartupError, before Qt starts, when the display or the file
    // descriptors it needs are missing, and std::runtime_error when the
    // session-end handler cannot be set up; Application is then not set.
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The title is the error box's caption. It is deliberately not Qt's
    // applicationDisplayName, which Qt would append to every window title.
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // The icon of the application (the taskbar's, where the desktop uses it).
    void SetIcon(const QIcon& icon);

    // Builds the form, still hidden, and owns it; the first one created is
    // the main form, whose closing ends the loop. A form deleted elsewhere
    // is forgotten, and after the main form the next one created is main.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        std::unique_ptr<Form> form;
        {
            const FormConstruction construction(*this);
            form = std::make_unique<Form>();
        }
        reference = form.get();
        AddForm(std::move(form));
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form as the launcher asks and runs the loop until
    // Terminate(). The exit code is 0, and 130 after SIGINT as a program
    // ended by Ctrl+C gives; a termination before the loop shows nothing.
    int Run();
    void Terminate();

    // The operation machinery, in Operations.cpp.
    //
    // The one way into an operation (a create, a release): runs work at
    // once under an Operation. During another one it waits for its end and
    // then runs, showing its errors; it is dropped once termination was
    // requested, and while a modal box (the error box) is open, since the
    // window then takes no request of any kind, not even one from
    // assistive technology.
    void RunOperation(QObject* context, std::function<void()> work);

    // A long piece of work on the window's thread. While one runs, the
    // keep-alive repaints and answers the desktop but takes no input: keys,
    // clicks and close requests wait for its end, and so does a
    // termination request.
    class Operation {
    public:
        explicit Operation(TApplication& application);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        TApplication& application_;
    };
    bool Busy() const { return operations_ > 0; }

    // Runs call at once at rest. During an operation, which takes no input,
    // a request can still come from elsewhere (an accessibility action is
    // a D-Bus message): call then runs, showing its errors, after the end.
    void WhenIdle(QObject* context, std::function<void()> call);

    // For a call during an operation that can block (a write, the cut of a
    // large file): runs it on the helper thread, or in place where no
    // thread can be had, and meanwhile handles what is no user input every
    // keep-alive turn. Returns or raises as call did, once it has ended;
    // then raises EAbort if termination was requested.
    void RunBlocking(const std::function<void()>& call);

    // Call often during an operation between steps that do not block;
    // cheap between its turns. Raises EAbort once termination was requested.
    void KeepAlive();

    // What the keep-alive's turns are timed by; tests set their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetKeepAliveClock(Clock clock);

    // A session end (SIGTERM, SIGHUP, SIGINT, Windows' log-off, the main
    // window destroyed by another program): quits at once at rest; during
    // an operation the keep-alive ends it first. Once requested it stays.
    void RequestTermination();
    bool TerminationRequested() const;

    // Shows a form as a show command asks.
    static void ShowForm(TForm& form, ShowCommand command);

    // The error display: any mouse grab is released, the full-stop rule is
    // applied, and a modal box with the title as caption, the stop icon and
    // one OK button is shown over the active window. Afterwards that window
    // is active again with the focus on the control that had it.
    void ShowException(const std::string& message);

signals:
    // The last running operation ended; deferred requests may go on.
    void OperationEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Expose and paint events, the window manager's pings, timers and the
    // termination notifier; keys, clicks and closes stay queued.
    static void ProcessPending();

    // While a form is built, the application font follows the font the form
    // is given: Qt's line edit first lays out its empty text in the
    // application font, which would load the desktop font's glyphs for that
    // alone. Afterwards the desktop's font is back for every other window.
    class FormConstruction {
    public:
        explicit FormConstruction(TApplication& application);
        ~FormConstruction();
        FormConstruction(const FormConstruction&) = delete;
        FormConstruction& operator=(const FormConstruction&) = delete;

    private:
        TApplication& application_;
        QFont desktopFont_;
    };

    void AddForm(std::unique_ptr<TForm> form);

    // First, so that a signal during the start-up is a termination too.
    SystemEvents systemEvents_;
    // Before qt_: they run before Qt starts.
    StartupChecks startupChecks_;
    ProcessPreparation processPreparation_;
    PlatformStartReport platformStartReport_;
    // Before qt_: it watches qt_'s teardown.
    TeardownDeadline teardownDeadline_;
    QApplication qt_;
    KeysAsTyped keysAsTyped_;
    ErrorBox errorBox_;
    QString title_;
    std::vector<QPointer<TForm>> forms_;
    QPointer<TForm> mainForm_;
    bool buildingForm_ = false;
    int operations_ = 0;
    bool terminationRequested_ = false;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point lastKeptAlive_;
    HelperThread helper_;
};

// The one application object, set while it exists.
extern TApplication* Application;
