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

#include <string>

// Starts them; returns what was missing when a thread could not be had,
// empty when all started.
std::string PreparePaintThreads();
