#include "cli/Space.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/Errors.h"
#include "runtime/FilePosix.h"

namespace {

[[noreturn]] void Fail(int error)
{
    throw EInOutError(IOCodeFromErrno(error), error);
}

} // namespace

FileSystemSpace SpaceHere()
{
    struct statvfs fs {};
    if (statvfs(".", &fs) != 0)
        Fail(errno);
    const auto unit = static_cast<std::int64_t>(fs.f_frsize);
    return {static_cast<std::int64_t>(fs.f_blocks) * unit, static_cast<std::int64_t>(fs.f_bavail) * unit};
}

// flock on the folder itself: no file is left behind, the lock goes with
// the process, and an operation's own lock on Rez.rez is another matter.
bool GuardLock::TryLock()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            return false;
        Fail(error);
    }
    handle_ = fd;
    return true;
}

GuardLock::~GuardLock()
{
    if (handle_ >= 0)
        close(static_cast<int>(handle_));
}
