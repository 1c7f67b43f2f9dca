#include "runtime/Console.h"

// A terminal here reads the bytes in the locale's encoding, UTF-8.
bool WriteText(std::FILE* stream, std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}
