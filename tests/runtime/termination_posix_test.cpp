// The termination handlers both programs install: which signal came, the
// wake-up pipe a loop waits on, and what is left installed afterwards.

#include <poll.h>

#include <csignal>

#include <gtest/gtest.h>

#include "runtime/Termination.h"

namespace {

constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

bool Readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

void (*Disposition(int signal))(int)
{
    struct sigaction current = {};
    EXPECT_EQ(sigaction(signal, nullptr, &current), 0);
    return current.sa_handler;
}

class TerminationSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalTest, IsCaughtAndNamed)
{
    const TerminationHandlers handlers;
    EXPECT_FALSE(TerminationRequested());
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_TRUE(TerminationRequested());
    EXPECT_EQ(TerminationSignal(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Each, TerminationSignalTest, ::testing::ValuesIn(terminationSignals));

TEST(TerminationTest, TheFirstSignalIsTheOneKept)
{
    const TerminationHandlers handlers;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(TerminationSignal(), SIGTERM);
}

TEST(TerminationTest, NewHandlersForgetAnEarlierSignal)
{
    {
        const TerminationHandlers handlers;
        ASSERT_EQ(std::raise(SIGINT), 0);
    }
    const TerminationHandlers handlers;
    EXPECT_EQ(TerminationSignal(), 0);
}

TEST(TerminationTest, EverySignalWakesThePipe)
{
    TerminationHandlers handlers;
    const int fd = handlers.OpenWakeUp();
    EXPECT_FALSE(Readable(fd));
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_TRUE(Readable(fd));
    handlers.DrainWakeUp();
    EXPECT_FALSE(Readable(fd));
    // A further signal wakes it again, though the first one is kept.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(Readable(fd));
    EXPECT_EQ(TerminationSignal(), SIGHUP);
}

TEST(TerminationTest, TheDefaultsAreBackAtTheEnd)
{
    { const TerminationHandlers handlers; }
    for (const int signal : terminationSignals)
        EXPECT_EQ(Disposition(signal), SIG_DFL) << signal;
}

TEST(TerminationTest, AfterATerminationFurtherSignalsAreIgnoredForGood)
{
    {
        TerminationHandlers handlers;
        ASSERT_EQ(std::raise(SIGTERM), 0);
        handlers.Restore(true);
        // Ignored, not caught: the request stays as it was.
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(TerminationSignal(), SIGTERM);
    }
    // The end of the handlers' object does not undo it.
    for (const int signal : terminationSignals) {
        EXPECT_EQ(Disposition(signal), SIG_IGN) << signal;
        std::signal(signal, SIG_DFL);
    }
}

} // namespace
