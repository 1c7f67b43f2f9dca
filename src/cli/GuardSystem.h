#pragma once
// What the guard needs of the system beyond the engine: the floor of a full
// disk, the folder's identity, the journal's priorities and the alert's
// commands. One back end per platform (GuardSystemPosix.cpp,
// GuardSystemWindows.cpp).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The system's text for an error number (errno; Windows: GetLastError()).
std::string SystemReason(int error);

// Below this much space available the current folder's file system counts
// as full.
std::int64_t FullFloorHere();

// The folder the guard started in, to tell when it is gone: removed,
// unmounted, or another put at its path.
class FolderWatch {
public:
    // The current folder, known by path.
    explicit FolderWatch(std::string path);
    // Empty while it is there; else why it is not.
    std::string Gone() const;

private:
    std::string path_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// Priorities of sd-daemon(3)'s prefixes.
enum class Priority { Error = 3, Warning = 4, Info = 6 };

// Whether standard output (1) or standard error (2) is the journal's
// stream, as systemd tells by JOURNAL_STREAM.
bool IsJournalStream(int descriptor);

// The alert's commands: started through the system's shell, not waited on;
// their ends collected later.
class Alerts {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    Alerts() = default;
    ~Alerts();
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;

    // Starts command with these variables added to the guard's own; the
    // text of why it could not start, empty when it started.
    std::string Start(const std::string& command, const std::string& event, const Environment& environment);
    // The commands that ended since the last call and failed, as lines.
    std::vector<std::string> Failures();

private:
    struct Running {
        std::intptr_t handle;
        std::string event;
    };
    std::vector<Running> running_;
};
