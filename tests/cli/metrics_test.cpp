// The Prometheus text, folder names that are not UTF-8, and the file
// replaced whole.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "cli/Metrics.h"
#include "cli/Utf8.h"

namespace {

namespace fs = std::filesystem;

// Replacement goes byte by byte, not once per broken sequence: "a\xE2\x82" ends in two U+FFFD,
// where many decoders give one for the cut sequence. Each replaced byte becomes three, so the
// result can be longer than the input.
TEST(ValidUtf8, ReplacesEachByteOutsideAWellFormedSequence)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // A hex escape takes every hex digit after it, so the letter following a bad byte must not be
    // a to f; z is used here. The case with a NUL gives its length, since a string built from the
    // bare literal would stop at the NUL. In the last case each byte is a lead byte with no
    // continuation after it, hence six replacements.
    const struct {
        std::string in, out;
    } cases[] = {
        {"/srv/reserve", "/srv/reserve"},
        {"/srv/резерв \xE2\x82\xAC \xF0\x9F\x92\xBE", "/srv/резерв \xE2\x82\xAC \xF0\x9F\x92\xBE"},
        {"a\x80z", "a" + fffd + "z"},                          // stray continuation byte
        {"a\xE2\x82", "a" + fffd + fffd},                      // cut at the end
        {"\xE2\x82z", fffd + fffd + "z"},                      // cut before a letter
        {"\xC0\xAF", fffd + fffd},                             // overlong '/'
        {"\xE0\x80\xAF", fffd + fffd + fffd},                  // overlong in three bytes
        {"\xED\xA0\x80", fffd + fffd + fffd},                  // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},       // above U+10FFFF
        {"\xFF\xFE", fffd + fffd},                             // never in UTF-8
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", fffd + fffd + fffd + fffd + fffd + fffd}, // Windows-1251
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

// The Prometheus text format wants all samples of a family in one group, so text can't simply be
// appended in the order of the calls.
TEST(MetricsText, KeepsEachFamilyTogetherUnderOneHelpAndType)
{
    MetricsText metrics("/srv/reserve");
    metrics.Add("tuvra_a", MetricType::Gauge, "First.", std::int64_t{1});
    metrics.Add("tuvra_b_total", MetricType::Counter, "Second.", std::int64_t{2});
    // Added after tuvra_b_total, yet expected right behind the first tuvra_a sample: families
    // stand in the order of their first Add, and a later help text is dropped.
    metrics.Add("tuvra_a", MetricType::Gauge, "ignored", std::int64_t{3}, {{"stage", "kept"}});
    // Twelve significant digits, which a stream's default precision of six would print as
    // 1.76723e+09. The fraction .25 is exact in binary, so the expected text is exact too.
    metrics.Add("tuvra_c_seconds", MetricType::Gauge, "Third.", 1767225600.25);
    EXPECT_EQ(metrics.Text(), "# HELP tuvra_a First.\n"
                              "# TYPE tuvra_a gauge\n"
                              "tuvra_a{folder=\"/srv/reserve\"} 1\n"
                              "tuvra_a{folder=\"/srv/reserve\",stage=\"kept\"} 3\n"
                              "# HELP tuvra_b_total Second.\n"
                              "# TYPE tuvra_b_total counter\n"
                              "tuvra_b_total{folder=\"/srv/reserve\"} 2\n"
                              "# HELP tuvra_c_seconds Third.\n"
                              "# TYPE tuvra_c_seconds gauge\n"
                              "tuvra_c_seconds{folder=\"/srv/reserve\"} 1767225600.25\n");
}

// The two escapes differ: a label value has its quote, backslash and newline escaped, while the
// help text needs only the last two. The folder also passes through the UTF-8 replacement, so its
// \xFF comes out as U+FFFD.
TEST(MetricsText, EscapesLabelValuesAndHelp)
{
    MetricsText metrics("/srv/a\"b\\c\nd\xFF");
    metrics.Add("tuvra_x", MetricType::Gauge, "back\\slash\nnext", std::int64_t{-5}, {{"why", "say \"no\""}});
    EXPECT_EQ(metrics.Text(), "# HELP tuvra_x back\\\\slash\\nnext\n"
                              "# TYPE tuvra_x gauge\n"
                              "tuvra_x{folder=\"/srv/a\\\"b\\\\c\\nd\xEF\xBF\xBD\",why=\"say \\\"no\\\"\"} -5\n");
}

TEST(ReserveMetrics, GivesTheFourGaugesAndZeroWithoutAFile)
{
    ReserveFacts reserve;
    reserve.path = "/srv/reserve/Rez.rez";
    const FileSystemSpace space{1000000, 250000};
    EXPECT_EQ(ReserveFolder(reserve), "/srv/reserve");
    // Length and allocated keep their values in both rounds, so the zeros expected in the second
    // can come only from the flags. The file system's two figures must not change with them.
    for (const bool exists : {true, false}) {
        reserve.exists = exists;
        reserve.regular = exists;
        reserve.length = 4090;
        reserve.allocated = 8192;
        MetricsText metrics(ReserveFolder(reserve));
        AddReserveMetrics(metrics, reserve, space);
        const std::string text = metrics.Text();
        // The space before the value and the newline after it pin the whole number: without the
        // newline, 1000000 would also match 10000000.
        const std::string folder = "{folder=\"/srv/reserve\"} ";
        EXPECT_NE(text.find("tuvra_reserve_length_bytes" + folder + (exists ? "4090\n" : "0\n")), std::string::npos)
            << text;
        EXPECT_NE(text.find("tuvra_reserve_allocated_bytes" + folder + (exists ? "8192\n" : "0\n")),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("tuvra_filesystem_size_bytes" + folder + "1000000\n"), std::string::npos) << text;
        EXPECT_NE(text.find("tuvra_filesystem_available_bytes" + folder + "250000\n"), std::string::npos) << text;
    }
}

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so the string must be writable and dir_
        // is set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "metrics.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Counts the direct entries only, without descending, so a temporary file left beside the
    // target shows up as one more.
    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
    fs::path dir_;
};

TEST_F(ReplaceFile, LeavesTheNewContentReadableByAllAndNothingElse)
{
    const fs::path file = dir_ / "tuvra.prom";
    ReplaceFileAtomically(file.string(), "first\n");
    // A reader that opened the old file goes on reading it whole.
    std::ifstream reader(file, std::ios::binary);
    // The reader has read nothing yet, so its bytes are fetched after this call. They are still
    // the old ones only if the name moves to a new file; rewriting the old file in place would
    // show here.
    ReplaceFileAtomically(file.string(), "second, longer\n");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "first\n");
    EXPECT_EQ(Read(file), "second, longer\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits. A file left at 0600 would fail here, being closed to
    // other users.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFile, NamesTheFileAndLeavesNothingWhenItFails)
{
    const fs::path missing = dir_ / "gone" / "tuvra.prom";
    try {
        ReplaceFileAtomically(missing.string(), "x\n");
        // FAIL returns from the test and does not throw, so the handler below can't swallow it.
        FAIL() << "no error for a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_NE(std::string(error.what()).find((dir_ / "gone").string()), std::string::npos) << error.what();
    }
    // A folder in the target's place: the rename fails after the write.
    const fs::path taken = dir_ / "taken.prom";
    fs::create_directory(taken);
    // With something inside, the folder can't be removed by a plain rmdir either, so nothing short
    // of a recursive delete could make way for the file.
    fs::create_directory(taken / "inside");
    EXPECT_THROW(ReplaceFileAtomically(taken.string(), "x\n"), std::system_error);
    // The one entry is taken.prom itself: the first call has not created "gone", and the second
    // has removed what it wrote.
    EXPECT_EQ(Entries(), 1u);
}

} // namespace
