#pragma once
// The guard of a folder as a Windows service:
//   tuvra-cli -C DIR service install --below MARK --size SIZE [guard options]
//   tuvra-cli -C DIR service remove
// The service manager starts "service run" with the same words; it runs
// the guard until the manager stops it, and writes each line the guard
// prints to the Application event log.

#include <string>
#include <vector>

#include "cli/Arguments.h"

// The service command's words after "service" (its action: install,
// remove or run) into command, whose options the parser has read as the
// guard's, and kept in guardWords. Raises UsageError.
void ReadServiceWords(const std::vector<std::string>& words, Command& command);

// Carries out the command in the current folder; returns the exit code.
int RunService(const Command& command);
