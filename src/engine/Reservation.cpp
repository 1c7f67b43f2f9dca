#include "engine/Reservation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <future>
#include <span>
#include <system_error>
#include <vector>

#include "runtime/Errors.h"
#include "runtime/Extended.h"

std::int32_t SizeUnit = 0;
std::int64_t ByteCount = 0;
std::uint8_t FillByte = 0;
FileOfByte ReserveFile;

KeepAlive& NoKeepAlive()
{
    class Nothing : public KeepAlive {
    public:
        void Beat() override {}
        bool WaitsOnHelperThread() const override { return false; }
    };
    static Nothing nothing;
    return nothing;
}

namespace {

constexpr const char* ReserveFileName = "Rez.rez";
// One prepared block serves every write of a create.
constexpr std::int64_t WriteBlockSize = 1 << 20;

// e^((unit - 1) ln 1024) is exactly 1024^(unit - 1); form it exactly.
Extended UnitMultiplier(std::int32_t unit)
{
    const long long exponent = 10LL * (static_cast<long long>(unit) - 1);
    return std::ldexp(1.0L, static_cast<int>(std::clamp<long long>(exponent, INT_MIN, INT_MAX)));
}

// Between two pieces of its work, call(between) calls between(): in place
// that is the keep-alive's beat. On a slow disk a single write can block
// for a large part of a second (the kernel's dirty-page throttle, a journal
// commit queued behind the data), and the cut of a large file for seconds;
// so where the keep-alive asks for it, call runs on a helper thread while
// this one beats, and between() there ends it once this side has raised.
// The file is never touched from both threads: whatever either side raises,
// the call has ended before it goes on.
template <class Call>
void RunWhileAlive(KeepAlive& alive, Call call)
{
    const auto inPlace = [&] { call([&alive] { alive.Beat(); }); };
    if (!alive.WaitsOnHelperThread()) {
        inPlace();
        return;
    }
    std::atomic<bool> stop{false};
    std::future<void> done;
    try {
        done = std::async(std::launch::async, [&] {
            call([&stop] {
                if (stop.load(std::memory_order_relaxed))
                    throw EAbort();
            });
        });
    } catch (const std::system_error&) {
        // No thread to be had: work here rather than fail the operation.
        inPlace();
        return;
    }
    try {
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            alive.Beat();
    } catch (...) {
        stop = true;
        done.wait();
        throw;
    }
    done.get();
}

// Cutting an earlier large file can take seconds in the open.
void OpenReserveFile(KeepAlive& alive)
{
    RunWhileAlive(alive, [](const auto&) {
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
    RunWhileAlive(alive, [](const auto&) { ReserveFile.Sync(); });
    CheckIOResult(ReserveFile);
}

// Writes count fill bytes from the prepared block, the first at offset
// from, testing every write. The writes end on the block's multiples in the
// file, however the chunks fall: one that starts or ends inside a page
// makes the kernel merge it into that page.
void WriteFill(std::span<const std::uint8_t> block, std::int64_t from, std::int64_t count, KeepAlive& alive)
{
    RunWhileAlive(alive, [&](const auto& between) {
        const auto blockSize = static_cast<std::int64_t>(block.size());
        for (std::int64_t at = from, end = from + count; at < end;) {
            const std::int64_t size = std::min(end - at, blockSize - at % blockSize);
            ReserveFile.BlockWrite(block.first(static_cast<std::size_t>(size)));
            CheckIOResult(ReserveFile);
            at += size;
            between();
        }
    });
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
    ReserveFile.AllocateAhead(10 * chunk);
    try {
        for (int pass = 0; pass < 10; ++pass) {
            WriteFill(block, pass * chunk, chunk, alive);
            progress.SetPosition(progress.Position() + 10);
        }
        // Reserved only once the bytes are on the disk.
        SyncReserveFile(alive);
    } catch (...) {
        // Whatever stopped the writes (an error, or an abort between them),
        // the file keeps what they wrote and holds no room beyond it out of
        // sight.
        ReserveFile.GiveBackAllocation();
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
