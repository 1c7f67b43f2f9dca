// Asks Windows, as its desktop does, whether the program's window answers:
// every 100 ms a message sent with SMTO_ABORTIFHUNG (which gives up at
// once on a window Windows counts as hung) and IsHungAppWindow, until the
// window is gone or SECONDS have passed. Prints the longest reply, how many
// came later than the 0.5 s goal and how often the window counted as hung,
// and exits with 1 on a hung window, a reply later than the limit (5 s,
// after which Windows calls a window hung, unless given), or no window.
// Each answer is a line "answered N" as it comes, for a caller that waits
// for some asks during an operation.
// Usage: hung_probe SECONDS [LIMIT_MS]   (the window titled "Тувра v1.0.")

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: hung_probe SECONDS [LIMIT_MS]\n");
        return 2;
    }
    const double seconds = _wtof(argv[1]);
    const DWORD limit = argc == 3 ? static_cast<DWORD>(_wtoi(argv[2])) : 5000;
    const double goal = 500; // ms

    HWND window = nullptr;
    for (int look = 0; look < 600 && window == nullptr; ++look) {
        window = FindWindowW(nullptr, L"Тувра v1.0.");
        if (window == nullptr)
            Sleep(100);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "hung_probe: no window titled \"Тувра v1.0.\"\n");
        return 1;
    }
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    double longest = 0;
    int asked = 0, hung = 0, late = 0, pastGoal = 0;
    bool ready = false;
    for (;;) {
        QueryPerformanceCounter(&now);
        if (static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart) > seconds)
            break;
        if (!IsWindow(window))
            break;
        LARGE_INTEGER sent, answered;
        QueryPerformanceCounter(&sent);
        DWORD_PTR result = 0;
        const LRESULT ok =
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, limit, &result);
        QueryPerformanceCounter(&answered);
        const double took =
            static_cast<double>(answered.QuadPart - sent.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
        // A window destroyed meanwhile, as the program ends, answers nothing.
        if (ok == 0 && !IsWindow(window))
            break;
        ++asked;
        if (took > longest)
            longest = took;
        if (took > goal)
            ++pastGoal;
        if (ok == 0)
            ++late;
        // Ready once the window has answered: its thread is in its loop, so
        // the caller's input from here is handled in order.
        if (!ready && ok != 0) {
            ready = true;
            std::printf("ready\n");
        }
        if (ok != 0)
            std::printf("answered %d\n", asked);
        std::fflush(stdout);
        if (IsHungAppWindow(window))
            ++hung;
        Sleep(100);
    }
    std::printf("asked %d times: longest reply %.1f ms, %d later than %.0f ms, %d not answered within %lu ms, "
                "%d times hung\n",
                asked, longest, pastGoal, goal, late, static_cast<unsigned long>(limit), hung);
    return asked > 0 && late == 0 && hung == 0 ? 0 : 1;
}
