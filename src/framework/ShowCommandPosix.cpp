#include "framework/ShowCommand.h"

ShowCommand LauncherShowCommand()
{
    // Desktop launchers here pass no show command.
    return ShowCommand::Normal;
}
