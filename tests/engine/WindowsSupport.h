#pragma once
// What the Windows tests share: whether they run under Wine, which does not
// show every obstacle that Windows does, and the last system error as text.

#include <windows.h>

#include <string>

inline bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::string LastErrorText(const char* what)
{
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}
