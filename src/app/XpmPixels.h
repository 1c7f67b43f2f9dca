#pragma once
// Reads the program's XPM pictures: colours given as #RRGGBB or None, any
// number of characters a pixel. The one reader of them: the program reads
// its compiled-in copies, the build's icon converters and the tests read
// the files. Plain C++, so that the Windows build's host tool shares it,
// and quicker than Qt's general XPM reader, which looks up each pixel's
// colour by name.

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

struct XpmPixels {
    int width = 0;
    int height = 0;
    // Row by row, 0xAARRGGBB; None is 0 (transparent black).
    std::vector<std::uint32_t> argb;
};

// The XPM's quoted strings in order: values, colours, rows (any extension
// strings after the rows are ignored). Empty for anything outside the form
// above: a malformed header, another colour notation, a row of the wrong
// length, a pixel whose colour is not in the palette.
std::optional<XpmPixels> ReadXpm(std::span<const std::string_view> strings);

// The quoted strings of an XPM file's text, in order, outside comments.
std::vector<std::string> XpmStrings(std::string_view source);

// The XPM file at path; empty when it cannot be read or is outside the form.
std::optional<XpmPixels> ReadXpmFile(const std::string& path);
