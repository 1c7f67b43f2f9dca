#pragma once
// The test's side of the write gate (write_gate.cpp): a folder of its own
// with the gate closed, the environment that preloads the module into the
// program, the wait for the program's first held write, the stepping on one
// write at a time, and the opening.
// TUVRA_WRITE_GATE_LEFT_OPEN=1 in the test's environment leaves the gate
// open from the start, to see a gated test fail without it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef QT_CORE_LIB
#include <QProcessEnvironment>
#include <QTest>
#endif

class WriteGate {
public:
    WriteGate()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/write-gate-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        if (LeftOpen()) {
            valid_ = true;
            return;
        }
        const int fd = ::open(Closed().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        valid_ = fd >= 0 && ::close(fd) == 0;
    }
    ~WriteGate()
    {
        if (folder_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    bool IsValid() const { return valid_; }
    // Whoever runs the program must be able to enter it and create a file.
    const std::string& Folder() const { return folder_; }

    // Variables for the program: writes to files of that name are held,
    // after the first `pass` of them. The program's own LD_PRELOAD and
    // ASAN_OPTIONS, if any, are kept.
    std::vector<std::pair<std::string, std::string>> Variables(const std::string& name, int pass,
                                                               const std::string& preload = {},
                                                               const std::string& asanOptions = {}) const
    {
        passed_ = pass;
        return {{"LD_PRELOAD", preload.empty() ? Module() : preload + ' ' + Module()},
                {"TUVRA_WRITE_GATE", folder_},
                {"TUVRA_WRITE_GATE_NAME", name},
                {"TUVRA_WRITE_GATE_PASS", std::to_string(pass)},
                // Under AddressSanitizer its run-time is then not the first library.
                {"ASAN_OPTIONS", (asanOptions.empty() ? "" : asanOptions + ':') + "verify_asan_link_order=0"}};
    }

    bool Reached() const { return ::access((folder_ + "/reached").c_str(), F_OK) == 0; }

    // Until the program holds its first gated write (or, with the gate left
    // open, has made it), calling meanwhile() between looks; false, saying
    // why, if running() turns false first or the bound passes.
    bool WaitUntilReached(const std::function<bool()>& running, const std::function<void()>& meanwhile,
                          std::chrono::seconds bound = std::chrono::seconds(60)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!Reached()) {
            if (!running()) {
                std::fprintf(stderr, "the program ended before its first gated write\n");
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "no gated write within %lld s\n", static_cast<long long>(bound.count()));
                return false;
            }
            meanwhile();
        }
        return true;
    }

    void Open() const { ::unlink(Closed().c_str()); }

    enum class Step { HeldAgain, Gone, TimedOut };

    // Lets one more gated write through with the gate still closed, then
    // waits until the program holds the next one or running() turns false.
    Step LetOneMore(const std::function<bool()>& running, const std::function<void()>& meanwhile,
                    std::chrono::seconds bound = std::chrono::seconds(60)) const
    {
        ++passed_;
        const std::string count = std::to_string(passed_);
        const std::string next = folder_ + "/pass.next";
        std::FILE* file = std::fopen(next.c_str(), "w");
        if (file == nullptr || std::fputs(count.c_str(), file) < 0 || std::fclose(file) != 0
            || std::rename(next.c_str(), (folder_ + "/pass").c_str()) != 0) {
            std::fprintf(stderr, "cannot put the count in the gate's folder\n");
            return Step::TimedOut;
        }
        const std::string held = folder_ + "/held-" + count;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (::access(held.c_str(), F_OK) != 0) {
            if (!running())
                return Step::Gone;
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "neither held again nor gone within %lld s\n",
                             static_cast<long long>(bound.count()));
                return Step::TimedOut;
            }
            meanwhile();
        }
        return Step::HeldAgain;
    }

    static bool LeftOpen()
    {
        const char* value = std::getenv("TUVRA_WRITE_GATE_LEFT_OPEN");
        return value != nullptr && std::string(value) == "1";
    }

#ifdef QT_CORE_LIB
    void AddTo(QProcessEnvironment& environment, const QString& name, int pass = 0) const
    {
        for (const auto& [variable, value] :
             Variables(name.toStdString(), pass, environment.value(QStringLiteral("LD_PRELOAD")).toStdString(),
                       environment.value(QStringLiteral("ASAN_OPTIONS")).toStdString()))
            environment.insert(QString::fromStdString(variable), QString::fromStdString(value));
    }

    bool WaitUntilReached(const std::function<bool()>& running) const
    {
        return WaitUntilReached(running, [] { QTest::qWait(10); });
    }

    Step LetOneMore(const std::function<bool()>& running) const
    {
        return LetOneMore(running, [] { QTest::qWait(1); });
    }
#endif

private:
    static std::string Module() { return TUVRA_WRITE_GATE_MODULE; }
    std::string Closed() const { return folder_ + "/closed"; }

    std::string folder_;
    bool valid_ = false;
    mutable long passed_ = 0; // writes let through so far, as the module counts them
};
