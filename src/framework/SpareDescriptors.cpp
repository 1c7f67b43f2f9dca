#include "framework/SpareDescriptors.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

SpareDescriptors::SpareDescriptors(int count)
    : count_(count)
{
    Take();
}

SpareDescriptors::~SpareDescriptors()
{
    Release();
}

void SpareDescriptors::Release()
{
#ifndef _WIN32
    for (int fd : fds_) {
        if (::close(fd) != 0)
            std::fprintf(stderr, "tuvra: closing a spare descriptor: %s\n", std::strerror(errno));
    }
#endif
    fds_.clear();
}

void SpareDescriptors::Take()
{
#ifndef _WIN32
    // Short of the count only while the process is out of descriptors, which
    // the next release makes up for.
    while (static_cast<int>(fds_.size()) < count_) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        fds_.push_back(fd);
    }
#endif
}

SpareDescriptors::Released::Released(SpareDescriptors& spares)
    : spares_(spares)
{
    spares_.Release();
}

SpareDescriptors::Released::~Released()
{
    spares_.Take();
}
