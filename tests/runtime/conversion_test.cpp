// Text to extended, truncation and the checked product.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Errors.h"
#include "runtime/Extended.h"
#include "runtime/Locale.h"

#include "ExpectError.h"

namespace {

using namespace std::string_literals;

// One accepted input: the text, the decimal separator to read it with, and the value it must give.
// The expected values are long double literals, since a double literal such as 5.7 would already
// be rounded too coarsely to match.
struct ValidText {
    std::string text;
    char separator;
    Extended expected;
};

class ConvertsTest : public testing::TestWithParam<ValidText> {};

TEST_P(ConvertsTest, GivesTheCorrectlyRoundedValue)
{
    const ValidText& c = GetParam();
    // No case expects 12345, so a conversion that reports success without storing a result still
    // fails the comparison below.
    Extended value = 12345;
    ASSERT_TRUE(TextToExtended(c.text, c.separator, value)) << '"' << c.text << '"';
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    // Negative zero compares equal to zero, so the sign needs its own check; "-0" and "-1e-4999"
    // depend on it.
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << '"' << c.text << '"';
}

constexpr Extended LargestExtended = std::numeric_limits<Extended>::max();

// A separator alone counts as zero, with or without a sign or exponent, and an exponent without
// digits counts as 0, so "1e-" gives 1. Spaces are accepted only around the number.
INSTANTIATE_TEST_SUITE_P(Texts, ConvertsTest, testing::Values(
    ValidText{"5", ',', 5},
    ValidText{"5,7", ',', 5.7L},
    ValidText{" 12, ", ',', 12},
    ValidText{"1e3", ',', 1000},
    ValidText{"1E+2", ',', 100},
    ValidText{"-3,9", ',', -3.9L},
    ValidText{",", ',', 0},
    ValidText{"+,", ',', 0},
    ValidText{"-0", ',', -0.0L},
    ValidText{"5,", ',', 5},
    ValidText{",5", ',', 0.5L},
    ValidText{",e5", ',', 0},
    ValidText{"1e", ',', 1},
    ValidText{"1e-", ',', 1},
    ValidText{"2E-3", ',', 0.002L},
    ValidText{"   7   ", ',', 7},
    ValidText{"0,1", ',', 0.1L},
    ValidText{"1.5", '.', 1.5L},
    // The exponent stops taking digits once it reaches 500.
    ValidText{"1e0500", ',', 1e500L},
    ValidText{"1e00000000000000000499", ',', 1e499L},
    ValidText{"1e4932", ',', 1e4932L},
    // Just below the halfway point above the largest value.
    ValidText{"1,18973149535723176505e4932", ',', LargestExtended},
    // Underflow is no error: a denormal, or 0.
    ValidText{"1e-4940", ',', 1e-4940L},
    ValidText{"1e-4999", ',', 0},
    ValidText{"-1e-4999", ',', -0.0L},
    // Correct rounding also past 19 digits and exponents beyond 27.
    ValidText{"1,000000000000000000000000000000", ',', 1},
    ValidText{"123456789012345678901234567890", ',', 123456789012345678901234567890.0L},
    ValidText{"0,000000000000000000000000000000000000000012345", ',', 1.2345e-41L},
    ValidText{"9223372036854775807", ',', 9223372036854775807.0L}));

struct InvalidText {
    std::string text;
    char separator;
};

class RejectsTest : public testing::TestWithParam<InvalidText> {};

TEST_P(RejectsTest, DoesNotConvert)
{
    const InvalidText& c = GetParam();
    // The preset value must survive the call, which shows that nothing is stored before the whole
    // text has been accepted.
    Extended value = 12345;
    EXPECT_FALSE(TextToExtended(c.text, c.separator, value)) << '"' << c.text << '"';
    EXPECT_EQ(value, 12345) << "a failed conversion leaves the target alone";
}

// Digits left over after the exponent stops make the text invalid: "1e5000" reaches 500 and leaves
// a 0, so even "1e-5000" is rejected while "1e-4999" quietly becomes 0. The s suffix keeps the NUL
// in "5\0", which would otherwise shrink to the valid "5". The no-break space is a separate
// literal because its hex escape would swallow the following 5.
INSTANTIATE_TEST_SUITE_P(Texts, RejectsTest, testing::Values(
    InvalidText{"", ','},
    InvalidText{"   ", ','},
    InvalidText{"+", ','},
    InvalidText{"-", ','},
    InvalidText{"e5", ','},
    InvalidText{"1.5", ','},
    InvalidText{"1,5", '.'},
    InvalidText{"1 000", ','},
    InvalidText{"0x10", ','},
    InvalidText{"INF", ','},
    InvalidText{"NAN", ','},
    InvalidText{"- 7", ','},
    InvalidText{"7-", ','},
    InvalidText{"+-7", ','},
    InvalidText{"1,,5", ','},
    InvalidText{"1e++5", ','},
    InvalidText{"1e5e", ','},
    InvalidText{"1 e5", ','},
    InvalidText{"\t5", ','},
    InvalidText{"5\t", ','},
    InvalidText{"5\n", ','},
    InvalidText{"5\0"s, ','},
    InvalidText{"\xC2\xA0" "5", ','},
    InvalidText{"1e5000", ','},
    InvalidText{"1e-5000", ','},
    InvalidText{"1e49999", ','},
    // Overflow of the extended range.
    InvalidText{"1e4933", ','},
    InvalidText{"1e4999", ','},
    InvalidText{"1,18973149535723176506e4932", ','},
    InvalidText{"-1,18973149535723176506e4932", ','}));

TEST(StrToFloatTest, UsesTheCurrentSeparatorAndQuotesTheWholeText)
{
    // The separator is shared state that outlives a test, so it is set here rather than assumed.
    SetDecimalSeparator(',');
    EXPECT_EQ(StrToFloat("5,7"), 5.7L);
    for (const std::string& text : {""s, " 1 000 "s, "5.7"s, "5\0 7"s})
        if (const auto e = ExpectError<EConvertError>([&] { StrToFloat(text); }, '"' + text + '"')) {
            // The message must quote the text as given, with its outer spaces and anything after
            // an embedded NUL.
            EXPECT_EQ(e->Message(), "'" + text + "' is not a valid floating point value");
        }
    SetDecimalSeparator('.');
    EXPECT_EQ(StrToFloat("5.7"), 5.7L);
    EXPECT_THROW(StrToFloat("5,7"), EConvertError);
}

// The cases next to the limits need a 64-bit significand. In a double, 2^63 - 0.5 would round up
// to 2^63 and fall out of range; here it truncates to the largest integer.
TEST(TruncToInt64Test, TruncatesTowardZeroWithinRange)
{
    const struct {
        Extended value;
        std::int64_t expected;
    } cases[] = {
        {5.7L, 5},
        {-3.9L, -3},
        {0.9999L, 0},
        {-0.0L, 0},
        {0x1p63L - 1, std::numeric_limits<std::int64_t>::max()},
        {-0x1p63L, std::numeric_limits<std::int64_t>::min()},
        {0x1p63L - 0.5L, std::numeric_limits<std::int64_t>::max()},
        {-0x1p63L + 0.5L, std::numeric_limits<std::int64_t>::min() + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncToInt64(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(TruncToInt64Test, RaisesInvalidOpOutsideRange)
{
    // The range is lopsided: -2^63 fits but 2^63 does not, so the first failing values are 2^63
    // and -2^63 - 1. NaN is listed because it compares false with both limits.
    const Extended cases[] = {
        0x1p63L,
        -0x1p63L - 1,
        1e19L,
        -1e19L,
        std::numeric_limits<Extended>::infinity(),
        -std::numeric_limits<Extended>::infinity(),
        std::numeric_limits<Extended>::quiet_NaN(),
    };
    for (const Extended value : cases)
        if (const auto e = ExpectError<EInvalidOp>([&] { TruncToInt64(value); },
                                                   std::to_string(static_cast<double>(value)))) {
            EXPECT_EQ(e->Message(), "Invalid floating point operation");
        }
}

TEST(CheckedMultiplyTest, RaisesOverflowOnlyWhenTheProductLeavesTheRange)
{
    // 2^16353 * 2^30 is 2^16383, the highest power of two in range; the loop below starts one
    // power higher, at 2^16384.
    EXPECT_EQ(CheckedMultiply(0x1p16353L, 0x1p30L), 0x1p16383L);
    EXPECT_EQ(CheckedMultiply(-3, 1048576), -3145728);
    // Underflow passes silently.
    EXPECT_EQ(CheckedMultiply(0x1p-16440L, 0x1p-30L), 0);
    // 2^-16390 lies below the smallest normal value, 2^-16382, but is exact as a denormal, so it
    // must not be flushed to 0.
    EXPECT_EQ(CheckedMultiply(0x1p-16380L, 0x1p-10L), 0x1p-16390L);
    for (const Extended value : {0x1p16354L, -0x1p16354L, LargestExtended})
        if (const auto e = ExpectError<EOverflow>([&] { CheckedMultiply(value, 0x1p30L); },
                                                  std::to_string(static_cast<double>(value)))) {
            EXPECT_EQ(e->Message(), "Floating point overflow");
        }
}

} // namespace
