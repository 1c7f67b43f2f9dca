// The guard's decisions against a clock of the test's own.

#include <gtest/gtest.h>

#include "cli/Guard.h"

namespace {

using namespace std::chrono_literals;
using Action = GuardPolicy::Action;
using Clock = GuardPolicy::Clock;

// With these values a create needs more than Mark + Length = 1500 free bytes, and a release needs
// fewer than 1000.
constexpr std::int64_t Mark = 1000;
constexpr std::int64_t Length = 500;
constexpr Clock::duration Settle = 5s;

// Length and allocated bytes are set apart, so a test can describe a file that claims a size
// without taking the room.
ReserveFacts File(std::int64_t length, std::int64_t allocated)
{
    ReserveFacts facts;
    facts.exists = true;
    facts.regular = true;
    facts.length = length;
    facts.allocated = allocated;
    return facts;
}

const ReserveFacts None{};
const ReserveFacts Empty = File(0, 0);
const ReserveFacts Full = File(Length, Length);

// Each test gets a new fixture and so a fresh policy. The policy remembers earlier calls, so the
// calls within one test form a sequence and their order matters. start is declared before policy
// because it is used to initialize it.
struct GuardTest : ::testing::Test {
    Clock::time_point start{};
    GuardPolicy policy{Mark, Length, Settle, start};
    // The time counts from start, not from the previous call.
    Action At(Clock::duration after, std::int64_t available, const ReserveFacts& reserve)
    {
        return policy.Next(start + after, available, reserve);
    }
};

TEST_F(GuardTest, CreatesAtOnceAtTheStartWhenThereIsRoom)
{
    EXPECT_EQ(At(0s, Mark + Length + 1, None), Action::Create);
}

TEST_F(GuardTest, WaitsWithoutRoomForTheReserveAboveTheMark)
{
    // Exactly 1500 is not enough, as creating the reserve would leave the space right at the mark
    // instead of above it.
    EXPECT_EQ(At(0s, Mark + Length, None), Action::Wait);
    EXPECT_EQ(At(10s, Mark, Empty), Action::Wait);
}

TEST_F(GuardTest, KeepsAReserveOfTheRightSize)
{
    for (auto t : {0s, 1s, 100s})
        EXPECT_EQ(At(t, Mark + 10 * Length, Full), Action::Wait);
}

TEST_F(GuardTest, RewritesAFileOfAnotherSizeOrOneThatTakesNoRoom)
{
    EXPECT_EQ(At(0s, Mark + Length + 1, File(Length - 10, Length - 10)), Action::Create);
    // A second policy, since the first has already answered with a create.
    GuardPolicy sparse{Mark, Length, Settle, start};
    EXPECT_EQ(sparse.Next(start, Mark + Length + 1, File(Length, 0)), Action::Create);
    // Its own file stays, whatever the file system made of it.
    sparse.Created();
    // After Created, 125 allocated bytes out of 500 no longer count as a reason to rewrite;
    // otherwise a file system that compresses would cause a create at every check.
    EXPECT_EQ(sparse.Next(start + 1s, Mark + 1, File(Length, Length / 4)), Action::Wait);
}

TEST_F(GuardTest, CountsTheRoomTheOldFileHoldsAsFree)
{
    // A partial file of 300: 1300 + 300 is more than mark + length.
    EXPECT_EQ(At(0s, Mark + 300, File(300, 300)), Action::Create);
}

TEST_F(GuardTest, ReleasesAtOnceBelowTheMark)
{
    EXPECT_EQ(At(0s, Mark - 1, Full), Action::Release);
    // Any bytes, not only a full reserve: a create stopped half-way.
    EXPECT_EQ(At(0s, Mark - 1, File(10, 10)), Action::Release);
    // With no bytes to give back, a release would gain nothing, even below the mark.
    EXPECT_EQ(At(0s, Mark - 1, Empty), Action::Wait);
    EXPECT_EQ(At(0s, Mark - 1, None), Action::Wait);
}

TEST_F(GuardTest, ReleasesNothingThatIsNoRegularFile)
{
    // The length is that of a full reserve and no space is left, so only the regular flag holds
    // the release back.
    ReserveFacts link = File(Length, 0);
    link.regular = false;
    EXPECT_EQ(At(0s, 0, link), Action::Wait);
}

TEST_F(GuardTest, CreatesAgainOnlyAfterTheSpaceStayedUpForTheSettleTime)
{
    EXPECT_EQ(At(0s, Mark - 1, Full), Action::Release);
    EXPECT_EQ(At(1s, Mark + Length + 1, Empty), Action::Wait);
    // Five seconds after the release, but only four since room was first seen at 1s; the settle
    // time runs from that sighting and is complete at 6s.
    EXPECT_EQ(At(5s, Mark + Length + 1, Empty), Action::Wait);
    EXPECT_EQ(At(6s, Mark + Length + 1, Empty), Action::Create);
}

TEST_F(GuardTest, ADipRestartsTheSettleTime)
{
    EXPECT_EQ(At(0s, Mark - 1, Full), Action::Release);
    EXPECT_EQ(At(1s, Mark + Length + 1, Empty), Action::Wait);
    // 1500 is above the mark but not enough for a create, and that already discards the time since
    // 1s. Counting begins anew at 7s, so 11s is too early and 12s is enough.
    EXPECT_EQ(At(4s, Mark + Length, Empty), Action::Wait); // not enough room
    EXPECT_EQ(At(7s, Mark + Length + 1, Empty), Action::Wait);
    EXPECT_EQ(At(11s, Mark + Length + 1, Empty), Action::Wait);
    EXPECT_EQ(At(12s, Mark + Length + 1, Empty), Action::Create);
}

TEST_F(GuardTest, AFailedCreateWaitsTheSettleTimeAgain)
{
    EXPECT_EQ(At(0s, Mark + Length + 1, None), Action::Create);
    // The wait runs from the failure at 1s to 6s, although the room never went away; without it a
    // failing create would be tried again at every check.
    policy.CreateFailed(start + 1s);
    EXPECT_EQ(At(2s, Mark + Length + 1, None), Action::Wait);
    EXPECT_EQ(At(6s, Mark + Length + 1, None), Action::Create);
}

} // namespace
