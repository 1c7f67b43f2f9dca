#pragma once
// The program's operations over the engine: each raises the engine's and
// the run-time's errors, whose texts main() shows as the window's box would.

#include <cstdint>
#include <string>

#include "cli/Arguments.h"
#include "cli/Space.h"
#include "engine/Progress.h"
#include "engine/Reserve.h"

// The byte count an amount asks for, read as the window reads its field; a
// share counts from fileSystemSize.
std::int64_t ByteCountOf(const Amount& amount, std::int64_t fileSystemSize);

// Creates Rez.rez of the amount's byte count; a share counts from the
// current folder's file system.
void CreateReserve(const Amount& amount, ProgressIndicator& progress, StatusLine& status, KeepAlive& alive);

// The status as lines of "key: value", or as one JSON object.
std::string StatusText(const ReserveFacts& reserve, const FileSystemSpace& space, bool json);
