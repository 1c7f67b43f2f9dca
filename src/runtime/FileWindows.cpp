// The Windows back end of FileOfByte: every system call on the file is
// here. Windows' own error codes are the I/O codes (2, 3, 5, 32, 112, ...),
// so they are raised as the system gives them.

#include "runtime/FileWindows.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <string>

#include "runtime/FileOfByte.h"
#include "runtime/IOCodes.h"

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

int LastError() { return static_cast<int>(GetLastError()); }

// The byte that stands for the whole file in the lock: past any length a
// file system allows.
constexpr DWORD LockOffsetLow = 0xFFFFFFFE;
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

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

int IOCodeFromWinError(unsigned long error) { return static_cast<int>(error); }

int FileOfByte::PlatformCode(int systemError) { return IOCodeFromWinError(static_cast<unsigned long>(systemError)); }

int FileOfByte::PlatformClose(Handle handle)
{
    return CloseHandle(AsHandle(handle)) ? 0 : LastError();
}

void FileOfByte::PlatformOpen(Opening opening)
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
    // opened (and refused below), never its target. Opened as it is and cut
    // only once the checks and the lock below have passed.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, opening == Opening::CreateEmpty ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | (reparsePoint ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(LastError());
        return;
    }
    // Nothing was written through the handle, so closing it on a failure
    // loses nothing.
    const auto refuse = [&](int error) {
        Fail(error);
        CloseHandle(handle);
    };
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return refuse(LastError());
    if (Refused(info.FileAttributes, info.ReparseTag))
        return refuse(ERROR_ACCESS_DENIED);
    // What create-always refuses: a hidden or system file kept as such.
    if ((info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
        return refuse(ERROR_ACCESS_DENIED);
    // A second name may be another user's file: cutting ours would cut it.
    BY_HANDLE_FILE_INFORMATION names = {};
    if (!GetFileInformationByHandle(handle, &names))
        return refuse(LastError());
    if (names.nNumberOfLinks > 1)
        return refuse(ERROR_ACCESS_DENIED);
    // One operation at a time on the file, across programs; taken before
    // the cut. Range locks are mandatory here, so the range lies far past
    // any data, where no other program's reads or writes go.
    OVERLAPPED range = {};
    range.Offset = LockOffsetLow;
    range.OffsetHigh = LockOffsetHigh;
    // A file system without range locks goes on as before they were taken.
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const int error = LastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return refuse(ERROR_SHARING_VIOLATION);
        if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
            return refuse(error);
    }
    // The cut: the length and the clusters go.
    FILE_END_OF_FILE_INFO end = {};
    if (opening == Opening::CreateEmpty && !SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
        return refuse(LastError());
    if (opening == Opening::CreateEmpty)
        StoreAsWritten(handle, info.FileAttributes);
    handle_ = reinterpret_cast<Handle>(handle);
    SetResult(IOCode::None);
}

void FileOfByte::PlatformUnlock() noexcept
{
    OVERLAPPED range = {};
    range.Offset = LockOffsetLow;
    range.OffsetHigh = LockOffsetHigh;
    // Fails only where no lock is held; the close ends it in any case.
    (void)UnlockFileEx(AsHandle(handle_), 0, 1, 0, &range);
}

void FileOfByte::PlatformSync()
{
    if (!FlushFileBuffers(AsHandle(handle_))) {
        Fail(LastError());
        return;
    }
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

void FileOfByte::PlatformCutTo(std::int64_t length)
{
    const HANDLE handle = AsHandle(handle_);
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(handle, &size)) {
        Fail(LastError());
        return;
    }
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = length;
    if (length < size.QuadPart && !SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
        Fail(LastError());
        return;
    }
    // The new end frees the clusters past it; those allocated ahead past
    // an end that stays go with the give-back, where the file system takes
    // it (Wine 8 does not).
    (void)PlatformGiveBack();
    SetResult(IOCode::None);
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
