/*
 * Picks the regional-settings broadcast out of the native message stream and rereads the locale on
 * it.
 */
#include "framework/RegionalSettingsWindows.h"

#include <QByteArray>

#include <windows.h>

#include <cwchar>

#include "runtime/Locale.h"

bool RegionalSettingsFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // lParam can be null, so it is tested before wcscmp reads through it.
    if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
        std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"intl") == 0)
        ReadLocaleSettings();
    // Qt and the window still see the message.
    return false;
}
