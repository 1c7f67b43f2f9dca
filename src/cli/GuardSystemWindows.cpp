/*
 * Runs alert commands through cmd, checks that the guarded folder is still there, and turns system
 * errors into text. Start builds the environment and command line, launches the process and puts
 * its handle in running_; Failures later polls these handles, closes those of ended processes and
 * reports the ones that went wrong. The destructor closes what is left. Failures come back as
 * text, not as exceptions, with SystemReason supplying the reason in UTF-8.
 */
#include "cli/GuardSystem.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "cli/Texts.h"

namespace {

constexpr std::int64_t MiB = std::int64_t{1} << 20;

std::wstring Wide(const std::string& text)
{
    // path serves only as a converter: it keeps the text as given, slashes included, so commands
    // and variable values pass through it too.
    return std::filesystem::path(text).wstring();
}

} // namespace

// In UTF-8, as the catalogue's texts it goes with (the ANSI code page's
// bytes would spoil a whole Russian line).
std::string SystemReason(int error)
{
    // The system allocates this buffer and stores its address here, hence the cast below and the
    // LocalFree. It stays null when there is no message, which LocalFree accepts.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                        nullptr);
    std::string reason;
    if (length) {
        const int size = static_cast<int>(length);
        // The first call only measures. The length leaves out the terminating null, so none ends
        // up inside the string.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
        reason.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, size, reason.data(), bytes, nullptr, nullptr);
    }
    LocalFree(text);
    if (reason.empty())
        reason = Fill(Tr("error %1"), {std::to_string(error)});
    // System messages end in a full stop and a line break; callers put the reason inside their own
    // lines, so "Access is denied.\r\n" becomes "Access is denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// As on Linux: above what a failed writer (PostgreSQL's deleted WAL file)
// leaves free.
std::int64_t FullFloorHere()
{
    return 32 * MiB;
}

FolderWatch::FolderWatch(std::string path) : path_(std::move(path)) {}

std::string FolderWatch::Gone() const
{
    const DWORD attributes = GetFileAttributesW(Wide(path_).c_str());
    // Must come before the directory test: this value has all bits set, so a missing path would
    // pass as a directory.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return path_ + ": " + SystemReason(static_cast<int>(GetLastError()));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return path_ + ": " + Tr("another file is there now");
    return {};
}

bool IsJournalStream(int)
{
    return false;
}

Alerts::~Alerts()
{
    // Closing a handle does not end its process; alerts still running go on without the guard.
    for (const Running& alert : running_)
        CloseHandle(reinterpret_cast<HANDLE>(alert.handle));
}

std::string Alerts::Start(const std::string& command, const std::string& event, const Environment& environment)
{
    // The guard's environment block, less what the alert sets anew.
    std::wstring block;
    for (const auto& [name, value] : environment)
        block += Wide(name) + L"=" + Wide(value) + L'\0';
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry; entry += wcslen(entry) + 1) {
            const std::wstring variable(entry);
            const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& pair) {
                const std::wstring prefix = Wide(pair.first) + L"=";
                // The "=" in the prefix keeps PATH from matching PATHEXT. The length test comes
                // first because equal would read past a shorter variable; case is ignored, as
                // Windows does in variable names.
                return variable.size() >= prefix.size() &&
                       std::equal(prefix.begin(), prefix.end(), variable.begin(),
                                  [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
            });
            if (!replaced)
                block += variable + L'\0';
        }
        FreeEnvironmentStringsW(own);
    }
    // Each variable ends in a null and one more ends the block: A=1, null, B=2, null, null.
    block += L'\0';
    // A string of its own, since CreateProcessW may write into the command line it is given.
    std::wstring line = L"cmd /c " + Wide(command);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // In the system's folder: the guarded one may be gone, and an alert
    // running there would keep it in use.
    wchar_t system[MAX_PATH] = {};
    // Returns 0 on failure and the size needed when the buffer is too small; either way the null
    // passed below means the guard's current folder.
    const UINT folder = GetSystemDirectoryW(system, MAX_PATH);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                        block.data(), folder > 0 && folder < MAX_PATH ? system : nullptr, &startup, &process))
        return "cmd: " + SystemReason(static_cast<int>(GetLastError()));
    // The process handle is kept open instead: it keeps the exit code readable after the command
    // has ended.
    CloseHandle(process.hThread);
    running_.push_back({reinterpret_cast<std::intptr_t>(process.hProcess), event});
    return {};
}

std::vector<std::string> Alerts::Failures()
{
    std::vector<std::string> lines;
    std::erase_if(running_, [&](const Running& alert) {
        const HANDLE process = reinterpret_cast<HANDLE>(alert.handle);
        DWORD code = 0;
        // A zero timeout polls without blocking. Asking for the code only after the end also keeps
        // a real exit code of 259 from being taken for STILL_ACTIVE.
        if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
            return false;
        if (!GetExitCodeProcess(process, &code))
            lines.push_back(
                Fill(Tr("the alert for %1: %2"), {alert.event, SystemReason(static_cast<int>(GetLastError()))}));
        else if (code != 0)
            lines.push_back(Fill(Tr("the alert for %1 exited with %2"), {alert.event, std::to_string(code)}));
        CloseHandle(process);
        return true;
    });
    return lines;
}
