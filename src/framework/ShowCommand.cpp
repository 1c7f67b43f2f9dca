#include "framework/ShowCommand.h"

ShowCommand LauncherShowCommand()
{
    return ShowCommand::Normal;
}
