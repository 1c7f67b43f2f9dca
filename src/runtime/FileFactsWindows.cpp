#include "runtime/FileFacts.h"

#include <windows.h>

#include <string>

#include "runtime/Errors.h"
#include "runtime/FileWindows.h"

namespace {

std::int64_t Join(DWORD high, DWORD low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

[[noreturn]] void Fail(DWORD error)
{
    throw EInOutError(IOCodeFromWinError(error), static_cast<int>(error));
}

// The volume and the file's index, from a handle that asks for nothing
// but the attributes and shares everything, so no other opener feels it.
void Identify(const std::wstring& name, FileFacts& facts)
{
    const HANDLE handle =
        CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Fail(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!read)
        Fail(error);
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = static_cast<std::uint64_t>(Join(info.nFileIndexHigh, info.nFileIndexLow));
}

} // namespace

FileFacts FactsOf(const std::string& name)
{
    FileFacts facts;
    std::wstring wide;
    if (!Widen(name, wide))
        Fail(ERROR_INVALID_NAME);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return facts;
        Fail(error);
    }
    facts.exists = true;
    facts.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    facts.length = Join(data.nFileSizeHigh, data.nFileSizeLow);
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(wide.c_str(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        Fail(GetLastError());
    facts.allocated = Join(high, low);
    Identify(wide, facts);
    return facts;
}
