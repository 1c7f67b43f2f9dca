#pragma once
// The window's program-wide reservation state as the program starts, for
// the window's tests: each test starts a window of its own in the same
// process.

#include "engine/Reservation.h"
#include "runtime/Locale.h"

// As at start-up, but with the Russian decimal separator the tests write
// their size texts in.
inline void ResetEngineState()
{
    ReserveFile.Close();
    SizeUnit = engine::NoUnit;
    ByteCount = 0;
    FillByte = 0;
    SetDecimalSeparator(',');
}
