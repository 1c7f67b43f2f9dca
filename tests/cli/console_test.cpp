// tuvra-cli.exe, and tuvra.exe's start-up lines, in a real console, as a
// user of a Russian Windows runs them in cmd: their lines are read back
// from the console's screen and must be the texts as typed. The console's
// code page is 866, in which the UTF-8 bytes of the texts (or Qt's in code
// page 1251) would show as garbage; the same lines to a file come as UTF-8
// (scripts/cli-windows).

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Whether the block of NAME=VALUE variables sets the one VARIABLE names.
bool Sets(const std::wstring& block, const wchar_t* variable)
{
    const wchar_t* equals = std::wcschr(variable + 1, L'=');
    const std::size_t name = equals != nullptr ? static_cast<std::size_t>(equals - variable) + 1 : 0;
    for (std::size_t at = 0; name > 0 && at < block.size();) {
        if (_wcsnicmp(block.c_str() + at, variable, name) == 0)
            return true;
        const std::size_t end = block.find(L'\0', at);
        if (end == std::wstring::npos)
            break;
        at = end + 1;
    }
    return false;
}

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
        // Wide enough that no line of Qt's wraps.
        SetConsoleScreenBufferSize(output_, COORD{400, 200});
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

    // Starts PROGRAM with its standard streams on this console, in FOLDER,
    // with the test's environment and the variables of EXTRA (NAME=VALUE,
    // each ended by a zero); nothing when it could not be started.
    std::optional<PROCESS_INFORMATION> Start(const wchar_t* program, const std::wstring& arguments,
                                             const std::filesystem::path& folder,
                                             const std::wstring& extra = {}) const
    {
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = input_;
        start.hStdOutput = output_;
        start.hStdError = output_;
        std::wstring line = L"\"" + std::filesystem::path(program).wstring() + L"\" " + arguments;
        std::wstring environment = extra;
        if (wchar_t* inherited = GetEnvironmentStringsW()) {
            for (const wchar_t* variable = inherited; *variable != L'\0'; variable += std::wcslen(variable) + 1)
                if (!Sets(extra, variable))
                    environment.append(variable).push_back(L'\0');
            FreeEnvironmentStringsW(inherited);
        }
        environment.push_back(L'\0');
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), folder.c_str(), &start, &process))
            return std::nullopt;
        CloseHandle(process.hThread);
        return process;
    }

    // Runs tuvra-cli with the arguments to its end; its exit code, or -1
    // when it could not be run.
    int Run(const std::wstring& arguments, const std::filesystem::path& folder) const
    {
        const std::optional<PROCESS_INFORMATION> process = Start(TUVRA_CLI_W, arguments, folder);
        if (!process)
            return -1;
        WaitForSingleObject(process->hProcess, INFINITE);
        DWORD code = 0;
        const BOOL got = GetExitCodeProcess(process->hProcess, &code);
        CloseHandle(process->hProcess);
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

// A visible top-level window of the process, or nullptr.
HWND WindowOf(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found = nullptr;
    } search{process};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != search->process || !IsWindowVisible(window))
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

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

// The user's display language as a locale name, such as "ru-RU".
std::wstring DisplayLanguage()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0)
        return L"?";
    return name;
}

// Each command and the line it ends with on the screen; they run in order,
// the release on the create's file. tuvra-cli runs under the test's own
// user locale: Wine takes it from LC_ALL when the test starts
// (scripts/wine-run), and a child cannot be given another.
struct Case {
    const wchar_t* arguments;
    const wchar_t* line;
};

void ExpectLines(const OwnConsole& console, const std::filesystem::path& folder, const std::vector<Case>& cases)
{
    for (const Case& step : cases) {
        console.Clear();
        ASSERT_EQ(console.Run(step.arguments, folder), 0) << "tuvra-cli " << Shown({step.arguments});
        const std::vector<std::wstring> lines = console.Lines();
        ASSERT_FALSE(lines.empty()) << "the screen could not be read: " << GetLastError();
        bool found = false;
        for (const std::wstring& line : lines)
            found = found || line == step.line;
        EXPECT_TRUE(found) << "tuvra-cli " << Shown({step.arguments}) << " under " << Shown({DisplayLanguage()})
                           << ": the console shows " << Shown(lines) << ", not " << Shown({step.line});
    }
}

// tests/cli/CMakeLists.txt gives it the ru-RU user locale.
TEST_F(ConsoleTest, RussianLinesReadAsTyped)
{
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_RUSSIAN)
        << "the runner gave the display language " << Shown({DisplayLanguage()});
    ExpectLines(console_, folder_,
                {
                    {L"create 1Kb", L"Место зарезервировано!"},
                    {L"release", L"Удалён резервирующий файл"},
                });
}

// Any other language gets the English texts. tests/cli/CMakeLists.txt
// runs it under several user locales and names the language of each in
// TUVRA_START_LANGUAGE.
TEST_F(ConsoleTest, OtherLanguagesEnglish)
{
    const char* named = std::getenv("TUVRA_START_LANGUAGE");
    ASSERT_NE(named, nullptr) << "the runner named no language in TUVRA_START_LANGUAGE";
    const std::wstring language(named, named + std::strlen(named));
    // A runner that did not give the locale would make the check pass or
    // fail for the wrong reason.
    ASSERT_EQ(DisplayLanguage().rfind(language + L"-", 0), 0u)
        << "the runner gave the display language " << Shown({DisplayLanguage()}) << ", not " << named;
    ExpectLines(console_, folder_,
                {
                    {L"create 1Kb", L"Space reserved!"},
                    {L"release", L"Reserve file emptied"},
                });
}

// The system's text for an error code, in the user's language, as Qt
// puts it into its messages.
std::wstring SystemText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
                       0, nullptr);
    std::wstring result(text, length);
    LocalFree(text);
    result.erase(result.find_last_not_of(L"\r\n") + 1);
    return result;
}

// Qt's own messages from the window program while it starts: under Wine,
// Qt's call for per-monitor DPI awareness fails with the system's Russian
// text for error 0x57, before the window shows, and that line must read as
// typed (Qt itself would write it in the ANSI code page). The window
// showing is the sign that the line has been written.
TEST_F(ConsoleTest, WindowStartupLinesReadAsTyped)
{
    const std::optional<PROCESS_INFORMATION> program =
        console_.Start(TUVRA_PROGRAM_W, L"", folder_, std::wstring(L"QT_QPA_PLATFORM=windows") + L'\0');
    ASSERT_TRUE(program) << "tuvra.exe could not be started: " << GetLastError();
    HWND window = nullptr;
    for (int tries = 0; tries < 600 && window == nullptr; ++tries) {
        if (WaitForSingleObject(program->hProcess, 100) == WAIT_OBJECT_0)
            break;
        window = WindowOf(program->dwProcessId);
    }
    const std::vector<std::wstring> lines = console_.Lines();
    if (window != nullptr)
        PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(program->hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(program->hProcess, 1);
    CloseHandle(program->hProcess);
    ASSERT_NE(window, nullptr) << "tuvra.exe showed no window within 60 s; the console shows " << Shown(lines);
    EXPECT_TRUE(ended) << "tuvra.exe did not end on WM_CLOSE";
    const std::wstring wanted = L"(" + SystemText(ERROR_INVALID_PARAMETER) + L")";
    const wchar_t* const call = L"SetProcessDpiAwarenessContext(";
    bool called = false, found = false;
    for (const std::wstring& line : lines) {
        if (line.find(call) == std::wstring::npos)
            continue;
        called = true;
        found = found || line.find(wanted) != std::wstring::npos;
    }
    if (!called)
        GTEST_SKIP() << "Qt reported no failed DPI awareness call here, so no line of its carries a system text; the "
                        "console shows "
                     << Shown(lines);
    EXPECT_TRUE(found) << "the console shows " << Shown(lines) << ", not Qt's line with " << Shown({wanted});
}

} // namespace
