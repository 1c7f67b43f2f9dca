#pragma once
// The sizes and durations of the command line: the size words of
// fallocate and of the window, either decimal mark, and the words refused.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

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
