// Posts WM_CLOSE to the visible top-level window whose title ends with the
// given text, as another program or the task bar's close does; exit code 0
// once it is posted. An ASCII end of the title spares the command line's
// code page conversion.
// Usage: post_close TITLE_END

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
    std::wstring end;
    HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t title[256] = {};
    const int length = GetWindowTextW(window, title, 256);
    const auto size = static_cast<int>(search->end.size());
    if (IsWindowVisible(window) && length >= size && search->end == title + (length - size)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 2) {
        std::fputs("usage: post_close TITLE_END\n", stderr);
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fputs("post_close: no visible window whose title ends so\n", stderr);
        return 1;
    }
    if (!PostMessageW(search.found, WM_CLOSE, 0, 0)) {
        std::fprintf(stderr, "post_close: PostMessage WM_CLOSE failed (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
