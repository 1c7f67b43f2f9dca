#pragma once
// How much of a file the page cache holds, read with mincore(2) on a
// mapping of the whole file.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Bytes of the file in the cache; nullopt (with the reason in why) when it
// cannot be told.
inline std::optional<std::uint64_t> CachedBytes(const char* path, std::string& why)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("open ") + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = std::string("fstat ") + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (info.st_size == 0) {
        ::close(fd);
        return 0;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        why = std::string("mmap ") + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    const bool known = ::mincore(map, length, resident.data()) == 0;
    if (!known)
        why = std::string("mincore ") + path + ": " + std::strerror(errno);
    ::munmap(map, length);
    if (!known)
        return std::nullopt;
    std::uint64_t pages = 0;
    for (const unsigned char r : resident)
        pages += r & 1u;
    return pages * page;
}
