/*
 * Works out how many bytes an amount stands for, and writes the facts about the reserve and its
 * file system as plain lines or as JSON.
 */
#include "cli/Operations.h"

#include <cstdio>

#include "cli/Utf8.h"
#include "runtime/Extended.h"

namespace {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, as a signed char would make the bytes of UTF-8 letters negative, and so less
        // than 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::int64_t ByteCountOf(const Amount& amount, std::int64_t whole)
{
    // Divided by 100 before the multiplication: 25 percent of 1000 is 25 x 10 = 250.
    if (amount.share)
        return TruncToInt64(CheckedMultiply(amount.percent, static_cast<Extended>(whole) / 100));
    return amount.bytes;
}

std::string StatusText(const ReserveFacts& reserve, const FileSystemSpace& space, bool json)
{
    // A missing file holds nothing, but it is not an empty one either.
    const std::string length = reserve.exists ? std::to_string(reserve.length) : (json ? "null" : "none");
    const std::string allocated = reserve.exists ? std::to_string(reserve.allocated) : (json ? "null" : "none");
    // ValidUtf8 comes first, since JsonString passes bytes from 0x80 up unchanged.
    if (json)
        return "{\"path\": " + JsonString(ValidUtf8(reserve.path)) + ", \"length\": " + length + ", \"allocated\": " + allocated +
               ", \"fs_size\": " + std::to_string(space.size) + ", \"fs_available\": " +
               std::to_string(space.available) + "}\n";
    return "path: " + reserve.path + "\nlength: " + length + "\nallocated: " + allocated +
           "\nfs_size: " + std::to_string(space.size) + "\nfs_available: " + std::to_string(space.available) + "\n";
}
