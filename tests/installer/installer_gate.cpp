// Holds an install in flight while a test looks at its progress window:
// run by the package as a custom action, "installer_gate wait MARK" writes
// the file MARK to say it is there and waits until "installer_gate open"
// opens the gate (or gives up after five minutes, failing the install).
// Exit code 0 once passed or opened.
// Usage: installer_gate wait MARK | installer_gate open

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr const wchar_t* GateName = L"tuvra-installer-gate";

// Manual-reset, closed when made: made by whichever side comes first.
HANDLE Gate() { return CreateEventW(nullptr, TRUE, FALSE, GateName); }

int Wait(const wchar_t* mark)
{
    const HANDLE gate = Gate();
    if (gate == nullptr) {
        std::fprintf(stderr, "installer_gate: CreateEvent failed: %lu\n", GetLastError());
        return 1;
    }
    const HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "installer_gate: cannot write the mark: %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(file);
    const DWORD waited = WaitForSingleObject(gate, 300000);
    CloseHandle(gate);
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr, "installer_gate: the gate was not opened\n");
        return 1;
    }
    return 0;
}

int Open()
{
    const HANDLE gate = Gate();
    if (gate == nullptr || !SetEvent(gate)) {
        std::fprintf(stderr, "installer_gate: cannot open the gate: %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(gate);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"wait") == 0)
        return Wait(argv[2]);
    if (argc == 2 && std::wcscmp(argv[1], L"open") == 0)
        return Open();
    std::fprintf(stderr, "usage: installer_gate wait MARK | installer_gate open\n");
    return 2;
}
