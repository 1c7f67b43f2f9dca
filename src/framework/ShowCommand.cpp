#include "framework/ShowCommand.h"

#ifdef _WIN32
#include <windows.h>
#endif

ShowCommand LauncherShowCommand()
{
#ifdef _WIN32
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
#else
    // Desktop launchers here pass no show command.
    return ShowCommand::Normal;
#endif
}
