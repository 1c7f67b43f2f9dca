// The Windows back end of FileOfByte: every system call on the file is
// here. Windows' own error codes are the I/O codes (2, 3, 5, 32, 112, ...),
// so they are raised as the system gives them.

#include "runtime/FileOfByte.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <string>

#include "runtime/IOCodes.h"

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The bound name in UTF-16; false when the UTF-8 text is not valid.
bool Widen(const std::string& text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) == length;
}

int LastError() { return static_cast<int>(GetLastError()); }

// A directory is no file of bytes, and a link (a symbolic link, a junction,
// any reparse point that names another file) would lead create-always to
// cut its target. Other reparse points, such as a cloud file's placeholder,
// are the file itself and are opened through their driver.
bool Refused(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
           ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag));
}

// A file created in a compressed NTFS folder is compressed too, and the
// fill bytes would then take almost no room; store them as written. Best
// effort, as on other systems: a refusal leaves compression on.
void StoreAsWritten(HANDLE handle, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_COMPRESSED) == 0)
        return;
    USHORT none = COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    (void)DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &none, sizeof none, nullptr, 0, &returned, nullptr);
}

} // namespace

int FileOfByte::PlatformCode(int systemError) { return systemError; }

int FileOfByte::PlatformClose(Handle handle)
{
    return CloseHandle(AsHandle(handle)) ? 0 : LastError();
}

void FileOfByte::PlatformOpen()
{
    std::wstring name;
    if (!Widen(name_, name)) {
        Fail(ERROR_INVALID_NAME);
        return;
    }
    // What is in the name's place now, without following it.
    bool reparsePoint = false;
    WIN32_FIND_DATAW found = {};
    if (const HANDLE search = FindFirstFileW(name.c_str(), &found); search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        if (Refused(found.dwFileAttributes, found.dwReserved0)) {
            Fail(ERROR_ACCESS_DENIED);
            return;
        }
        reparsePoint = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    // Shares reading and writing, not deletion. Where there was no reparse
    // point, FILE_FLAG_OPEN_REPARSE_POINT makes a link planted since the one
    // opened (and refused below), never its target.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | (reparsePoint ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(LastError());
        return;
    }
    // Nothing was written through the handle, so closing it on a failure
    // loses nothing.
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        Fail(LastError());
        CloseHandle(handle);
        return;
    }
    if (Refused(info.FileAttributes, info.ReparseTag)) {
        Fail(ERROR_ACCESS_DENIED);
        CloseHandle(handle);
        return;
    }
    StoreAsWritten(handle, info.FileAttributes);
    handle_ = reinterpret_cast<Handle>(handle);
    SetResult(IOCode::None);
}

bool FileOfByte::PlatformAllocate(std::int64_t length)
{
    // The clusters go past the end, which stays where the writes put it, so
    // the file never holds a byte that was not written (no SetFileValidData).
    const HANDLE handle = AsHandle(handle_);
    LARGE_INTEGER end = {};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_CURRENT))
        return false;
    FILE_ALLOCATION_INFO allocation = {};
    allocation.AllocationSize.QuadPart = end.QuadPart + length;
    // ERROR_DISK_FULL and the rest: the writes go on as without it.
    return SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != 0;
}

bool FileOfByte::PlatformGiveBack() noexcept
{
    // An allocation size of the file's own length frees the clusters past
    // its end.
    const HANDLE handle = AsHandle(handle_);
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(handle, &size))
        return false;
    FILE_ALLOCATION_INFO allocation = {};
    allocation.AllocationSize = size;
    return SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != 0;
}

void FileOfByte::PlatformWrite(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD request = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), bytes.data(), request, &written, nullptr)) {
            Fail(LastError());
            return;
        }
        if (written == 0) {
            SetResult(IOCode::WriteTookNothing); // success reported, nothing taken
            return;
        }
        bytes = bytes.subspan(written);
    }
    SetResult(IOCode::None);
}
