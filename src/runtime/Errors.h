#pragma once
// Errors raised by the run-time layer and the engine. Each carries the text
// the error display shows; EInOutError also keeps its I/O result code and
// the system's error number behind it.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    // The whole text; what() stops at a NUL character that a quoted size
    // text may contain.
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

class EOverflow : public Exception {
public:
    EOverflow() : Exception("Floating point overflow") {}
};

// Ends an operation without an error box: raised when the program is asked
// to end while it works, so that the handler unwinds and the loop can quit.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EInOutError : public Exception {
public:
    // code is one of IOCode; systemError the platform's error number that
    // led to it (errno on POSIX), 0 when there was none. Only the code
    // shapes the message.
    explicit EInOutError(int code, int systemError = 0);
    int ErrorCode() const { return code_; }
    int SystemError() const { return systemError_; }

private:
    int code_;
    int systemError_;
};

// The text as an error box or line shows it: "." appended when the text is
// not empty and its last byte, compared as unsigned, is greater than '.':
// "Disk full" gets one, "Готово!" and "50%" do not. Works on the bytes, so
// any UTF-8 letter at the end counts.
std::string WithFullStop(std::string_view message);
