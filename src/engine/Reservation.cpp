#include "engine/Reservation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "runtime/Errors.h"
#include "runtime/Extended.h"

std::int32_t SizeUnit = 0;
std::int64_t ByteCount = 0;
std::uint8_t FillByte = 0;
FileOfByte ReserveFile;

KeepAlive& NoKeepAlive()
{
    class InPlace : public KeepAlive {
    public:
        void Run(const std::function<void()>& call) override { call(); }
        void Beat() override {}
    };
    static InPlace inPlace;
    return inPlace;
}

namespace {

constexpr const char* ReserveFileName = "Rez.rez";
// One prepared block serves every write of a create.
constexpr std::int64_t WriteBlockSize = 1 << 20;
// Write blocks handed to the keep-alive at a time: each hand-over to the
// window's helper thread costs some tens of microseconds, which at one
// block a time was 8% of a create on tmpfs and at eight 1.6%
// (bench/liveness_bench); an abort waits for at most these 8 MiB.
constexpr int BlocksPerRun = 8;

// e^((unit - 1) ln 1024) is exactly 1024^(unit - 1); form it exactly.
Extended UnitMultiplier(std::int32_t unit)
{
    const long long exponent = 10LL * (static_cast<long long>(unit) - 1);
    return std::ldexp(1.0L, static_cast<int>(std::clamp<long long>(exponent, INT_MIN, INT_MAX)));
}

// Cutting an earlier large file can take seconds in the open.
void OpenReserveFile(KeepAlive& alive)
{
    alive.Run([] {
        ReserveFile.Assign(ReserveFileName);
        ReserveFile.Rewrite();
    });
    CheckIOResult(ReserveFile);
}

// The open's lock on the file lasts for one operation, whatever ends it; the
// file itself stays open until the next.
class OperationLock {
public:
    OperationLock() = default;
    ~OperationLock() { ReserveFile.Unlock(); }
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;
};

// Waiting for the disk can take as long as the writes did.
void SyncReserveFile(KeepAlive& alive)
{
    alive.Run([] { ReserveFile.Sync(); });
    CheckIOResult(ReserveFile);
}

// Writes count fill bytes from the prepared block, the first at offset
// from, testing every write. The writes end on the block's multiples in the
// file, however the chunks fall: one that starts or ends inside a page
// makes the kernel merge it into that page.
void WriteFill(std::span<const std::uint8_t> block, std::int64_t from, std::int64_t count, KeepAlive& alive)
{
    const auto blockSize = static_cast<std::int64_t>(block.size());
    for (std::int64_t at = from, end = from + count; at < end;) {
        alive.Run([&] {
            for (int n = 0; n < BlocksPerRun && at < end; ++n) {
                const std::int64_t size = std::min(end - at, blockSize - at % blockSize);
                ReserveFile.BlockWrite(block.first(static_cast<std::size_t>(size)));
                CheckIOResult(ReserveFile);
                at += size;
            }
        });
    }
}

// Freeing a large allocation takes a while too (on tmpfs up to a second).
// The keep-alive may abort after it; the error that ended the create is the
// one to report.
void GiveBackAllocation(KeepAlive& alive) noexcept
{
    try {
        alive.Run([] { ReserveFile.GiveBackAllocation(); });
    } catch (...) {
    }
}

} // namespace

void ComputeByteCount(std::string_view text)
{
    const Extended value = StrToFloat(text);
    if (SizeUnit == 1)
        ByteCount = TruncToInt64(value);
    else
        ByteCount = TruncToInt64(CheckedMultiply(value, UnitMultiplier(SizeUnit)));
}

void CreateReserveFile(std::string_view text, ProgressIndicator& progress, StatusLine& status, KeepAlive& alive)
{
    ComputeByteCount(text);
    const OperationLock lock;
    OpenReserveFile(alive);
    FillByte = 2;
    progress.SetPosition(10);
    // The first letter is a Latin C.
    status.SetText("Cоздание резервирующего файла");

    // A tenth of the count, truncated toward zero; the rest is not written.
    const std::int64_t chunk = ByteCount / 10;
    const std::vector<std::uint8_t> block(static_cast<std::size_t>(std::clamp<std::int64_t>(chunk, 0, WriteBlockSize)),
                                          FillByte);
    // The room for all ten chunks first, in one piece: the file system holds
    // it for real (also one that compresses), the writes find it ready, and
    // the file lies in few extents, which a release frees quickly. The
    // length still grows chunk by chunk as the writes go.
    try {
        alive.Run([chunk] { ReserveFile.AllocateAhead(10 * chunk); });
        for (int pass = 0; pass < 10; ++pass) {
            WriteFill(block, pass * chunk, chunk, alive);
            progress.SetPosition(progress.Position() + 10);
        }
        // Reserved only once the bytes are on the disk.
        SyncReserveFile(alive);
    } catch (...) {
        // Whatever stopped the writes (an error, or an abort after a call),
        // the file keeps what they wrote and holds no room beyond it out of
        // sight.
        GiveBackAllocation(alive);
        throw;
    }
    progress.SetPosition(0);
    status.SetText("Место зарезервировано!");
}

void EmptyReserveFile(ProgressIndicator& progress, StatusLine& status, KeepAlive& alive)
{
    status.SetText("Удаление резервирующего файла");
    const OperationLock lock;
    OpenReserveFile(alive);
    for (int i = 1; i <= 100000; ++i) {
        progress.SetPosition(progress.Position() + i / 100);
        alive.Beat();
    }
    progress.SetPosition(0);
    status.SetText("Удалён резервирующий файл");
}
