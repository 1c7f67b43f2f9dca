#pragma once
// Runs a part of a test in a child process: a program to start, or work to
// do as another user. What the child writes to the descriptor it is given
// comes back as text.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    int status;         // the exit status; -1 when it did not start or was killed
    std::string output; // what it wrote, or why it did not start
};

// Runs body(out) in a child process, which must end with _exit; out is the
// write end of a pipe whose contents the parent collects.
inline ChildResult RunInChild(const std::function<void(int out)>& body)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {-1, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return {-1, std::string("fork: ") + std::strerror(error)};
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        body(pipeEnds[1]);
        ::_exit(125);
    }
    ::close(pipeEnds[1]);
    ChildResult result{-1, {}};
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// Writes all of text to fd, as far as it goes.
inline void WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    for (std::size_t left = text.size(); left > 0;) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Runs a program with its standard output and error collected.
inline ChildResult RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return RunInChild([&](int out) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        WriteAll(out, args[0] + ": " + std::strerror(errno));
        ::_exit(127);
    });
}
