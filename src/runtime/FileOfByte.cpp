#include "runtime/FileOfByte.h"

#include <algorithm>
#include <utility>

#include "runtime/Errors.h"
#include "runtime/IOCodes.h"

FileOfByte::~FileOfByte() { Close(); } // a failure here has no one left to hear it

void FileOfByte::Close()
{
    if (handle_ == NoHandle)
        return;
    // handle_ is cleared before the close is tried, so a failed close still leaves the file closed
    // and is not repeated.
    if (const int error = PlatformClose(std::exchange(handle_, NoHandle)))
        closeFailure_ = error;
}

bool FileOfByte::ReportCloseFailure()
{
    if (closeFailure_ == 0)
        return false;
    Fail(std::exchange(closeFailure_, 0));
    return true;
}

void FileOfByte::Assign(std::string name)
{
    Close();
    name_ = std::move(name);
    // A failure of the close above stays in closeFailure_, so the next Rewrite reports it although
    // the name is new.
    SetResult(IOCode::None);
}

void FileOfByte::Rewrite() { Open(Opening::CreateEmpty); }

void FileOfByte::Reset() { Open(Opening::Existing); }

void FileOfByte::Open(Opening opening)
{
    Close();
    if (ReportCloseFailure())
        return;
    writeWay_ = WriteWay::Undecided;
    written_ = 0;
    expectedLength_ = 0;
    PlatformOpen(opening);
}

void FileOfByte::CutTo(std::int64_t length)
{
    if (ReportCloseFailure())
        return;
    if (!IsOpen()) {
        SetResult(IOCode::FileNotOpen);
        return;
    }
    PlatformCutTo(std::max<std::int64_t>(length, 0));
}

bool FileOfByte::AllocateAhead(std::int64_t length)
{
    if (!IsOpen() || length <= 0)
        return false;
    // Set even when the allocation then fails, because PlatformWrite picks its way of writing by
    // this length.
    expectedLength_ = written_ + length;
    return PlatformAllocate(length);
}

bool FileOfByte::GiveBackAllocation() noexcept { return IsOpen() && PlatformGiveBack(); }

void FileOfByte::Unlock() noexcept
{
    if (IsOpen())
        PlatformUnlock();
}

void FileOfByte::Sync()
{
    if (ReportCloseFailure())
        return;
    if (!IsOpen()) {
        SetResult(IOCode::FileNotOpen);
        return;
    }
    PlatformSync();
}

void FileOfByte::BlockWrite(std::span<const std::uint8_t> bytes)
{
    if (ReportCloseFailure())
        return;
    if (!IsOpen()) {
        SetResult(IOCode::FileNotOpen);
        return;
    }
    PlatformWrite(bytes);
}

void FileOfByte::SetResult(int code, int systemError)
{
    result_ = code;
    systemError_ = systemError;
}

int FileOfByte::IOResult()
{
    systemError_ = 0;
    return std::exchange(result_, IOCode::None);
}

void CheckIOResult(FileOfByte& file)
{
    // Must be read before IOResult(), which clears it.
    const int systemError = file.SystemError();
    if (const int code = file.IOResult())
        throw EInOutError(code, systemError);
}
