#pragma once
// What the file system says of one name, without opening it for writing:
// one back end per platform (FileFactsPosix.cpp, FileFactsWindows.cpp).

#include <cstdint>
#include <string>

struct FileFacts {
    bool exists = false;
    // A symbolic link or anything but a regular file is not.
    bool regular = false;
    std::int64_t length = 0;
    // The bytes the file takes on the disk.
    std::int64_t allocated = 0;
    // Together they tell one file from another: a file put in the name's
    // place since has other numbers (on Windows, the volume's serial number
    // and the file's index).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The facts of the name, not following a symbolic link; a missing name
// exists not. Raises EInOutError, with the code of a file operation, when
// the name cannot be looked at.
FileFacts FactsOf(const std::string& name);
