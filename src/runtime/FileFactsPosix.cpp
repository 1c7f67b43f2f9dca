#include "runtime/FileFacts.h"

#include <sys/stat.h>

#include <cerrno>

#include "runtime/Errors.h"
#include "runtime/FilePosix.h"

FileFacts FactsOf(const std::string& name)
{
    FileFacts facts;
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return facts;
        throw EInOutError(IOCodeFromErrno(errno), errno);
    }
    facts.exists = true;
    facts.regular = S_ISREG(info.st_mode);
    facts.length = info.st_size;
    facts.allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
    facts.device = static_cast<std::uint64_t>(info.st_dev);
    facts.inode = static_cast<std::uint64_t>(info.st_ino);
    return facts;
}
