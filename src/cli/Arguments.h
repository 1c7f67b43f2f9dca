#pragma once
// The command line of tuvra-cli, read as getopt_long reads it, into a
// Command: each command's words and options. Nothing here touches the disk.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/Sizes.h"

// The check interval when --every is not given: at 1.5 GiB/s a writer gets
// 150 MiB past the mark between two checks.
inline constexpr std::chrono::milliseconds DefaultEvery{100};
// How long the space stays above the mark before the guard creates again.
inline constexpr std::chrono::seconds DefaultSettle{5};

struct Command {
    enum class Kind { Help, Version, Create, Release, Status, Guard, Service };
    Kind kind = Kind::Help;
    // For Help: the command whose help was asked for (Help for the whole).
    Kind helpOf = Kind::Help;
    std::string folder; // -C DIR; empty for the current folder
    Amount size; // create, guard
    // guard
    Amount mark;
    std::optional<Amount> keep;
    std::chrono::nanoseconds every = DefaultEvery;
    std::chrono::nanoseconds settle = DefaultSettle;
    std::string exec;
    std::string metricsFile;
    // status
    bool json = false;
    bool metrics = false;
    // service (cli/Service.h): install, remove or run, and the guard's
    // options as read, for the service's own command line.
    std::string serviceAction;
    std::vector<std::string> guardWords;
};

// args without the program's name.
Command ReadCommand(const std::vector<std::string>& args);
