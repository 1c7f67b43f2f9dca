#pragma once
// The decimal separator of the user's numeric locale (LC_NUMERIC), and the
// C locale for conversions that must not depend on the user's.

#include <locale.h>

// The current separator; '.' until ReadLocaleSettings finds another.
char DecimalSeparator();

// Reads the separator again from the user's locale settings (LC_ALL,
// LC_NUMERIC, LANG), without touching the process's global locale. Falls
// back to '.' when the locale cannot be loaded or its separator is not a
// single ASCII character.
void ReadLocaleSettings();

// Sets the separator directly, as a locale change would.
void SetDecimalSeparator(char separator);

// The C locale, loaded once; its decimal separator is always '.'.
locale_t CLocale();
