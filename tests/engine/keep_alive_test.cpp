// What a window's keep-alive sees of the engine: a beat after every write
// block and through the release, an EAbort from it ending the operation with
// whole blocks kept, and the open that cuts the file run on a helper thread
// (here a close made slow through the POSIX back end's call table) while the
// beats go on, never left running when an abort unwinds.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/FilePosix.h"

#include "EngineFixture.h"
#include "StandInCalls.h"

namespace {

namespace fs = std::filesystem;

// Records the file's length at every beat; raises EAbort at beat abortAt.
class RecordingKeepAlive : public KeepAlive {
public:
    explicit RecordingKeepAlive(bool helperThread = false, long abortAt = 0)
        : helperThread_(helperThread)
        , abortAt_(abortAt)
    {
    }
    void Beat() override
    {
        std::error_code error;
        const auto size = fs::file_size("Rez.rez", error);
        lengths.push_back(error ? -1 : static_cast<long long>(size));
        if (static_cast<long>(lengths.size()) == abortAt_)
            throw EAbort();
    }
    bool WaitsOnHelperThread() const override { return helperThread_; }

    std::vector<long long> lengths;

private:
    bool helperThread_;
    long abortAt_;
};

// A close that takes a while, as the cut of a large file does in the open.
class SlowClose {
public:
    explicit SlowClose(std::chrono::milliseconds delay) : previous_(FileCalls.close)
    {
        delay_ = delay;
        thread_ = {};
        finished_ = false;
        FileCalls.close = [](int fd) {
            thread_ = std::this_thread::get_id();
            std::this_thread::sleep_for(delay_);
            const int result = ::close(fd);
            finished_ = true;
            return result;
        };
    }
    ~SlowClose() { FileCalls.close = previous_; }
    SlowClose(const SlowClose&) = delete;
    SlowClose& operator=(const SlowClose&) = delete;

    static std::thread::id Thread() { return thread_; }
    static bool Finished() { return finished_; }

private:
    static inline std::chrono::milliseconds delay_{};
    static inline std::thread::id thread_{};
    static inline std::atomic<bool> finished_{false};
    decltype(PosixFileCalls::close) previous_;
};

class KeepAliveTest : public EngineFixture {};

// 100 Kb: ten chunks of 10240 bytes, each one block.
constexpr long long Chunk = 10240;

TEST_F(KeepAliveTest, BeatsAfterEveryWriteBlock)
{
    RecordingKeepAlive alive;
    SizeUnit = Kb;
    CreateReserveFile("100", progress, status, alive);
    std::vector<long long> expected;
    for (long long block = 1; block <= 10; ++block)
        expected.push_back(block * Chunk);
    EXPECT_EQ(alive.lengths, expected);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
    ExpectFillBytes(10 * Chunk);
}

// Blocks of 1 MiB within each chunk: 25 Mb gives chunks of 2.5 MiB in three
// writes each, and a beat after each.
TEST_F(KeepAliveTest, BeatsWithinAChunkOfSeveralBlocks)
{
    RecordingKeepAlive alive;
    SizeUnit = Mb;
    CreateReserveFile("25", progress, status, alive);
    EXPECT_EQ(alive.lengths.size(), 30u);
    EXPECT_EQ(alive.lengths[0], 1 << 20);
    EXPECT_EQ(alive.lengths[2], (25 << 20) / 10);
    EXPECT_TRUE(std::is_sorted(alive.lengths.begin(), alive.lengths.end()));
}

// An abort ends the create right there: the blocks written stay, all 2,
// and the progress and texts are those shown up to then.
TEST_F(KeepAliveTest, AbortEndsTheCreateKeepingTheBlocksWritten)
{
    RecordingKeepAlive alive(false, 4);
    SizeUnit = Kb;
    EXPECT_THROW(CreateReserveFile("100", progress, status, alive), EAbort);
    ExpectFillBytes(4 * Chunk);
    EXPECT_EQ(progress.history, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(status.texts, std::vector<std::string>{CreatingText});

    // The next create starts afresh.
    RecordingKeepAlive next;
    CreateReserveFile("100", progress, status, next);
    ExpectFillBytes(10 * Chunk);
}

TEST_F(KeepAliveTest, ReleaseBeatsThroughItsPasses)
{
    WriteFile("Rez.rez", std::string(5000, '\2'));
    RecordingKeepAlive alive;
    EmptyReserveFile(progress, status, alive);
    EXPECT_EQ(alive.lengths.size(), 100000u);
    EXPECT_EQ(alive.lengths.front(), 0) << "the file is cut before the passes";

    RecordingKeepAlive aborting(false, 50);
    EXPECT_THROW(EmptyReserveFile(progress, status, aborting), EAbort);
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
}

struct HelperCase {
    const char* name;
    bool helperThread;
};

class OpenOnHelperThreadTest : public EngineFixture, public testing::WithParamInterface<HelperCase> {};

// The open (here the close of the file held from before, which it does
// first) runs on a helper thread only when the keep-alive asks for it, and
// then the beats go on meanwhile.
TEST_P(OpenOnHelperThreadTest, CreateAndRelease)
{
    const HelperCase& c = GetParam();
    SizeUnit = Kb;
    CreateReserveFile("100", progress, status);
    for (const Operation operation : {Operation::Create, Operation::Release}) {
        SCOPED_TRACE(operation == Operation::Create ? "create" : "release");
        RecordingKeepAlive alive(c.helperThread);
        {
            const SlowClose slow(std::chrono::milliseconds(150));
            if (operation == Operation::Create)
                CreateReserveFile("100", progress, status, alive);
            else
                EmptyReserveFile(progress, status, alive);
            EXPECT_TRUE(SlowClose::Finished());
            EXPECT_EQ(SlowClose::Thread() != std::this_thread::get_id(), c.helperThread);
        }
        // Beats during the open see the old file's length, or none yet.
        const auto duringOpen = std::count_if(alive.lengths.begin(), alive.lengths.end(),
                                              [](long long length) { return length == 10 * Chunk || length == -1; });
        if (c.helperThread)
            EXPECT_GE(duringOpen, 10) << "too few beats during 150 ms of the open";
        else
            EXPECT_EQ(duringOpen, operation == Operation::Create ? 1 : 0) << "only the last block's beat";
        EXPECT_EQ(fs::file_size("Rez.rez"), operation == Operation::Create ? 10u * Chunk : 0u);
        ExpectFillBytes(fs::file_size("Rez.rez"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenOnHelperThreadTest,
                         testing::Values(HelperCase{"HelperThread", true}, HelperCase{"InPlace", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// On the helper thread the writes go on while the beats do; an abort from a
// beat stops them after the block under way, and the create raises it only
// once no write is left running. The blocks written stay, all 2.
TEST_F(KeepAliveTest, WritesOnTheHelperThreadStopAtAnAbort)
{
    std::atomic<int> writes{0};
    std::atomic<bool> elsewhere{true};
    const auto caller = std::this_thread::get_id();
    const StandInWrite slow([&](int, int fd, const void* data, std::size_t size) {
        elsewhere = elsewhere && std::this_thread::get_id() != caller;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ++writes;
        return ::write(fd, data, size);
    });
    // The writes that pass the cache by go through pwritev2: refused, the
    // create falls back to the write above.
    const auto noUncached = StandIn<&PosixFileCalls::pwritev2>::Refusing(EOPNOTSUPP);
    RecordingKeepAlive alive(true, 10);
    SizeUnit = Kb;
    EXPECT_THROW(CreateReserveFile("100", progress, status, alive), EAbort);
    const int atReturn = writes;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(writes, atReturn) << "a write went on after the create returned";
    EXPECT_TRUE(elsewhere) << "a write ran on the caller's thread";
    EXPECT_GT(atReturn, 0);
    EXPECT_LT(atReturn, 10);
    const auto size = fs::file_size("Rez.rez");
    EXPECT_EQ(size, static_cast<std::uintmax_t>(atReturn) * Chunk);
    ExpectFillBytes(size);
    EXPECT_EQ(progress.history.front(), 10);
    EXPECT_EQ(progress.history.size(), static_cast<std::size_t>(atReturn)) << "a step for each chunk written";
}

// An abort during the open waits for it to end before it unwinds, so the
// file is never touched from two threads; the file is cut.
TEST_F(KeepAliveTest, AbortDuringTheOpenWaitsForIt)
{
    SizeUnit = Kb;
    CreateReserveFile("100", progress, status);
    progress.history.clear();
    status.texts.clear();
    RecordingKeepAlive alive(true, 1);
    {
        const SlowClose slow(std::chrono::milliseconds(100));
        EXPECT_THROW(CreateReserveFile("100", progress, status, alive), EAbort);
        EXPECT_TRUE(SlowClose::Finished());
    }
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_TRUE(progress.history.empty());
    EXPECT_TRUE(status.texts.empty());
    RecordingKeepAlive next;
    CreateReserveFile("100", progress, status, next);
    ExpectFillBytes(10 * Chunk);
}

} // namespace
