#pragma once
// The text of --help: the whole program's, or one command's.

#include <string>

#include "cli/Arguments.h"

std::string HelpText(Command::Kind of);
