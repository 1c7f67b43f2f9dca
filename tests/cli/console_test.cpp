// tuvra-cli.exe in a real console, as a user of a Russian Windows runs it
// in cmd: its lines are read back from the console's screen and must be
// the texts as typed. The console's code page is 866, in which the UTF-8
// bytes of the texts would show as garbage; the same lines to a file come
// as UTF-8 (scripts/cli-windows).

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A console of the test's own, with the code page of a Russian system,
// and handles to it that a child inherits. The test's own output stays
// where it went.
class OwnConsole {
public:
    OwnConsole()
    {
        FreeConsole();
        if (!AllocConsole())
            return;
        SetConsoleOutputCP(866);
        SetConsoleCP(866);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
        input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    }
    ~OwnConsole()
    {
        for (HANDLE handle : {output_, input_})
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
        FreeConsole();
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool Ready() const { return output_ != INVALID_HANDLE_VALUE && input_ != INVALID_HANDLE_VALUE; }

    // Runs the program with its standard streams on this console; its exit
    // code, or -1 when it could not be run.
    int Run(const std::wstring& arguments, const std::filesystem::path& folder) const
    {
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = input_;
        start.hStdOutput = output_;
        start.hStdError = output_;
        std::wstring line = L"\"" + std::filesystem::path(TUVRA_CLI).wstring() + L"\" " + arguments;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &start,
                            &process))
            return -1;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        const BOOL got = GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return got ? static_cast<int>(code) : -1;
    }

    // The screen's lines up to the cursor's, without their trailing blanks.
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(output_, &info))
            return lines;
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            if (!ReadConsoleOutputCharacterW(output_, text.data(), info.dwSize.X, COORD{0, row}, &read))
                return {};
            text.resize(read);
            text.erase(text.find_last_not_of(L' ') + 1);
            lines.push_back(text);
        }
        return lines;
    }

    // A clean screen for the next run.
    void Clear() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        DWORD written = 0;
        if (GetConsoleScreenBufferInfo(output_, &info))
            FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, COORD{0, 0},
                                        &written);
        SetConsoleCursorPosition(output_, COORD{0, 0});
    }

private:
    HANDLE output_ = INVALID_HANDLE_VALUE;
    HANDLE input_ = INVALID_HANDLE_VALUE;
};

std::string Shown(const std::vector<std::wstring>& lines)
{
    std::wstring all;
    for (const std::wstring& line : lines)
        all += L"[" + line + L"] ";
    std::string utf8(all.size() * 3, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return utf8;
}

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  (L"tuvra-console-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(console_.Ready()) << "no console: " << GetLastError();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    OwnConsole console_;
    std::filesystem::path folder_;
};

// Each command and the line it ends with on the screen; they run in order,
// the release on the create's file.
struct Case {
    const wchar_t* arguments;
    const wchar_t* line;
};

TEST_F(ConsoleTest, RussianLinesReadAsTyped)
{
    const Case cases[] = {
        {L"create 1Kb", L"Место зарезервировано!"},
        {L"release", L"Удалён резервирующий файл"},
    };
    for (const Case& step : cases) {
        console_.Clear();
        ASSERT_EQ(console_.Run(step.arguments, folder_), 0) << "tuvra-cli " << Shown({step.arguments});
        const std::vector<std::wstring> lines = console_.Lines();
        ASSERT_FALSE(lines.empty()) << "the screen could not be read: " << GetLastError();
        bool found = false;
        for (const std::wstring& line : lines)
            found = found || line == step.line;
        EXPECT_TRUE(found) << "tuvra-cli " << Shown({step.arguments}) << ": the console shows " << Shown(lines)
                           << ", not " << Shown({step.line});
    }
}

} // namespace
