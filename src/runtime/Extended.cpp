#include "runtime/Extended.h"

#include <stdlib.h>

#include <cmath>
#include <string>

#include "runtime/Errors.h"
#include "runtime/Locale.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool TextToExtended(std::string_view text, char separator, Extended& value)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;

    // The normalised copy for the library: [-]digits.digits[e[-]exponent].
    std::string normal;
    normal.reserve(n + 8);
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normal += '-';
        ++i;
    }

    const std::size_t mantissaStart = i;
    bool anyDigit = false;
    while (i < n && IsDigit(text[i])) {
        normal += text[i++];
        anyDigit = true;
    }
    if (i < n && text[i] == separator) {
        ++i;
        normal += '.';
        while (i < n && IsDigit(text[i])) {
            normal += text[i++];
            anyDigit = true;
        }
    }
    if (i == mantissaStart)
        return false;
    if (!anyDigit)
        normal += '0'; // a separator alone is 0

    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        // Digits are taken only while the exponent is below 500, so it stays
        // within 4999 and a longer run leaves a digit over.
        int exponent = 0;
        while (i < n && IsDigit(text[i]) && exponent < 500)
            exponent = exponent * 10 + (text[i++] - '0');
        normal += 'e';
        if (negative)
            normal += '-';
        normal += std::to_string(exponent);
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return false;

    // strtold rounds correctly for any number of digits and exponent. It
    // returns an infinity on overflow and 0 or a denormal on underflow, both
    // with ERANGE; only the overflow is an error here.
    char* end = nullptr;
    const Extended result = StrToLongDoubleC(normal.c_str(), &end);
    if (end != normal.c_str() + normal.size() || std::isinf(result))
        return false;
    value = result;
    return true;
}

Extended StrToFloat(std::string_view text)
{
    return StrToFloat(text, DecimalSeparator());
}

Extended StrToFloat(std::string_view text, char separator)
{
    Extended value = 0;
    if (!TextToExtended(text, separator, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

std::int64_t TruncToInt64(Extended value)
{
    // -2^63 - 1 and 2^63 are both exact in the 64-bit significand; anything
    // strictly between truncates into range. NaN fails both comparisons.
    constexpr Extended upper = 0x1p63L;
    constexpr Extended lower = -0x1p63L - 1.0L;
    if (!(value < upper && value > lower))
        throw EInvalidOp();
    return static_cast<std::int64_t>(value);
}

Extended CheckedMultiply(Extended a, Extended b)
{
    const Extended product = a * b;
    if (std::isnan(product))
        throw EInvalidOp();
    if (std::isinf(product))
        throw EOverflow();
    return product;
}
