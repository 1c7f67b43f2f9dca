// The Windows obstacles to the open, and the sharing the open gives: a
// directory, a read-only, hidden or system file, a symbolic link; another
// process holding the file without sharing it; and what others may do while
// the program holds it. Cases that Wine cannot show are skipped there, with
// the reason.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "WindowsSupport.h"
#include "runtime/Errors.h"

namespace {

namespace fs = std::filesystem;

constexpr int SharingViolation = ERROR_SHARING_VIOLATION; // 32

// A plain file with some content and the given attributes.
void MakeFileWithAttributes(const wchar_t* name, DWORD attributes)
{
    WriteFile(name, "keep me");
    ASSERT_TRUE(SetFileAttributesW(name, attributes)) << LastErrorText("SetFileAttributesW");
}

// A symbolic link, or the reason why none can be made here.
std::optional<std::string> MakeSymbolicLink(const wchar_t* link, const wchar_t* target)
{
    if (!CreateSymbolicLinkW(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return LastErrorText("CreateSymbolicLinkW") + " (it needs the privilege or developer mode)";
    const DWORD attributes = GetFileAttributesW(link);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return std::string("CreateSymbolicLinkW reported success but made no reparse point") +
               (RunningUnderWine() ? " (Wine 8 makes none)" : "");
    return std::nullopt;
}

bool IsReparsePoint(const wchar_t* name)
{
    const DWORD attributes = GetFileAttributesW(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Something in the way of the open: how to make it (or why it cannot be
// made here), and how to tell it was left alone.
struct Obstacle {
    const char* name;
    std::function<std::optional<std::string>()> make;
    std::function<void()> expectUntouched;
};

std::optional<std::string> WineRunsAsRoot()
{
    if (std::getenv("TUVRA_WINE_AS_ROOT") != nullptr)
        return "Wine runs as root here, and root writes read-only files regardless of their attribute";
    return std::nullopt;
}

const Obstacle Obstacles[] = {
    {"Directory",
     [] {
         fs::create_directory("Rez.rez");
         return std::optional<std::string>();
     },
     [] { EXPECT_TRUE(fs::is_directory(fs::symlink_status("Rez.rez"))); }},
    {"ReadOnlyFile",
     [] {
         if (auto reason = WineRunsAsRoot())
             return reason;
         MakeFileWithAttributes(L"Rez.rez", FILE_ATTRIBUTE_READONLY);
         return std::optional<std::string>();
     },
     [] { EXPECT_EQ(ReadFile("Rez.rez"), "keep me"); }},
    {"HiddenFile",
     [] {
         MakeFileWithAttributes(L"Rez.rez", FILE_ATTRIBUTE_HIDDEN);
         return std::optional<std::string>();
     },
     [] { EXPECT_EQ(ReadFile("Rez.rez"), "keep me"); }},
    {"SystemFile",
     [] {
         MakeFileWithAttributes(L"Rez.rez", FILE_ATTRIBUTE_SYSTEM);
         return std::optional<std::string>();
     },
     [] { EXPECT_EQ(ReadFile("Rez.rez"), "keep me"); }},
    {"SymbolicLinkToAFile",
     [] {
         WriteFile("target", "keep me");
         return MakeSymbolicLink(L"Rez.rez", L"target");
     },
     [] {
         EXPECT_TRUE(IsReparsePoint(L"Rez.rez"));
         EXPECT_EQ(ReadFile("target"), "keep me");
     }},
    {"DanglingSymbolicLink",
     [] { return MakeSymbolicLink(L"Rez.rez", L"missing"); },
     [] {
         EXPECT_TRUE(IsReparsePoint(L"Rez.rez"));
         EXPECT_FALSE(fs::exists("missing")) << "the link's target was created";
     }},
};

class RefusedOpenTest : public EngineFixture,
                        public testing::WithParamInterface<std::tuple<Operation, const Obstacle*>> {
protected:
    void TearDown() override
    {
        // A read-only, hidden or system file would stay behind.
        SetFileAttributesW(L"Rez.rez", FILE_ATTRIBUTE_NORMAL);
        EngineFixture::TearDown();
    }
};

TEST_P(RefusedOpenTest, IsAccessDeniedAndLeavesTheTargetAlone)
{
    const auto [operation, obstacle] = GetParam();
    if (const auto reason = obstacle->make())
        GTEST_SKIP() << *reason;
    ExpectAccessDenied(operation);
    obstacle->expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RefusedOpenTest,
    testing::Combine(testing::Values(Operation::Create, Operation::Release),
                     testing::Values(&Obstacles[0], &Obstacles[1], &Obstacles[2], &Obstacles[3], &Obstacles[4],
                                     &Obstacles[5])),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Operation::Create ? "Create" : "Release") + "_" +
               std::get<1>(info.param)->name;
    });

// Another process (file_holder.exe, beside this test) that holds a file
// open without sharing it, until it is destroyed.
class Holder {
public:
    explicit Holder(const fs::path& file)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &input_, &inherit, 0) || !CreatePipe(&output_, &childOut, &inherit, 0)) {
            ADD_FAILURE() << LastErrorText("CreatePipe");
            return;
        }
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);

        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path program = fs::path(self).parent_path() / "file_holder.exe";
        std::wstring command = L"\"" + program.wstring() + L"\" \"" + fs::absolute(file).wstring() + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        const BOOL started = CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &process_);
        CloseHandle(childIn);
        CloseHandle(childOut);
        if (!started) {
            ADD_FAILURE() << LastErrorText("CreateProcessW") << " for " << program;
            return;
        }
        char word[4] = {};
        DWORD read = 0;
        held_ = ReadFile(output_, word, sizeof word, &read, nullptr) && read == 4 && std::string(word, 4) == "held";
        if (!held_)
            ADD_FAILURE() << "file_holder did not hold " << file;
    }

    bool Held() const { return held_; }

    ~Holder()
    {
        // The end of its input lets the holder close the file and exit.
        if (input_ != nullptr)
            CloseHandle(input_);
        if (process_.hProcess != nullptr) {
            EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0) << "file_holder did not end";
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (output_ != nullptr)
            CloseHandle(output_);
    }

    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_ = {};
    bool held_ = false;
};

class SharingTest : public EngineFixture, public testing::WithParamInterface<Operation> {};

TEST_P(SharingTest, FileHeldWithoutSharingIsCode32AndKeepsItsContent)
{
    WriteFile("Rez.rez", "keep me");
    {
        Holder holder("Rez.rez");
        ASSERT_TRUE(holder.Held());
        if (const auto e = ExpectError<EInOutError>([&] {
                if (GetParam() == Operation::Create)
                    reserve.Create(100, progress, status);
                else
                    reserve.Empty(progress, status);
            })) {
            EXPECT_EQ(e->ErrorCode(), SharingViolation);
            EXPECT_EQ(e->Message(), "I/O error 32");
        }
        EXPECT_FALSE(reserve.IsOpen());
        EXPECT_TRUE(progress.history.empty());
        if (GetParam() == Operation::Create)
            EXPECT_TRUE(status.texts.empty());
        else
            EXPECT_EQ(status.texts, std::vector<std::string>{EmptyingText});
    }
    EXPECT_EQ(ReadFile("Rez.rez"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Operations, SharingTest, testing::Values(Operation::Create, Operation::Release),
                         [](const auto& info) { return info.param == Operation::Create ? "Create" : "Release"; });

class HeldFileTest : public EngineFixture {};

TEST_F(HeldFileTest, OthersReadAndWriteButCannotDeleteOrRename)
{
    Create(Byte, "100");
    ASSERT_TRUE(reserve.IsOpen());

    const HANDLE other = CreateFileW(L"Rez.rez", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE) << LastErrorText("CreateFileW sharing reading and writing");
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);

    EXPECT_FALSE(DeleteFileW(L"Rez.rez"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(SharingViolation)) << "DeleteFileW";
    EXPECT_FALSE(MoveFileW(L"Rez.rez", L"moved.rez"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(SharingViolation)) << "MoveFileW";
    ExpectFillBytes(100);

    // The program's own hold was what refused them.
    reserve.Close();
    EXPECT_TRUE(MoveFileW(L"Rez.rez", L"moved.rez")) << LastErrorText("MoveFileW");
}

TEST_F(HeldFileTest, ReopeningDoesNotLeakHandles)
{
    DWORD before = 0, after = 0;
    Create(Byte, "10");
    if (!GetProcessHandleCount(GetCurrentProcess(), &before) || before == 0)
        GTEST_SKIP() << "GetProcessHandleCount gives no count here";
    for (int i = 0; i < 5; ++i) {
        Create(Byte, "10");
        reserve.Empty(progress, status);
    }
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after)) << LastErrorText("GetProcessHandleCount");
    EXPECT_EQ(after, before);
}

class AllocationTest : public EngineFixture {};

TEST_F(AllocationTest, AllocatesAheadAndKeepsTheLength)
{
    constexpr std::int64_t MiB = 1 << 20;
    FileOfByte file;
    file.Assign("Rez.rez");
    file.Rewrite(); // the file open and empty
    ASSERT_EQ(file.IOResult(), IOCode::None);
    if (!file.AllocateAhead(MiB)) {
        if (RunningUnderWine())
            GTEST_SKIP() << "Wine 8 does not implement FileAllocationInfo (error 120); the writes go on without it";
        GTEST_SKIP() << "this file system allocates nothing ahead";
    }
    const HANDLE other = CreateFileW(L"Rez.rez", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << LastErrorText("CreateFileW");
    FILE_STANDARD_INFO info = {};
    const BOOL read = GetFileInformationByHandleEx(other, FileStandardInfo, &info, sizeof info);
    CloseHandle(other);
    ASSERT_TRUE(read) << LastErrorText("GetFileInformationByHandleEx");
    EXPECT_EQ(info.EndOfFile.QuadPart, 0) << "the length stays where the writes put it";
    EXPECT_GE(info.AllocationSize.QuadPart, MiB) << "the room is taken";
}

} // namespace
