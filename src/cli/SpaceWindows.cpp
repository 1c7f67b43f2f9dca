#include "cli/Space.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "runtime/Errors.h"
#include "runtime/FileWindows.h"

namespace {

[[noreturn]] void Fail(DWORD error)
{
    throw EInOutError(IOCodeFromWinError(error), static_cast<int>(error));
}

} // namespace

FileSystemSpace SpaceHere()
{
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(L".", &available, &total, &free))
        Fail(GetLastError());
    return {static_cast<std::int64_t>(total.QuadPart), static_cast<std::int64_t>(available.QuadPart)};
}

// A named mutex per folder: Windows has no lock on a folder that leaves
// others free to work in it. Backslashes are not allowed in the name.
bool GuardLock::TryLock()
{
    // Global: a guard run as a service (session 0) and one in a user's
    // console exclude each other too. The folder's path in one letter case;
    // the namespace's own name as Wine knows it, which takes no other.
    const std::wstring space = L"Global\\";
    std::wstring name = space + L"tuvra-cli-guard:" + std::filesystem::current_path().wstring();
    std::replace(name.begin() + space.size(), name.end(), L'\\', L'/');
    std::transform(name.begin() + space.size(), name.end(), name.begin() + space.size(),
                   [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (!mutex)
        Fail(GetLastError());
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return true;
}

GuardLock::~GuardLock()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
