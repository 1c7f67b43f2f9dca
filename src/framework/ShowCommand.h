#pragma once
// How the launcher asks the main window to appear.
//
// Each platform reads its launcher's show command in a file of its own:
// ShowCommand.cpp for Linux, whose desktop launchers pass none, so it always
// answers Normal; ShowCommandWindows.cpp for Windows, from the start-up
// information (a plain minimised request maps to Normal there).

enum class ShowCommand {
    Normal,
    Maximized,
    MinimizedNoActivate,
};

ShowCommand LauncherShowCommand();
