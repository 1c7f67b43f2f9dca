#pragma once
// The reservation engine as values: the unit, the byte count of a size
// text, the reserve's length, and the reserve itself, the file "Rez.rez"
// in the current directory with its two operations.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/Progress.h"
#include "runtime/FileFacts.h"
#include "runtime/FileOfByte.h"

namespace engine {

// A unit is 1024^(code - 1) bytes; 0 is what the window starts with, before
// any unit is chosen.
enum Unit : std::int32_t { NoUnit = 0, Byte = 1, Kb = 2, Mb = 3, Gb = 4 };

inline constexpr const char* ReserveFileName = "Rez.rez";
// Every byte of the reserve.
inline constexpr std::uint8_t FillValue = 2;

// The bytes that the size text (UTF-8, the whole field) asks for in the
// unit, truncated toward zero. Raises EConvertError, EInvalidOp or
// EOverflow.
std::int64_t ByteCount(std::string_view text, Unit unit);

// What a create of count bytes leaves: ten chunks of a tenth of the count,
// truncated, so up to nine bytes are not written; none for a count below
// ten.
constexpr std::int64_t ReserveLength(std::int64_t count)
{
    return count > 0 ? 10 * (count / 10) : 0;
}

// Rez.rez in the current directory, held open from one operation to the
// next until Close(). Each operation opens the file afresh and holds a
// lock on it that other openers of the file feel, until the operation
// ends whatever ends it.
class Reserve {
public:
    Reserve() = default;
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    // Fills the file with ReserveLength(count) bytes of FillValue, in ten
    // chunks, the bar stepping by 10 after each. Every call that can block
    // goes through alive.Run(); an EAbort it raises ends the create there,
    // with the blocks written so far kept and the room allocated beyond
    // them given back.
    void Create(std::int64_t count, ProgressIndicator& progress, StatusLine& status,
                KeepAlive& alive = NoKeepAlive());

    // Cuts the file back to zero length (creating it if missing), through
    // alive.Run(), then beats through the progress bar's passes.
    void Empty(ProgressIndicator& progress, StatusLine& status, KeepAlive& alive = NoKeepAlive());

    // Cuts an existing file to its first length bytes, giving back the
    // room past them; a shorter file keeps its bytes. Raises EInOutError
    // as the operations do, code 2 when there is no file.
    void Cut(std::int64_t length, KeepAlive& alive = NoKeepAlive());

    // Lets the file go until the next operation. A failure of the close
    // that some file systems report only here is the next operation's.
    void Close() { file_.Close(); }

    bool IsOpen() const { return file_.IsOpen(); }

private:
    void Open(void (FileOfByte::*opening)(), KeepAlive& alive);
    void Sync(KeepAlive& alive);
    void GiveBackAllocation(KeepAlive& alive) noexcept;
    void WriteFill(std::span<const std::uint8_t> block, std::int64_t from, std::int64_t count, KeepAlive& alive);

    FileOfByte file_;
};

} // namespace engine

struct ReserveFacts : FileFacts {
    std::string path; // absolute
};

// Rez.rez in the current directory, not following a symbolic link; raises
// EInOutError when it cannot be looked at.
ReserveFacts ReserveHere();
