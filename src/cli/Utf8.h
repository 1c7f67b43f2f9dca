#pragma once
// Folder names are bytes; JSON and the Prometheus format want UTF-8.

#include <string>
#include <string_view>

// The text with each byte that is not part of a well-formed UTF-8 sequence
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate
// or a code point above U+10FFFF) replaced by U+FFFD, as Go's and Rust's
// lossy conversions do. Well-formed text comes back unchanged.
std::string ValidUtf8(std::string_view text);
