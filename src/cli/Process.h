#pragma once
// What the process needs before anything else runs.

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file the program opens later takes its number and receives what
// is meant for a stream; and ignores SIGXFSZ, so that a file-size limit
// ends a write with an error the program reports (and cleans up after)
// instead of killing it. False when a descriptor cannot be opened.
bool PrepareProcess();
