#pragma once
// The command line of tuvra-cli, read as getopt_long reads it, into a
// Command: the size words, the durations and each command's options.
// Nothing here touches the disk.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/Extended.h"

// A form the program does not have, or a word it cannot read; main()
// prints the text and a pointer to --help and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An amount as typed. A byte count is known at once; a share of the file
// system (or, for --keep, of the reserve) only once its whole is.
struct Amount {
    std::string text;       // the words as typed, for messages
    std::int64_t bytes = 0; // unless share
    bool share = false;
    Extended percent = 0; // 0 < percent <= 100 when share
};

// Reads "5G", "5 GiB", "1,5Mb", "1.5 mb", "100Byte", "5%": the number with
// "." or "," as its decimal mark, then one of the size words. Raises
// UsageError for a missing, unknown or ambiguous word (KB, MB, GB, TB, with
// both readings), a number that does not convert, a count outside 64 bits,
// a share above 100 %, and a count below zero, or at zero unless allowZero.
Amount ReadAmount(const std::string& text, bool allowZero = false);

// Reads "0.5" (seconds), "500ms", "1s", "2m", "1h", with "." or "," as the
// decimal mark. Raises UsageError naming the option outside [low, high].
std::chrono::nanoseconds ReadDuration(const std::string& option, const std::string& text,
                                      std::chrono::nanoseconds low, std::chrono::nanoseconds high);

// The check interval when --every is not given: at 1.5 GiB/s a writer gets
// 150 MiB past the mark between two checks.
inline constexpr std::chrono::milliseconds DefaultEvery{100};
// How long the space stays above the mark before the guard creates again.
inline constexpr std::chrono::seconds DefaultSettle{5};

struct Command {
    enum class Kind { Help, Version, Create, Release, Status, Guard };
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
};

// args without the program's name.
Command ReadCommand(const std::vector<std::string>& args);

// The text of --help: the whole program's, or one command's.
std::string HelpText(Command::Kind of);
