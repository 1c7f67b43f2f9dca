// The I/O error texts the error display shows.

#include <gtest/gtest.h>

#include "runtime/Errors.h"

namespace {

TEST(EInOutErrorTest, KeepsItsCodeAndShowsItsText)
{
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {103, "I/O error 103"},
    };
    for (const auto& c : cases) {
        const EInOutError error(c.code);
        EXPECT_EQ(error.ErrorCode(), c.code);
        EXPECT_EQ(error.Message(), c.message);
        const Exception& base = error;
        EXPECT_STREQ(base.what(), c.message);
    }
}

} // namespace
