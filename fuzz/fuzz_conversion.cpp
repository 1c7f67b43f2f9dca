// Fuzzes the size text conversion and the byte count computed from it.
//
// The first input byte picks the separator (bit 0: ',' or '.') and the unit
// (the rest, modulo 5); the remaining bytes are the text. The oracle shares
// nothing with the code under test: it reads the number form on its own,
// rounds the exact decimal value to the 64-bit significand with integer
// arithmetic of any size, and scales and truncates that integer exactly.
// Checks:
// - the converter accepts exactly the texts of the number form whose value
//   does not overflow;
// - every accepted value is the correctly rounded one (to nearest, ties to
//   even, denormals included);
// - engine::ByteCount raises nothing but the named errors, each exactly
//   when expected, and otherwise gives the exact truncated count.
// Before the first input the oracle is checked against known values.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Reserve.h"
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

// A natural number of any size: 32-bit limbs, lowest first, no zero limb
// on top (so zero has none).
class Natural {
public:
    explicit Natural(std::uint32_t value = 0)
    {
        if (value != 0)
            limbs_.push_back(value);
    }

    bool IsZero() const { return limbs_.empty(); }

    std::size_t Bits() const
    {
        return limbs_.empty() ? 0 : 32 * (limbs_.size() - 1) + std::bit_width(limbs_.back());
    }

    // this = this * factor + addend
    void MultiplyAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            carry += std::uint64_t{limb} * factor;
            limb = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        Trim();
    }

    Natural Shifted(std::size_t bits) const
    {
        Natural out;
        if (IsZero())
            return out;
        const std::size_t whole = bits / 32, part = bits % 32;
        out.limbs_.assign(whole, 0);
        std::uint32_t carry = 0;
        for (const std::uint32_t limb : limbs_) {
            out.limbs_.push_back(part == 0 ? limb : (limb << part) | carry);
            carry = part == 0 ? 0 : limb >> (32 - part);
        }
        if (carry != 0)
            out.limbs_.push_back(carry);
        return out;
    }

    // this -= other, where other <= this.
    void Subtract(const Natural& other)
    {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t d = std::int64_t{limbs_[i]} - borrow - (i < other.limbs_.size() ? other.limbs_[i] : 0);
            borrow = d < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
        }
        Trim();
    }

    friend int Compare(const Natural& a, const Natural& b)
    {
        if (a.limbs_.size() != b.limbs_.size())
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i])
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    void Trim()
    {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

Natural TimesPowerOfTen(Natural n, long long exponent)
{
    for (; exponent >= 9; exponent -= 9)
        n.MultiplyAdd(1'000'000'000u, 0);
    for (; exponent > 0; --exponent)
        n.MultiplyAdd(10u, 0);
    return n;
}

// The extended format: magnitude q * 2^b with q < 2^64; normal values have
// q >= 2^63, and b runs from the denormals' -16445 to 16320.
constexpr long long kLeastExponent = -16445;
constexpr long long kGreatestExponent = 16320;

struct Binary {
    bool overflows = false;
    std::uint64_t q = 0;
    long long b = 0;
};

// numerator / denominator rounded to nearest (ties to even) in the format.
Binary Round(const Natural& numerator, const Natural& denominator)
{
    if (numerator.IsZero())
        return {};
    Natural a, d;
    const auto scale = [&](long long b) {
        a = b < 0 ? numerator.Shifted(static_cast<std::size_t>(-b)) : numerator;
        d = b > 0 ? denominator.Shifted(static_cast<std::size_t>(b)) : denominator;
    };
    // The quotient by 2^b lies between 2^63 and 2^65 with this b.
    long long b = static_cast<long long>(numerator.Bits()) - static_cast<long long>(denominator.Bits()) - 64;
    scale(b);
    if (Compare(a, d.Shifted(64)) >= 0)
        scale(++b);
    if (b < kLeastExponent)
        scale(b = kLeastExponent);
    std::uint64_t q = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const Natural step = d.Shifted(static_cast<std::size_t>(bit));
        if (Compare(a, step) >= 0) {
            a.Subtract(step);
            q |= std::uint64_t{1} << bit;
        }
    }
    const int half = Compare(a.Shifted(1), d);
    if (half > 0 || (half == 0 && (q & 1) != 0)) {
        if (++q == 0) {
            q = std::uint64_t{1} << 63;
            ++b;
        }
    }
    if (b > kGreatestExponent)
        return {true, 0, 0};
    return {false, q, b};
}

enum class Kind { Malformed, Overflows, Converts };

struct Reference {
    Kind kind = Kind::Malformed;
    bool negative = false;
    Binary value;
};

// The number form read a second way: trim the spaces, split into sign,
// mantissa and exponent, check each piece; then the exact value
// digits * 10^exponent, rounded.
Reference ReferenceConversion(std::string_view text, char separator)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    std::string_view body = text.substr(first, text.find_last_not_of(' ') - first + 1);

    Reference reference;
    if (body.front() == '+' || body.front() == '-') {
        reference.negative = body.front() == '-';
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

    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = body.substr(exponentAt + 1);
        bool negative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        if (!AllDigits(digits))
            return {};
        // Digits are read while the exponent is below 500: all of them are
        // taken only if the run without its last digit is below 500.
        const std::size_t significant = digits.find_first_not_of('0');
        if (significant != std::string_view::npos) {
            const std::string_view head = digits.substr(significant, digits.size() - significant - 1);
            if (head.size() > 3 || (!head.empty() && std::stoi(std::string(head)) >= 500))
                return {};
            exponent = std::stoll(std::string(digits.substr(significant)));
        }
        if (negative)
            exponent = -exponent;
    }

    reference.kind = Kind::Converts;
    std::string digits = std::string(whole) + std::string(fraction);
    exponent -= static_cast<long long>(fraction.size());
    digits.erase(0, digits.find_first_not_of('0') == std::string::npos ? digits.size() : digits.find_first_not_of('0'));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.empty())
        return reference;
    // 10^4933 is past the greatest value (1.19e4932); below 10^-4951 the
    // value is under half the least denormal (3.65e-4951) and rounds to 0.
    const long long magnitude = exponent + static_cast<long long>(digits.size());
    if (magnitude > 4933)
        return {Kind::Overflows, reference.negative, {}};
    if (magnitude <= -4951)
        return reference;

    Natural n;
    for (const char c : digits)
        n.MultiplyAdd(10u, static_cast<std::uint32_t>(c - '0'));
    reference.value = exponent >= 0 ? Round(TimesPowerOfTen(n, exponent), Natural(1))
                                    : Round(n, TimesPowerOfTen(Natural(1), -exponent));
    if (reference.value.overflows)
        return {Kind::Overflows, reference.negative, {}};
    return reference;
}

enum class Outcome { Count, Convert, InvalidOp, Overflow };

struct Expected {
    Outcome outcome = Outcome::Convert;
    std::int64_t count = 0;
};

// The count for a converted value: q * 2^(b + 10 * (unit - 1)), unit 1 as
// it stands, truncated toward zero into -2^63 .. 2^63 - 1.
Expected ExpectedCount(const Reference& reference, std::int32_t unit)
{
    if (reference.kind != Kind::Converts)
        return {};
    const std::uint64_t q = reference.value.q;
    if (q == 0)
        return {Outcome::Count, 0};
    const long long shift = reference.value.b + (unit == 1 ? 0 : 10LL * (unit - 1));
    const long long bits = std::bit_width(q) + shift;
    if (bits > 16384)
        return {Outcome::Overflow, 0};
    if (bits > 64)
        return {Outcome::InvalidOp, 0};
    const std::uint64_t magnitude = shift >= 0 ? q << shift : (shift <= -64 ? 0 : q >> -shift);
    const std::uint64_t limit = (std::uint64_t{1} << 63) - (reference.negative ? 0 : 1);
    if (magnitude > limit)
        return {Outcome::InvalidOp, 0};
    if (reference.negative)
        return {Outcome::Count, magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude)};
    return {Outcome::Count, static_cast<std::int64_t>(magnitude)};
}

// Values known from the format itself, not from any conversion code.
void CheckTheOracle()
{
    struct Known {
        const char* text;
        std::int32_t unit;
        Outcome outcome;
        std::int64_t count;
    };
    const Known counts[] = {
        {"5000", 0, Outcome::Count, 4},
        {"1", 4, Outcome::Count, 1073741824},
        {" 1.5e3 ", 2, Outcome::Count, 1536000},
        {"8589934592", 4, Outcome::InvalidOp, 0},            // 2^63
        {"-8589934592", 4, Outcome::Count, INT64_MIN},       // -2^63
        {"9223372036854775807", 1, Outcome::Count, INT64_MAX}, // 63 bits, exact
        {"9223372036854775808", 1, Outcome::InvalidOp, 0},
        {"18446744073709551615", 1, Outcome::InvalidOp, 0},  // 2^64 - 1, exact
        // 1 - 10^-23 is nearer 1 than the next value below (1 - 2^-64).
        {"0.99999999999999999999999", 1, Outcome::Count, 1},
        {"0.9999999999999999999", 1, Outcome::Count, 0},
        {"-.", 3, Outcome::Count, 0},
        {"1e-4999", 4, Outcome::Count, 0},
        {"1e4933", 1, Outcome::Convert, 0},
        {"1.18973149535723176502e4932", 1, Outcome::InvalidOp, 0}, // the greatest value
        {"1.18973149535723176502e4932", 2, Outcome::Overflow, 0},
        {"1e4932", 0, Outcome::InvalidOp, 0},
        {"1e", 4, Outcome::Count, 1073741824},
        {"e1", 1, Outcome::Convert, 0},
        {"1 0", 1, Outcome::Convert, 0},
        {"1e5000", 1, Outcome::Convert, 0}, // a digit left over once the exponent is 500
        {"1e0500", 1, Outcome::InvalidOp, 0},
    };
    for (const Known& known : counts) {
        const Expected expected = ExpectedCount(ReferenceConversion(known.text, '.'), known.unit);
        if (expected.outcome != known.outcome || expected.count != known.count)
            Fail("the oracle is wrong about a known count", known.text);
    }
    struct KnownValue {
        const char* text;
        std::uint64_t q;
        long long b;
    };
    const KnownValue values[] = {
        {"0.1", 0xCCCCCCCCCCCCCCCDu, -67},
        {"3.6451995318824746025e-4951", 1, kLeastExponent}, // the least denormal
        {"1.8225997659412373012e-4951", 0, 0},              // just under half of it
        {"1.8225997659412373013e-4951", 1, kLeastExponent}, // just over
        {"18446744073709551617", 0x8000000000000000u, 1},   // 2^64 + 1: a tie, to even
        {"18446744073709551619", 0x8000000000000002u, 1},   // 2^64 + 3: a tie, to even
    };
    for (const KnownValue& known : values) {
        const Reference reference = ReferenceConversion(known.text, '.');
        if (reference.kind != Kind::Converts || reference.value.q != known.q ||
            (known.q != 0 && reference.value.b != known.b))
            Fail("the oracle is wrong about a known value", known.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CheckTheOracle();
    return 0;
}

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
    case Kind::Converts: {
        if (!converts)
            Fail("a valid text did not convert", text);
        const Extended exact = std::ldexp(static_cast<Extended>(reference.value.q),
                                          static_cast<int>(reference.value.b));
        if (value != (reference.negative ? -exact : exact) || std::signbit(value) != reference.negative)
            Fail("the value is not the correctly rounded one", text);
        break;
    }
    }

    const Expected expected = ExpectedCount(reference, unit);
    SetDecimalSeparator(separator);
    Outcome outcome = Outcome::Count;
    std::int64_t count = 0;
    try {
        count = engine::ByteCount(text, static_cast<engine::Unit>(unit));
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
    if (outcome != expected.outcome)
        Fail("the byte count ended unlike expected", text);
    if (outcome == Outcome::Count && count != expected.count)
        Fail("the byte count is wrong", text);
    return 0;
}
