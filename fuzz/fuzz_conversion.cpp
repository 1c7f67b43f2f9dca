// Fuzzes the size text conversion and the byte count computed from it.
//
// The first input byte picks the separator (bit 0: ',' or '.') and the unit
// (the rest, modulo 5); the remaining bytes are the text. Checks:
// - the converter accepts exactly the texts of the number form whose value
//   does not overflow, judged by a separate reading of the form below;
// - every accepted value equals strtold in the C locale on a normalised
//   copy of the text;
// - ComputeByteCount raises nothing but the named errors, each exactly
//   when expected, and otherwise stores the truncated product.

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Reservation.h"
#include "runtime/Errors.h"
#include "runtime/Extended.h"
#include "runtime/Locale.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "fuzz_conversion: %s for text \"", what);
    for (const char c : text)
        std::fprintf(stderr, (c >= 32 && c < 127) ? "%c" : "\\x%02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\"\n");
    std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s)
{
    for (const char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

enum class Kind { Malformed, Overflows, Converts };

struct Reference {
    Kind kind = Kind::Malformed;
    Extended value = 0;
};

// The number form read a second way: trim the spaces, split into sign,
// mantissa and exponent, check each piece.
Reference ReferenceConversion(std::string_view text, char separator)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    std::string_view body = text.substr(first, text.find_last_not_of(' ') - first + 1);

    std::string normal;
    if (body.front() == '+' || body.front() == '-') {
        if (body.front() == '-')
            normal += '-';
        body.remove_prefix(1);
    }

    const std::size_t exponentAt = body.find_first_of("eE");
    const std::string_view mantissa = body.substr(0, exponentAt);
    if (mantissa.empty())
        return {};
    const std::size_t separatorAt = mantissa.find(separator);
    const std::string_view whole = mantissa.substr(0, separatorAt);
    const std::string_view fraction =
        separatorAt == std::string_view::npos ? std::string_view() : mantissa.substr(separatorAt + 1);
    if (!AllDigits(whole) || !AllDigits(fraction))
        return {};
    normal += whole.empty() && fraction.empty() ? std::string("0") : std::string(whole) + "." + std::string(fraction);

    if (exponentAt != std::string_view::npos) {
        std::string_view exponent = body.substr(exponentAt + 1);
        normal += 'e';
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
            normal += exponent.front();
            exponent.remove_prefix(1);
        }
        if (!AllDigits(exponent))
            return {};
        // Digits are read while the exponent is below 500: all of them are
        // taken only if the run without its last digit is below 500.
        const std::size_t significant = exponent.find_first_not_of('0');
        if (significant != std::string_view::npos) {
            const std::string_view head = exponent.substr(significant, exponent.size() - significant - 1);
            if (head.size() > 3 || (!head.empty() && std::stoi(std::string(head)) >= 500))
                return {};
        }
        normal += exponent.empty() ? std::string("0") : std::string(exponent);
    }

    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const Extended value = strtold_l(normal.c_str(), &end, c);
    if (end != normal.c_str() + normal.size())
        Fail("the reference could not read its normalised copy", normal);
    if (std::isinf(value))
        return {Kind::Overflows, 0};
    return {Kind::Converts, value};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = (data[0] & 1) != 0 ? ',' : '.';
    const std::int32_t unit = (data[0] >> 1) % 5;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    Extended value = 0;
    const bool converts = TextToExtended(text, separator, value);
    const Reference reference = ReferenceConversion(text, separator);
    switch (reference.kind) {
    case Kind::Malformed:
        if (converts)
            Fail("a malformed text converted", text);
        break;
    case Kind::Overflows:
        if (converts)
            Fail("an overflowing text converted", text);
        break;
    case Kind::Converts:
        if (!converts)
            Fail("a valid text did not convert", text);
        if (value != reference.value || std::signbit(value) != std::signbit(reference.value))
            Fail("the value differs from strtold", text);
        break;
    }

    enum class Outcome { Count, Convert, InvalidOp, Overflow };
    Outcome expected = Outcome::Convert;
    std::int64_t expectedCount = 0;
    if (converts) {
        const Extended product = unit == 1 ? value : value * std::ldexp(1.0L, 10 * (unit - 1));
        if (std::isinf(product))
            expected = Outcome::Overflow;
        else if (!(product < 0x1p63L && product > -0x1p63L - 1))
            expected = Outcome::InvalidOp;
        else {
            expected = Outcome::Count;
            expectedCount = static_cast<std::int64_t>(product);
        }
    }

    SetDecimalSeparator(separator);
    SizeUnit = unit;
    constexpr std::int64_t untouched = -12345;
    ByteCount = untouched;
    Outcome outcome = Outcome::Count;
    try {
        ComputeByteCount(text);
    } catch (const EConvertError& e) {
        outcome = Outcome::Convert;
        if (e.Message() != "'" + std::string(text) + "' is not a valid floating point value")
            Fail("wrong conversion message", text);
    } catch (const EInvalidOp& e) {
        outcome = Outcome::InvalidOp;
        if (e.Message() != "Invalid floating point operation")
            Fail("wrong invalid operation message", text);
    } catch (const EOverflow& e) {
        outcome = Outcome::Overflow;
        if (e.Message() != "Floating point overflow")
            Fail("wrong overflow message", text);
    }
    // Anything else escapes and ends the run as a finding.
    if (outcome != expected)
        Fail("ComputeByteCount ended unlike expected", text);
    if (outcome == Outcome::Count ? ByteCount != expectedCount : ByteCount != untouched)
        Fail("ComputeByteCount stored the wrong count", text);
    return 0;
}
