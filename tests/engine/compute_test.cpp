// The byte count from the size text and the chosen unit.

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/Reserve.h"
#include "runtime/Errors.h"
#include "runtime/Locale.h"

#include "Units.h"
#include "ExpectError.h"

namespace {

// Checks engine::ByteCount through two tables of cases, one of texts that must give an exact count
// and one of texts that must raise a certain error. ComputeFixture sets the decimal separator, and
// both parameterised suites inherit it, so it is in place before a test body reads its case with
// GetParam. The edge cases come in pairs, the last value accepted in the first table and the first
// one refused in the second.
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();
// The range is lopsided: -9223372036854775808 still fits, while the same number without its sign
// is refused.
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();

// The size texts are written with the Russian decimal separator.
class ComputeFixture {
protected:
    // Runs anew for each case, as gtest builds a fresh fixture object per test, so a separator
    // changed elsewhere in the process does not carry over.
    ComputeFixture() { SetDecimalSeparator(','); }
};

struct CountCase {
    engine::Unit unit;
    std::string text;
    std::int64_t expected;
};

class ComputeTest : public ComputeFixture, public testing::TestWithParam<CountCase> {};

TEST_P(ComputeTest, GivesTheTruncatedCount)
{
    const CountCase& c = GetParam();
    // The message carries the text and the unit because gtest names the cases only by their index.
    EXPECT_EQ(engine::ByteCount(c.text, c.unit), c.expected) << '"' << c.text << "\" unit " << c.unit;
}

// Fractions are cut toward zero after scaling: "-3,9" gives -3, and "0,0009" Kb is 0.9216 bytes
// and gives 0. NoUnit divides by 1024, so "5000" is 4.88 and gives 4.
INSTANTIATE_TEST_SUITE_P(Units, ComputeTest, testing::Values(
    CountCase{Byte, "5", 5},
    CountCase{Byte, "5,7", 5},
    CountCase{Byte, " 12, ", 12},
    CountCase{Byte, "1e3", 1000},
    CountCase{Byte, "1E+2", 100},
    CountCase{Byte, "-3,9", -3},
    CountCase{Byte, ",", 0},
    CountCase{Byte, "-0", 0},
    CountCase{Byte, "1e", 1},
    CountCase{Kb, "1", 1024},
    CountCase{Kb, "0,5", 512},
    CountCase{Kb, "1,5", 1536},
    CountCase{Kb, "0,0009", 0},
    CountCase{Mb, "1", 1048576},
    CountCase{Mb, "-3", -3145728},
    CountCase{Gb, "1", 1073741824},
    CountCase{NoUnit, "5000", 4},
    CountCase{NoUnit, "1023", 0},
    // Correct rounding past 19 digits: exactly 1, not just below it.
    CountCase{Byte, "1,000000000000000000000000000000", 1},
    // 64-bit count: no wrap at 2^31.
    CountCase{Gb, "2", 2147483648},
    CountCase{Gb, "3", 3221225472},
    CountCase{Gb, "4", 4294967296},
    CountCase{Byte, "2147483648", 2147483648},
    CountCase{Byte, "9e18", 9000000000000000000},
    // The largest values on either side of the truncation bounds.
    CountCase{Byte, "9223372036854775807", Int64Max},
    CountCase{Byte, "-9223372036854775808", Int64Min},
    CountCase{Kb, "9007199254740991", 9223372036854774784},
    CountCase{Mb, "8796093022207", 9223372036853727232},
    CountCase{Gb, "8589934591", 9223372035781033984},
    CountCase{Gb, "-8589934592", Int64Min},
    CountCase{NoUnit, "9444732965739290426368", Int64Max}));

// The stage that fails: the text cannot be read as a number, the scaled value does not fit 64 bits
// once truncated, or the scaling itself exceeds the floating point range.
enum class Failure { Convert, InvalidOp, Overflow };

struct FailureCase {
    engine::Unit unit;
    std::string text;
    Failure failure;
};

class ComputeFailureTest : public ComputeFixture, public testing::TestWithParam<FailureCase> {};

TEST_P(ComputeFailureTest, RaisesTheNamedError)
{
    const FailureCase& c = GetParam();
    // Wrapped in a lambda so that the call runs inside ExpectError, which has to see the
    // exception.
    const auto compute = [&] { (void)engine::ByteCount(c.text, c.unit); };
    const std::string context = '"' + c.text + "\" unit " + std::to_string(c.unit);
    // The error type is a template argument and cannot be picked at run time, hence a branch for
    // each.
    switch (c.failure) {
    case Failure::Convert:
        if (const auto e = ExpectError<EConvertError>(compute, context)) {
            // The message quotes the text exactly as given, so the leading tab of "\t5" must
            // appear in it.
            EXPECT_EQ(e->Message(), "'" + c.text + "' is not a valid floating point value");
        }
        break;
    case Failure::InvalidOp:
        if (const auto e = ExpectError<EInvalidOp>(compute, context)) {
            EXPECT_EQ(e->Message(), "Invalid floating point operation");
        }
        break;
    case Failure::Overflow:
        if (const auto e = ExpectError<EOverflow>(compute, context)) {
            EXPECT_EQ(e->Message(), "Floating point overflow");
        }
        break;
    }
}

// "9007199254740992" Kb is 2^53 * 1024 = 2^63, one more than Int64Max. "1e5000" is too large
// before any scaling and so counts as unreadable, whereas "2e4923" can be read and overflows only
// when multiplied by 2^30.
INSTANTIATE_TEST_SUITE_P(Units, ComputeFailureTest, testing::Values(
    FailureCase{Byte, "", Failure::Convert},
    FailureCase{Gb, "", Failure::Convert},
    FailureCase{Kb, "1.5", Failure::Convert},
    FailureCase{Byte, "1 000", Failure::Convert},
    FailureCase{Byte, "0x10", Failure::Convert},
    FailureCase{Byte, "INF", Failure::Convert},
    FailureCase{Byte, "- 7", Failure::Convert},
    FailureCase{Byte, "7-", Failure::Convert},
    FailureCase{Byte, "1e5000", Failure::Convert},
    FailureCase{Byte, "\t5", Failure::Convert},
    FailureCase{Byte, "1e19", Failure::InvalidOp},
    FailureCase{Byte, "9223372036854775808", Failure::InvalidOp},
    FailureCase{Byte, "-9223372036854775809", Failure::InvalidOp},
    FailureCase{Kb, "9007199254740992", Failure::InvalidOp},
    FailureCase{Mb, "8796093022208", Failure::InvalidOp},
    FailureCase{Gb, "8589934592", Failure::InvalidOp},
    FailureCase{Gb, "-8589934592,000000001", Failure::InvalidOp},
    FailureCase{NoUnit, "9444732965739290427392", Failure::InvalidOp},
    // Products just below 2^16384 are finite but too large to truncate;
    // from there on they overflow.
    FailureCase{Gb, "1,108023799357220311668947e4923", Failure::InvalidOp},
    FailureCase{Gb, "1,108023799357220311729014e4923", Failure::Overflow},
    FailureCase{Gb, "2e4923", Failure::Overflow},
    FailureCase{Gb, "-2e4923", Failure::Overflow},
    FailureCase{Mb, "1,134616370541793599149001e4926", Failure::InvalidOp},
    FailureCase{Mb, "1,134616370541793599210510e4926", Failure::Overflow},
    FailureCase{Kb, "1,161847163434796645528577e4929", Failure::InvalidOp},
    FailureCase{Kb, "1,161847163434796645591562e4929", Failure::Overflow}));

} // namespace
