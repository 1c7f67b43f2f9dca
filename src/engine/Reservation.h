#pragma once
// The window's program-wide reservation state and its three calls, over the
// engine's values (engine/Reserve.h): the chosen unit, the byte count
// computed from the size text, and the reservation file "Rez.rez".

#include <cstdint>
#include <string_view>

#include "engine/Progress.h"
#include "engine/Reserve.h"

// 0 until a unit is chosen; then one of engine::Unit's codes.
extern std::int32_t SizeUnit;
// Held in 64 bits so that counts of 2 Gb and more are not wrapped.
extern std::int64_t ByteCount;
// engine::FillValue once a create has opened the file.
extern std::uint8_t FillByte;
// Stays open from one operation to the next.
extern engine::Reserve ReserveFile;

// Converts the size text (UTF-8, the whole field) with the current unit and
// stores the count in ByteCount; on an error ByteCount keeps its value.
void ComputeByteCount(std::string_view text);

// ComputeByteCount, then ReserveFile's create of ByteCount bytes; a text
// that does not convert leaves the file untouched.
void CreateReserveFile(std::string_view text, ProgressIndicator& progress, StatusLine& status,
                       KeepAlive& alive = NoKeepAlive());

// ReserveFile's release: cut back to zero length.
void EmptyReserveFile(ProgressIndicator& progress, StatusLine& status, KeepAlive& alive = NoKeepAlive());
