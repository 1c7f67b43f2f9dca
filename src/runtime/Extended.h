#pragma once
// The 80-bit extended type and the arithmetic the size computation needs.
// Range errors are explicit checks, never floating-point traps, so nothing
// carries over from one command to the next.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// x87 80-bit extended: 64-bit significand, 15-bit exponent. A platform without
// it fails here and has to supply a software type behind this alias.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64, "Extended needs a 64-bit significand");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384, "Extended needs a 15-bit exponent");
static_assert(std::numeric_limits<Extended>::has_denorm == std::denorm_present, "Extended needs denormals");

// Converts text written as: spaces, optional sign, digits with an optional
// decimal separator, optional exponent, spaces. Returns false when the text
// does not follow that form or its value overflows the extended range; a
// value too small becomes 0 or a denormal. The value is correctly rounded.
bool TextToExtended(std::string_view text, char separator, Extended& value);

// TextToExtended with DecimalSeparator(); raises EConvertError quoting the
// whole text when it does not convert.
Extended StrToFloat(std::string_view text);
// The same with the separator given.
Extended StrToFloat(std::string_view text, char separator);

// Truncates toward zero; raises EInvalidOp outside -2^63 .. 2^63-1 (and for
// NaN or infinity).
std::int64_t TruncToInt64(Extended value);

// a * b rounded to nearest; raises EOverflow when the product leaves the
// extended range and EInvalidOp when it is not a number.
Extended CheckedMultiply(Extended a, Extended b);
