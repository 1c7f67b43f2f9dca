/*
 * Puts new content in place of a file by way of a temporary one beside it. Temporary owns the
 * file's name on the disk and Descriptor its open number, so an error before the rename closes and
 * unlinks it on the way out. The order matters: the content is synced before the rename, or a
 * crash could leave the name on an incomplete file, and the folder is synced after it.
 */
#include "cli/Metrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

[[noreturn]] void Fail(int error, const std::string& file)
{
    throw std::system_error(error, std::generic_category(), file);
}

// Closes on every way out; a failed close is reported by Close().
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Close()
    {
        const int result = ::close(fd_);
        // Cleared even when close failed: the number may already belong to another file, which the
        // destructor must not close.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

void WriteAll(int fd, std::string_view content, const std::string& file)
{
    // write may take only part of the content; the loop goes on with the rest.
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, file);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The temporary file goes again unless it was renamed over the target.
class Temporary {
public:
    explicit Temporary(std::string name) : name_(std::move(name)) {}
    ~Temporary()
    {
        if (created_ && !renamed_)
            ::unlink(name_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    void Write(std::string_view content)
    {
        // mkostemp puts the real letters over the X's in name_ itself, so the rename and the
        // unlink find the file.
        Descriptor file(::mkostemp(name_.data(), O_CLOEXEC));
        if (file.Get() < 0)
            Fail(errno, name_);
        created_ = true;
        WriteAll(file.Get(), content, name_);
        // mkostemp makes the file 0600, for its owner only, until fchmod.
        if (::fchmod(file.Get(), 0644) != 0 || ::fsync(file.Get()) != 0 || file.Close() != 0)
            Fail(errno, name_);
    }
    void RenameTo(const std::string& path)
    {
        if (::rename(name_.c_str(), path.c_str()) != 0)
            Fail(errno, path);
        renamed_ = true;
    }

private:
    std::string name_;
    bool created_ = false;
    bool renamed_ = false;
};

// The rename is kept once the folder's entry is on the disk.
void SyncFolder(const std::string& folder)
{
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0)
        Fail(errno, folder);
}

} // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    // A dot first: node_exporter reads only names ending in .prom.
    Temporary temporary((std::filesystem::path(folder) / ("." + target.filename().string() + ".XXXXXX")).string());
    temporary.Write(content);
    temporary.RenameTo(path);
    // A failure here is raised although path already holds the new content.
    SyncFolder(folder);
}
