#include "runtime/Console.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

// The console behind the stream; nullptr for a pipe, a file or none.
HANDLE ConsoleOf(std::FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

// Bytes that are no UTF-8 become U+FFFD: a line for the eye, not a name.
std::wstring Utf16(std::string_view text)
{
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0 && MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length) != length)
        wide.clear();
    return wide;
}

bool WriteAll(HANDLE console, const std::wstring& text)
{
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
        if (!WriteConsoleW(console, text.data() + done, part, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool WriteText(std::FILE* stream, std::string_view text)
{
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
        return std::fflush(stream) == 0 && written;
    }
    // What the stream holds already goes out first, in its order.
    if (std::fflush(stream) != 0)
        return false;
    const std::wstring wide = Utf16(text);
    return (wide.empty() && !text.empty()) ? false : WriteAll(console, wide);
}
