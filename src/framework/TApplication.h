#pragma once
// The application object: starts Qt, owns the forms, runs the loop and shows
// the errors that escape program code.

#include <QApplication>
#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ShowCommand.h"

class TForm;

class TApplication : public QObject {
    Q_OBJECT
public:
    // Starts the platform: Qt, the locale's number settings, the fallback
    // for the designed font, and a quit on SIGTERM or SIGHUP (session end).
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Runs InitializeHook if one is set; the program sets none.
    void Initialize();
    std::function<void()> InitializeHook;

    // The title is the error box's caption. It is deliberately not Qt's
    // applicationDisplayName, which Qt would append to every window title.
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // The icon of the application (the taskbar's, where the desktop uses it).
    void SetIcon(const QIcon& icon);

    // Builds the form, still hidden; the first one created is the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        AddForm(std::move(form));
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form as the launcher asks and runs the loop until
    // Terminate(). The exit code is 0 on every path.
    int Run();
    void Terminate();

    // Shows a form as a show command asks.
    static void ShowForm(TForm& form, ShowCommand command);

    // The error display: any mouse grab is released, the full-stop rule is
    // applied, and a modal box with the title as caption, the stop icon and
    // one OK button is shown over the active window. Afterwards that window
    // is active again with the focus on the control that had it.
    void ShowException(const std::string& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddForm(std::unique_ptr<TForm> form);
    void InstallSessionEndHandler();

    QApplication qt_;
    QString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    struct SessionEnd;
    std::unique_ptr<SessionEnd> sessionEnd_;
};

// The one application object, set while it exists.
extern TApplication* Application;
