// Preloaded into the program by process_test: refuses the pipe that the
// application object opens for the session-end signals (the one pipe2 call
// with these flags), as a process out of descriptors would.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" int pipe2(int fds[2], int flags)
{
    if (flags == (O_CLOEXEC | O_NONBLOCK)) {
        errno = EMFILE;
        return -1;
    }
    return static_cast<int>(syscall(SYS_pipe2, fds, flags));
}
