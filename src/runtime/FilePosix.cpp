// The POSIX back end of FileOfByte: every system call on the file is here.

#include "runtime/FilePosix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>

#include "runtime/FileOfByte.h"
#include "runtime/IOCodes.h"

namespace {

#ifdef __linux__
int SystemFallocate(int fd, int mode, off_t offset, off_t length) { return ::fallocate(fd, mode, offset, length); }
constexpr int KeepSize = FALLOC_FL_KEEP_SIZE;
#else
int SystemFallocate(int, int, off_t, off_t)
{
    errno = EOPNOTSUPP;
    return -1;
}
constexpr int KeepSize = 0;
#endif

// btrfs compresses and shares extents behind the writer's back: with
// compress or compress-force, a run of equal bytes takes almost no room. A
// file marked no-copy-on-write is neither compressed nor shared, and the
// mark holds only when set on an empty file. Elsewhere the bytes are stored
// as written, so nothing is asked. Best effort: the allocation ahead also
// takes real room, and a refusal (not the owner) only leaves compression on.
void StoreAsWritten([[maybe_unused]] int fd)
{
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0 || fs.f_type != BTRFS_SUPER_MAGIC)
        return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_NOCOW_FL) != 0)
        return;
    flags |= FS_NOCOW_FL;
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
#endif
}

} // namespace

PosixFileCalls FileCalls = {::write, SystemFallocate, ::close};

int IOCodeFromErrno(int error)
{
    // Raw errno values would collide with the record-file codes (EIO is 5),
    // so every error number lands on a named code.
    switch (error) {
    case 0: return IOCode::None;
    case ENOENT: return IOCode::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return IOCode::InvalidFilename;
    case EMFILE:
    case ENFILE: return IOCode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:
    case ENXIO:
    case ENODEV: return IOCode::AccessDenied;
    case ETXTBSY:
    case EBUSY: return IOCode::SharingViolation;
    // A file-size limit stops the file growing just as a full disk does.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IOCode::NoSpace;
    default: return IOCode::GeneralFailure;
    }
}

int FileOfByte::PlatformCode(int systemError) { return IOCodeFromErrno(systemError); }

int FileOfByte::PlatformClose(Handle handle)
{
    // On Linux the descriptor is gone even when close fails (EINTR
    // included), so it is never closed twice.
    return FileCalls.close(static_cast<int>(handle)) == 0 ? 0 : errno;
}

void FileOfByte::PlatformOpen()
{
    // No O_TRUNC here: the file is cut only once it is known to be a regular
    // file. O_NOFOLLOW refuses a symbolic link (ELOOP); O_NONBLOCK keeps a
    // FIFO from blocking the open; O_RDWR on a directory gives EISDIR.
    const int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    // Nothing was written through fd, so closing it on a failure loses
    // nothing.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Fail(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        SetResult(IOCode::AccessDenied);
        ::close(fd);
        return;
    }
    // An empty file is not cut: on ext4 a truncation to zero makes the
    // final close flush the file's data, which would stall a new file. One
    // of length 0 that still holds blocks allocated ahead is cut, which
    // frees them.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ((info.st_size != 0 || info.st_blocks != 0) && ::ftruncate(fd, 0) != 0)) {
        Fail(errno);
        ::close(fd);
        return;
    }
    StoreAsWritten(fd);
    handle_ = fd;
    SetResult(IOCode::None);
}

bool FileOfByte::PlatformAllocate(std::int64_t length)
{
    // The blocks go past the end, which stays where the writes put it, so
    // the file never holds a byte that was not written.
    const int fd = static_cast<int>(handle_);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0)
        return false;
    // EOPNOTSUPP, ENOSPC and the rest: the writes go on as without it.
    while (FileCalls.fallocate(fd, KeepSize, end, static_cast<off_t>(length)) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void FileOfByte::PlatformWrite(std::span<const std::uint8_t> bytes)
{
    const int fd = static_cast<int>(handle_);
    while (!bytes.empty()) {
        const ssize_t written = FileCalls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return;
        }
        if (written == 0) {
            SetResult(IOCode::WriteTookNothing); // success reported, nothing taken
            return;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    SetResult(IOCode::None);
}
