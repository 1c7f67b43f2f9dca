#include "framework/SystemEvents.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <windows.h>

#include <cwchar>

#include "framework/TApplication.h"
#include "framework/TForm.h"
#include "runtime/Locale.h"

namespace {

// Qt itself quits the loop when Windows ends the session, but a form that
// defers its close during an operation would keep it from quitting; so the
// end of the session is a termination request as SIGTERM is on POSIX.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(TApplication& application) : application_(application) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        // wParam FALSE: the end was called off.
        if (msg->message == WM_ENDSESSION && msg->wParam != 0)
            application_.RequestTermination();
        return false;
    }

private:
    TApplication& application_;
};

class RegionalSettingsFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
            std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"intl") == 0)
            ReadLocaleSettings();
        // Qt and the window still see the message.
        return false;
    }
};

} // namespace

// A GUI program gets no console events: nothing to catch before Qt.
struct SystemEvents::Watching {
    explicit Watching(TApplication& application) : sessionEnd(application)
    {
        QCoreApplication::instance()->installNativeEventFilter(&regionalSettings);
        QCoreApplication::instance()->installNativeEventFilter(&sessionEnd);
    }
    ~Watching()
    {
        QCoreApplication::instance()->removeNativeEventFilter(&sessionEnd);
        QCoreApplication::instance()->removeNativeEventFilter(&regionalSettings);
    }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

    RegionalSettingsFilter regionalSettings;
    SessionEndFilter sessionEnd;
};

SystemEvents::SystemEvents() = default;

SystemEvents::~SystemEvents()
{
    Stop(false);
}

void SystemEvents::Watch(TApplication& application)
{
    watching_ = std::make_unique<Watching>(application);
}

void SystemEvents::Stop(bool)
{
    watching_.reset();
}
