#pragma once
// The threads Qt would start later, started at start-up while there is room.
//
// Qt's raster painting splits a large fill over the global thread pool and
// waits for the parts. A pool thread ends after 30 s idle, and the next such
// paint starts one anew, which takes a thread and a descriptor for the
// thread's event loop; with either run out, the paint waits for ever for a
// part that never runs, or the event loop's set-up aborts the program. So
// the pool's threads are started once and never end. The accessibility
// bridge, made at the first change a control reports, starts the D-Bus
// thread and waits for it just as blindly; it is made here first.

#include <cstddef>
#include <string>

// Starts them; returns what was missing when a thread could not be had,
// empty when all started.
std::string PreparePaintThreads();

// The platform's part of it.
//
// Why no thread with that stack size (0: the system's default) can be had
// now; empty when one can. Asked before each start, which gives Qt no
// answer: a pool thread that cannot start leaves its part unrun, and the
// D-Bus connection waits for its thread for ever. The stack the C library
// keeps from the probe serves the thread that follows, instead of taking
// room of its own under an address-space limit.
std::string ThreadShortage(std::size_t stackSize);
// Keeps the threads' allocations from reserving room of their own.
void ShareOneAllocationArena();
