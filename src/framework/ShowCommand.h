#pragma once
// How the launcher asks the main window to appear.
//
// LauncherShowCommand() reads it: on Windows from the start-up information (a
// plain minimised request maps to Normal); Linux desktop launchers pass
// none, so there it is always Normal.

enum class ShowCommand {
    Normal,
    Maximized,
    MinimizedNoActivate,
};

ShowCommand LauncherShowCommand();
