// What keeping the window alive costs a 1 GiB create: the main window's own
// create (its button's handler, which keeps the window alive) side by side
// with the engine's create drawing into the same progress bar and status
// line without it, in turn, the order alternating round by round. Prints
// each round, the medians and the median of the per-round ratios. Each round
// also runs a third create whose keep-alive (the window's, timed) adds up
// the time spent inside it, the open on the helper thread included: that
// share moves far less with other work on the machine than the ratio.
// Usage: tuvra_liveness_bench DIR [ROUNDS]   (7 rounds by default; on a
// display, or with QT_QPA_PLATFORM=offscreen)

#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "Unit1.h"
#include "WindowIndicators.h"
#include "engine/Reservation.h"
#include "framework/TApplication.h"

namespace {

// The window's create, 1 Gb, and what it leaves.
constexpr std::int64_t Count = std::int64_t{1} << 30;
constexpr long long expectedLength = engine::ReserveLength(Count);

// The window's keep-alive, adding up the time spent in it beside the
// blocking calls themselves (handing them over and the turns meanwhile).
class TimedKeepAlive : public KeepAlive {
public:
    void Run(const std::function<void()>& call) override
    {
        std::chrono::duration<double> inCall{};
        const auto start = std::chrono::steady_clock::now();
        Application->RunBlocking([&] {
            const auto callStart = std::chrono::steady_clock::now();
            call();
            inCall = std::chrono::steady_clock::now() - callStart;
        });
        inside += std::chrono::steady_clock::now() - start - inCall;
        ++beats;
    }
    void Beat() override
    {
        const auto start = std::chrono::steady_clock::now();
        Application->KeepAlive();
        inside += std::chrono::steady_clock::now() - start;
        ++beats;
    }

    std::chrono::duration<double> inside{};
    long beats = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds the create took; -1 when it did not leave the whole file.
double Timed(const std::function<void()>& create)
{
    const auto start = std::chrono::steady_clock::now();
    create();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    struct stat info {};
    if (::stat(engine::ReserveFileName, &info) != 0 || info.st_size != expectedLength) {
        std::fprintf(stderr, "Rez.rez does not hold %lld bytes after the create\n", expectedLength);
        return -1;
    }
    // The next create starts from no cached pages of this one.
    if (::unlink(engine::ReserveFileName) != 0) {
        std::fprintf(stderr, "removing Rez.rez: %s\n", std::strerror(errno));
        return -1;
    }
    return took.count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "ROUNDS must be a whole number above 0, not %s\n", argv[2]);
        return 2;
    }
    if (::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "chdir %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    TApplication application(argc, argv);
    application.CreateForm(Form1);
    TApplication::ShowForm(*Form1, ShowCommand::Normal);
    QCoreApplication::processEvents();
    Form1->Edit1->setText(QStringLiteral("1"));
    Form1->RadioButton1Click(nullptr); // Gb

    BarIndicator bar(*Form1->ProgressBar1);
    BarStatusLine line(*Form1->StatusBar1);
    const auto guarded = [](std::function<void()> create) {
        return std::function<void()>([create] {
            try {
                create();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "create failed: %s\n", error.what());
            }
        });
    };
    const std::function<void()> kept = guarded([] { Form1->BitBtn3Click(nullptr); });
    const std::function<void()> plain = guarded([&] { ReserveFile.Create(Count, bar, line); });
    double share = 0;
    long beats = 0;
    const std::function<void()> timed = guarded([&] {
        const TApplication::Operation operation(*Application);
        TimedKeepAlive alive;
        const auto start = std::chrono::steady_clock::now();
        ReserveFile.Create(Count, bar, line, alive);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        share = alive.inside / took;
        beats = alive.beats;
    });

    std::vector<double> keptTimes, plainTimes, ratios, shares;
    std::printf("round  kept alive  without  ratio  share in the keep-alive (beats), that create\n");
    for (int round = 1; round <= rounds; ++round) {
        double k = 0, p = 0;
        if (round % 2) {
            k = Timed(kept);
            p = Timed(plain);
        } else {
            p = Timed(plain);
            k = Timed(kept);
        }
        const double t = Timed(timed);
        if (k < 0 || p < 0 || t < 0)
            return 1;
        keptTimes.push_back(k);
        plainTimes.push_back(p);
        ratios.push_back(k / p);
        shares.push_back(share);
        std::printf("%5d  %9.3f s  %6.3f s  %.3f  %.4f (%ld), %.3f s\n", round, k, p, k / p, share, beats, t);
    }
    std::printf("median %8.3f s  %6.3f s  per round %.3f  share %.4f (platform %s)\n", Median(keptTimes),
                Median(plainTimes), Median(ratios), Median(shares), qPrintable(QGuiApplication::platformName()));
    return 0;
}
