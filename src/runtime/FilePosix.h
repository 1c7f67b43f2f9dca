#pragma once
// What the POSIX back end of FileOfByte shows beyond the shared interface:
// the mapping of error numbers to I/O codes, and the system calls it makes
// to write, allocate, lock, write out, wait for the disk and close, reached
// through one table so that a test can stand in for the system (a write
// that takes nothing, an interrupted or short write, a refused write, flag,
// allocation or lock, a failed write-back or close).

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

// Linux 6.14's uncached buffered write: the pages are written back and
// dropped as the writes go. Older headers lack the name.
#ifndef RWF_DONTCACHE
#define RWF_DONTCACHE 0x00000080
#endif

struct PosixFileCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    // pwritev2(2). Where the system has none, a call that fails with
    // EOPNOTSUPP; a kernel or file system without a flag refuses it with
    // EOPNOTSUPP (EINVAL before Linux 6.14) and writes nothing.
    ssize_t (*pwritev2)(int fd, const struct iovec* vectors, int count, off_t offset, int flags);
    // fallocate(2); where the system has none, a call that fails with
    // EOPNOTSUPP.
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    // sync_file_range(2); where the system has none, a call that fails with
    // ENOSYS.
    int (*syncFileRange)(int fd, off_t offset, off_t length, unsigned int flags);
    // posix_fadvise(3): returns the error number, not -1.
    int (*fadvise)(int fd, off_t offset, off_t length, int advice);
    // flock(2); a file system without locks refuses it with ENOLCK or
    // EOPNOTSUPP.
    int (*flock)(int fd, int operation);
    // fdatasync(2).
    int (*fdatasync)(int fd);
    int (*close)(int fd);
};

// The calls in use: the system's own unless a test has replaced them.
extern PosixFileCalls FileCalls;

// The I/O code for an errno value.
int IOCodeFromErrno(int error);
