#include "framework/SpareDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void SpareDescriptors::Release()
{
    for (int fd : fds_) {
        if (::close(fd) != 0)
            std::fprintf(stderr, "tuvra: closing a spare descriptor: %s\n", std::strerror(errno));
    }
    fds_.clear();
}

void SpareDescriptors::Take()
{
    // Short of the count only while the process is out of descriptors, which
    // the next release makes up for.
    while (static_cast<int>(fds_.size()) < count_) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        fds_.push_back(fd);
    }
}
