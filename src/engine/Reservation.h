#pragma once
// The reservation engine: the chosen unit, the byte count computed from the
// size text, and the reservation file "Rez.rez" in the current directory.

#include <cstdint>
#include <string_view>

#include "engine/Progress.h"
#include "runtime/FileOfByte.h"

// 0 until a unit is chosen; 1 Byte, 2 Kb, 3 Mb, 4 Gb.
extern std::int32_t SizeUnit;
// Held in 64 bits so that counts of 2 Gb and more are not wrapped.
extern std::int64_t ByteCount;
extern std::uint8_t FillByte;
// Stays open from one operation to the next.
extern FileOfByte ReserveFile;

// Converts the size text (UTF-8, the whole field) with the current unit and
// stores the count in ByteCount; on an error ByteCount keeps its value.
void ComputeByteCount(std::string_view text);

// Fills "Rez.rez" with ten chunks of ByteCount / 10 bytes of value 2. Every
// call that can block goes through alive.Run(); an EAbort it raises ends the
// create there, with the blocks written so far kept and the room allocated
// beyond them given back.
void CreateReserveFile(std::string_view text, ProgressIndicator& progress, StatusLine& status,
                       KeepAlive& alive = NoKeepAlive());

// Cuts "Rez.rez" back to zero length (creating it if missing), through
// alive.Run(), then beats through the progress bar's passes.
void EmptyReserveFile(ProgressIndicator& progress, StatusLine& status, KeepAlive& alive = NoKeepAlive());
