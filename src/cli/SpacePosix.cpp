#include "cli/Space.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "runtime/Errors.h"
#include "runtime/IOCodes.h"

namespace {

constexpr const char* ReserveFileName = "Rez.rez";

// The engine's mapping of system errors is private to it; these are the
// codes the two calls here can meet.
[[noreturn]] void Fail(int error)
{
    switch (error) {
    case ENOENT: throw EInOutError(IOCode::FileNotFound, error);
    case EACCES:
    case EPERM: throw EInOutError(IOCode::AccessDenied, error);
    case EMFILE:
    case ENFILE: throw EInOutError(IOCode::TooManyOpenFiles, error);
    default: throw EInOutError(IOCode::GeneralFailure, error);
    }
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

ReserveFacts ReserveHere()
{
    ReserveFacts facts;
    facts.path = (std::filesystem::current_path() / ReserveFileName).string();
    struct stat st {};
    if (lstat(ReserveFileName, &st) != 0) {
        if (errno == ENOENT)
            return facts;
        Fail(errno);
    }
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.length = st.st_size;
    facts.allocated = static_cast<std::int64_t>(st.st_blocks) * 512;
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.inode = static_cast<std::uint64_t>(st.st_ino);
    return facts;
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
