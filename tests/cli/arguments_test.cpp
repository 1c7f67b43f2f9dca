// The words of the command line: sizes, durations and each command's form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Help.h"

namespace {

// Tables of typed words go through ReadAmount, ReadDuration and ReadCommand, and each result is
// compared with exact values or with the start of a UsageError's message. RefusalOf and UsageOf
// turn that exception into text and give an empty string for accepted input, so a refusal table
// can compare plain strings. ReadCommand's tables build on the amount and duration rules tested
// before them: a bad size after create or --below comes out with ReadAmount's own wording, such as
// "'5' has no unit". No test leaves state for another, so they can run alone or in any order.
constexpr std::int64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB, TiB = GiB * KiB;

TEST(ReadAmount, ReadsEachSizeWordAndEitherDecimalMark)
{
    // The byte counts pin down that a fraction of a byte is dropped, not rounded: 0.001Gb is
    // 1073741.824 bytes and gives 1073741, 0,0009Mb is 943.7184 and gives 943, and 5.7B gives 5.
    // Units with a small b are binary here; those with a capital B after the prefix are refused in
    // a later test.
    const struct {
        const char* text;
        std::int64_t bytes;
    } cases[] = {
        {"5G", 5 * GiB},       {"5g", 5 * GiB},          {"5 GiB", 5 * GiB},       {"5gib", 5 * GiB},
        {"5Gb", 5 * GiB},      {"5 gb", 5 * GiB},
        {"2K", 2 * KiB},       {"2KiB", 2 * KiB},        {"2Kb", 2 * KiB},         {"2kb", 2 * KiB},
        {"3M", 3 * MiB},       {"3MiB", 3 * MiB},        {"3Mb", 3 * MiB},         {"1T", TiB},
        {"1TiB", TiB},         {"100B", 100},            {"100Byte", 100},         {"100 BYTE", 100},
        {"1.5M", 3 * MiB / 2}, {"1,5M", 3 * MiB / 2},    {" 1,5 Mb ", 3 * MiB / 2}, {"1e3K", 1000 * KiB},
        {"1E+1Kb", 10 * KiB},  {"0.001Gb", 1073741},     {",5K", 512},             {"5.7B", 5},
        {"1e-3K", 1},          {"8191Byte", 8191},       {"2e0T", 2 * TiB},        {"0,0009Mb", 943},
    };
    for (const auto& c : cases) {
        const Amount amount = ReadAmount(c.text);
        EXPECT_FALSE(amount.share) << c.text;
        EXPECT_EQ(amount.bytes, c.bytes) << c.text;
        // The text is kept as typed, outer blanks and decimal comma included, as " 1,5 Mb " shows.
        EXPECT_EQ(amount.text, c.text);
    }
}

TEST(ReadAmount, ReadsSharesUpToAll)
{
    // The percents are compared exactly, so 1e-4% must be read at long double precision; where
    // that type is wider than double, a value that went through a double would differ from 1e-4L.
    const struct {
        const char* text;
        long double percent;
    } cases[] = {{"5%", 5}, {"5 %", 5}, {"0,5%", 0.5L}, {"0.5%", 0.5L}, {"100%", 100}, {"1e-4%", 1e-4L}};
    for (const auto& c : cases) {
        const Amount amount = ReadAmount(c.text);
        EXPECT_TRUE(amount.share) << c.text;
        EXPECT_EQ(amount.percent, c.percent) << c.text;
    }
}

// The message of the UsageError that text raises; "" when it raises none.
std::string RefusalOf(const std::string& text, bool allowZero = false)
{
    try {
        // The result is dropped because only the refusal matters. An exception of another type is
        // not caught, so it fails the test instead of passing for a refusal.
        ReadAmount(text, allowZero);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(ReadAmount, RefusesWithTheReason)
{
    // The quotes show which stage refused. A bad number is quoted without its unit ('1e5000'),
    // while a number that reads well but gives an impossible size is quoted whole ('1e30Gb', far
    // above what 64 bits of bytes hold). An e with no digits after it counts as a unit, not an
    // exponent. 0.0001B is refused like zero, since no whole byte is left of it.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"5000", "'5000' has no unit"},
        {"1e3", "'1e3' has no unit"},
        {"", "'' has no unit"},
        {"5Tb", "unknown unit 'Tb'"},
        {"5 b", "unknown unit 'b'"},
        {"5e", "unknown unit 'e'"},
        {"5Gbyte", "unknown unit 'Gbyte'"},
        {"5PiB", "unknown unit 'PiB'"},
        {"Gb", "'' is not a valid floating point value"},
        {"abcMb", "unknown unit 'abcMb'"},
        {"1,5.5M", "'1,5.5' is not a valid floating point value"},
        {"1 000M", "'1 000' is not a valid floating point value"},
        {"1e30Gb", "'1e30Gb': Invalid floating point operation"},
        {"1e5000Gb", "'1e5000' is not a valid floating point value"},
        {"-5Gb", "'-5Gb': a size must be above zero"},
        {"0Gb", "'0Gb': a size must be above zero"},
        {"-0B", "'-0B': a size must be above zero"},
        {"0.0001B", "'0.0001B': a size must be above zero"},
        {"0%", "'0%': a size must be above zero"},
        {"-1%", "'-1%': a size must be above zero"},
        {"100.1%", "'100.1%': a share is at most 100%"},
        {"200%", "'200%': a share is at most 100%"},
    };
    // Only the start is compared, so a message may go on with advice after the reason. Each reason
    // has text, so an accepted input, which gives "", fails here.
    for (const auto& c : cases)
        EXPECT_EQ(RefusalOf(c.text).substr(0, std::string(c.reason).size()), c.reason) << c.text;
    // --keep 0 releases all at once.
    EXPECT_EQ(RefusalOf("0B", true), "");
    EXPECT_EQ(RefusalOf("0%", true), "");
    // Allowing zero does not let negative sizes through.
    EXPECT_NE(RefusalOf("-1B", true), "");
}

TEST(ReadAmount, RefusesWordsOfTwoReadingsWithBoth)
{
    // The capital B after a prefix makes these ambiguous, whatever the case of the prefix: 1,5KB
    // may be 1500 or 1536 bytes, while 1,5Kb would be read as 1536.
    const struct {
        const char* text;
        const char* thousands;
        const char* binary;
    } cases[] = {
        {"10GB", "10000000000", "10737418240"}, {"10gB", "10000000000", "10737418240"},
        {"10MB", "10000000", "10485760"},       {"1,5KB", "1500", "1536"},
        {"1kB", "1000", "1024"},                {"2TB", "2000000000000", "2199023255552"},
    };
    for (const auto& c : cases) {
        const std::string reason = RefusalOf(c.text);
        EXPECT_NE(reason.find("is ambiguous"), std::string::npos) << reason;
        // The space before the digits keeps a count from matching the tail of a longer one, as
        // 1000 would in 11000.
        EXPECT_NE(reason.find(std::string(" ") + c.thousands + " bytes"), std::string::npos) << reason;
        EXPECT_NE(reason.find(std::string(" ") + c.binary + " "), std::string::npos) << reason;
    }
}

TEST(ReadDuration, ReadsSecondsAndTheirUnits)
{
    using namespace std::chrono;
    // A number without a unit is in seconds here, unlike a size, which needs its unit. A single m
    // means minutes; milliseconds are ms.
    const struct {
        const char* text;
        nanoseconds span;
    } cases[] = {
        {"0.5", milliseconds(500)}, {"0,5", milliseconds(500)}, {"500ms", milliseconds(500)},
        {"1s", seconds(1)},         {"1,5s", milliseconds(1500)}, {"2m", minutes(2)},
        {"1h", hours(1)},           {"0.001", milliseconds(1)},  {"3 s", seconds(3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadDuration("--every", c.text, milliseconds(1), hours(24)), c.span) << c.text;
    // The limits are the caller's: 0.0001 is a tenth of a millisecond, below the minimum of 1 ms,
    // and 25h and 1e9 seconds are above 24 hours.
    for (const char* text : {"0", "0.0001", "25h", "1d", "", "s", "nan", "1.5.5", "-1s", "1e9"})
        EXPECT_THROW(ReadDuration("--every", text, milliseconds(1), hours(24)), UsageError) << text;
    // With a minimum of zero, the same "0" that --every refuses is accepted.
    EXPECT_EQ(ReadDuration("--settle", "0", seconds(0), hours(24)), seconds(0));
}

TEST(ReadCommand, ReadsOptionsWhereverTheyStand)
{
    using Kind = Command::Kind;
    // These all mean the same command. A size may be split over two words, which are read
    // together, and the words after "--" are still read as the command's operands.
    const std::vector<std::vector<std::string>> creates = {
        {"-C", "/srv", "create", "5G"},
        {"create", "5G", "-C", "/srv"},
        {"create", "-C", "/srv", "5", "G"},
        {"--directory=/srv", "create", "5", "GiB"},
        {"-C/srv", "create", "--", "5G"},
    };
    for (const auto& args : creates) {
        const Command c = ReadCommand(args);
        EXPECT_EQ(c.kind, Kind::Create) << ::testing::PrintToString(args);
        EXPECT_EQ(c.folder, "/srv") << ::testing::PrintToString(args);
        EXPECT_EQ(c.size.bytes, 5 * GiB) << ::testing::PrintToString(args);
    }

    Command c = ReadCommand({"--json", "status"});
    EXPECT_EQ(c.kind, Kind::Status);
    EXPECT_TRUE(c.json);
    // For status, --metrics is a plain switch and leaves metricsFile empty; for guard, below, the
    // same option takes a file name as its value.
    c = ReadCommand({"status", "--metrics"});
    EXPECT_TRUE(c.metrics);
    EXPECT_FALSE(c.json);
    EXPECT_EQ(c.metricsFile, "");

    c = ReadCommand({"guard", "--every=0.25", "--size", "5%", "--below=1G", "--keep", "50%", "--settle", "1m",
                     "--exec", "logger -t tuvra", "--metrics", "/var/lib/node/tuvra.prom"});
    EXPECT_EQ(c.kind, Kind::Guard);
    EXPECT_TRUE(c.size.share);
    EXPECT_EQ(c.mark.bytes, GiB);
    // This must be an ASSERT, since the next line dereferences keep.
    ASSERT_TRUE(c.keep.has_value());
    EXPECT_EQ(c.keep->percent, 50);
    EXPECT_EQ(c.every, std::chrono::milliseconds(250));
    EXPECT_EQ(c.settle, std::chrono::minutes(1));
    EXPECT_EQ(c.exec, "logger -t tuvra");
    EXPECT_EQ(c.metricsFile, "/var/lib/node/tuvra.prom");

    c = ReadCommand({"guard", "--below", "1G", "--size", "2G"});
    EXPECT_EQ(c.every, DefaultEvery);
    EXPECT_EQ(c.settle, DefaultSettle);
    EXPECT_FALSE(c.keep.has_value());
    // A bare 0 is accepted for --keep without a unit. It must stay distinct from a missing --keep,
    // which leaves the optional empty.
    c = ReadCommand({"guard", "--below", "1G", "--size", "2G", "--keep", "0"});
    ASSERT_TRUE(c.keep.has_value());
    EXPECT_EQ(c.keep->bytes, 0);
}

TEST(ReadCommand, HelpAndVersionGoFirst)
{
    using Kind = Command::Kind;
    // Help and version win over errors in the other words: "--below x" is no size, yet -h still
    // gives guard's help. The first word picks the command, so "create help --help" is about
    // create, and an unknown word falls back to the general help. A version request leaves helpOf
    // at Help.
    const struct {
        std::vector<std::string> args;
        Kind kind, helpOf;
    } cases[] = {
        {{"--help"}, Kind::Help, Kind::Help},
        {{"-h"}, Kind::Help, Kind::Help},
        {{"create", "--help"}, Kind::Help, Kind::Create},
        {{"create", "help", "--help"}, Kind::Help, Kind::Create},
        {{"--help", "guard"}, Kind::Help, Kind::Guard},
        {{"guard", "--below", "x", "-h"}, Kind::Help, Kind::Guard},
        {{"frob", "--help"}, Kind::Help, Kind::Help},
        {{"-V"}, Kind::Version, Kind::Help},
        {{"status", "--version"}, Kind::Version, Kind::Help},
    };
    for (const auto& c : cases) {
        const Command command = ReadCommand(c.args);
        EXPECT_EQ(command.kind, c.kind) << ::testing::PrintToString(c.args);
        EXPECT_EQ(command.helpOf, c.helpOf) << ::testing::PrintToString(c.args);
    }
    for (const Kind kind : {Kind::Help, Kind::Create, Kind::Release, Kind::Status, Kind::Guard})
        EXPECT_NE(HelpText(kind).find("Usage:"), std::string::npos);
    for (const char* word : {"KiB", "GB", "Exit status", "130", "man tuvra-cli"})
        EXPECT_NE(HelpText(Kind::Help).find(word), std::string::npos) << word;
}

std::string UsageOf(const std::vector<std::string>& args)
{
    try {
        // As in RefusalOf, the command itself is dropped and only a UsageError is turned into
        // text.
        ReadCommand(args);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(ReadCommand, RefusesWhatIsNoFormWithTheReason)
{
    // A word that starts with a dash and a digit can still be a value: -5Gb reaches the size check
    // and -1 the duration check, and neither is reported as an unknown option. The refusal of 9B
    // comes from the command, not from ReadAmount, which accepts sizes as small as 5 bytes. A
    // known switch given a value and an unknown option given one get different messages.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "no command given"},
        {{"-C"}, "option '-C' needs a value"},
        {{"-C", "/srv"}, "no command given"},
        {{"-C", "", "status"}, "-C needs a folder, not an empty name"},
        {{"--directory=", "status"}, "-C needs a folder, not an empty name"},
        {{"frob"}, "unknown command 'frob'"},
        {{"create"}, "create needs a size, such as 5G"},
        {{"create", "5"}, "'5' has no unit"},
        {{"create", "5", "G", "now"}, "unexpected word 'now'"},
        {{"create", "-5Gb"}, "'-5Gb': a size must be above zero"},
        {{"create", "9B"}, "'9B' is 9 bytes"},
        {{"create", "5G", "--json"}, "create has no option '--json'"},
        {{"release", "now"}, "unexpected word 'now'"},
        {{"status", "--json", "--metrics"}, "status takes --json or --metrics, not both"},
        {{"status", "--json=yes"}, "option '--json' takes no value"},
        {{"status", "--yaml=yes"}, "unrecognized option '--yaml=yes'"},
        {{"status", "--yaml"}, "unrecognized option '--yaml'"},
        {{"status", "-q"}, "unrecognized option '-q'"},
        {{"guard", "--size", "1G"}, "guard needs --below MARK and --size SIZE"},
        {{"guard", "--below", "1G"}, "guard needs --below MARK and --size SIZE"},
        {{"guard", "--below", "1G", "--size", "9B"}, "'9B' is 9 bytes"},
        {{"guard", "--below", "1G", "--size", "1G", "--every"}, "option '--every' needs a value"},
        {{"guard", "--below", "1G", "--size", "1G", "--metrics"}, "option '--metrics' needs a value"},
        {{"guard", "--below", "1G", "--size", "1G", "--every", "0"}, "--every takes a duration"},
        {{"guard", "--below", "1G", "--size", "1G", "--every=1d"}, "--every takes a duration"},
        {{"guard", "--below", "1G", "--size", "1G", "--settle", "-1"},
         "--settle takes a duration from 0 s to 86400 s (such as 0.5, 500ms, 2m), not '-1'"},
        {{"guard", "--below", "1", "--size", "1G"}, "'1' has no unit"},
        {{"guard", "--below", "1G", "--size", "1G", "--json"}, "guard has no option '--json'"},
    };
    for (const auto& c : cases) {
        const std::string reason = UsageOf(c.args);
        // The reason is a prefix here too; the full message is printed on failure, because an
        // empty one means that the words were accepted.
        EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason)
            << ::testing::PrintToString(c.args) << ": " << reason;
    }
}

} // namespace
