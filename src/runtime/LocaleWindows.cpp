#include "runtime/Locale.h"

#include <windows.h>

#include <stdlib.h>

long double StrToLongDoubleC(const char* text, char** end)
{
    // mingw's own strtold (correctly rounded, 80-bit) reads '.' as long as
    // the CRT's global locale is "C"; nothing in the program changes it.
    return __mingw_strtold(text, end);
}

void ReadLocaleSettings()
{
    // The user's setting, as the regional options show it; at most three
    // characters plus the terminating NUL.
    wchar_t text[4] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 4);
    // length counts the NUL: 2 is a single character. One outside ASCII
    // could never be matched in the UTF-8 size text.
    if (length == 2 && text[0] > 0 && text[0] < 0x80)
        SetDecimalSeparator(static_cast<char>(text[0]));
    else
        SetDecimalSeparator('.');
}
