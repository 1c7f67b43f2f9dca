#pragma once
// The decimal separator of the user's locale, and number conversion in the
// C locale, which must not depend on the user's. Each platform reads the
// separator from its own settings (LocalePosix.cpp, LocaleWindows.cpp).

// The current separator; '.' until ReadLocaleSettings finds another.
char DecimalSeparator();

// Reads the separator again from the user's locale settings, without
// touching the process's global locale. Falls back to '.' when the settings
// cannot be read or the separator is not a single ASCII character.
void ReadLocaleSettings();

// Sets the separator directly, as a locale change would.
void SetDecimalSeparator(char separator);

// strtold on a text that uses '.' as its separator, whatever the locale.
long double StrToLongDoubleC(const char* text, char** end);
