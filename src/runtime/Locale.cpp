/*
 * Holds the program's one decimal separator, which each platform's ReadLocaleSettings replaces
 * through the setter.
 */
#include "runtime/Locale.h"

namespace {

char separator = '.';

} // namespace

char DecimalSeparator() { return separator; }

void SetDecimalSeparator(char value) { separator = value; }
