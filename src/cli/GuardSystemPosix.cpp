#include "cli/GuardSystem.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/Texts.h"
#include "runtime/Errors.h"
#include "runtime/FilePosix.h"

extern char** environ;

namespace {

constexpr std::int64_t MiB = std::int64_t{1} << 20;

[[noreturn]] void Fail(int error)
{
    throw EInOutError(IOCodeFromErrno(error), error);
}

} // namespace

std::string SystemReason(int error)
{
    return std::strerror(error);
}

// PostgreSQL deletes its 16 MiB temporary WAL file after it fails to write
// one, so a disk it filled shows 8-13 MiB free; a floor under that would
// never let the kept part go for it. Other writers that fail leave well
// under a MiB on ext4 and xfs. btrfs also fails a write for want of room
// for its metadata while some data space shows free.
std::int64_t FullFloorHere()
{
#ifdef __linux__
    struct statfs fs {};
    if (statfs(".", &fs) == 0 && fs.f_type == BTRFS_SUPER_MAGIC)
        return 64 * MiB;
#endif
    return 32 * MiB;
}

FolderWatch::FolderWatch(std::string path) : path_(std::move(path))
{
    struct stat st {};
    if (stat(".", &st) != 0)
        Fail(errno);
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

std::string FolderWatch::Gone() const
{
    struct stat here {};
    if (stat(".", &here) == 0 && here.st_nlink == 0)
        return path_ + ": " + Tr("the folder was removed");
    struct stat there {};
    if (stat(path_.c_str(), &there) != 0)
        return path_ + ": " + SystemReason(errno);
    if (there.st_dev != device_ || there.st_ino != inode_)
        return path_ + ": " + Tr("another folder is there now (unmounted or replaced)");
    return {};
}

bool IsJournalStream(int descriptor)
{
    const char* named = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    if (!named || std::sscanf(named, "%llu:%llu", &device, &inode) != 2)
        return false;
    struct stat st {};
    return fstat(descriptor, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

Alerts::~Alerts() = default;

std::string Alerts::Start(const std::string& command, const std::string& event, const Environment& environment)
{
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // The guard's own environment, less what the alert sets anew.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& pair) {
            return variable.starts_with(pair.first + "=");
        });
        if (!replaced)
            variables.emplace_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    // In the root folder: the guarded one may be gone, and an alert still
    // running there would keep its file system busy.
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0)
        return "/bin/sh: " + SystemReason(error);
    pid_t pid = 0;
    int error = posix_spawn_file_actions_addchdir_np(&actions, "/");
    if (error == 0)
        error = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return "/bin/sh: " + SystemReason(error);
    running_.push_back({pid, event});
    return {};
}

std::vector<std::string> Alerts::Failures()
{
    std::vector<std::string> lines;
    std::erase_if(running_, [&](const Running& alert) {
        int status = 0;
        const pid_t ended = waitpid(static_cast<pid_t>(alert.handle), &status, WNOHANG);
        if (ended == 0)
            return false;
        if (ended < 0)
            lines.push_back(Fill(Tr("the alert for %1: %2"), {alert.event, SystemReason(errno)}));
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            lines.push_back(Fill(Tr("the alert for %1 exited with %2"), {alert.event, std::to_string(WEXITSTATUS(status))}));
        else if (WIFSIGNALED(status))
            lines.push_back(
                Fill(Tr("the alert for %1 was ended by signal %2"), {alert.event, std::to_string(WTERMSIG(status))}));
        return true;
    });
    return lines;
}
