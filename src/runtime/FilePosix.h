#pragma once
// What the POSIX back end of FileOfByte shows beyond the shared interface:
// the mapping of error numbers to I/O codes, and the system calls it makes
// to write, allocate and close, reached through one table so that a test
// can stand in for the system (a write that takes nothing, an interrupted
// or short write, a refused write or allocation, a failed close).

#include <sys/types.h>

#include <cstddef>

struct PosixFileCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    // fallocate(2); where the system has none, a call that fails with
    // EOPNOTSUPP.
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*close)(int fd);
};

// The calls in use: the system's own unless a test has replaced them.
extern PosixFileCalls FileCalls;

// The I/O code for an errno value.
int IOCodeFromErrno(int error);
