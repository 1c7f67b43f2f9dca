/*
 * Turns XPM source text into 32-bit pixels. ReadXpmFile loads the text, XpmStrings cuts out its
 * quoted strings, and ReadXpm reads them in order as header, palette and rows, using Word, Number
 * and Colour for the single fields. A failed check gives up the whole picture, so a caller never
 * gets a partly filled one.
 */
#include "XpmPixels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// The next blank-separated word of text, from position at on.
std::string_view Word(std::string_view text, std::size_t& at)
{
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
        at = text.size();
        return {};
    }
    // The last word has no blank after it: find_first_of gives npos, the largest value, and min
    // turns that into the text's end.
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    at = end;
    return text.substr(start, end - start);
}

// The whole word must be a positive number. "16x" fails because parsing stops before its end, "0"
// fails the last test, and the empty word Word returns for a missing field fails as well.
bool Number(std::string_view word, int& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && value > 0;
}

// The colour for visual "c" in the keys and values after a pixel's characters.
std::optional<std::uint32_t> Colour(std::string_view definition)
{
    std::size_t at = 0;
    for (std::string_view key = Word(definition, at); !key.empty(); key = Word(definition, at)) {
        // Keys and values are taken in pairs, so a value is never mistaken for a key. In " s dark
        // c #FF0000" the pair s/dark is skipped and c/#FF0000 gives 0xFFFF0000.
        const std::string_view value = Word(definition, at);
        if (key != "c")
            continue;
        if (value == "None")
            return 0u;
        std::uint32_t rgb = 0;
        if (value.size() == 7 && value[0] == '#') {
            // The end check demands six hex digits: "#12G456" stops at the G and is refused.
            const auto [end, error] = std::from_chars(value.data() + 1, value.data() + 7, rgb, 16);
            if (error == std::errc() && end == value.data() + 7)
                return 0xFF000000u | rgb;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<XpmPixels> ReadXpm(std::span<const std::string_view> strings)
{
    if (strings.empty())
        return std::nullopt;
    XpmPixels pixels;
    int colours = 0, perPixel = 0;
    std::size_t at = 0;
    // The fields are read left to right through the shared position at, so their order is fixed:
    // width, height, colours, characters per pixel. "16 16 3 1" needs at least 1 + 3 + 16 = 20
    // strings. That count check keeps both subspan calls below in range.
    if (!Number(Word(strings[0], at), pixels.width) || !Number(Word(strings[0], at), pixels.height) ||
        !Number(Word(strings[0], at), colours) || !Number(Word(strings[0], at), perPixel) || pixels.width > 4096 ||
        pixels.height > 4096 || perPixel > 8 || strings.size() < 1u + colours + pixels.height)
        return std::nullopt;
    const std::size_t width = static_cast<std::size_t>(pixels.width);
    const std::size_t step = static_cast<std::size_t>(perPixel);

    // One character a pixel, as in every picture here, is a table lookup.
    std::array<std::uint32_t, 256> byCharacter{};
    // A colour of 0 is valid, since None gives it, so a separate flag marks which characters the
    // palette defines.
    std::array<bool, 256> known{};
    // The keys are views into the caller's strings, which outlive this map.
    std::map<std::string_view, std::uint32_t> byName;
    for (const std::string_view line : strings.subspan(1, static_cast<std::size_t>(colours))) {
        if (line.size() < step)
            return std::nullopt;
        // The pixel's own characters are cut off by count, not by blanks, because a blank may
        // itself be one of them: in "  c None" with one character a pixel, the first blank is the
        // pixel.
        const std::optional<std::uint32_t> colour = Colour(line.substr(step));
        if (!colour)
            return std::nullopt;
        if (perPixel == 1) {
            byCharacter[static_cast<unsigned char>(line[0])] = *colour;
            known[static_cast<unsigned char>(line[0])] = true;
        } else {
            byName[line.substr(0, step)] = *colour;
        }
    }

    pixels.argb.resize(width * static_cast<std::size_t>(pixels.height));
    std::uint32_t* out = pixels.argb.data();
    for (const std::string_view row : strings.subspan(1u + colours, static_cast<std::size_t>(pixels.height))) {
        // The exact length keeps the indexing below inside the row and makes out advance by width
        // for each row, filling argb exactly.
        if (row.size() != width * step)
            return std::nullopt;
        for (std::size_t x = 0; x < width; ++x) {
            if (perPixel == 1) {
                const auto character = static_cast<unsigned char>(row[x]);
                if (!known[character])
                    return std::nullopt;
                *out++ = byCharacter[character];
            } else {
                const auto found = byName.find(row.substr(x * step, step));
                if (found == byName.end())
                    return std::nullopt;
                *out++ = found->second;
            }
        }
    }
    return pixels;
}

std::vector<std::string> XpmStrings(std::string_view source)
{
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            if (end == std::string_view::npos)
                break;
            // Leaves i on the closing slash, and the loop's own step moves past it. Quotes inside
            // a comment are thus never seen, and a comment mark inside a string is skipped with
            // the string.
            i = end + 1;
        } else if (source[i] == '"') {
            const std::size_t end = source.find('"', i + 1);
            if (end == std::string_view::npos)
                break;
            strings.emplace_back(source.substr(i + 1, end - i - 1));
            i = end;
        }
    }
    return strings;
}

std::optional<XpmPixels> ReadXpmFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open ends here. An empty one passes and is refused by ReadXpm for having
    // no strings.
    if (!in.good() && !in.eof())
        return std::nullopt;
    const std::vector<std::string> strings = XpmStrings(source);
    // The views borrow from strings, which stays alive until ReadXpm has returned pixels of its
    // own.
    const std::vector<std::string_view> views(strings.begin(), strings.end());
    return ReadXpm(views);
}
