#include "framework/ShowCommand.h"

#include <windows.h>

ShowCommand LauncherShowCommand()
{
    // The launcher's request travels in the start-up information; without
    // STARTF_USESHOWWINDOW it asked for nothing.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0)
        return ShowCommand::Normal;
    switch (startup.wShowWindow) {
    case SW_SHOWMAXIMIZED:
        return ShowCommand::Maximized;
    case SW_SHOWMINNOACTIVE:
        return ShowCommand::MinimizedNoActivate;
    default:
        // A plain minimised request (SW_SHOWMINIMIZED, SW_MINIMIZE) too.
        return ShowCommand::Normal;
    }
}
