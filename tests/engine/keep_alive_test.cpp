// What a keep-alive sees of the engine: every call that can block (the open
// that cuts, the allocation ahead, the write blocks, the give-back) handed to
// Run(), nothing done to the file outside it, beats through the release's
// passes, and an EAbort from either ending the operation with the bytes
// written kept and no room held beyond them.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "StandInCalls.h"

namespace {

namespace fs = std::filesystem;

// What a look at Rez.rez shows: its length (-1 when missing) and the bytes
// the file system holds for it.
struct FileState {
    long long length = -1;
    long long allocated = 0;
    bool operator==(const FileState&) const = default;
};

FileState Look()
{
    struct stat info {};
    if (::stat("Rez.rez", &info) != 0)
        return {};
    return {static_cast<long long>(info.st_size), static_cast<long long>(info.st_blocks) * 512};
}

// Records the file before and after every Run() and at every Beat(), and
// whether anything changed it between two of them; raises EAbort after the
// run or at the beat asked for.
class RecordingKeepAlive : public KeepAlive {
public:
    struct Call {
        FileState before, after;
    };

    explicit RecordingKeepAlive(int abortAfterRun = 0, long abortAtBeat = 0)
        : abortAfterRun_(abortAfterRun)
        , abortAtBeat_(abortAtBeat)
        , last_(Look())
    {
    }

    void Run(const std::function<void()>& call) override
    {
        Notice();
        Call record{Look(), {}};
        try {
            call();
        } catch (...) {
            record.after = last_ = Look();
            runs.push_back(record);
            throw;
        }
        record.after = last_ = Look();
        runs.push_back(record);
        if (static_cast<int>(runs.size()) == abortAfterRun_)
            throw EAbort();
    }

    void Beat() override
    {
        Notice();
        ++beats;
        if (beats == abortAtBeat_)
            throw EAbort();
    }

    // Whatever the engine did outside Run() since the last call.
    void Notice()
    {
        const FileState now = Look();
        if (now != last_)
            changedOutside.push_back(now);
        last_ = now;
    }

    std::vector<Call> runs;
    long beats = 0;
    std::vector<FileState> changedOutside;

private:
    int abortAfterRun_;
    long abortAtBeat_;
    FileState last_;
};

class KeepAliveTest : public EngineFixture {};

// 100 Kb: ten chunks of 10240 bytes, each one block.
constexpr long long Chunk = 10240;
// Within a file system block or two of the length.
constexpr long long Slack = 64 * 1024;

// A create over an earlier file: the open that cuts it, the allocation
// ahead, a run per write block, each adding its chunk, and the wait for
// the disk; nothing touches the file between the runs, and the release
// beats only after its cut.
TEST_F(KeepAliveTest, EveryBlockingCallGoesThroughRun)
{
    WriteFile("Rez.rez", std::string(5000, '\2'));
    RecordingKeepAlive alive;
        reserve.Create(engine::ByteCount("100", Kb), progress, status, alive);
    alive.Notice();
    EXPECT_EQ(alive.changedOutside, std::vector<FileState>{});
    ASSERT_EQ(alive.runs.size(), 13u);
    EXPECT_EQ(alive.runs[0].before.length, 5000);
    EXPECT_EQ(alive.runs[0].after, (FileState{0, 0})) << "the open cuts";
    EXPECT_EQ(alive.runs[1].after.length, 0);
    EXPECT_GE(alive.runs[1].after.allocated, 10 * Chunk) << "the allocation ahead";
    for (std::size_t i = 2; i < 12; ++i)
        EXPECT_EQ(alive.runs[i].after.length, static_cast<long long>(i - 1) * Chunk) << "run " << i;
    EXPECT_EQ(alive.runs[12].after, alive.runs[12].before) << "the wait for the disk adds nothing";
    EXPECT_EQ(alive.beats, 0);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
    ExpectFillBytes(10 * Chunk);

    RecordingKeepAlive release;
    reserve.Empty(progress, status, release);
    release.Notice();
    EXPECT_EQ(release.changedOutside, std::vector<FileState>{});
    ASSERT_EQ(release.runs.size(), 1u);
    EXPECT_EQ(release.runs[0].before.length, 10 * Chunk);
    EXPECT_EQ(release.runs[0].after, (FileState{0, 0}));
    EXPECT_EQ(release.beats, 100000);
}

// Blocks of 1 MiB within each chunk: a run hands over a bounded batch of
// them, so that an abort is never far off.
TEST_F(KeepAliveTest, WritesGoInBoundedBatches)
{
    RecordingKeepAlive alive;
        reserve.Create(engine::ByteCount("100", Mb), progress, status, alive);
    ASSERT_GT(alive.runs.size(), 3u);
    // Past the open and the allocation, up to the wait for the disk.
    for (std::size_t i = 2; i + 1 < alive.runs.size(); ++i) {
        const long long added = alive.runs[i].after.length - alive.runs[i].before.length;
        EXPECT_GT(added, 0) << "run " << i;
        EXPECT_LE(added, 8 << 20) << "run " << i;
    }
    EXPECT_GE(alive.runs.size(), 2u + 20u + 1u);
    ExpectFillBytes(100 << 20);
}

struct AbortCase {
    const char* name;
    int afterRun;           // the run after which the keep-alive aborts
    long long kept;         // bytes left in the file
    std::vector<int> steps; // the progress shown up to then
};

class AbortTest : public EngineFixture, public testing::WithParamInterface<AbortCase> {};

// An abort ends the create right there: the bytes written stay, all 2, the
// room allocated beyond them is given back (through Run() too), and the
// next create starts afresh.
TEST_P(AbortTest, KeepsTheBytesAndGivesBackTheRest)
{
    const AbortCase& c = GetParam();
    RecordingKeepAlive alive(c.afterRun);
        EXPECT_THROW(reserve.Create(engine::ByteCount("100", Kb), progress, status, alive), EAbort);
    alive.Notice();
    EXPECT_EQ(alive.changedOutside, std::vector<FileState>{});
    const FileState end = Look();
    EXPECT_EQ(end.length, c.kept);
    EXPECT_LE(end.allocated, c.kept + Slack) << "room held beyond the bytes written";
    ExpectFillBytes(c.kept);
    EXPECT_EQ(progress.history, c.steps);
    if (c.afterRun > 1) {
        ASSERT_EQ(alive.runs.size(), static_cast<std::size_t>(c.afterRun) + 1) << "no give-back run";
        EXPECT_GE(alive.runs.back().before.allocated, 10 * Chunk);
        EXPECT_EQ(alive.runs.back().after, end);
    } else {
        EXPECT_EQ(alive.runs.size(), 1u) << "nothing after the open";
    }

    RecordingKeepAlive next;
    reserve.Create(engine::ByteCount("100", Kb), progress, status, next);
    ExpectFillBytes(10 * Chunk);
}

INSTANTIATE_TEST_SUITE_P(
    Points, AbortTest,
    testing::Values(AbortCase{"AfterTheOpen", 1, 0, {}}, AbortCase{"AfterTheAllocation", 2, 0, {10}},
                    AbortCase{"AfterFourBlocks", 6, 4 * Chunk, {10, 20, 30, 40}},
                    AbortCase{"AfterTheLastBlock", 11, 9 * Chunk, {10, 20, 30, 40, 50, 60, 70, 80, 90}}),
    [](const auto& info) { return std::string(info.param.name); });

// A beat that aborts ends the release; the cut is done by then.
TEST_F(KeepAliveTest, AbortEndsTheRelease)
{
    WriteFile("Rez.rez", std::string(5000, '\2'));
    RecordingKeepAlive aborting(0, 50);
    EXPECT_THROW(reserve.Empty(progress, status, aborting), EAbort);
    EXPECT_EQ(aborting.beats, 50);
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_EQ(status.texts, std::vector<std::string>{EmptyingText});
}

// A write that fails inside a run reaches the caller as its error, and the
// room allocated beyond what was written is still given back.
TEST_F(KeepAliveTest, AnErrorInsideARunEndsTheCreate)
{
    RecordingKeepAlive alive;
    const StandInWrite full([](int call, int fd, const void* data, std::size_t size) -> ssize_t {
        if (call > 3) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    });
    const auto noUncached = StandIn<&PosixFileCalls::pwritev2>::Refusing(EOPNOTSUPP);
        EXPECT_THROW(reserve.Create(engine::ByteCount("100", Kb), progress, status, alive), EInOutError);
    alive.Notice();
    EXPECT_EQ(alive.changedOutside, std::vector<FileState>{});
    const FileState end = Look();
    EXPECT_EQ(end.length, 3 * Chunk);
    EXPECT_LE(end.allocated, 3 * Chunk + Slack);
    ExpectFillBytes(3 * Chunk);
}

// The window's keep-alive runs the calls on a thread of its own: the
// engine's work is the same from there.
TEST_F(KeepAliveTest, CallsRunFromAnotherThread)
{
    class Elsewhere : public KeepAlive {
    public:
        void Run(const std::function<void()>& call) override
        {
            std::exception_ptr error;
            std::thread([&] {
                try {
                    call();
                } catch (...) {
                    error = std::current_exception();
                }
            }).join();
            ++runs;
            if (error)
                std::rethrow_exception(error);
        }
        void Beat() override {}
        int runs = 0;
    } alive;
        reserve.Create(engine::ByteCount("100", Kb), progress, status, alive);
    EXPECT_EQ(alive.runs, 13);
    ExpectFillBytes(10 * Chunk);
    reserve.Empty(progress, status, alive);
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
}

} // namespace
