// Creating and releasing the reservation file in a temporary directory.

#ifndef _WIN32
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "ChildProcess.h"
#endif
#include "CountCases.h"
#include "EngineFixture.h"
#include "runtime/Errors.h"

namespace {

namespace fs = std::filesystem;

// Takes a reservation through creation and release and checks the bytes on disk, the progress
// steps and the status texts, then tries opens that must fail. The tests work through the
// fixture's reserve, progress and status objects and reach the file by the relative name Rez.rez,
// so the current directory matters. Progress and status accumulate over calls, so a test of one
// operation after another clears them in between. On POSIX a table of obstacles is crossed with
// both operations, and a child process without privileges steps in where root would not be
// refused.
class CreateTest : public EngineFixture, public testing::WithParamInterface<CountCase> {};

TEST_P(CreateTest, WritesTenTenthsOfTheCount)
{
    const CountCase& c = GetParam();
    Create(c.unit, c.text);
    ExpectFillBytes(c.size);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
    EXPECT_TRUE(reserve.IsOpen()) << "the file stays open after the operation";
}

INSTANTIATE_TEST_SUITE_P(Counts, CreateTest, testing::ValuesIn(CountCases));

class ReserveFileTest : public EngineFixture {};

TEST_F(ReserveFileTest, SecondCreateStartsFromZeroLength)
{
    // Leaves a longer file behind, so that bytes surviving the second create would show in its
    // length.
    Create(Kb, "2");
    // Each tenth is 15 / 10 = 1 byte, rounded down, so ten of them give 10 bytes and not 15.
    Create(Byte, "15");
    ExpectFillBytes(10);
}

// A release empties the file and runs the bar through 100000 steps, step i
// adding trunc(i / 100) to where it stands (the bar holds at 100), then
// drops it to 0.
struct ReleaseCase {
    const char* what;
    bool createFirst;
    int barAt; // where the bar stands when the release starts
};

class ReleaseTest : public EngineFixture, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, EmptiesTheFileAndRunsTheBarFromWhereItStands)
{
    const ReleaseCase& c = GetParam();
    if (c.createFirst)
        Create(Kb, "4");
    progress.SetPosition(c.barAt);
    // Drops what the create and the positioning recorded, so that the history holds the release's
    // steps alone.
    progress.history.clear();
    status.texts.clear();

    reserve.Empty(progress, status);

    ASSERT_TRUE(fs::is_regular_file("Rez.rez")) << "release never deletes the file";
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_EQ(status.texts, (std::vector<std::string>{EmptyingText, EmptiedText}));
    std::vector<int> expected;
    // From 0, steps 1 to 99 add nothing, step 100 adds the first 1, and step 199 reaches 100; from
    // 50 the bar is full at step 149.
    for (int i = 1, at = c.barAt; i <= 100000; ++i)
        expected.push_back(at = std::min(100, at + i / 100));
    expected.push_back(0);
    // Compared step by step: the first wrong step is named, not a vector of 100001.
    const std::vector<int>& h = progress.history;
    // Stops here on a length mismatch, since the loop below indexes both vectors with one counter.
    ASSERT_EQ(h.size(), expected.size());
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_EQ(h[i], expected[i]) << "step " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    BarPositions, ReleaseTest,
    testing::Values(ReleaseCase{"after a create, the bar at 0", true, 0},
                    ReleaseCase{"no create, the bar left at 50", false, 50},
                    ReleaseCase{"the bar at its end already", true, 100}),
    [](const testing::TestParamInfo<ReleaseCase>& info) {
        // Test names may hold only letters, digits and underscores, and must differ within the
        // suite: "after a create, the bar at 0" becomes "afteracreatethebarat0".
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

TEST_F(ReserveFileTest, ReleaseWithoutAFileCreatesAnEmptyOne)
{
    ASSERT_FALSE(fs::exists("Rez.rez"));
    reserve.Empty(progress, status);
    ASSERT_TRUE(fs::is_regular_file("Rez.rez"));
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_EQ(status.texts.back(), EmptiedText);
}

// POSIX only: descriptors, the umask; the Windows counterparts are in
// file_windows_test.cpp.
#ifndef _WIN32
TEST_F(ReserveFileTest, ReopeningDoesNotLeakDescriptors)
{
    // The iterator holds a descriptor of its own while it counts; both counts include it, so the
    // comparison still holds.
    const auto countDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    Create(Byte, "10");
    // Taken after a first create, because the file stays open and its descriptor belongs to the
    // baseline.
    const auto held = countDescriptors();
    for (int i = 0; i < 5; ++i) {
        Create(Byte, "10");
        reserve.Empty(progress, status);
    }
    EXPECT_EQ(countDescriptors(), held);
}

TEST_F(ReserveFileTest, NewFileIsReadAndWriteForAllLessTheUmask)
{
    // The expected modes are 0666, 0644 and 0640.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}}) {
        std::error_code ignored;
        reserve.Close();
        // The umask applies only when a file is created, so the one from the previous round has to
        // go first.
        fs::remove("Rez.rez", ignored);
        const mode_t previous = umask(mask);
        Create(Byte, "10");
        // The umask belongs to the whole process, so it is put back before anything else creates
        // files.
        umask(previous);
        struct stat info {};
        ASSERT_EQ(stat("Rez.rez", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

#endif // _WIN32

// POSIX only: Windows removes no directory that a process works in, and its
// obstacles are in file_windows_test.cpp.
#ifndef _WIN32
TEST_F(ReserveFileTest, OpenInARemovedDirectoryIsFileNotFound)
{
    fs::create_directory("gone");
    fs::current_path("gone");
    // The process still works in the removed directory, so a relative name can no longer be
    // created there and the open gives ENOENT.
    fs::remove("../gone");
        if (const auto e = ExpectError<EInOutError>([&] { reserve.Create(10, progress, status); })) {
        EXPECT_EQ(e->ErrorCode(), IOCode::FileNotFound);
        EXPECT_EQ(e->SystemError(), ENOENT) << "the system error stays for diagnosis";
        EXPECT_EQ(e->Message(), "File not found");
    }
    EXPECT_TRUE(progress.history.empty());
}

// Something in the way of the open, and how to tell it was left alone.
struct Obstacle {
    const char* name;
    std::function<void()> make;
    // Must judge by the file system alone: make may have run in another process, whose memory is
    // not shared.
    std::function<void()> expectUntouched;
    bool needsUnprivileged = false;
};

// The suite below picks entries by index, so a new one is tested only once its address is added
// there.
const Obstacle Obstacles[] = {
    {"Directory",
     [] { fs::create_directory("Rez.rez"); },
     [] { EXPECT_TRUE(fs::is_directory(fs::symlink_status("Rez.rez"))); }},
    {"SymlinkToAFile",
     [] {
         // The temporary stream closes at the end of this statement, so the bytes are in the file
         // before the link is made.
         std::ofstream("target", std::ios::binary) << "keep me";
         fs::create_symlink("target", "Rez.rez");
     },
     [] {
         EXPECT_TRUE(fs::is_symlink("Rez.rez"));
         EXPECT_EQ(ReadFile("target"), "keep me");
     }},
    {"DanglingSymlink",
     [] { fs::create_symlink("missing", "Rez.rez"); },
     [] {
         EXPECT_TRUE(fs::is_symlink("Rez.rez"));
         EXPECT_FALSE(fs::exists("missing")) << "the link's target was created";
     }},
    {"Fifo",
     [] { ASSERT_EQ(mkfifo("Rez.rez", 0666), 0); },
     [] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status("Rez.rez"))); }},
    {"ReadOnlyFile",
     [] {
         std::ofstream("Rez.rez", std::ios::binary) << "keep me";
         fs::permissions("Rez.rez", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     [] { EXPECT_EQ(ReadFile("Rez.rez"), "keep me"); },
     true},
};

class RefusedOpenTest : public EngineFixture,
                        public testing::WithParamInterface<std::tuple<Operation, const Obstacle*>> {};

// Serves as the group id too, in setgid and chown.
constexpr uid_t Nobody = 65534;

// Runs the action in a child process as the user nobody and returns what it
// returned, or why it could not run.
std::string RunAsNobody(const std::function<std::string()>& action)
{
    const ChildResult result = RunInChild([&](int out) {
        // The user id goes last, because giving up root also gives up the right to change groups.
        // The chain stops at the first failure, so errno is still that call's.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            WriteAll(out, std::string("cannot become nobody: ") + std::strerror(errno));
        else if (::geteuid() != Nobody)
            WriteAll(out, "still uid " + std::to_string(::geteuid()));
        else
            WriteAll(out, action());
        ::_exit(0);
    });
    // The added text keeps a child that ended badly from matching an expected outcome, even if it
    // had written the right one.
    if (result.status != 0)
        return result.output + " (the child process ended with status " + std::to_string(result.status) + ")";
    return result.output;
}

TEST_P(RefusedOpenTest, IsAccessDeniedAndLeavesTheTargetAlone)
{
    const auto [operation, obstacle] = GetParam();
    if (obstacle->needsUnprivileged && ::geteuid() == 0) {
        // Root writes read-only files regardless of their mode, so the
        // obstacle is made and met by nobody, in a directory of its own.
        ASSERT_EQ(::chown(dir_.c_str(), Nobody, Nobody), 0) << std::strerror(errno);
        // Both steps run as nobody, so the read-only file belongs to the user who is then refused.
        // The result comes back as text, since test failures recorded in the child would not reach
        // this process.
        const std::string outcome = RunAsNobody([&, operation = operation, obstacle = obstacle] {
            obstacle->make();
            return Outcome(operation);
        });
        EXPECT_EQ(outcome, AccessDeniedOutcome(operation));
    } else {
        obstacle->make();
        ExpectAccessDenied(operation);
    }
    // Runs in the parent in both branches and looks at what is left on disk.
    obstacle->expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RefusedOpenTest,
    testing::Combine(testing::Values(Operation::Create, Operation::Release),
                     testing::Values(&Obstacles[0], &Obstacles[1], &Obstacles[2], &Obstacles[3], &Obstacles[4])),
    [](const auto& info) {
        // Gives names such as Create_Fifo and Release_Directory, one for each of the ten pairs.
        return std::string(std::get<0>(info.param) == Operation::Create ? "Create" : "Release") + "_" +
               std::get<1>(info.param)->name;
    });

#endif // _WIN32

} // namespace
