// What keeps a reservation from being reported over bytes that are not
// there: a second operation on the file while one runs is refused (code 32)
// and leaves the first's file whole; a Rez.rez with a second name or that
// no one may write is refused (code 5) and left as it was, for root too;
// the success text comes only once the disk has the bytes.

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EngineFixture.h"
#include "StandInCalls.h"
#include "runtime/FileOfByte.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t MiB = 1 << 20;

// Calls the hook once, when the bar first reaches the position.
class ProgressWithHook : public FakeProgress {
public:
    ProgressWithHook(int at, std::function<void()> hook) : at_(at), hook_(std::move(hook)) {}
    void SetPosition(int position) override
    {
        FakeProgress::SetPosition(position);
        if (position == at_ && hook_)
            std::exchange(hook_, nullptr)();
    }

private:
    int at_;
    std::function<void()> hook_;
};

// What an operation run in a child process ends with, as Outcome() tells
// it: the child is another program working in the same folder.
std::string OutcomeInChild(Operation operation, std::uintmax_t bytes)
{
    const ChildResult child = RunInChild([&](int out) {
        FakeProgress progress;
        FakeStatus status;
        std::string outcome;
        engine::Reserve reserve;
        try {
            if (operation == Operation::Create)
                reserve.Create(static_cast<std::int64_t>(bytes), progress, status);
            else
                reserve.Empty(progress, status);
            outcome = "no error";
        } catch (const EInOutError& e) {
            outcome = "EInOutError " + std::to_string(e.ErrorCode()) + " '" + e.Message() + "'";
        }
        for (const std::string& text : status.texts)
            outcome += " '" + text + "'";
        WriteAll(out, outcome);
        ::_exit(0);
    });
    EXPECT_EQ(child.status, 0) << child.output;
    return child.output;
}

std::uintmax_t AllocatedBytes(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    return static_cast<std::uintmax_t>(info.st_blocks) * 512;
}

class OneOperationAtATimeTest : public EngineFixture, public testing::WithParamInterface<Operation> {};

// The second operation comes halfway through the first create's writes,
// as a second window or tuvra-cli in the same folder would.
TEST_P(OneOperationAtATimeTest, SecondIsRefusedAndFirstFileIsWhole)
{
    const std::uintmax_t size = 20 * MiB;
    std::string second;
    ProgressWithHook hooked(50, [&] { second = OutcomeInChild(GetParam(), 5 * MiB); });
        reserve.Create(static_cast<std::int64_t>(size), hooked, status);
    EXPECT_EQ(second, GetParam() == Operation::Create ? "EInOutError 32 'I/O error 32'"
                                                      : "EInOutError 32 'I/O error 32' '" + EmptyingText + "'");
    EXPECT_EQ(status.texts.back(), CreatedText);
    ExpectFillBytes(size);
    EXPECT_GE(AllocatedBytes("Rez.rez"), size) << "the file has a hole";
}

INSTANTIATE_TEST_SUITE_P(During, OneOperationAtATimeTest, testing::Values(Operation::Create, Operation::Release),
                         [](const auto& info) { return info.param == Operation::Create ? "Create" : "Release"; });

// The file stays open after an operation, but the next one may come from
// another program: the lock ends with the operation, also one that failed.
TEST_F(OneOperationAtATimeTest, LockEndsWithTheOperationWhateverTheOutcome)
{
    Create(Byte, "1000");
    EXPECT_EQ(OutcomeInChild(Operation::Create, 100), "no error '" + CreatingText + "' '" + CreatedText + "'");
    ExpectFillBytes(100);
    {
        const auto refused = StandIn<&PosixFileCalls::pwritev2>::Refusing(EIO);
        EXPECT_EQ(CreateIOCode(Byte, "1000"), IOCode::GeneralFailure);
    }
    ASSERT_TRUE(reserve.IsOpen());
    EXPECT_EQ(OutcomeInChild(Operation::Release, 0), "no error '" + EmptyingText + "' '" + EmptiedText + "'");
}

// A file system that keeps no locks: the operations go on without one.
TEST_F(OneOperationAtATimeTest, FileSystemWithoutLocksStillCreatesAndReleases)
{
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(error));
        const auto noLocks = StandIn<&PosixFileCalls::flock>::Refusing(error);
        status.texts.clear();
        Create(Byte, "1000");
        ExpectFillBytes(1000);
        reserve.Empty(progress, status);
        EXPECT_EQ(status.texts.back(), EmptiedText);
        EXPECT_GE(StandIn<&PosixFileCalls::flock>::Calls(), 2);
    }
}

// Another program's plain open, read and write do not feel the lock.
TEST_F(OneOperationAtATimeTest, OtherProgramsReadAndWriteMeanwhile)
{
    std::string seen;
    ProgressWithHook hooked(50, [&] {
        const ChildResult child = RunInChild([](int out) {
            const int fd = ::open("Rez.rez", O_RDWR | O_CLOEXEC);
            char byte = 0;
            const bool ok = fd >= 0 && ::pread(fd, &byte, 1, 0) == 1 && byte == 2 && ::pwrite(fd, &byte, 1, 0) == 1;
            WriteAll(out, ok ? "read and wrote" : std::string("refused: ") + std::strerror(errno));
            ::_exit(0);
        });
        seen = child.output;
    });
        reserve.Create(1000000, hooked, status);
    EXPECT_EQ(seen, "read and wrote");
}

// A file that is not ours to cut, however the system would let root write
// it; each is looked at again after the refused create and release.
struct NotOurs {
    const char* name;
    void (*make)();
};

void HardLinkToAnotherFile()
{
    WriteFile("other.txt", "another's file");
    ASSERT_EQ(::link("other.txt", "Rez.rez"), 0) << std::strerror(errno);
}

template <mode_t Mode>
void FileWithMode()
{
    WriteFile("Rez.rez", "another's file");
    ASSERT_EQ(::chmod("Rez.rez", Mode), 0) << std::strerror(errno);
}

const NotOurs NotOursCases[] = {
    {"HardLink", HardLinkToAnotherFile},
    {"ReadOnly0444", FileWithMode<0444>},
    {"NoPermissionAtAll0000", FileWithMode<0000>},
    {"ExecutableOnly0555", FileWithMode<0555>},
};

class NotOursTest : public EngineFixture, public testing::WithParamInterface<NotOurs> {};

TEST_P(NotOursTest, RefusedAndUntouched)
{
    if (::geteuid() != 0)
        std::cout << "not root: the system refuses these itself; run as root to test our own refusal\n";
    ASSERT_NO_FATAL_FAILURE(GetParam().make());
    for (Operation operation : {Operation::Create, Operation::Release}) {
        ExpectAccessDenied(operation);
        status.texts.clear();
        progress.history.clear();
        EXPECT_EQ(ReadFile("Rez.rez"), "another's file");
    }
}

INSTANTIATE_TEST_SUITE_P(Refused, NotOursTest, testing::ValuesIn(NotOursCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file with one name and a write bit for someone is ours as before.
TEST_F(NotOursTest, WritableByItsOwnerOnlyIsOurs)
{
    FileWithMode<0600>();
    Create(Byte, "10");
    ExpectFillBytes(10);
}

using StandInSync = StandIn<&PosixFileCalls::fdatasync>;

class WaitForTheDiskTest : public EngineFixture {};

// The wait comes after the last write, before the success text.
TEST_F(WaitForTheDiskTest, SuccessOnlyAfterTheBytesAreOnTheDisk)
{
    std::vector<std::uintmax_t> lengthAtSync;
    std::size_t textsAtSync = 0;
    const StandInSync sync([&](int, int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        lengthAtSync.push_back(static_cast<std::uintmax_t>(info.st_size));
        textsAtSync = status.texts.size();
        return ::fdatasync(fd);
    });
    Create(Byte, "3000000");
    EXPECT_EQ(lengthAtSync, std::vector<std::uintmax_t>{3000000});
    EXPECT_EQ(textsAtSync, 1u) << "only the creating text before the wait";
    EXPECT_EQ(status.texts.back(), CreatedText);
}

// A write-back failure or a file system gone read-only under the writes:
// the box with its code, never the success text.
TEST_F(WaitForTheDiskTest, WriteBackFailureIsTheCreatesError)
{
    struct Case {
        int error;
        int code;
    };
    for (const Case c : {Case{EIO, IOCode::GeneralFailure}, Case{ENOSPC, IOCode::NoSpace}, Case{EROFS, IOCode::AccessDenied}}) {
        SCOPED_TRACE(std::strerror(c.error));
        status.texts.clear();
        const auto failing = StandInSync::Refusing(c.error);
        try {
            Create(Byte, "100000");
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        EXPECT_EQ(status.texts, std::vector<std::string>{CreatingText});
    }
}

TEST_F(WaitForTheDiskTest, InterruptedWaitIsResumed)
{
    const StandInSync sync([](int call, int fd) {
        if (call == 1) {
            errno = EINTR;
            return -1;
        }
        return ::fdatasync(fd);
    });
    Create(Byte, "1000");
    EXPECT_EQ(StandInSync::Calls(), 2);
    EXPECT_EQ(status.texts.back(), CreatedText);
}

} // namespace
