// The window's program-wide state over the engine's values: the count goes
// to ByteCount with the unit in SizeUnit, a failed conversion keeps the old
// count and leaves the file alone, and the fill byte is set once the file
// is open.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "StandInCalls.h"
#endif
#include "EngineFixture.h"
#include "EngineState.h"
#include "engine/Reservation.h"

namespace {

namespace fs = std::filesystem;

class ProgramWideTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ResetEngineState();
    }
    void TearDown() override
    {
        ResetEngineState();
        EngineFixture::TearDown();
    }
};

TEST_F(ProgramWideTest, ChoosingAnotherUnitComputesAnew)
{
    SizeUnit = Kb;
    ComputeByteCount("3");
    EXPECT_EQ(ByteCount, 3072);
    SizeUnit = Mb;
    ComputeByteCount("3");
    EXPECT_EQ(ByteCount, 3145728);
}

TEST_F(ProgramWideTest, FailedComputationKeepsTheOldCount)
{
    for (const auto& [unit, text] : std::vector<std::pair<engine::Unit, std::string>>{
             {Byte, "abc"}, {Byte, "1e19"}, {Gb, "2e4923"}}) {
        ByteCount = 777;
        SizeUnit = unit;
        EXPECT_THROW(ComputeByteCount(text), Exception) << text;
        EXPECT_EQ(ByteCount, 777) << text;
    }
}

TEST_F(ProgramWideTest, CreateWritesTheCountAndKeepsTheFileOpen)
{
    SizeUnit = Kb;
    CreateReserveFile("1", progress, status);
    EXPECT_EQ(ByteCount, 1024);
    EXPECT_EQ(FillByte, 2);
    ExpectFillBytes(1020);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
    EXPECT_TRUE(ReserveFile.IsOpen()) << "the file stays open after the operation";

    EmptyReserveFile(progress, status);
    EXPECT_EQ(fs::file_size("Rez.rez"), 0u);
    EXPECT_EQ(status.texts.back(), EmptiedText);
    EXPECT_TRUE(ReserveFile.IsOpen());
}

TEST_F(ProgramWideTest, ConversionAndRangeErrorsLeaveTheFileAsItWas)
{
    SizeUnit = Byte;
    CreateReserveFile("100", progress, status);
    progress.history.clear();
    status.texts.clear();
    for (const std::string text : {"abc", "1e19", "2e4923"}) {
        SizeUnit = text == "2e4923" ? Gb : Byte;
        EXPECT_THROW(CreateReserveFile(text, progress, status), Exception) << text;
        EXPECT_EQ(fs::file_size("Rez.rez"), 100u) << text;
        EXPECT_EQ(ByteCount, 100) << text;
    }
    EXPECT_TRUE(progress.history.empty());
    EXPECT_TRUE(status.texts.empty());
}

// The fill byte comes with the open: a refused open leaves it as it was.
TEST_F(ProgramWideTest, FillByteIsSetOnceTheFileIsOpen)
{
    fs::create_directory("Rez.rez");
    SizeUnit = Byte;
    EXPECT_THROW(CreateReserveFile("100", progress, status), EInOutError);
    EXPECT_EQ(FillByte, 0);
    EXPECT_EQ(ByteCount, 100);
}

#ifndef _WIN32
TEST_F(ProgramWideTest, FillByteIsSetAlsoWhenTheWritesFail)
{
    const auto refused = StandIn<&PosixFileCalls::pwritev2>::Refusing(EIO);
    SizeUnit = Byte;
    EXPECT_THROW(CreateReserveFile("100", progress, status), EInOutError);
    EXPECT_EQ(FillByte, 2);
    EXPECT_TRUE(ReserveFile.IsOpen());
}
#endif

} // namespace
