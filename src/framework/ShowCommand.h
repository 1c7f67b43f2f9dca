#pragma once
// How the launcher asks the main window to appear.
//
// This is the one place where a platform's launcher show command would be
// read. Desktop launchers on Linux pass none, so LauncherShowCommand() always
// answers Normal here; a port to a platform that has one maps it in this
// function only (a plain minimised request maps to Normal).

enum class ShowCommand {
    Normal,
    Maximized,
    MinimizedNoActivate,
};

ShowCommand LauncherShowCommand();
