#pragma once
// What the error box shows.

#include <string>
#include <string_view>

// Appends "." when the text is not empty and its last byte, compared as
// unsigned, is greater than '.': "Disk full" gets one, "Готово!" and
// "50%" do not. Works on the bytes, so any UTF-8 letter at the end counts.
std::string WithFullStop(std::string_view message);
