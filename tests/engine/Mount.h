#pragma once
// Mounting a file system of a test's own with the system's mount program.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
