#include "cli/Space.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "runtime/Errors.h"
#include "runtime/IOCodes.h"

namespace {

constexpr const wchar_t* ReserveFileName = L"Rez.rez";

[[noreturn]] void Fail(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: throw EInOutError(IOCode::FileNotFound, static_cast<int>(error));
    case ERROR_ACCESS_DENIED: throw EInOutError(IOCode::AccessDenied, static_cast<int>(error));
    case ERROR_TOO_MANY_OPEN_FILES: throw EInOutError(IOCode::TooManyOpenFiles, static_cast<int>(error));
    default: throw EInOutError(IOCode::GeneralFailure, static_cast<int>(error));
    }
}

std::int64_t Join(DWORD high, DWORD low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

} // namespace

FileSystemSpace SpaceHere()
{
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(L".", &available, &total, &free))
        Fail(GetLastError());
    return {static_cast<std::int64_t>(total.QuadPart), static_cast<std::int64_t>(available.QuadPart)};
}

ReserveFacts ReserveHere()
{
    ReserveFacts facts;
    facts.path = (std::filesystem::current_path() / ReserveFileName).string();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ReserveFileName, GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return facts;
        Fail(error);
    }
    facts.exists = true;
    facts.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    facts.length = Join(data.nFileSizeHigh, data.nFileSizeLow);
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(ReserveFileName, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        Fail(GetLastError());
    facts.allocated = Join(high, low);
    return facts;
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
