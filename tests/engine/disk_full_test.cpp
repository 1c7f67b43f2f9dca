// Small file systems of our own: a disk that fills up in the middle of a
// create (a 64 KiB tmpfs where the test may mount one, else a file-size limit
// of 64 KiB with SIGXFSZ ignored), and a read-only one, which refuses even
// root, who writes read-only files regardless of their mode. On Windows the
// small disk is a drive that the test runner provides (TUVRA_SMALL_DRIVE).

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#endif

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "runtime/Errors.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t Room = 64 * 1024;

#ifdef _WIN32

class DiskFullTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        const char* drive = std::getenv("TUVRA_SMALL_DRIVE");
        if (drive == nullptr || *drive == '\0')
            GTEST_SKIP() << "no small drive: TUVRA_SMALL_DRIVE names one of 64 KiB (scripts/test-windows makes it)";
        small_ = fs::path(drive) / dir_.filename();
        ASSERT_TRUE(fs::create_directory(small_)) << small_;
        fs::current_path(small_);
    }

    void TearDown() override
    {
        reserve.Close();
        fs::current_path(dir_);
        std::error_code ignored;
        if (!small_.empty())
            fs::remove_all(small_, ignored);
        EngineFixture::TearDown();
    }

    int CreateOnSmallDisk(engine::Unit unit, const std::string& text)
    {
        return CreateIOCode(unit, text);
    }

    fs::path small_;
};

#else

class TinyMount {
public:
    explicit TinyMount(fs::path where) : where_(std::move(where)) {}
    bool Mount()
    {
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
        error_ = mounted_ ? 0 : errno;
        return mounted_;
    }
    bool RemountReadOnly()
    {
        const bool ok =
            ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
        error_ = ok ? 0 : errno;
        return ok;
    }
    int Error() const { return error_; }
    ~TinyMount()
    {
        if (mounted_ && ::umount(where_.c_str()) != 0)
            ADD_FAILURE() << "umount " << where_ << ": " << std::strerror(errno);
    }

private:
    fs::path where_;
    bool mounted_ = false;
    int error_ = 0;
};

// Limits the size of files this process writes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        EXPECT_TRUE(ok_) << "getrlimit: " << std::strerror(errno);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        EXPECT_TRUE(ok_) << "setrlimit: " << std::strerror(errno);
    }
    ~FileSizeLimit()
    {
        if (ok_ && ::setrlimit(RLIMIT_FSIZE, &previous_) != 0)
            ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

class DiskFullTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        fs::create_directory("small");
        mount_.emplace(dir_ / "small");
        mounted_ = mount_->Mount();
        if (!mounted_)
            std::cout << "[ note ] tmpfs mount failed (" << std::strerror(mount_->Error())
                      << "), using a file-size limit\n";
        fs::current_path("small");
    }

    void TearDown() override
    {
        reserve.Close();
        fs::current_path(dir_);
        mount_.reset();
        EngineFixture::TearDown();
    }

    // Runs a create on the small file system; returns the I/O code raised.
    int CreateOnSmallDisk(engine::Unit unit, const std::string& text)
    {
        std::optional<FileSizeLimit> limit;
        if (!mounted_)
            limit.emplace(Room);
        return CreateIOCode(unit, text);
    }

    std::optional<TinyMount> mount_;
    bool mounted_ = false;
};

#endif // _WIN32

TEST_F(DiskFullTest, FailsMidCreateKeepsTheBytesAndTheNextCreateWorks)
{
    // 100 Kb: ten chunks of 10240 bytes, of which six fit and the seventh in part.
    EXPECT_EQ(CreateOnSmallDisk(Kb, "100"), IOCode::NoSpace);
    EXPECT_EQ(progress.history, (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(status.texts, std::vector<std::string>{CreatingText});
    EXPECT_TRUE(reserve.IsOpen());
    const std::uintmax_t kept = fs::file_size("Rez.rez");
    EXPECT_GT(kept, 6u * 10240) << "the part of the seventh chunk that fitted stays";
    EXPECT_LE(kept, Room);
    ExpectFillBytes(kept);

    progress.history.clear();
    status.texts.clear();
    EXPECT_EQ(CreateOnSmallDisk(Kb, "10"), IOCode::None);
    ExpectFillBytes(10240);
    EXPECT_EQ(progress.history, CreateProgress);
    EXPECT_EQ(status.texts, (std::vector<std::string>{CreatingText, CreatedText}));
}

TEST_F(DiskFullTest, TwoGbIsReallyWrittenNotReportedAsDone)
{
    // A 32-bit count would wrap to -2147483648, write nothing and succeed.
    EXPECT_EQ(CreateOnSmallDisk(Gb, "2"), IOCode::NoSpace);
    EXPECT_EQ(engine::ByteCount("2", Gb), 2147483648);
    EXPECT_EQ(progress.history, std::vector<int>{10});
    EXPECT_EQ(status.texts, std::vector<std::string>{CreatingText});
    EXPECT_GT(fs::file_size("Rez.rez"), 0u);
}

#ifndef _WIN32
class ReadOnlyFileSystemTest : public EngineFixture, public testing::WithParamInterface<Operation> {};

TEST_P(ReadOnlyFileSystemTest, OpenIsAccessDeniedAndTheFileKeepsItsContent)
{
    fs::create_directory("ro");
    TinyMount mount(dir_ / "ro");
    if (!mount.Mount())
        GTEST_SKIP() << "tmpfs mount failed: " << std::strerror(mount.Error());
    WriteFile("ro/Rez.rez", "keep me");
    ASSERT_TRUE(mount.RemountReadOnly()) << std::strerror(mount.Error());
    fs::current_path("ro");
    ExpectAccessDenied(GetParam());
    EXPECT_EQ(ReadFile("Rez.rez"), "keep me");
    fs::current_path(dir_);
}

INSTANTIATE_TEST_SUITE_P(Operations, ReadOnlyFileSystemTest, testing::Values(Operation::Create, Operation::Release),
                         [](const auto& info) { return info.param == Operation::Create ? "Create" : "Release"; });

#endif // _WIN32

} // namespace
