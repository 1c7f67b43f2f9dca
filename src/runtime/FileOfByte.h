#pragma once
// A file of single-byte records: bind a name, open it create-always for
// reading and writing, write. Like the record files it stands in for, an
// operation does not raise: it leaves an I/O result code that the caller
// tests at once with IOResult() or CheckIOResult().
//
// The codes are those of IOCode (runtime/IOCodes.h); system error numbers
// are mapped onto them, never passed through raw, and kept beside the code
// for diagnosis.
//
// This header is the same on every platform; FileOfByte.cpp holds the
// shared part, and one back end per platform (FilePosix.cpp, ...) the
// Platform* members, which are the only ones that call the system.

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
    // A symbolic link, anything but a regular file, a file with more than
    // one name (cutting it would cut another name's file) and one that no
    // one may write are refused with code 5 and left untouched, also for a
    // user whom the system would let write. Before anything is cut the
    // open takes a lock that only other users of this class feel: while
    // another holds it the open is refused with code 32 and the file left
    // alone. The lock lasts until Unlock() or Close(). On failure the file
    // counts as closed. Where the file system would otherwise compress or
    // share the bytes written (btrfs), the empty file is marked to store
    // them as written.
    void Rewrite();

    // Opens the bound name as Rewrite() does, with the same refusals and
    // the same lock, but only a file that exists, and keeps its bytes: a
    // missing one is code 2.
    void Reset();

    // Cuts the open file to length bytes when it is longer, and gives back
    // the room allocated past its end either way, where the file system
    // can (as GiveBackAllocation); a shorter file keeps its length.
    void CutTo(std::int64_t length);

    // Lets another opener take the lock; the file stays open. Leaves no
    // I/O result.
    void Unlock() noexcept;

    // Waits until the bytes written are on the disk, so that a failure to
    // write them back (a disk gone bad, a file system turned read-only)
    // is this call's result rather than lost.
    void Sync();

    // Asks the file system to allocate the next length bytes past the
    // file's end without changing its length, so that the writes that
    // follow take real space and find it ready. Returns whether it did.
    // Leaves no I/O result: where the file system cannot allocate ahead or
    // has not that much room, the writes go on without it and meet a lack
    // of room themselves.
    bool AllocateAhead(std::int64_t length);

    // Gives back the room allocated ahead beyond the bytes written, so that
    // the file holds no more than its length (within a block); the length
    // and the bytes stay. For a create that stops early. Leaves no I/O
    // result; returns whether it did.
    bool GiveBackAllocation() noexcept;

    // Writes all bytes, continuing after short writes. Bytes written before
    // a failure stay in the file. Where the system can, the bytes pass the
    // page cache by (written back and dropped as they go), so that a large
    // file does not push out what other programs have cached.
    void BlockWrite(std::span<const std::uint8_t> bytes);

    // Returns the code of the last operation and clears it, with the
    // system error number behind it.
    int IOResult();
    // The system error number behind the code IOResult() will return; 0
    // when the code has no system error behind it.
    int SystemError() const { return systemError_; }

    bool IsOpen() const { return handle_ != NoHandle; }

    // Closes an open file. Some file systems (NFS, FUSE) report deferred
    // write errors only here; such a failure is not lost but left for the
    // next Rewrite or BlockWrite, which reports it as its result and does
    // nothing else.
    void Close();

private:
    // A descriptor on POSIX, a HANDLE's value on Windows.
    using Handle = std::intptr_t;
    static constexpr Handle NoHandle = -1;

    void SetResult(int code, int systemError = 0);
    void Fail(int systemError) { SetResult(PlatformCode(systemError), systemError); }
    // Reports a close failure left by Close(); false when there was none.
    bool ReportCloseFailure();

    // How the writes since the open pass the page cache; the first write
    // decides. Only the POSIX back end tells them apart.
    enum class WriteWay : std::uint8_t { Undecided, Uncached, Buffered, DropBehind };
    // Rewrite creates and cuts; Reset opens what is there as it is.
    enum class Opening : std::uint8_t { CreateEmpty, Existing };

    void Open(Opening opening);

    // The back end. PlatformOpen sets handle_ or leaves a result;
    // PlatformCutTo cuts the open file or leaves a result;
    // PlatformWrite writes all bytes to the open handle or leaves a result;
    // PlatformAllocate allocates ahead and PlatformGiveBack frees what is
    // allocated past the end; PlatformClose returns the system
    // error number of a failed close, 0 when it succeeded. PlatformCode maps
    // a system error number to an IOCode.
    void PlatformOpen(Opening opening);
    void PlatformCutTo(std::int64_t length);
    void PlatformWrite(std::span<const std::uint8_t> bytes);
    bool PlatformAllocate(std::int64_t length);
    bool PlatformGiveBack() noexcept;
    void PlatformUnlock() noexcept;
    void PlatformSync();
    // POSIX: writes the bytes out and drops them from the cache as they go.
    void DropBehind(std::int64_t from, std::int64_t to);
    static int PlatformClose(Handle handle);
    static int PlatformCode(int systemError);

    std::string name_;
    Handle handle_ = NoHandle;
    int result_ = 0;
    int systemError_ = 0;
    int closeFailure_ = 0;
    WriteWay writeWay_ = WriteWay::Undecided;
    // Bytes written since the open, and the length the allocation ahead
    // was made for (0 when none was asked).
    std::int64_t written_ = 0;
    std::int64_t expectedLength_ = 0;
};

// Raises EInOutError, with the code and its system error number, when the
// last operation on the file left a code.
void CheckIOResult(FileOfByte& file);
