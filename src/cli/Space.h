#pragma once
// What the disk says: the file system's size and the room left on it, and
// what Rez.rez holds. One back end per platform (SpacePosix.cpp, ...).

#include <cstdint>
#include <optional>
#include <string>

struct FileSystemSpace {
    std::int64_t size = 0;
    // The room an unprivileged program can still take.
    std::int64_t available = 0;
};

// The file system that holds the current folder; raises EInOutError.
FileSystemSpace SpaceHere();

struct ReserveFacts {
    std::string path; // absolute
    bool exists = false;
    // A symbolic link or anything but a regular file; the engine refuses it.
    bool regular = false;
    std::int64_t length = 0;
    // The bytes the file takes on the disk.
    std::int64_t allocated = 0;
    // Which file it is; 0 on Windows, where the allocation alone tells.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Rez.rez in the current folder, not following a symbolic link; raises
// EInOutError when it cannot be looked at.
ReserveFacts ReserveHere();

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
