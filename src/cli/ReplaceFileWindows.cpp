/*
 * Writes the content to a temporary file beside the target, flushes it and moves it over the
 * target; a failure on the way deletes the temporary file and raises the system's error.
 */
#include "cli/Metrics.h"

#include <windows.h>

#include <system_error>

namespace {

[[noreturn]] void Fail(const std::string& file)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), file);
}

} // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    // The process number keeps two programs that replace the same file apart.
    const std::string temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail(temporary);
    DWORD written = 0;
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size() && FlushFileBuffers(file);
    // Kept before CloseHandle and DeleteFileA can change it; Fail reads it back.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        DeleteFileA(temporary.c_str());
        SetLastError(error);
        Fail(temporary);
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        DeleteFileA(temporary.c_str());
        SetLastError(moveError);
        Fail(path);
    }
}
