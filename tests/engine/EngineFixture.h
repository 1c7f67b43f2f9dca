#pragma once
// What the file tests share: a fresh temporary working directory per test,
// the engine's state reset, and recording fakes for the progress bar and the
// status line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Indicators.h"
#include "engine/Reservation.h"
#include "runtime/Errors.h"
#include "runtime/Locale.h"

// Holds its position within 0..100, as the progress bar does, and records
// every position it is set to.
class FakeProgress : public ProgressIndicator {
public:
    int Position() const override { return position_; }
    void SetPosition(int position) override
    {
        position_ = std::clamp(position, 0, 100);
        history.push_back(position_);
    }
    std::vector<int> history;

private:
    int position_ = 0;
};

class FakeStatus : public StatusLine {
public:
    void SetText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// Starts with a Latin C, followed by Cyrillic letters.
inline const std::string CreatingText = std::string("C") + "оздание резервирующего файла";
inline const std::string CreatedText = "Место зарезервировано!";
inline const std::string EmptyingText = "Удаление резервирующего файла";
inline const std::string EmptiedText = "Удалён резервирующий файл";

inline const std::vector<int> CreateProgress = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 0};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

enum class Operation { Create, Release };

class EngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string pattern = (std::filesystem::temp_directory_path() / "tuvra-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr) << "mkdtemp: " << std::strerror(errno);
        dir_ = name.data();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        SizeUnit = 0;
        ByteCount = 0;
        FillByte = 0;
        SetDecimalSeparator(',');
    }

    void TearDown() override
    {
        ReserveFile.Close();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void Create(std::int32_t unit, const std::string& text)
    {
        SizeUnit = unit;
        CreateReserveFile(text, progress, status);
    }

    // Runs the operation, expecting its open to be refused as access denied
    // before anything is shown but the release's first text.
    void ExpectAccessDenied(Operation operation)
    {
        SizeUnit = 1; // Byte
        try {
            if (operation == Operation::Create)
                CreateReserveFile("100", progress, status);
            else
                EmptyReserveFile(progress, status);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 5);
            EXPECT_EQ(e.Message(), "File access denied");
        }
        EXPECT_FALSE(ReserveFile.IsOpen());
        EXPECT_TRUE(progress.history.empty());
        if (operation == Operation::Create)
            EXPECT_TRUE(status.texts.empty());
        else
            EXPECT_EQ(status.texts, std::vector<std::string>{EmptyingText});
    }

    // Size of Rez.rez and whether every byte is 2.
    static void ExpectFillBytes(std::uintmax_t size)
    {
        const std::string content = ReadFile("Rez.rez");
        EXPECT_EQ(content.size(), size);
        EXPECT_EQ(std::count(content.begin(), content.end(), '\x02'), static_cast<std::ptrdiff_t>(content.size()))
            << "every byte is the fill byte 2";
    }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
    FakeProgress progress;
    FakeStatus status;
};

constexpr std::int32_t NoUnit = 0, Byte = 1, Kb = 2, Mb = 3, Gb = 4;
