#pragma once
// Text for the user on standard output or standard error. A Windows console
// shows UTF-16 as typed whatever its code page, while the UTF-8 bytes of
// the texts would come out in its code page (866 for Russian) as garbage;
// so a console is written in UTF-16, a pipe or a file gets the UTF-8 bytes.

#include <cstdio>
#include <string_view>

// Writes the UTF-8 text to the stream and flushes it; false when either
// failed.
bool WriteText(std::FILE* stream, std::string_view text);
