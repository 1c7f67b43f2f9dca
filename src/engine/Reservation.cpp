#include "engine/Reservation.h"

std::int32_t SizeUnit = engine::NoUnit;
std::int64_t ByteCount = 0;
std::uint8_t FillByte = 0;
engine::Reserve ReserveFile;

void ComputeByteCount(std::string_view text)
{
    ByteCount = engine::ByteCount(text, static_cast<engine::Unit>(SizeUnit));
}

void CreateReserveFile(std::string_view text, ProgressIndicator& progress, StatusLine& status, KeepAlive& alive)
{
    ComputeByteCount(text);
    // The fill byte is set once the open has succeeded, also when the
    // writes then fail.
    struct SetFillByteOnceOpen {
        ~SetFillByteOnceOpen()
        {
            if (ReserveFile.IsOpen())
                FillByte = engine::FillValue;
        }
    } fill;
    ReserveFile.Create(ByteCount, progress, status, alive);
}

void EmptyReserveFile(ProgressIndicator& progress, StatusLine& status, KeepAlive& alive)
{
    ReserveFile.Empty(progress, status, alive);
}
