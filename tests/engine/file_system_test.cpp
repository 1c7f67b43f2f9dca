// The reservation on the file systems people use, each a small image of its
// own, loop-mounted with its options (tmpfs mounted directly): the space a
// create reports as reserved is really taken, also where the file system
// compresses; a create beyond the free space fills it to the brim and ends
// with code 112; the release gives the space back; a create that stops
// holds no room beyond what it wrote; a large create leaves the page cache
// as it was. Needs root and loop devices; without them the tests say why
// and skip.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EngineFixture.h"
#include "Mount.h"
#include "PageCache.h"
#include "StandInCalls.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MiB = 1 << 20;

const FileSystem FileSystems[] = {
    Ext4,
    {"xfs", "xfs", {"mkfs.xfs", "-q", "-f"}, "", 300 * MiB},
    {"btrfs", "btrfs", {"mkfs.btrfs", "-q", "-f"}, "", 256 * MiB},
    {"btrfs_compress_zstd1", "btrfs", {"mkfs.btrfs", "-q", "-f"}, "compress=zstd:1", 256 * MiB},
    {"btrfs_compress_force_zstd", "btrfs", {"mkfs.btrfs", "-q", "-f"}, "compress-force=zstd", 256 * MiB},
    {"tmpfs", "tmpfs", {}, "", 96 * MiB},
};

std::uint64_t AllocatedBytes(const char* path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path, &info), 0) << "stat " << path << ": " << std::strerror(errno);
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// Metadata that a file system adds for a file (extent records, and the
// chunks btrfs allocates in steps).
constexpr std::uint64_t MetadataMargin = 16 * MiB;
// What a full disk may keep back (blocks too small for a whole write, a
// metadata reserve).
constexpr std::uint64_t BrimMargin = 4 * MiB;
// What a release may leave taken (the file's inode, journal or log growth).
constexpr std::uint64_t ReleaseMargin = 2 * MiB;

class FileSystemTest : public EngineFixture, public testing::WithParamInterface<const FileSystem*> {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a file system needs root";
        fs::create_directory("mnt");
        disk_.emplace(*GetParam(), dir_ / "image", dir_ / "mnt");
        ASSERT_TRUE(disk_->MkfsFailure().empty()) << disk_->MkfsFailure();
        if (!disk_->Mounted())
            GTEST_SKIP() << GetParam()->name << ": " << disk_->Problem();
        fs::current_path("mnt");
    }

    void TearDown() override
    {
        // The file still held open would keep the file system busy.
        reserve.Close();
        fs::current_path(dir_);
        disk_.reset();
        EngineFixture::TearDown();
    }

    void ExpectCreateTakesItsSpace(bool exact);

    std::optional<ScratchFileSystem> disk_;
};

// A create of a third of the free space; with exact, the free space falls
// by no more than the file and its metadata.
void FileSystemTest::ExpectCreateTakesItsSpace(bool exact)
{
    const std::uint64_t before = disk_->FreeBytes();
    const std::uint64_t request = before / 3;
    const std::uint64_t length = request / 10 * 10;
    Create(Byte, std::to_string(request));
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
    EXPECT_EQ(progress.history, CreateProgress);

    const std::uint64_t taken = before - std::min(before, disk_->FreeBytes());
    EXPECT_GE(taken, length) << "free space fell by " << taken / MiB << " MiB for a file of " << length / MiB
                             << " MiB";
    if (exact) {
        EXPECT_LE(taken, length + MetadataMargin);
    }
    EXPECT_GE(AllocatedBytes("Rez.rez"), length);
    ExpectFillBytes(length);
}

TEST_P(FileSystemTest, CreateThatFitsTakesItsSpace) { ExpectCreateTakesItsSpace(true); }

// Where the file system cannot allocate ahead, the bytes written still take
// their room, also where it compresses. xfs then keeps room past the end
// for the open file, so the free space may fall by more than the file.
TEST_P(FileSystemTest, CreateWithoutAllocatingAheadTakesItsSpace)
{
    const auto unsupported = StandInFallocate::Refusing(EOPNOTSUPP);
    ExpectCreateTakesItsSpace(false);
}

TEST_P(FileSystemTest, CreateBeyondTheFreeSpaceFillsItToTheBrimAndReleaseGivesItBack)
{
    const std::uint64_t before = disk_->FreeBytes();
    // An earlier file in the way, which the create cuts before it marks the
    // empty file to be stored as written (btrfs takes the mark only then).
    WriteFile("Rez.rez", std::string(MiB, '\x02'));
    // More than fits even where every byte is stored.
    const std::uint64_t request = before + 64 * MiB;
    const std::int64_t chunk = static_cast<std::int64_t>(request / 10);
    if (const auto e = ExpectError<EInOutError>([&] { Create(Byte, std::to_string(request)); })) {
        EXPECT_EQ(e->ErrorCode(), IOCode::NoSpace);
        EXPECT_EQ(e->Message(), "I/O error 112");
    }
    EXPECT_EQ(status.texts, std::vector<std::string>{CreatingText});
    const std::uint64_t kept = fs::file_size("Rez.rez");
    // The bar stands at the last step reached: one step per whole chunk.
    const std::size_t steps = 1 + static_cast<std::size_t>(kept / static_cast<std::uint64_t>(chunk));
    ASSERT_LT(steps, CreateProgress.size());
    EXPECT_EQ(progress.history, std::vector<int>(CreateProgress.begin(), CreateProgress.begin() + steps));
    EXPECT_TRUE(reserve.IsOpen());

    const std::uint64_t full = disk_->FreeBytes();
    EXPECT_LE(full, BrimMargin) << full / MiB << " MiB left free";
    EXPECT_GE(kept + BrimMargin + MetadataMargin, before) << "only " << kept / MiB << " MiB written of "
                                                          << before / MiB << " MiB free";
    EXPECT_GE(AllocatedBytes("Rez.rez"), kept);
    ExpectFillBytes(kept);

    progress.history.clear();
    status.texts.clear();
    reserve.Empty(progress, status);
    EXPECT_EQ(status.texts, (std::vector<std::string>{EmptyingText, EmptiedText}));
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_EQ(AllocatedBytes("Rez.rez"), 0u) << "blocks allocated past the end were not freed";
    const std::uint64_t released = disk_->FreeBytes();
    EXPECT_GE(released + ReleaseMargin, before)
        << released / MiB << " MiB free after the release, " << before / MiB << " MiB before the create";
}

const auto FileSystemName = [](const auto& info) { return std::string(info.param->name); };

INSTANTIATE_TEST_SUITE_P(Mounted, FileSystemTest,
                         testing::ValuesIn([] {
                             std::vector<const FileSystem*> systems;
                             for (const FileSystem& system : FileSystems)
                                 systems.push_back(&system);
                             return systems;
                         }()),
                         FileSystemName);

// The file systems that allocate ahead.
const std::vector<const FileSystem*> AllocatingFileSystems = {&FileSystems[0], &FileSystems[1], &FileSystems[2]};

// A progress bar that raises on its nth step, as a part of the program
// between the writes might.
struct Stopped {};
class StoppingProgress : public FakeProgress {
public:
    explicit StoppingProgress(std::size_t step) : step_(step) {}
    void SetPosition(int position) override
    {
        FakeProgress::SetPosition(position);
        if (history.size() == step_)
            throw Stopped{};
    }

private:
    std::size_t step_;
};

enum class Stop { FileSizeLimit, ExceptionBetweenWrites };

class StoppedCreateTest : public FileSystemTest {
protected:
    // Stops a create of 50 Mb (chunks of 5 MiB) after about 13 MiB. Returns
    // what went wrong, empty when the create stopped as it should.
    std::string StopCreate(Stop stop)
    {
        if (stop == Stop::ExceptionBetweenWrites) {
            StoppingProgress stopping(4); // the bar at 30: three chunks written
            try {
                reserve.Create(engine::ByteCount("50", Mb), stopping, status);
            } catch (const Stopped&) {
                return {};
            }
            return "the create did not stop";
        }
        // A file-size limit in a child, which the test itself must not keep.
        const ChildResult child = RunInChild([&](int out) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 13 * MiB + 4096;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                WriteAll(out, std::string("setrlimit: ") + std::strerror(errno));
                ::_exit(1);
            }
            const int code = CreateIOCode(Mb, "50");
            WriteAll(out, code == IOCode::NoSpace ? "" : "the create ended with code " + std::to_string(code));
            ::_exit(0);
        });
        return child.status == 0 ? child.output : child.output + " (status " + std::to_string(child.status) + ")";
    }
};

// The bytes written stay, and the room allocated ahead for the rest goes
// back: the file holds its length and no more than one block beyond.
TEST_P(StoppedCreateTest, HoldsNoRoomBeyondWhatItWrote)
{
    for (const Stop stop : {Stop::FileSizeLimit, Stop::ExceptionBetweenWrites}) {
        SCOPED_TRACE(stop == Stop::FileSizeLimit ? "file-size limit" : "exception between writes");
        const std::uint64_t before = disk_->FreeBytes();
        ASSERT_EQ(StopCreate(stop), "");
        struct stat info {};
        ASSERT_EQ(::stat("Rez.rez", &info), 0) << std::strerror(errno);
        const auto length = static_cast<std::uint64_t>(info.st_size);
        EXPECT_EQ(length, stop == Stop::FileSizeLimit ? 13 * MiB + 4096 : 3 * 5242880);
        EXPECT_LE(static_cast<std::uint64_t>(info.st_blocks) * 512, length + static_cast<std::uint64_t>(info.st_blksize))
            << "the file holds " << info.st_blocks * 512 / MiB << " MiB for " << length / MiB << " MiB written";
        const std::uint64_t taken = before - std::min(before, disk_->FreeBytes());
        EXPECT_LE(taken, length + MetadataMargin) << "free space fell by " << taken / MiB << " MiB";
        ExpectFillBytes(length);
        reserve.Close();
        fs::remove("Rez.rez");
    }
}

INSTANTIATE_TEST_SUITE_P(Mounted, StoppedCreateTest, testing::ValuesIn(AllocatingFileSystems), FileSystemName);

// Images with room for a 1 Gb create.
const FileSystem LargeFileSystems[] = {
    {"ext4", "ext4", {"mkfs.ext4", "-q", "-F", "-m", "0"}, "", 1280 * MiB},
    {"xfs", "xfs", {"mkfs.xfs", "-q", "-f"}, "", 1280 * MiB},
    {"btrfs", "btrfs", {"mkfs.btrfs", "-q", "-f"}, "", 1280 * MiB},
};

// Whether the kernel takes RWF_DONTCACHE for files of the file system here;
// the reason when it does not.
std::string DontCacheRefusal()
{
    const int fd = ::open("probe", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::string("open probe: ") + std::strerror(errno);
    char page[4096] = {};
    const iovec vector{page, sizeof page};
    const bool taken = ::pwritev2(fd, &vector, 1, 0, RWF_DONTCACHE) >= 0;
    const int error = errno;
    ::close(fd);
    ::unlink("probe");
    return taken ? "" : std::string("pwritev2 with RWF_DONTCACHE: ") + std::strerror(error);
}

class UncachedCreateTest : public FileSystemTest {};

// A 1 Gb create leaves at most 64 MiB of the file in the page cache once
// its pages are on the disk (writes through the cache would leave all of
// it), and the file as it would be written through the cache (the content
// tables check every byte of smaller files both ways). The pages
// still being written back when the create returns are dropped as they
// reach the disk: on a loop device a few hundred MiB, which are printed.
TEST_P(UncachedCreateTest, LeavesThePageCacheAsItWas)
{
    if (const std::string refusal = DontCacheRefusal(); !refusal.empty())
        GTEST_SKIP() << GetParam()->name << ": the kernel does not write past the cache here (" << refusal << ")";
    Create(Gb, "1");
    EXPECT_EQ(progress.history, CreateProgress);
    std::string why;
    const auto atReturn = CachedBytes("Rez.rez", why);
    ASSERT_TRUE(atReturn) << why;
    const int fd = ::open("Rez.rez", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::fsync(fd), 0) << "fsync Rez.rez: " << std::strerror(errno);
    ::close(fd);
    const auto written = CachedBytes("Rez.rez", why);
    ASSERT_TRUE(written) << why;
    std::cout << "[ note ] " << GetParam()->name << ": " << *atReturn / MiB << " MiB of Rez.rez cached as the create returned, "
              << *written / MiB << " MiB once on the disk\n";
    EXPECT_LE(*written, 64 * MiB) << *written / MiB << " MiB of Rez.rez in the page cache";
    EXPECT_EQ(fs::file_size("Rez.rez"), 1073741820u);
    // Reading back all of it would take longer than the create; the bytes
    // around each chunk's start and end are where a write could go astray.
    std::ifstream in("Rez.rez", std::ios::binary);
    std::vector<char> around(128 * 1024);
    for (std::uint64_t boundary = 0; boundary <= 1073741820; boundary += 107374182) {
        const std::uint64_t from = boundary < around.size() / 2 ? 0 : boundary - around.size() / 2;
        in.clear();
        in.seekg(static_cast<std::streamoff>(from));
        in.read(around.data(), static_cast<std::streamsize>(around.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        EXPECT_GT(got, 0u) << "at " << from;
        EXPECT_EQ(std::count(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(got), '\x02'),
                  static_cast<std::ptrdiff_t>(got))
            << "a byte other than 2 near " << boundary;
    }
}

INSTANTIATE_TEST_SUITE_P(Mounted, UncachedCreateTest,
                         testing::Values(&LargeFileSystems[0], &LargeFileSystems[1], &LargeFileSystems[2]),
                         FileSystemName);

} // namespace
