// The lock an open takes for one operation, and a Rez.rez with a second
// name, on Windows: a second opener meets the lock as code 32 and the first
// one's bytes stay; once unlocked the file is free for the next; a hard
// link to another file is refused and the other file left alone.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "WindowsSupport.h"
#include "runtime/FileOfByte.h"

namespace {

class FileLockTest : public EngineFixture {};

TEST_F(FileLockTest, SecondOpenerMeetsTheLockUntilUnlocked)
{
    FileOfByte first;
    first.Assign("Rez.rez");
    first.Rewrite();
    ASSERT_EQ(first.IOResult(), 0);
    const std::vector<std::uint8_t> bytes(4096, 2);
    first.BlockWrite(bytes);
    ASSERT_EQ(first.IOResult(), 0);

    FileOfByte second;
    second.Assign("Rez.rez");
    second.Rewrite();
    EXPECT_EQ(second.IOResult(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ReadFile("Rez.rez"), std::string(4096, '\x02')) << "the refused open cut the file";

    // The engine's operation over the held file: refused, file untouched.
    EXPECT_EQ(CreateIOCode(Byte, "100"), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile("Rez.rez"), std::string(4096, '\x02'));

    first.Unlock();
    second.Rewrite();
    EXPECT_EQ(second.IOResult(), 0);
    EXPECT_TRUE(second.IsOpen());
}

// The operation's lock ends with it, though the file stays open.
TEST_F(FileLockTest, EndsWithTheOperation)
{
    Create(Byte, "100");
    ASSERT_TRUE(reserve.IsOpen());
    FileOfByte next;
    next.Assign("Rez.rez");
    next.Rewrite();
    EXPECT_EQ(next.IOResult(), 0);
}

TEST_F(FileLockTest, HardLinkToAnotherFileIsRefusedAndLeftAlone)
{
    WriteFile("other.txt", "another's file");
    ASSERT_TRUE(CreateHardLinkW(L"Rez.rez", L"other.txt", nullptr)) << LastErrorText("CreateHardLinkW");
    for (Operation operation : {Operation::Create, Operation::Release}) {
        ExpectAccessDenied(operation);
        status.texts.clear();
        EXPECT_EQ(ReadFile("other.txt"), "another's file");
    }
}

} // namespace
