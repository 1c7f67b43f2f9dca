#pragma once
// What the disk says: the file system's size and the room left on it (and,
// from the engine, ReserveHere(): what Rez.rez holds). One back end per
// platform (SpacePosix.cpp, ...).

#include <cstdint>

#include "engine/Reserve.h"

struct FileSystemSpace {
    std::int64_t size = 0;
    // The room an unprivileged program can still take.
    std::int64_t available = 0;
};

// The file system that holds the current folder; raises EInOutError.
FileSystemSpace SpaceHere();

// One guard per folder: held while the object lives. Separate from any lock
// the engine takes on Rez.rez for the length of one operation.
class GuardLock {
public:
    // Locks the current folder; false when another guard holds it. Raises
    // EInOutError when the lock cannot be tried at all.
    bool TryLock();
    GuardLock() = default;
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;

private:
    std::intptr_t handle_ = -1;
};
