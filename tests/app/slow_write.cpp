// Preloaded into the program by termination_test: every write to a regular
// file takes a while, as on a slow disk, so that a create is surely still
// running when the test presses a button or sends a signal. Other writes
// (the display's and the buses' sockets, the signal pipe) are left alone.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <ctime>

namespace {

void SlowForFiles(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const timespec pause{0, 40 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    SlowForFiles(fd);
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" ssize_t pwritev2(int fd, const struct iovec* vectors, int count, off_t offset, int flags)
{
    SlowForFiles(fd);
    // The raw call takes the offset in two halves.
    return ::syscall(SYS_pwritev2, fd, vectors, count, static_cast<unsigned long>(offset),
                     static_cast<unsigned long>(static_cast<unsigned long long>(offset) >> 32), flags);
}
