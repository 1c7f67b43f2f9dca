// The words of the command line, read into amounts and commands.

#include <gtest/gtest.h>

#include "cli/Arguments.h"

namespace {

struct AmountCase {
    const char* text;
    // The amount's text as it was typed, with no check that it is a number: "abc" and an empty
    // text pass through.
    const char* number;
    // 1 for bytes, 2 for kB, 3 for Mb, 4 for Gb; 0 goes with a percentage, where share is true.
    int unit;
    bool share;
};

TEST(ReadAmount, SplitsNumberAndUnitInAnyCase)
{
    // The unit is taken from the end and blanks around the number are dropped. "5Gbyte" ends in
    // "byte", so it reads as unit 1 with "5G" left over, not as Gb.
    const AmountCase cases[] = {
        {"5Gb", "5", 4, false},       {"5 gb", "5", 4, false},   {"5GB", "5", 4, false},
        {"1,5Mb", "1,5", 3, false},   {" 2 kB ", "2", 2, false}, {"100Byte", "100", 1, false},
        {"100 byte", "100", 1, false}, {"1e3Mb", "1e3", 3, false}, {"-1E-2 KB", "-1E-2", 2, false},
        {"5%", "5", 0, true},         {"0,5 %", "0,5", 0, true}, {"Gb", "", 4, false},
        {"abcMb", "abc", 3, false},   {"5Gbyte", "5G", 1, false},
    };
    for (const AmountCase& c : cases) {
        const Amount amount = ReadAmount(c.text);
        EXPECT_EQ(amount.number, c.number) << c.text;
        EXPECT_EQ(amount.unit, c.unit) << c.text;
        EXPECT_EQ(amount.share, c.share) << c.text;
    }
}

TEST(ReadAmount, RefusesAMissingOrUnknownUnit)
{
    // A bare number is refused rather than taken as bytes, and neither a single "b" nor the "e" of
    // an exponent counts as a unit.
    for (const char* text : {"5000", "1e3", "5 000", "", "5Tb", "5 b", "5e"})
        EXPECT_THROW(ReadAmount(text), UsageError) << text;
}

TEST(ReadCommand, ReadsEachForm)
{
    // The size may come as one word or as two, so "5", "Gb" reads the same as "5Gb".
    Command c = ReadCommand({"-C", "/srv", "create", "5", "Gb"});
    EXPECT_EQ(c.kind, Command::Kind::Create);
    EXPECT_EQ(c.folder, "/srv");
    EXPECT_EQ(c.size.number, "5");
    EXPECT_EQ(c.size.unit, 4);

    c = ReadCommand({"status", "--json"});
    EXPECT_EQ(c.kind, Command::Kind::Status);
    EXPECT_TRUE(c.json);

    // The options come in either order, as the next guard command shows. The interval is in
    // seconds with a decimal point: 0.25 gives 250 ms, while "1,5" is refused below.
    c = ReadCommand({"guard", "--every", "0.25", "--size", "5%", "--below", "1", "Gb"});
    EXPECT_EQ(c.kind, Command::Kind::Guard);
    EXPECT_TRUE(c.size.share);
    EXPECT_EQ(c.mark.unit, 4);
    EXPECT_EQ(c.every, std::chrono::milliseconds(250));

    c = ReadCommand({"guard", "--below", "1Gb", "--size", "2Gb"});
    EXPECT_EQ(c.every, DefaultEvery);
}

TEST(ReadCommand, RefusesWhatIsNoForm)
{
    // -C counts only ahead of the command, guard needs both --below and --size, and the interval
    // must be a number above zero.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-C"},
        {"-C", "/srv"},
        {"frob"},
        {"create"},
        {"create", "5"},
        {"create", "5Gb", "extra"},
        {"release", "now"},
        {"status", "--json", "--json"},
        {"guard", "--size", "1Gb"},
        {"guard", "--below", "1Gb"},
        {"guard", "--below", "1Gb", "--size", "1Gb", "--every"},
        {"guard", "--below", "1Gb", "--size", "1Gb", "--every", "0"},
        {"guard", "--below", "1Gb", "--size", "1Gb", "--every", "1,5"},
        {"guard", "--below", "1Gb", "--size", "1Gb", "--every", "nan"},
        {"create", "5Gb", "-C", "/srv"},
    };
    for (const auto& args : cases)
        EXPECT_THROW(ReadCommand(args), UsageError) << ::testing::PrintToString(args);
}

} // namespace
