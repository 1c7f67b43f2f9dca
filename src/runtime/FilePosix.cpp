// The POSIX back end of FileOfByte: every system call on the file is here.

#include "runtime/FilePosix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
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

#ifdef __linux__
ssize_t SystemPwritev2(int fd, const struct iovec* vectors, int count, off_t offset, int flags)
{
    return ::pwritev2(fd, vectors, count, offset, flags);
}
int SystemSyncFileRange(int fd, off_t offset, off_t length, unsigned int flags)
{
    return ::sync_file_range(fd, offset, length, flags);
}
constexpr unsigned int StartWriteOut = SYNC_FILE_RANGE_WRITE;
constexpr unsigned int WaitForWriteOut = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
#else
ssize_t SystemPwritev2(int, const struct iovec*, int, off_t, int)
{
    errno = EOPNOTSUPP;
    return -1;
}
int SystemSyncFileRange(int, off_t, off_t, unsigned int)
{
    errno = ENOSYS;
    return -1;
}
constexpr unsigned int StartWriteOut = 0;
constexpr unsigned int WaitForWriteOut = 0;
#endif

int SystemFadvise(int fd, off_t offset, off_t length, int advice) { return ::posix_fadvise(fd, offset, length, advice); }

#ifdef __APPLE__
int SystemFdatasync(int fd) { return ::fsync(fd); }
#else
int SystemFdatasync(int fd) { return ::fdatasync(fd); }
#endif

// Where the kernel or the file system cannot write past the cache, files up
// to this size are written as plain buffered writes, which the cache takes
// at memory speed; larger ones would fill it and then wait for the disk
// anyway, so they are written out and dropped as they go (at 2 GiB that
// returned in a third of the time, at 1 GiB it took half again as long).
constexpr std::int64_t BufferedUpTo = std::int64_t{1} << 30;
// The drop-behind works in windows: one being written out while the next
// is written, the one before dropped once it is on the disk.
constexpr std::int64_t DropWindow = std::int64_t{8} << 20;

// sync_file_range over the bytes from offset; 0 or the error number.
int WriteOut(int fd, std::int64_t offset, std::int64_t length, unsigned int flags)
{
    while (FileCalls.syncFileRange(fd, static_cast<off_t>(offset), static_cast<off_t>(length), flags) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// The answer of a kernel or file system that does not take the flag; the
// call wrote nothing.
bool RefusesFlag(int error) { return error == EOPNOTSUPP || error == EINVAL; }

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

PosixFileCalls FileCalls = {::write,        SystemPwritev2, SystemFallocate, SystemSyncFileRange,
                            SystemFadvise, ::flock,         SystemFdatasync, ::close};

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

void FileOfByte::PlatformOpen(Opening opening)
{
    // No O_TRUNC here: the file is cut only once it is known to be a regular
    // file. O_NOFOLLOW refuses a symbolic link (ELOOP); O_NONBLOCK keeps a
    // FIFO from blocking the open; O_RDWR on a directory gives EISDIR.
    const int create = opening == Opening::CreateEmpty ? O_CREAT : 0;
    const int fd = ::open(name_.c_str(), O_RDWR | create | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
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
    // A second name may be another user's file or one in a shared folder:
    // cutting ours would cut it. A file no one may write is read-only for
    // root as well, who would otherwise write it regardless.
    if (info.st_nlink > 1 || (info.st_mode & 0222) == 0) {
        SetResult(IOCode::AccessDenied);
        ::close(fd);
        return;
    }
    // One operation at a time on the file, across programs; taken before
    // the cut, so that a refused open leaves the other's bytes alone. An
    // advisory lock: other programs' plain opens do not feel it. Where the
    // file system keeps no locks (some network and FUSE ones), the open
    // goes on as before locks were taken.
    while (FileCalls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
            break;
        if (errno == EWOULDBLOCK)
            SetResult(IOCode::SharingViolation, errno);
        else
            Fail(errno);
        ::close(fd);
        return;
    }
    // An empty file is not cut: on ext4 a truncation to zero makes the
    // final close flush the file's data, which would stall a new file. One
    // of length 0 that still holds blocks allocated ahead is cut, which
    // frees them.
    const bool cut = opening == Opening::CreateEmpty && (info.st_size != 0 || info.st_blocks != 0);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (cut && ::ftruncate(fd, 0) != 0)) {
        Fail(errno);
        ::close(fd);
        return;
    }
    if (opening == Opening::CreateEmpty)
        StoreAsWritten(fd);
    handle_ = fd;
    SetResult(IOCode::None);
}

void FileOfByte::PlatformUnlock() noexcept
{
    // Fails only on a bad descriptor; the close that follows sometime ends
    // the lock in any case.
    (void)FileCalls.flock(static_cast<int>(handle_), LOCK_UN);
}

void FileOfByte::PlatformSync()
{
    // The data and the length, not the times: what a reservation needs to
    // survive. A write-back that failed earlier is reported here once.
    while (FileCalls.fdatasync(static_cast<int>(handle_)) != 0) {
        if (errno != EINTR) {
            Fail(errno);
            return;
        }
    }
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

bool FileOfByte::PlatformGiveBack() noexcept
{
    // Cutting the file to its own length frees the blocks past its end on
    // ext4, xfs and btrfs alike; a hole punched past the end does not on
    // ext4.
    const int fd = static_cast<int>(handle_);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    while (::ftruncate(fd, info.st_size) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void FileOfByte::PlatformCutTo(std::int64_t length)
{
    // A cut to the file's own length still frees the blocks allocated past
    // its end.
    const int fd = static_cast<int>(handle_);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Fail(errno);
        return;
    }
    while (::ftruncate(fd, static_cast<off_t>(std::min<std::int64_t>(length, info.st_size))) != 0) {
        if (errno != EINTR) {
            Fail(errno);
            return;
        }
    }
    SetResult(IOCode::None);
}

void FileOfByte::PlatformWrite(std::span<const std::uint8_t> bytes)
{
    const int fd = static_cast<int>(handle_);
    const std::int64_t from = written_;
    while (!bytes.empty()) {
        ssize_t written;
        if (writeWay_ == WriteWay::Undecided || writeWay_ == WriteWay::Uncached) {
            // At the file position (-1), as write does.
            const iovec vector{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
            written = FileCalls.pwritev2(fd, &vector, 1, -1, RWF_DONTCACHE);
            if (writeWay_ == WriteWay::Undecided) {
                if (written < 0 && RefusesFlag(errno)) {
                    writeWay_ = expectedLength_ > BufferedUpTo ? WriteWay::DropBehind : WriteWay::Buffered;
                    continue;
                }
                if (written >= 0)
                    writeWay_ = WriteWay::Uncached;
            }
        } else {
            written = FileCalls.write(fd, bytes.data(), bytes.size());
        }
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
        written_ += written;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    SetResult(IOCode::None);
    if (writeWay_ == WriteWay::DropBehind)
        DropBehind(from, written_);
}

void FileOfByte::DropBehind(std::int64_t from, std::int64_t to)
{
    const int fd = static_cast<int>(handle_);
    // Each window the writes have just completed.
    for (std::int64_t end = (from / DropWindow + 1) * DropWindow; end <= to; end += DropWindow) {
        const std::int64_t start = end - DropWindow;
        int error = WriteOut(fd, start, DropWindow, StartWriteOut);
        if (error == 0 && start >= DropWindow) {
            error = WriteOut(fd, start - DropWindow, DropWindow, WaitForWriteOut);
            if (error == 0)
                error = FileCalls.fadvise(fd, start - DropWindow, DropWindow, POSIX_FADV_DONTNEED);
        }
        if (error == 0)
            continue;
        // A system without these calls: the rest is written as plain
        // buffered writes. A failed write-out is the write's failure; the
        // bytes written stay.
        if (error == ENOSYS || error == EINVAL || error == ESPIPE || error == EOPNOTSUPP)
            writeWay_ = WriteWay::Buffered;
        else
            Fail(error);
        return;
    }
}
