#pragma once
// What the file tests share: a fresh temporary working directory and a
// reserve of its own per test, and recording fakes for the progress bar and
// the status line.

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Reserve.h"
#include "runtime/Errors.h"
#include "runtime/IOCodes.h"
#include "runtime/Locale.h"

#include "Units.h"
#include "ExpectError.h"
#include "Fakes.h"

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

// A new, empty directory of our own under the system's temporary folder.
inline std::filesystem::path MakeTemporaryDirectory()
{
#ifdef _WIN32
    // No mkdtemp: create_directory tells whether the name was new.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = base / ("tuvra-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(dir))
            return dir;
    }
    ADD_FAILURE() << "no new temporary directory under " << base;
    return {};
#else
    const std::string pattern = (std::filesystem::temp_directory_path() / "tuvra-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return {};
    }
    return name.data();
#endif
}

class EngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = MakeTemporaryDirectory();
        ASSERT_FALSE(dir_.empty());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // The Russian decimal separator the tests write their size texts in.
        SetDecimalSeparator(',');
    }

    void TearDown() override
    {
        reserve.Close();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void Create(engine::Unit unit, const std::string& text)
    {
        reserve.Create(engine::ByteCount(text, unit), progress, status);
    }

    // Runs a create; returns the I/O code it raised (one whose text is its
    // number, as a full disk gives), or None when it raised none.
    int CreateIOCode(engine::Unit unit, const std::string& text)
    {
        try {
            Create(unit, text);
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "I/O error " + std::to_string(e.ErrorCode()));
            return e.ErrorCode();
        }
        return IOCode::None;
    }

    // Runs the operation and tells how it ended: the error, whether the file
    // is held open, how many progress steps were shown and the status texts.
    // As text, so that a child process can report it too.
    std::string Outcome(Operation operation)
    {
        std::ostringstream out;
        try {
            if (operation == Operation::Create)
                reserve.Create(100, progress, status);
            else
                reserve.Empty(progress, status);
            out << "no error";
        } catch (const EInOutError& e) {
            out << "EInOutError " << e.ErrorCode() << " '" << e.Message() << "'";
        } catch (const Exception& e) {
            out << "another error '" << e.Message() << "'";
        }
        out << ", file " << (reserve.IsOpen() ? "open" : "closed") << ", " << progress.history.size()
            << " progress steps, status:";
        for (const std::string& text : status.texts)
            out << " '" << text << "'";
        return out.str();
    }

    // How an operation whose open is refused as access denied ends: before
    // anything is shown but the release's first text.
    static std::string AccessDeniedOutcome(Operation operation)
    {
        return "EInOutError " + std::to_string(IOCode::AccessDenied) +
               " 'File access denied', file closed, 0 progress steps, status:" +
               (operation == Operation::Release ? " '" + EmptyingText + "'" : "");
    }

    void ExpectAccessDenied(Operation operation) { EXPECT_EQ(Outcome(operation), AccessDeniedOutcome(operation)); }

    // Size of Rez.rez and whether every byte is 2; read in blocks, since the
    // file may be hundreds of MiB.
    static void ExpectFillBytes(std::uintmax_t size)
    {
        std::ifstream in("Rez.rez", std::ios::binary);
        ASSERT_TRUE(in) << "Rez.rez cannot be read";
        std::vector<char> block(1 << 20);
        std::uintmax_t total = 0, other = 0;
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            other += static_cast<std::uintmax_t>(
                std::count_if(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), [](char c) { return c != '\x02'; }));
            total += got;
        }
        EXPECT_EQ(total, size);
        EXPECT_EQ(other, 0u) << "every byte is the fill byte 2";
    }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
    engine::Reserve reserve;
    FakeProgress progress;
    FakeStatus status;
};
