#include "engine/Reserve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "runtime/Errors.h"
#include "runtime/Extended.h"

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

namespace engine {

namespace {

// One prepared block serves every write of a create.
constexpr std::int64_t WriteBlockSize = 1 << 20;
// Write blocks handed to the keep-alive at a time: each hand-over to the
// window's helper thread costs some tens of microseconds, which at one
// block a time was 8% of a create on tmpfs and at eight 1.6%
// (bench/liveness_bench); an abort waits for at most these 8 MiB.
constexpr int BlocksPerRun = 8;

// e^((unit - 1) ln 1024) is exactly 1024^(unit - 1); form it exactly.
Extended UnitMultiplier(Unit unit)
{
    const long long exponent = 10LL * (static_cast<long long>(unit) - 1);
    return std::ldexp(1.0L, static_cast<int>(std::clamp<long long>(exponent, INT_MIN, INT_MAX)));
}

// The open takes the file's lock (FileOfByte's Rewrite and Reset); it lasts
// for one operation, whatever ends it, while the file itself stays open
// until the next.
class UnlockAtEnd {
public:
    explicit UnlockAtEnd(FileOfByte& file) : file_(file) {}
    ~UnlockAtEnd() { file_.Unlock(); }
    UnlockAtEnd(const UnlockAtEnd&) = delete;
    UnlockAtEnd& operator=(const UnlockAtEnd&) = delete;

private:
    FileOfByte& file_;
};

} // namespace

std::int64_t ByteCount(std::string_view text, Unit unit)
{
    const Extended value = StrToFloat(text);
    if (unit == Byte)
        return TruncToInt64(value);
    return TruncToInt64(CheckedMultiply(value, UnitMultiplier(unit)));
}

// Cutting an earlier large file can take seconds in the open.
void Reserve::Open(void (FileOfByte::*opening)(), KeepAlive& alive)
{
    alive.Run([&] {
        file_.Assign(ReserveFileName);
        (file_.*opening)();
    });
    CheckIOResult(file_);
}

// Waiting for the disk can take as long as the writes did.
void Reserve::Sync(KeepAlive& alive)
{
    alive.Run([this] { file_.Sync(); });
    CheckIOResult(file_);
}

// Writes count fill bytes from the prepared block, the first at offset
// from, testing every write. The writes end on the block's multiples in the
// file, however the chunks fall: one that starts or ends inside a page
// makes the kernel merge it into that page.
void Reserve::WriteFill(std::span<const std::uint8_t> block, std::int64_t from, std::int64_t count, KeepAlive& alive)
{
    const auto blockSize = static_cast<std::int64_t>(block.size());
    for (std::int64_t at = from, end = from + count; at < end;) {
        alive.Run([&] {
            for (int n = 0; n < BlocksPerRun && at < end; ++n) {
                const std::int64_t size = std::min(end - at, blockSize - at % blockSize);
                file_.BlockWrite(block.first(static_cast<std::size_t>(size)));
                CheckIOResult(file_);
                at += size;
            }
        });
    }
}

// Freeing a large allocation takes a while too (on tmpfs up to a second).
// The keep-alive may abort after it; the error that ended the create is the
// one to report.
void Reserve::GiveBackAllocation(KeepAlive& alive) noexcept
{
    try {
        alive.Run([this] { file_.GiveBackAllocation(); });
    } catch (...) {
    }
}

void Reserve::Create(std::int64_t count, ProgressIndicator& progress, StatusLine& status, KeepAlive& alive)
{
    const UnlockAtEnd unlock(file_);
    Open(&FileOfByte::Rewrite, alive);
    progress.SetPosition(10);
    // The first letter is a Latin C.
    status.SetText("Cоздание резервирующего файла");

    const std::int64_t chunk = ReserveLength(count) / 10;
    const std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(chunk, WriteBlockSize)), FillValue);
    // The room for all ten chunks first, in one piece: the file system holds
    // it for real (also one that compresses), the writes find it ready, and
    // the file lies in few extents, which a release frees quickly. The
    // length still grows chunk by chunk as the writes go.
    try {
        alive.Run([&] { file_.AllocateAhead(10 * chunk); });
        for (int pass = 0; pass < 10; ++pass) {
            WriteFill(block, pass * chunk, chunk, alive);
            progress.SetPosition(progress.Position() + 10);
        }
        // Reserved only once the bytes are on the disk.
        Sync(alive);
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

void Reserve::Empty(ProgressIndicator& progress, StatusLine& status, KeepAlive& alive)
{
    status.SetText("Удаление резервирующего файла");
    const UnlockAtEnd unlock(file_);
    Open(&FileOfByte::Rewrite, alive);
    for (int i = 1; i <= 100000; ++i) {
        progress.SetPosition(progress.Position() + i / 100);
        alive.Beat();
    }
    progress.SetPosition(0);
    status.SetText("Удалён резервирующий файл");
}

void Reserve::Cut(std::int64_t length, KeepAlive& alive)
{
    const UnlockAtEnd unlock(file_);
    Open(&FileOfByte::Reset, alive);
    alive.Run([&] { file_.CutTo(length); });
    CheckIOResult(file_);
}

} // namespace engine

ReserveFacts ReserveHere()
{
    return {FactsOf(engine::ReserveFileName), (std::filesystem::current_path() / engine::ReserveFileName).string()};
}
