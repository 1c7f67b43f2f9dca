// The create's writes, its allocation ahead and the file's close as the
// system might answer them, through the POSIX back end's call table: a write
// that takes nothing, an interrupted or short write, a refused write, an
// allocation the file system cannot make, a close that fails. Each write
// case runs both ways the create writes: past the page cache, and with
// plain writes after the first write's flag is refused.

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/FilePosix.h"

#include "CountCases.h"
#include "EngineFixture.h"
#include "Mount.h"
#include "PageCache.h"
#include "StandInCalls.h"

namespace {

namespace fs = std::filesystem;

ssize_t Fail(int error)
{
    errno = error;
    return -1;
}

// Closes the descriptor, then reports the error number given.
StandInClose FailingClose(int error)
{
    return StandInClose([error](int, int fd) {
        ::close(fd);
        errno = error;
        return -1;
    });
}

// 10 Kb: ten chunks of 1024 bytes, each one BlockWrite of the engine.
constexpr std::size_t Chunk = 1024;

struct WriteCase {
    const char* name;
    StandInWrite::Behaviour behaviour;
    int code;              // IOCode the create ends with
    const char* message;   // its text
    int systemError;       // errno kept beside it
    std::uintmax_t size;   // bytes of 2 in the file afterwards
    std::vector<int> progress;
};

const WriteCase WriteCases[] = {
    {"TakesNothing",
     [](int call, int fd, const void* data, std::size_t size) {
         return call == 4 ? ssize_t{0} : ::write(fd, data, size);
     },
     IOCode::WriteTookNothing, "Disk full", 0, 3 * Chunk, {10, 20, 30, 40}},
    {"TakesPartThenNothing",
     [](int call, int fd, const void* data, std::size_t size) {
         if (call == 5)
             return ssize_t{0};
         return ::write(fd, data, call == 4 ? 10 : size);
     },
     IOCode::WriteTookNothing, "Disk full", 0, 3 * Chunk + 10, {10, 20, 30, 40}},
    {"InterruptedInTheMiddle",
     [](int call, int fd, const void* data, std::size_t size) {
         return call == 4 || call == 5 ? Fail(EINTR) : ::write(fd, data, size);
     },
     IOCode::None, "", 0, 10 * Chunk, CreateProgress},
    {"ShortWrites",
     [](int, int fd, const void* data, std::size_t size) { return ::write(fd, data, std::min<std::size_t>(size, 100)); },
     IOCode::None, "", 0, 10 * Chunk, CreateProgress},
    {"ShortAndInterruptedInTurn",
     [](int call, int fd, const void* data, std::size_t size) {
         return call % 2 == 0 ? Fail(EINTR) : ::write(fd, data, std::min<std::size_t>(size, 333));
     },
     IOCode::None, "", 0, 10 * Chunk, CreateProgress},
    {"RefusedNoSpace",
     [](int call, int fd, const void* data, std::size_t size) {
         return call == 4 ? Fail(ENOSPC) : ::write(fd, data, size);
     },
     IOCode::NoSpace, "I/O error 112", ENOSPC, 3 * Chunk, {10, 20, 30, 40}},
    {"RefusedQuota",
     [](int call, int fd, const void* data, std::size_t size) {
         return call == 1 ? Fail(EDQUOT) : ::write(fd, data, size);
     },
     IOCode::NoSpace, "I/O error 112", EDQUOT, 0, {10}},
    {"RefusedAfterAShortWrite",
     [](int call, int fd, const void* data, std::size_t size) {
         return call == 8 ? Fail(EIO) : ::write(fd, data, call == 7 ? 1 : size);
     },
     IOCode::GeneralFailure, "I/O error 31", EIO, 6 * Chunk + 1, {10, 20, 30, 40, 50, 60, 70}},
    {"RefusedWithAnUnmappedError",
     [](int call, int fd, const void* data, std::size_t size) {
         return call == 10 ? Fail(EOVERFLOW) : ::write(fd, data, size);
     },
     IOCode::GeneralFailure, "I/O error 31", EOVERFLOW, 9 * Chunk, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
};

// How the flag of the create's first write is answered: taken, or refused
// as a kernel or file system without it refuses it (the call writes
// nothing).
struct Way {
    const char* name;
    int refusal; // 0: taken
};

const Way Ways[] = {{"Uncached", 0}, {"FlagUnsupported", EOPNOTSUPP}, {"FlagUnknownToTheKernel", EINVAL}};

// Puts a write behaviour in place of the call that the way writes with, and
// checks that the way is kept: the flag on every call where it was taken,
// asked once and never again where it was refused.
class WayInPlace {
public:
    WayInPlace(const Way& way, StandInWrite::Behaviour behaviour) : way_(way)
    {
        if (way.refusal == 0) {
            uncached_.emplace([behaviour](int call, int fd, const iovec* vectors, int count, off_t offset, int flags) {
                EXPECT_EQ(flags, RWF_DONTCACHE);
                EXPECT_EQ(offset, -1) << "written at the file position";
                EXPECT_EQ(count, 1);
                return behaviour(call, fd, vectors[0].iov_base, vectors[0].iov_len);
            });
            plain_.emplace([](int, int, const void*, std::size_t) {
                ADD_FAILURE() << "a plain write after the flag was taken";
                return Fail(EIO);
            });
        } else {
            uncached_.emplace([error = way.refusal](int call, int, const iovec*, int, off_t, int flags) {
                EXPECT_EQ(call, 1) << "the flag is asked once per create";
                EXPECT_EQ(flags, RWF_DONTCACHE);
                return Fail(error);
            });
            plain_.emplace(std::move(behaviour));
        }
    }

    // The calls that reached the write behaviour.
    int Writes() const { return way_.refusal == 0 ? StandIn<&PosixFileCalls::pwritev2>::Calls() : StandInWrite::Calls(); }

    // Calls made with the flag since the stand-ins were put in place.
    static int FlaggedCalls() { return StandIn<&PosixFileCalls::pwritev2>::Calls(); }

private:
    const Way& way_;
    std::optional<StandIn<&PosixFileCalls::pwritev2>> uncached_;
    std::optional<StandInWrite> plain_;
};

ssize_t PassOn(int, int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

class WritePathTest : public EngineFixture, public testing::WithParamInterface<std::tuple<const Way*, const WriteCase*>> {};

TEST_P(WritePathTest, EndsWithTheCodeAndKeepsWhatWasWritten)
{
    const auto [way, c] = GetParam();
    {
        const WayInPlace inPlace(*way, c->behaviour);
        if (c->code == IOCode::None) {
            Create(Kb, "10");
            EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
        } else {
            if (const auto e = ExpectError<EInOutError>([&] { Create(Kb, "10"); })) {
                EXPECT_EQ(e->ErrorCode(), c->code);
                EXPECT_EQ(e->SystemError(), c->systemError);
                EXPECT_EQ(e->Message(), c->message);
            }
            EXPECT_EQ(status.texts, std::vector<std::string>{CreatingText});
            EXPECT_TRUE(reserve.IsOpen()) << "the file stays open after a failed write";
        }
        EXPECT_GT(inPlace.Writes(), 0) << "the stand-in was not called";
    }
    ExpectFillBytes(c->size);
    EXPECT_EQ(progress.history, c->progress);
}

std::vector<const WriteCase*> AllWriteCases()
{
    std::vector<const WriteCase*> cases;
    for (const WriteCase& c : WriteCases)
        cases.push_back(&c);
    return cases;
}

const std::vector<const Way*> AllWays = {&Ways[0], &Ways[1], &Ways[2]};

INSTANTIATE_TEST_SUITE_P(Writes, WritePathTest, testing::Combine(testing::ValuesIn(AllWays), testing::ValuesIn(AllWriteCases())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" + std::get<1>(info.param)->name;
                         });

// The counts of the create's own tests, through each way.
class WayCountTest : public EngineFixture, public testing::WithParamInterface<std::tuple<const Way*, CountCase>> {};

TEST_P(WayCountTest, WritesTenTenthsOfTheCount)
{
    const auto& [way, c] = GetParam();
    {
        const WayInPlace inPlace(*way, PassOn);
        Create(c.unit, c.text);
        if (way->refusal != 0) {
            EXPECT_EQ(WayInPlace::FlaggedCalls(), c.size == 0 ? 0 : 1) << "the flag is asked once per create";
        }
    }
    ExpectFillBytes(c.size);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
}

INSTANTIATE_TEST_SUITE_P(Counts, WayCountTest, testing::Combine(testing::ValuesIn(AllWays), testing::ValuesIn(CountCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" + std::to_string(info.index);
                         });

// Each create decides afresh: a file system that refused the flag before
// may take it now.
TEST_F(WritePathTest, EveryCreateAsksForTheFlagAgain)
{
    {
        const WayInPlace refused(Ways[1], PassOn);
        Create(Kb, "10");
        EXPECT_EQ(WayInPlace::FlaggedCalls(), 1);
    }
    {
        const WayInPlace taken(Ways[0], PassOn);
        Create(Kb, "10");
        EXPECT_EQ(WayInPlace::FlaggedCalls(), 10);
    }
    ExpectFillBytes(10 * Chunk);
}

// Only a refusal of the flag changes the way; an interrupted first write is
// asked again with the flag, and any other error is the create's.
TEST_F(WritePathTest, FirstWriteInterruptedOrFailedKeepsTheFlag)
{
    {
        const StandIn<&PosixFileCalls::pwritev2> interrupted(
            [](int call, int fd, const iovec* vectors, int count, off_t offset, int flags) {
                EXPECT_EQ(flags, RWF_DONTCACHE) << "call " << call;
                EXPECT_EQ(offset, -1);
                return call == 1 ? Fail(EINTR) : ::writev(fd, vectors, count);
            });
        const StandInWrite noPlainWrite([](int, int, const void*, std::size_t) {
            ADD_FAILURE() << "a plain write";
            return Fail(EIO);
        });
        Create(Kb, "10");
        EXPECT_EQ(WayInPlace::FlaggedCalls(), 11);
        EXPECT_EQ(StandInWrite::Calls(), 0);
    }
    {
        const auto full = StandIn<&PosixFileCalls::pwritev2>::Refusing(ENOSPC);
        const StandInWrite noPlainWrite([](int, int, const void*, std::size_t) {
            ADD_FAILURE() << "a plain write after a full disk";
            return Fail(EIO);
        });
        EXPECT_EQ(CreateIOCode(Kb, "10"), IOCode::NoSpace);
        EXPECT_EQ(WayInPlace::FlaggedCalls(), 1);
    }
}

struct AllocationCase {
    const char* name;
    int error;
};

class RefusedAllocationTest : public EngineFixture, public testing::WithParamInterface<AllocationCase> {};

// Without room allocated ahead the create writes as it would anyway.
TEST_P(RefusedAllocationTest, CreateWritesAllTheSame)
{
    const AllocationCase& c = GetParam();
    const auto allocate = StandInFallocate::Refusing(c.error);
    Create(Kb, "10");
    EXPECT_EQ(StandInFallocate::Calls(), 1) << "asked once for the whole file";
    ExpectFillBytes(10 * Chunk);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedAllocationTest,
                         testing::Values(AllocationCase{"Unsupported", EOPNOTSUPP},
                                         AllocationCase{"NotInThisKernel", ENOSYS},
                                         // Room may be found as the writes go.
                                         AllocationCase{"NoRoom", ENOSPC}, AllocationCase{"Failed", EIO}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefusedAllocationTest, InterruptedAllocationIsAskedAgain)
{
    const StandInFallocate allocate([](int call, int, int, off_t, off_t) {
        if (call == 1) {
            errno = EINTR;
            return -1;
        }
        return 0; // taken as done
    });
    Create(Kb, "10");
    EXPECT_EQ(StandInFallocate::Calls(), 2);
    ExpectFillBytes(10 * Chunk);
}

// A file of length 0 that still holds room allocated ahead of it (an open
// whose writes never came); the release frees that room too.
TEST_F(RefusedAllocationTest, ReleaseFreesRoomAllocatedPastTheEnd)
{
    {
        FileOfByte file;
        file.Assign("Rez.rez");
        file.Rewrite();
        ASSERT_EQ(file.IOResult(), IOCode::None);
        if (!file.AllocateAhead(10 * 1024 * 1024))
            GTEST_SKIP() << "this file system does not allocate ahead";
    }
    struct stat info {};
    ASSERT_EQ(::stat("Rez.rez", &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_GT(info.st_blocks, 0);
    reserve.Empty(progress, status);
    ASSERT_EQ(::stat("Rez.rez", &info), 0);
    EXPECT_EQ(info.st_blocks, 0) << "the blocks past the end are still held";
}

struct CloseCase {
    const char* name;
    int error;
    int code;
};

class FailedCloseTest : public EngineFixture, public testing::WithParamInterface<CloseCase> {};

// A deferred write error that the system reports only at close reaches the
// user with the next operation, which stops there; the one after is clean.
TEST_P(FailedCloseTest, IsReportedByTheNextOperation)
{
    const CloseCase& c = GetParam();
    Create(Kb, "1");
    progress.history.clear();
    status.texts.clear();
    {
        const auto close = FailingClose(c.error);
        if (const auto e = ExpectError<EInOutError>([&] { reserve.Empty(progress, status); })) {
            EXPECT_EQ(e->ErrorCode(), c.code);
            EXPECT_EQ(e->SystemError(), c.error);
        }
    }
    EXPECT_FALSE(reserve.IsOpen());
    EXPECT_EQ(status.texts, std::vector<std::string>{EmptyingText});
    EXPECT_TRUE(progress.history.empty());
    EXPECT_EQ(fs::file_size("Rez.rez"), 1020u) << "the failed release did not cut the file";

    reserve.Empty(progress, status);
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_EQ(status.texts.back(), EmptiedText);
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedCloseTest,
                         testing::Values(CloseCase{"EIO", EIO, IOCode::GeneralFailure},
                                         CloseCase{"ENOSPC", ENOSPC, IOCode::NoSpace},
                                         CloseCase{"EDQUOT", EDQUOT, IOCode::NoSpace}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FailedCloseTest, LeftByCloseIsReportedByTheNextWrite)
{
    FileOfByte file;
    file.Assign("Rez.rez");
    file.Rewrite();
    ASSERT_EQ(file.IOResult(), IOCode::None);
    {
        const auto close = FailingClose(EIO);
        file.Close();
    }
    file.BlockWrite({});
    EXPECT_EQ(file.SystemError(), EIO);
    EXPECT_EQ(file.IOResult(), IOCode::GeneralFailure);
    file.BlockWrite({});
    EXPECT_EQ(file.IOResult(), IOCode::FileNotOpen) << "reported once, then the file is simply closed";
}

} // namespace

namespace {

constexpr std::int64_t MiB = 1 << 20;

// A file of expectedLength bytes whose first write refuses the flag, written
// in blocks of 1 MiB straight through FileOfByte; the allocation ahead is
// taken as made, so none is needed on the disk.
class DropBehindTest : public EngineFixture {
protected:
    // Writes blocks of 1 MiB until one fails; returns the code it left.
    int Write(std::int64_t expectedLength, int blocks)
    {
        const auto allocated = StandInFallocate([](int, int, int, off_t, off_t) { return 0; });
        file.Assign("Rez.rez");
        file.Rewrite();
        EXPECT_EQ(file.IOResult(), IOCode::None);
        EXPECT_TRUE(file.AllocateAhead(expectedLength));
        const std::vector<std::uint8_t> block(MiB, 2);
        for (int i = 0; i < blocks; ++i) {
            file.BlockWrite(block);
            systemError = file.SystemError();
            if (const int code = file.IOResult())
                return code;
        }
        return IOCode::None;
    }

    const StandIn<&PosixFileCalls::pwritev2> refused = StandIn<&PosixFileCalls::pwritev2>::Refusing(EOPNOTSUPP);
    FileOfByte file;
    int systemError = 0;
};

struct Range {
    off_t offset;
    off_t length;
    bool operator==(const Range&) const = default;
};

// What the page cache keeps is the point, so on a disk's file system: an
// ext4 image of the test's own, whatever the temporary folder is on (a
// tmpfs keeps every page).
class DropBehindOnDiskTest : public DropBehindTest {
protected:
    void SetUp() override
    {
        DropBehindTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the page cache of a disk's file system is tested on an image of its own, and mounting "
                            "one needs root";
        std::filesystem::create_directory("mnt");
        disk_.emplace(Ext4, dir_ / "image", dir_ / "mnt");
        ASSERT_TRUE(disk_->MkfsFailure().empty()) << disk_->MkfsFailure();
        if (!disk_->Mounted())
            GTEST_SKIP() << "ext4: " << disk_->Problem();
        std::filesystem::current_path("mnt");
    }

    void TearDown() override
    {
        // The file still held open would keep the file system busy.
        file.Close();
        std::filesystem::current_path(dir_);
        disk_.reset();
        DropBehindTest::TearDown();
    }

    std::optional<ScratchFileSystem> disk_;
};

TEST_F(DropBehindOnDiskTest, LargeFileIsWrittenOutAndDroppedAsItGoes)
{
    std::vector<Range> dropped;
    const StandIn<&PosixFileCalls::fadvise> advise([&](int, int fd, off_t offset, off_t length, int advice) {
        EXPECT_EQ(advice, POSIX_FADV_DONTNEED);
        dropped.push_back({offset, length});
        return ::posix_fadvise(fd, offset, length, advice);
    });
    EXPECT_EQ(Write(std::int64_t{3} << 30, 40), IOCode::None);
    // Windows of 8 MiB: each dropped once the next one is written.
    EXPECT_EQ(dropped, (std::vector<Range>{{0, 8 * MiB}, {8 * MiB, 8 * MiB}, {16 * MiB, 8 * MiB}, {24 * MiB, 8 * MiB}}));
    std::string why;
    const auto cached = CachedBytes("Rez.rez", why);
    ASSERT_TRUE(cached) << why;
    EXPECT_LE(*cached, static_cast<std::uint64_t>(16 * MiB)) << "only the last windows stay cached";
    ExpectFillBytes(40 * MiB);
}

TEST_F(DropBehindTest, SmallFileIsWrittenThroughTheCache)
{
    const auto noWriteOut = StandIn<&PosixFileCalls::syncFileRange>::Refusing(EIO);
    EXPECT_EQ(Write(std::int64_t{1} << 30, 40), IOCode::None);
    EXPECT_EQ(StandIn<&PosixFileCalls::syncFileRange>::Calls(), 0);
    ExpectFillBytes(40 * MiB);
}

struct WriteOutCase {
    const char* name;
    int error;           // sync_file_range's answer from its first call
    int code;            // what the writes end with
    int blocksKept;      // MiB in the file
    int writeOutCalls;
};

class WriteOutAnswerTest : public DropBehindTest, public testing::WithParamInterface<WriteOutCase> {};

// A system without the write-out calls goes on with plain writes; a failed
// write-out is the write's failure, and the bytes written stay.
TEST_P(WriteOutAnswerTest, EndsAsTheWriteOutAnswers)
{
    const WriteOutCase& c = GetParam();
    const auto writeOut = StandIn<&PosixFileCalls::syncFileRange>::Refusing(c.error);
    EXPECT_EQ(Write(std::int64_t{3} << 30, 20), c.code);
    EXPECT_EQ(systemError, c.code == IOCode::None ? 0 : c.error);
    EXPECT_EQ(StandIn<&PosixFileCalls::syncFileRange>::Calls(), c.writeOutCalls);
    ExpectFillBytes(static_cast<std::uintmax_t>(c.blocksKept * MiB));
}

INSTANTIATE_TEST_SUITE_P(Answers, WriteOutAnswerTest,
                         testing::Values(WriteOutCase{"NotInThisSystem", ENOSYS, IOCode::None, 20, 1},
                                         WriteOutCase{"NotForThisFile", ESPIPE, IOCode::None, 20, 1},
                                         WriteOutCase{"Failed", EIO, IOCode::GeneralFailure, 8, 1},
                                         WriteOutCase{"NoRoom", ENOSPC, IOCode::NoSpace, 8, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
