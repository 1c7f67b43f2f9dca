#pragma once
// Stand-ins for the POSIX back end's system calls, each in place for its
// lifetime. A stand-in sees the number of its call (from 1) and may pass
// the call on to the system.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "runtime/FilePosix.h"

class StandInWrite {
public:
    using Behaviour = std::function<ssize_t(int call, int fd, const void* data, std::size_t size)>;
    explicit StandInWrite(Behaviour behaviour) : previous_(FileCalls.write)
    {
        behaviour_ = std::move(behaviour);
        calls_ = 0;
        FileCalls.write = [](int fd, const void* data, std::size_t size) { return behaviour_(++calls_, fd, data, size); };
    }
    ~StandInWrite() { FileCalls.write = previous_; }
    StandInWrite(const StandInWrite&) = delete;
    StandInWrite& operator=(const StandInWrite&) = delete;
    static int Calls() { return calls_; }

private:
    static inline Behaviour behaviour_;
    static inline int calls_ = 0;
    decltype(PosixFileCalls::write) previous_;
};

class StandInClose {
public:
    // Closes the descriptor, then reports the error number given.
    explicit StandInClose(int error) : previous_(FileCalls.close)
    {
        error_ = error;
        FileCalls.close = [](int fd) {
            ::close(fd);
            errno = error_;
            return -1;
        };
    }
    ~StandInClose() { FileCalls.close = previous_; }
    StandInClose(const StandInClose&) = delete;
    StandInClose& operator=(const StandInClose&) = delete;

private:
    static inline int error_ = 0;
    decltype(PosixFileCalls::close) previous_;
};

class StandInFallocate {
public:
    using Behaviour = std::function<int(int call, int fd, int mode, off_t offset, off_t length)>;
    explicit StandInFallocate(Behaviour behaviour) : previous_(FileCalls.fallocate)
    {
        behaviour_ = std::move(behaviour);
        calls_ = 0;
        FileCalls.fallocate = [](int fd, int mode, off_t offset, off_t length) {
            return behaviour_(++calls_, fd, mode, offset, length);
        };
    }
    // Refuses every call with the error number given.
    static StandInFallocate Refusing(int error)
    {
        return StandInFallocate([error](int, int, int, off_t, off_t) {
            errno = error;
            return -1;
        });
    }
    ~StandInFallocate() { FileCalls.fallocate = previous_; }
    StandInFallocate(const StandInFallocate&) = delete;
    StandInFallocate& operator=(const StandInFallocate&) = delete;
    static int Calls() { return calls_; }

private:
    static inline Behaviour behaviour_;
    static inline int calls_ = 0;
    decltype(PosixFileCalls::fallocate) previous_;
};
