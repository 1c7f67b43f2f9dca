#pragma once
// A file of single-byte records: bind a name, open it create-always for
// reading and writing, write. Like the record files it stands in for, an
// operation does not raise: it leaves an I/O result code that the caller
// tests at once with IOResult() or CheckIOResult().
//
// Codes: 0 none, 2 file not found, 3 invalid filename, 4 too many open
// files, 5 access denied, 32 sharing violation, 101 disk full (a write
// that took nothing), 103 file not open, 112 no space left, and a few more
// of the same family (31 when nothing closer fits). System error numbers
// are mapped onto these, never passed through raw.

#include <cstdint>
#include <span>
#include <string>

class FileOfByte {
public:
    FileOfByte() = default;
    ~FileOfByte();
    FileOfByte(const FileOfByte&) = delete;
    FileOfByte& operator=(const FileOfByte&) = delete;

    // Binds the name afresh; an open still held from before is closed.
    void Assign(std::string name);

    // Opens the bound name for reading and writing, creating it or cutting
    // an existing regular file to zero length (mode 0666 less the umask).
    // A symbolic link or anything but a regular file is refused with code 5
    // and left untouched. On failure the file counts as closed.
    void Rewrite();

    // Writes all bytes, continuing after short writes. Bytes written before
    // a failure stay in the file.
    void BlockWrite(std::span<const std::uint8_t> bytes);

    // Returns the code of the last operation and clears it.
    int IOResult();

    bool IsOpen() const { return fd_ >= 0; }
    void Close();

private:
    std::string name_;
    int fd_ = -1;
    int result_ = 0;
};

// Raises EInOutError when the last operation on the file left a code.
void CheckIOResult(FileOfByte& file);

// The record-file code for a system error number.
int IOCodeFromErrno(int error);
