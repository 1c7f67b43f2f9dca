// The guard's decisions against a clock of the test's own.

#include <gtest/gtest.h>

#include <limits>

#include "cli/GuardPolicy.h"

namespace {

using namespace std::chrono_literals;
using Action = GuardPolicy::Action;
using Clock = GuardPolicy::Clock;

constexpr std::int64_t Mark = 1000;
constexpr std::int64_t Length = 500;
constexpr std::int64_t Keep = 200;
constexpr std::int64_t Floor = 100;
constexpr std::int64_t Room = Mark + Length + 1;
constexpr Clock::duration Settle = 5s;

ReserveFacts File(std::int64_t length, std::int64_t allocated, std::uint64_t inode = 7)
{
    ReserveFacts facts;
    facts.exists = true;
    facts.regular = true;
    facts.length = length;
    facts.allocated = allocated;
    facts.device = 1;
    facts.inode = inode;
    return facts;
}

const ReserveFacts None{};
const ReserveFacts Empty = File(0, 0);
const ReserveFacts Full = File(Length, Length);
const ReserveFacts Kept = File(Keep, Keep);

struct GuardTest : ::testing::Test {
    Clock::time_point start{};
    GuardPolicy policy{GuardSizes{Mark, Length, Keep, Floor}, Settle, start};
    Action At(Clock::duration after, std::int64_t available, const ReserveFacts& reserve)
    {
        return policy.Next(start + after, available, reserve);
    }
    // The loop's part: the create it was told to do, with the file it left.
    void Create(Clock::duration after, const ReserveFacts& written = Full)
    {
        policy.Wrote(written);
        policy.Created(start + after);
    }
    void Hold()
    {
        ASSERT_EQ(At(0s, Room, None), Action::Create);
        Create(0s);
    }
};

TEST_F(GuardTest, CreatesAtOnceAtTheStartWhenThereIsRoom)
{
    EXPECT_EQ(At(0s, Room, None), Action::Create);
}

TEST_F(GuardTest, SaysOnceAtTheStartThatThereIsNoRoom)
{
    EXPECT_EQ(At(0s, Mark + Length, None), Action::CannotHold);
    EXPECT_EQ(At(1s, Mark + Length, None), Action::Wait);
    EXPECT_EQ(At(2s, Mark - 1, None), Action::Wait);
    // Room at last: it settles first, then creates.
    EXPECT_EQ(At(3s, Room, None), Action::Wait);
    EXPECT_EQ(At(8s, Room, None), Action::Create);
}

TEST_F(GuardTest, AStartBelowTheMarkCannotHoldEither)
{
    EXPECT_EQ(At(0s, Mark - 1, None), Action::CannotHold);
}

TEST_F(GuardTest, SaysNothingWhileWaitingForRoomAfterItsOwnRelease)
{
    Hold();
    EXPECT_EQ(At(1s, Mark - 1, Full), Action::Cut);
    policy.Cut(start + 1s);
    EXPECT_EQ(At(2s, 50, Kept), Action::Wait);
    EXPECT_EQ(At(3s, 50, Kept), Action::Release);
    policy.Released(start + 3s);
    for (auto t : {4s, 10s, 100s})
        EXPECT_EQ(At(t, Mark + 10, Empty), Action::Wait);
}

TEST_F(GuardTest, KeepsItsOwnReserveAndOneFoundWholeAtTheStart)
{
    Hold();
    for (auto t : {1s, 100s})
        EXPECT_EQ(At(t, Mark + 10 * Length, Full), Action::Wait);
    GuardPolicy fresh{GuardSizes{Mark, Length, Keep, Floor}, Settle, start};
    EXPECT_EQ(fresh.Next(start, Mark, Full), Action::Wait);
    // Adopted: below the mark it is cut as the guard's own.
    EXPECT_EQ(fresh.Next(start + 1s, Mark - 1, Full), Action::Cut);
}

// What is on the disk, not what the guard wrote: each of these is written
// again once the space has settled.
TEST_F(GuardTest, WritesAgainAReserveThatIsNotWhatItWrote)
{
    const struct {
        const char* what;
        ReserveFacts file;
    } cases[] = {
        {"removed", None},
        {"cut short", File(Length - 10, Length - 10)},
        {"sparse, same inode", File(Length, 0)},
        {"a hole punched", File(Length, Length - 100)},
        {"replaced by another file", File(Length, Length, 8)},
        {"replaced by a sparse one", File(Length, 0, 8)},
    };
    for (const auto& c : cases) {
        GuardPolicy p{GuardSizes{Mark, Length, Keep, Floor}, Settle, start};
        ASSERT_EQ(p.Next(start, Room, None), Action::Create);
        p.Wrote(Full);
        p.Created(start);
        // What the file holds counts as free for its rewrite.
        const std::int64_t available = Room - (c.file.regular ? c.file.allocated : 0);
        EXPECT_EQ(p.Next(start + 1s, available, c.file), Action::Wait) << c.what;
        EXPECT_EQ(p.Next(start + 6s, available, c.file), Action::Create) << c.what;
    }
}

TEST_F(GuardTest, TrustsTheRoomItsFileTookWhenWrittenNotItsLength)
{
    // A file system that reports less than the length for the file written.
    ASSERT_EQ(At(0s, Room, None), Action::Create);
    Create(0s, File(Length, Length - 50));
    EXPECT_EQ(At(10s, Room, File(Length, Length - 50)), Action::Wait);
    EXPECT_EQ(At(11s, Room, File(Length, Length - 51)), Action::Wait);
    EXPECT_EQ(At(17s, Room, File(Length, Length - 51)), Action::Create);
}

TEST_F(GuardTest, CutsToTheKeptPartThenReleasesItOnceFullForASecond)
{
    Hold();
    EXPECT_EQ(At(1s, Mark - 1, Full), Action::Cut);
    policy.Cut(start + 1s);
    EXPECT_EQ(policy.Watched(), Floor);
    // Between the floor and the mark: the writers still have room.
    EXPECT_EQ(At(2s, Floor, Kept), Action::Wait);
    EXPECT_EQ(At(10s, Floor, Kept), Action::Wait);
    // Full, but not yet for a second; a rise above the floor restarts it.
    EXPECT_EQ(At(11s, Floor - 1, Kept), Action::Wait);
    EXPECT_EQ(At(11s + 500ms, Floor, Kept), Action::Wait);
    EXPECT_EQ(At(12s + 200ms, Floor - 1, Kept), Action::Wait);
    EXPECT_EQ(At(13s, 0, Kept), Action::Wait);
    EXPECT_EQ(At(13s + 100ms, 0, Kept), Action::Wait);
    EXPECT_EQ(At(14s + 200ms, 0, Kept), Action::Release);
}

TEST_F(GuardTest, AFallWhileFullRestartsTheSecond)
{
    constexpr std::int64_t Floor2 = 64 << 20;
    GuardPolicy p{GuardSizes{Floor2 * 2, Length, Keep, Floor2}, Settle, start};
    p.Wrote(Full);
    p.Created(start);
    ASSERT_EQ(p.Next(start + 1s, Floor2, Full), Action::Cut);
    p.Cut(start + 1s);
    // A writer still going, a MiB and more each time.
    std::int64_t available = Floor2 - 1;
    for (Clock::duration t = 2s; t < 6s; t += 500ms, available -= (1 << 20) + 1)
        EXPECT_EQ(p.Next(start + t, available, Kept), Action::Wait);
    // It stopped; a failed writer's file deleted gives some back.
    EXPECT_EQ(p.Next(start + 6s, available + (4 << 20), Kept), Action::Wait);
    EXPECT_EQ(p.Next(start + 6s + 600ms, available + (4 << 20), Kept), Action::Release);
}

TEST_F(GuardTest, KeepZeroReleasesEverythingAtOnce)
{
    GuardPolicy p{GuardSizes{Mark, Length, 0, Floor}, Settle, start};
    p.Wrote(Full);
    p.Created(start);
    EXPECT_EQ(p.Next(start + 1s, Mark - 1, Full), Action::Release);
}

TEST_F(GuardTest, ReleasesAnyFileThatHoldsRoomBelowTheMark)
{
    Hold();
    const struct {
        const char* what;
        ReserveFacts file;
    } cases[] = {
        {"zero length, room allocated, the guard's inode", File(0, 64 << 20)},
        {"zero length, room allocated", File(0, 4096, 9)},
        {"someone else's file", File(Length, Length, 8)},
        {"a few bytes, not the guard's", File(10, 4096, 9)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(1s, Mark - 1, c.file), Action::Release) << c.what;
    EXPECT_EQ(At(1s, Mark - 1, Empty), Action::Wait);
    EXPECT_EQ(At(1s, Mark - 1, None), Action::Wait);
}

TEST_F(GuardTest, ACreateStoppedWithinTheKeptPartIsTheKeptPart)
{
    ASSERT_EQ(At(0s, Room, None), Action::Create);
    policy.Wrote(File(Keep / 2, Keep / 2));
    EXPECT_EQ(At(1s, Floor - 1, File(Keep / 2, Keep / 2)), Action::Wait);
    EXPECT_EQ(At(2s, Floor - 1, File(Keep / 2, Keep / 2)), Action::Release);
}

TEST_F(GuardTest, ReleasesNothingThatIsNoRegularFile)
{
    Hold();
    ReserveFacts link = File(Length, 0);
    link.regular = false;
    EXPECT_EQ(At(1s, 0, link), Action::Wait);
}

TEST_F(GuardTest, CreatesAgainOnlyAfterTheSpaceStayedUpForTheSettleTime)
{
    Hold();
    EXPECT_EQ(At(100s, Mark - 1, Full), Action::Cut);
    policy.Cut(start + 100s);
    EXPECT_EQ(At(101s, Room, Kept), Action::Wait);
    EXPECT_EQ(At(103s, Mark + Length - Keep, Kept), Action::Wait); // a dip
    EXPECT_EQ(At(104s, Room, Kept), Action::Wait);
    EXPECT_EQ(At(108s, Room, Kept), Action::Wait);
    EXPECT_EQ(At(109s, Room, Kept), Action::Create);
}

TEST_F(GuardTest, AFailedCreateWaitsTheSettleTimeAgain)
{
    EXPECT_EQ(At(0s, Room, None), Action::Create);
    policy.CreateFailed(start + 1s);
    EXPECT_FALSE(policy.HeldOnce());
    EXPECT_EQ(At(2s, Room, None), Action::Wait);
    EXPECT_EQ(At(6s, Room, None), Action::Create);
}

// A writer that wobbles about the mark: each release within a minute of the
// guard's create doubles the wait, to ten minutes; a quiet hour resets it.
TEST_F(GuardTest, AWobblingWriterDoublesTheSettleTime)
{
    Clock::duration t = 0s;
    ASSERT_EQ(At(t, Room, None), Action::Create);
    Create(t);
    Clock::duration expected = Settle;
    for (int round = 0; round < 10; ++round) {
        t += 30s;
        ASSERT_EQ(At(t, Mark - 1, Full), Action::Cut);
        policy.Cut(start + t);
        expected = std::min<Clock::duration>(2 * expected, LongestSettle);
        EXPECT_EQ(policy.Settle(), expected) << "round " << round;
        EXPECT_EQ(At(t + 1s, Room, Kept), Action::Wait);
        EXPECT_EQ(At(t + 1s + expected - 1ms, Room, Kept), Action::Wait);
        t += 1s + expected;
        ASSERT_EQ(At(t, Room, Kept), Action::Create);
        Create(t);
    }
    EXPECT_EQ(policy.Settle(), Clock::duration(LongestSettle));
    // A release more than a minute after the create does not double it.
    t += 2min;
    ASSERT_EQ(At(t, Mark - 1, Full), Action::Cut);
    policy.Cut(start + t);
    EXPECT_EQ(policy.Settle(), Clock::duration(LongestSettle));
    EXPECT_EQ(At(t + 59min, Mark + 1, Kept), Action::Wait);
    EXPECT_EQ(policy.Settle(), Clock::duration(LongestSettle));
    EXPECT_EQ(At(t + 1h, Mark + 1, Kept), Action::Wait);
    EXPECT_EQ(policy.Settle(), Settle);
}

TEST_F(GuardTest, NoSumOverflows)
{
    constexpr std::int64_t Top = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(SaturatedSum(Top - 5, 10), Top);
    EXPECT_EQ(SaturatedSum(Top - 5, 5), Top);
    EXPECT_EQ(SaturatedSum(-Top, -10), std::numeric_limits<std::int64_t>::min());
    // Mark + length past the top: never room for it.
    GuardPolicy huge{GuardSizes{Mark, Top - 7, Keep, Floor}, Settle, start};
    EXPECT_EQ(huge.Next(start, Top, None), Action::CannotHold);
    EXPECT_EQ(huge.Next(start + 1s, Top - 1, File(100, Top - 1, 9)), Action::Wait);
}

TEST(CheckPaceTest, ChecksMoreOftenAsTheSpaceNearsTheWatchedLevel)
{
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    const Clock::time_point t0{};
    const auto first = [&](std::int64_t available) { return CheckPace(100ms).Pause(t0, available, GiB); };
    // Far from the mark at the assumed speed: the full interval.
    EXPECT_EQ(first(10 * GiB), Clock::duration(100ms));
    // Nothing seen to fall, within 0.05 s of the assumed writer: half that.
    const Clock::duration near = first(GiB + 4 * GiB / 10);
    EXPECT_GT(near, 24ms);
    EXPECT_LE(near, 25ms);
    // An inch above: the shortest.
    EXPECT_EQ(first(GiB + 1), Clock::duration(CheckPace::Shortest));
    // Below it: the mark is passed, the interval again.
    EXPECT_EQ(first(GiB - 1), Clock::duration(100ms));
}

TEST(CheckPaceTest, AFallFasterThanAssumedShortensThePause)
{
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    const Clock::time_point t0{};
    CheckPace pace(100ms);
    EXPECT_EQ(pace.Pause(t0, 20 * GiB, GiB), Clock::duration(100ms));
    // 8 GiB gone in 0.1 s: 80 GiB/s, 11 GiB to go.
    const Clock::duration pause = pace.Pause(t0 + 100ms, 12 * GiB, GiB);
    EXPECT_GT(pause, 60ms);
    EXPECT_LT(pause, 75ms);
    // The fall stopped: back to the assumed writer, which is far.
    EXPECT_EQ(pace.Pause(t0 + 200ms, 12 * GiB, GiB), Clock::duration(100ms));
}

} // namespace
