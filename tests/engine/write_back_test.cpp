// A disk that fails under a create after taking its writes: an ext4 image
// on a loop device whose backing file lies on a tmpfs smaller than the
// image, so that the write-back runs out of room below the file system
// that accepted the bytes. The create must end with the box, never with the
// success text. Needs root and loop devices; without them the test says why
// and skips.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EngineFixture.h"
#include "Mount.h"

namespace {

namespace fs = std::filesystem;

class WriteBackFailureTest : public EngineFixture {};

TEST_F(WriteBackFailureTest, CreateShowsTheBoxNotTheSuccessText)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs and a loop device";
    const auto mkfs = FindProgram("mkfs.ext4");
    if (!mkfs)
        GTEST_SKIP() << "mkfs.ext4 not found";
    const fs::path backing = dir_ / "backing", disk = dir_ / "disk";
    fs::create_directory(backing);
    fs::create_directory(disk);
    // 24 MiB of room under an image of 256 MiB; the file system's own
    // metadata takes a few of them.
    const Mount room({"-t", "tmpfs", "-o", "size=24m", "tmpfs"}, backing);
    if (!room.Problem().empty())
        GTEST_SKIP() << room.Problem();
    const fs::path image = backing / "image";
    std::ofstream(image, std::ios::binary).close();
    fs::resize_file(image, 256 << 20);
    const ChildResult made = RunProgram({*mkfs, "-q", "-F", "-m", "0", image.string()});
    ASSERT_EQ(made.status, 0) << made.output;
    const Mount failing({"-t", "ext4", "-o", "loop", image.string()}, disk);
    if (!failing.Problem().empty())
        GTEST_SKIP() << failing.Problem();

    fs::current_path(disk);
    std::optional<int> code;
    try {
        Create(Mb, "60");
    } catch (const EInOutError& e) {
        code = e.ErrorCode();
    }
    reserve.Close();
    fs::current_path(dir_);
    ASSERT_TRUE(code.has_value()) << "the create reported success over bytes the disk did not take";
    std::cout << "the create's error: I/O error " << *code << "\n";
    EXPECT_EQ(std::count(status.texts.begin(), status.texts.end(), CreatedText), 0);
}

} // namespace
