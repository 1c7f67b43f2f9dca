// The error texts the error display shows.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Errors.h"
#include "runtime/IOCodes.h"

namespace {

using namespace std::string_literals;

// Codes without a text of their own fall back to "I/O error" and the decimal number, as 103 does
// for FileNotOpen.
TEST(EInOutErrorTest, KeepsItsCodeAndShowsItsText)
{
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {IOCode::FileNotFound, "File not found"},
        {IOCode::InvalidFilename, "Invalid filename"},
        {IOCode::TooManyOpenFiles, "Too many open files"},
        {IOCode::AccessDenied, "File access denied"},
        {IOCode::ReadBeyondEnd, "Read beyond end of file"},
        {IOCode::WriteTookNothing, "Disk full"},
        {IOCode::InvalidNumericInput, "Invalid numeric input"},
        {IOCode::GeneralFailure, "I/O error 31"},
        {IOCode::SharingViolation, "I/O error 32"},
        {IOCode::NoSpace, "I/O error 112"},
        {IOCode::FileNotOpen, "I/O error 103"},
    };
    for (const auto& c : cases) {
        const EInOutError error(c.code);
        EXPECT_EQ(error.ErrorCode(), c.code);
        // An error built from a code alone reports 0 as its system error.
        EXPECT_EQ(error.SystemError(), 0);
        EXPECT_EQ(error.Message(), c.message);
        // Reading the text through a base reference checks what a handler that catches Exception
        // would get.
        const Exception& base = error;
        EXPECT_STREQ(base.what(), c.message);
    }
}

TEST(EInOutErrorTest, KeepsTheSystemErrorWithoutShowingIt)
{
    // The message must equal the one GeneralFailure gives without a system error.
    const EInOutError error(IOCode::GeneralFailure, EIO);
    EXPECT_EQ(error.ErrorCode(), IOCode::GeneralFailure);
    EXPECT_EQ(error.SystemError(), EIO);
    EXPECT_EQ(error.Message(), "I/O error 31");
}

TEST(ExceptionTest, MessageKeepsTextPastANul)
{
    // The s suffix gives the string its full length; a plain literal would end at the NUL.
    const std::string text = "'1\0 2' is not a valid floating point value"s;
    const EConvertError error(text);
    EXPECT_EQ(error.Message(), text);
    // A C string ends at the first NUL, so what() shows only the part before it, while Message()
    // keeps everything.
    EXPECT_STREQ(error.what(), "'1");
}

} // namespace
