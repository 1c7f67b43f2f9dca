// What the guard's staged release builds on: a cut of the reserve to a kept
// length, the reserve let go between operations, and its facts on the disk.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Reserve.h"
#include "runtime/FileFacts.h"
#include "runtime/FileOfByte.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t Length = 1000000;

class CutTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        reserve.Create(Length, progress, status);
    }

    // The code the cut raised, None when it raised nothing.
    int CutCode(std::int64_t length)
    {
        try {
            reserve.Cut(length);
        } catch (const EInOutError& e) {
            return e.ErrorCode();
        }
        return IOCode::None;
    }
};

// The first bytes stay; a length past the end changes nothing.
TEST_F(CutTest, KeepsTheFirstBytes)
{
    for (const auto& [cut, kept] : {std::pair<std::int64_t, std::uintmax_t>{2 * Length, Length},
                                    {Length, Length},
                                    {300000, 300000},
                                    {-5, 0},
                                    {0, 0}}) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        EXPECT_EQ(CutCode(cut), IOCode::None);
        ExpectFillBytes(kept);
    }
}

#ifndef _WIN32
// The room past the kept bytes goes back, also room allocated ahead past
// an end that stays.
TEST_F(CutTest, GivesTheRoomPastTheKeptBytesBack)
{
    for (const std::int64_t cut : {Length, std::int64_t{400000}}) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        {
            FileOfByte file;
            file.Assign("Rez.rez");
            file.Reset();
            ASSERT_EQ(file.IOResult(), IOCode::None);
            if (!file.AllocateAhead(4 << 20))
                GTEST_SKIP() << "this file system does not allocate ahead";
        }
        EXPECT_EQ(CutCode(cut), IOCode::None);
        struct stat info {};
        ASSERT_EQ(::stat("Rez.rez", &info), 0);
        EXPECT_EQ(info.st_size, std::min(cut, Length));
        EXPECT_LE(info.st_blocks * 512, info.st_size + info.st_blksize);
    }
}
#endif

// A cut never creates the file, nor cuts what is no regular file.
TEST_F(CutTest, RefusesWhatIsNoReserve)
{
    reserve.Close();
    fs::remove("Rez.rez");
    EXPECT_EQ(CutCode(0), IOCode::FileNotFound);
    EXPECT_FALSE(fs::exists(fs::symlink_status("Rez.rez")));
    EXPECT_FALSE(reserve.IsOpen());

    fs::create_directory("Rez.rez");
    EXPECT_EQ(CutCode(0), IOCode::AccessDenied);
    EXPECT_TRUE(fs::is_directory("Rez.rez"));
}

// A cut is one operation on the file like the others: refused while another
// holds the file's lock, and holding it only while it runs.
TEST_F(CutTest, TakesTheLockForItsOwnLength)
{
    {
        FileOfByte other;
        other.Assign("Rez.rez");
        other.Reset();
        ASSERT_EQ(other.IOResult(), IOCode::None);
        EXPECT_EQ(CutCode(0), IOCode::SharingViolation);
        ExpectFillBytes(Length);
    }
    EXPECT_EQ(CutCode(10), IOCode::None);
    FileOfByte next;
    next.Assign("Rez.rez");
    next.Reset();
    EXPECT_EQ(next.IOResult(), IOCode::None) << "the cut kept the lock";
}

// A caller that lets the file go between operations: the next one opens it
// afresh.
TEST_F(CutTest, WorksOnAReserveLetGo)
{
    reserve.Close();
    EXPECT_FALSE(reserve.IsOpen());
    EXPECT_EQ(CutCode(500), IOCode::None);
    ExpectFillBytes(500);
    reserve.Close();
    reserve.Create(100, progress, status);
    ExpectFillBytes(100);
}

class FactsTest : public EngineFixture {};

TEST_F(FactsTest, TellTheReserveHere)
{
    const ReserveFacts none = ReserveHere();
    EXPECT_FALSE(none.exists);
    EXPECT_EQ(fs::path(none.path), fs::current_path() / "Rez.rez");

    reserve.Create(25, progress, status);
    const ReserveFacts facts = ReserveHere();
    EXPECT_TRUE(facts.exists);
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(facts.length, 20);
    EXPECT_EQ(facts.path, none.path);
    const ReserveFacts again = ReserveHere();
    EXPECT_EQ(again.device, facts.device);
    EXPECT_EQ(again.inode, facts.inode);
}

#ifndef _WIN32
TEST_F(FactsTest, TellAnotherFileInTheNamesPlace)
{
    reserve.Create(25, progress, status);
    const ReserveFacts first = ReserveHere();
    struct stat info {};
    ASSERT_EQ(::stat("Rez.rez", &info), 0);
    EXPECT_EQ(first.device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(first.inode, static_cast<std::uint64_t>(info.st_ino));
    EXPECT_EQ(first.allocated, info.st_blocks * 512);

    // The reserve still holds the first file, so its number is not free.
    WriteFile("other", "another file");
    fs::rename("other", "Rez.rez");
    const ReserveFacts second = ReserveHere();
    EXPECT_EQ(second.device, first.device);
    EXPECT_NE(second.inode, first.inode);
    EXPECT_EQ(second.length, 12);

    fs::remove("Rez.rez");
    fs::create_symlink("missing", "Rez.rez");
    const ReserveFacts link = ReserveHere();
    EXPECT_TRUE(link.exists);
    EXPECT_FALSE(link.regular);
}
#endif

#ifdef _WIN32
// A folder missing from the path is one code to the facts and the open
// alike, as the system gives it.
TEST_F(FactsTest, MissingFolderIsTheOpensCode)
{
    const std::string name = "gone\\Rez.rez";
    FileOfByte file;
    file.Assign(name);
    file.Rewrite();
    const int code = file.IOResult();
    EXPECT_EQ(code, ERROR_PATH_NOT_FOUND);
    if (const auto e = ExpectError<EInOutError>([&] { (void)FactsOf(name); })) {
        EXPECT_EQ(e->ErrorCode(), code);
        EXPECT_EQ(e->Message(), "Invalid filename");
    }
}
#endif

} // namespace
