#pragma once
// The program's operations over the engine: each raises the engine's and
// the run-time's errors, whose texts main() shows as the window's box would.

#include <cstdint>
#include <string>

#include "cli/Arguments.h"
#include "cli/Space.h"

// The byte count an amount asks for; a share counts from whole (the file
// system's size, or for --keep the reserve's).
std::int64_t ByteCountOf(const Amount& amount, std::int64_t whole);

// The status as lines of "key: value", or as one JSON object whose path has
// each byte that is not UTF-8 as U+FFFD.
std::string StatusText(const ReserveFacts& reserve, const FileSystemSpace& space, bool json);
