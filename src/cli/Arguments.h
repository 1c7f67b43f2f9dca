#pragma once
// The command line of tuvra-cli: its forms and their words, read into a
// Command. Nothing here touches the disk.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A form the program does not have; main() prints the text and the usage
// line and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An amount as typed: the number's text, read later as the window reads its
// field, and its unit (SizeUnit's values, 1 Byte .. 4 Gb) or a share of the
// file system in percent.
struct Amount {
    std::string number;
    std::int32_t unit = 0;
    bool share = false;
};

// Splits "5Gb", "5 Gb", "1,5mb", "5%" into number and unit. Raises
// UsageError when the unit is missing or unknown; the number is not checked.
Amount ReadAmount(const std::string& text);

// The check interval when --every is not given: at 1.5 GiB/s a writer gets
// 150 MiB past the mark between two checks.
inline constexpr std::chrono::milliseconds DefaultEvery{100};

struct Command {
    enum class Kind { Help, Version, Create, Release, Status, Guard, Service };
    Kind kind = Kind::Help;
    std::string folder; // -C DIR; empty for the current folder
    Amount size;        // create, guard
    Amount mark;        // guard
    std::chrono::nanoseconds every = DefaultEvery;
    bool json = false; // status
    // service (cli/Service.h): install, remove or run, and the guard's
    // options as typed, for the service's own command line.
    std::string serviceAction;
    std::vector<std::string> guardWords;
};

// args without the program's name.
Command ReadCommand(const std::vector<std::string>& args);

inline constexpr const char* UsageLine =
    "usage: tuvra-cli [-C DIR] create SIZE | release | status [--json] | "
    "guard --below MARK --size SIZE [--every SECONDS]";
