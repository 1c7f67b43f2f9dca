// The one XPM reader of the program, its build tools and its tests: what it
// accepts and what it refuses, and how it finds the strings in a file.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "XpmPixels.h"

namespace {

using Strings = std::vector<std::string_view>;

// Pixels are expected row by row from the top left, packed as 0xAARRGGBB: "#FF0000" becomes
// 0xFFFF0000, opaque red, and None becomes 0, fully transparent.
TEST(ReadXpmTest, ReadsColoursTransparencyAndWiderPixels)
{
    struct Case {
        const char* what;
        Strings xpm;
        int width, height;
        std::vector<std::uint32_t> argb;
    };
    // The first string gives width, height, number of colours and characters per pixel. In "3 1 2
    // 2" the row "  x.  " splits into "  ", "x." and "  ", so blanks are part of a key and
    // trimming a row or a colour line would break it.
    const Case cases[] = {
        {"one character a pixel", {"2 2 2 1", "a c #FF0000", ". c None", "a.", ".a"}, 2, 2,
         {0xFFFF0000u, 0u, 0u, 0xFFFF0000u}},
        {"two characters a pixel, blanks among them", {"3 1 2 2", "  c #0000FF", "x. c #00ff80", "  x.  "}, 3, 1,
         {0xFF0000FFu, 0xFF00FF80u, 0xFF0000FFu}},
        {"other visuals before c", {"1 1 1 1", "a m white g #111111 c #123456", "a"}, 1, 1, {0xFF123456u}},
        {"extension strings after the rows", {"1 1 1 1", "a c #000000", "a", "XPMEXT ext"}, 1, 1, {0xFF000000u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<XpmPixels> pixels = ReadXpm(c.xpm);
        // An assertion rather than an expectation, since the lines below dereference the optional;
        // a failure here ends the whole test, not just this case.
        ASSERT_TRUE(pixels.has_value());
        EXPECT_EQ(pixels->width, c.width);
        EXPECT_EQ(pixels->height, c.height);
        EXPECT_EQ(pixels->argb, c.argb);
    }
}

// Outside its form the reader gives nothing rather than a wrong picture.
TEST(ReadXpmTest, RefusesWhatItCannotReadRight)
{
    struct Case {
        const char* what;
        Strings xpm;
    };
    // Each entry strays from the form in one respect. The zero width comes with an empty row, so
    // the row length agrees and the width alone must be refused. "ab" against the palette's "aa"
    // shares its first character, so keys have to be compared whole.
    const Case cases[] = {
        {"no strings", {}},
        {"a header short of a value", {"1 1 1", "a c #000000", "a"}},
        {"a header with a word for a number", {"1 one 1 1", "a c #000000", "a"}},
        {"a zero width", {"0 1 1 1", "a c #000000", ""}},
        {"fewer rows than the header says", {"1 2 1 1", "a c #000000", "a"}},
        {"a colour by name", {"1 1 1 1", "a c red", "a"}},
        {"a colour with twelve hex digits", {"1 1 1 1", "a c #FFFF00000000", "a"}},
        {"a colour with a stray digit", {"1 1 1 1", "a c #12345G", "a"}},
        {"no c visual", {"1 1 1 1", "a m #000000", "a"}},
        {"a row too short", {"2 1 1 1", "a c #000000", "a"}},
        {"a row too long", {"1 1 1 1", "a c #000000", "aa"}},
        {"a pixel not in the palette", {"2 1 1 1", "a c #000000", "ab"}},
        {"a wide pixel not in the palette", {"1 1 1 2", "aa c #000000", "ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReadXpm(c.xpm).has_value());
    }
}

// The C source as a file holds it: the strings in order, none from a comment.
TEST(ReadXpmTest, FindsTheStringsOfTheFile)
{
    const std::string source = "/* XPM */\n/* \"not\" a string */\nstatic const char *x_xpm[] = {\n"
                               "/* columns rows */\n\"2 1 2 1\",\n\"a c #FF0000\", /* red */\n"
                               "\". c None\",\n\"a.\"\n};\n";
    EXPECT_EQ(XpmStrings(source), (std::vector<std::string>{"2 1 2 1", "a c #FF0000", ". c None", "a."}));
    // A string that is never closed is dropped, while an open comment leaves the strings before it
    // in place.
    EXPECT_EQ(XpmStrings("\"open"), std::vector<std::string>{});
    EXPECT_EQ(XpmStrings("\"a\" /* open"), std::vector<std::string>{"a"});

    const std::string path = ::testing::TempDir() + "xpm_pixels_test.xpm";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadXpmFile opens it.
    std::ofstream(path, std::ios::binary) << source;
    const std::optional<XpmPixels> pixels = ReadXpmFile(path);
    // Removed before the assertion, so a failure leaves no file behind, and the last check can use
    // the same path as a missing file.
    std::remove(path.c_str());
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->argb, (std::vector<std::uint32_t>{0xFFFF0000u, 0u}));
    EXPECT_FALSE(ReadXpmFile(path).has_value()) << "a missing file";
}

} // namespace
