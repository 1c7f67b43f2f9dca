#include "runtime/FileOfByte.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runtime/Errors.h"

int IOCodeFromErrno(int error)
{
    // Raw errno values would collide with the record-file codes (EIO is 5),
    // so every error number lands on a code of that family.
    switch (error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:
    case ENXIO:
    case ENODEV: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case ETXTBSY:
    case EBUSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case EOPNOTSUPP: return 50;
    // A file-size limit stops the file growing just as a full disk does.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 112;
    default: return 31; // general failure
    }
}

FileOfByte::~FileOfByte() { Close(); }

void FileOfByte::Close()
{
    if (fd_ >= 0) {
        // Nothing is buffered here, so a failing close loses no data.
        ::close(fd_);
        fd_ = -1;
    }
}

void FileOfByte::Assign(std::string name)
{
    Close();
    name_ = std::move(name);
    result_ = 0;
}

void FileOfByte::Rewrite()
{
    Close();
    // No O_TRUNC here: the file is cut only once it is known to be a regular
    // file. O_NOFOLLOW refuses a symbolic link (ELOOP); O_NONBLOCK keeps a
    // FIFO from blocking the open; O_RDWR on a directory gives EISDIR.
    const int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        result_ = IOCodeFromErrno(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result_ = IOCodeFromErrno(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        result_ = 5;
        ::close(fd);
        return;
    }
    // An empty file is not cut: on ext4 a truncation to zero makes the
    // final close flush the file's data, which would stall a new file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (info.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        result_ = IOCodeFromErrno(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
    result_ = 0;
}

void FileOfByte::BlockWrite(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0) {
        result_ = 103;
        return;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            result_ = IOCodeFromErrno(errno);
            return;
        }
        if (written == 0) {
            result_ = 101; // success reported, nothing taken
            return;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    result_ = 0;
}

int FileOfByte::IOResult() { return std::exchange(result_, 0); }

void CheckIOResult(FileOfByte& file)
{
    if (const int code = file.IOResult())
        throw EInOutError(code);
}
