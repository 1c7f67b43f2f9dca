#pragma once
// The unit codes by name, and the engine's program-wide state as the
// program starts.

#include <cstdint>

#include "engine/Reservation.h"
#include "runtime/Locale.h"

constexpr std::int32_t NoUnit = 0, Byte = 1, Kb = 2, Mb = 3, Gb = 4;

// As at start-up, but with the Russian decimal separator the tests write
// their size texts in.
inline void ResetEngineState()
{
    // The write to the closed file takes a close failure that a test left
    // pending; IOResult clears whatever it reports.
    ReserveFile.Close();
    ReserveFile.BlockWrite({});
    (void)ReserveFile.IOResult();
    SizeUnit = NoUnit;
    ByteCount = 0;
    FillByte = 0;
    SetDecimalSeparator(',');
}
