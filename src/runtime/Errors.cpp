/*
 * Turns an I/O result code into the message EInOutError passes to its base class, and punctuates
 * messages for display.
 */
#include "runtime/Errors.h"

#include <string>

#include "runtime/IOCodes.h"

namespace {

std::string InOutMessage(int code)
{
    switch (code) {
    case IOCode::FileNotFound: return "File not found";
    case IOCode::InvalidFilename: return "Invalid filename";
    case IOCode::TooManyOpenFiles: return "Too many open files";
    case IOCode::AccessDenied: return "File access denied";
    case IOCode::ReadBeyondEnd: return "Read beyond end of file";
    case IOCode::WriteTookNothing: return "Disk full";
    case IOCode::InvalidNumericInput: return "Invalid numeric input";
    // A code with no text of its own shows its number: a file locked by another opener, code 32,
    // gives "I/O error 32".
    default: return "I/O error " + std::to_string(code);
    }
}

} // namespace

EInOutError::EInOutError(int code, int systemError)
    : Exception(InOutMessage(code)), code_(code), systemError_(systemError)
{
}

std::string WithFullStop(std::string_view message)
{
    std::string text(message);
    // Where char is signed, a UTF-8 byte such as 0xD0 would otherwise compare as negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}
