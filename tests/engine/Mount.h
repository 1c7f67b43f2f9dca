#pragma once
// Mounting a file system of a test's own with the system's mount program.

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"

// The program's path, also where root's PATH lacks the sbin folders.
inline std::optional<std::string> FindProgram(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return std::nullopt;
}

// Mounts what the arguments say at where, unmounts it when it goes.
class Mount {
public:
    Mount(std::vector<std::string> args, std::filesystem::path where) : where_(std::move(where))
    {
        const auto mount = FindProgram("mount");
        if (!mount) {
            problem_ = "no mount program";
            return;
        }
        args.insert(args.begin(), *mount);
        args.push_back(where_.string());
        if (const ChildResult mounted = RunProgram(args); mounted.status != 0)
            problem_ = "mount refused: " + mounted.output;
        else
            mounted_ = true;
    }
    ~Mount()
    {
        if (!mounted_)
            return;
        const std::string umount = FindProgram("umount").value_or("umount");
        if (const ChildResult unmounted = RunProgram({umount, where_.string()}); unmounted.status != 0) {
            ADD_FAILURE() << "umount " << where_ << ": " << unmounted.output;
            RunProgram({umount, "-l", where_.string()});
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& Problem() const { return problem_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
    std::string problem_;
};

// A kind of file system for a test: how to make and mount an image of it.
struct FileSystem {
    const char* name;
    const char* type;
    std::vector<std::string> mkfs; // program and options before the image; empty for tmpfs
    std::string options;           // mount options
    std::uint64_t imageSize;       // tmpfs: its size limit
};

// -m 0: no blocks held back for root, who would write into them.
inline const FileSystem Ext4 = {"ext4", "ext4", {"mkfs.ext4", "-q", "-F", "-m", "0"}, "", 128 << 20};

// A file system of its own under a mount point, unmounted when it goes.
class ScratchFileSystem {
public:
    ScratchFileSystem(const FileSystem& system, const std::filesystem::path& image, const std::filesystem::path& where) : where_(where)
    {
        std::vector<std::string> mountArgs = {"-t", system.type};
        if (system.mkfs.empty()) {
            mountArgs.insert(mountArgs.end(), {"-o", "size=" + std::to_string(system.imageSize), "tmpfs"});
        } else {
            const auto mkfs = FindProgram(system.mkfs[0]);
            if (!mkfs) {
                problem_ = system.mkfs[0] + " not found";
                return;
            }
            {
                std::ofstream create(image, std::ios::binary);
            }
            std::error_code error;
            std::filesystem::resize_file(image, system.imageSize, error); // sparse
            if (error) {
                problem_ = "cannot size the image: " + error.message();
                return;
            }
            std::vector<std::string> mkfsArgs = system.mkfs;
            mkfsArgs[0] = *mkfs;
            mkfsArgs.push_back(image.string());
            if (const ChildResult made = RunProgram(mkfsArgs); made.status != 0) {
                mkfsFailure_ = system.mkfs[0] + " failed: " + made.output;
                return;
            }
            mountArgs.insert(mountArgs.end(), {"-o", system.options.empty() ? "loop" : "loop," + system.options,
                                               image.string()});
        }
        mount_.emplace(mountArgs, where);
        problem_ = mount_->Problem();
    }

    bool Mounted() const { return mount_ && mount_->Mounted(); }
    // Why it could not be mounted: the test is skipped.
    const std::string& Problem() const { return problem_; }
    // mkfs itself failed on an image it accepts: a fault of the test machine
    // that must not pass as a skip.
    const std::string& MkfsFailure() const { return mkfsFailure_; }

    // Free bytes for an ordinary user, once the file system has settled
    // what it freed and allocated.
    std::uint64_t FreeBytes() const
    {
        const int fd = ::open(where_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << "open " << where_ << ": " << std::strerror(errno);
        if (fd < 0)
            return 0;
        EXPECT_EQ(::syncfs(fd), 0) << "syncfs: " << std::strerror(errno);
        struct statvfs info {};
        EXPECT_EQ(::fstatvfs(fd, &info), 0) << "statvfs: " << std::strerror(errno);
        ::close(fd);
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }

private:
    std::filesystem::path where_;
    std::string problem_;
    std::string mkfsFailure_;
    std::optional<Mount> mount_;
};
