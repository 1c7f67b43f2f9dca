/*
 * Runs the guard as a loop of checks, each of which reads the space and the reserve, asks
 * GuardPolicy for one action, carries it out on the engine's reserve and sleeps for as long as
 * CheckPace says. The policy sees no disk, so the loop has to tell it what was really done, and
 * does so after the file operation has returned. Events and new errors go to the log, to the alert
 * command and into the metrics file. RunGuard comes before the loop: it takes the folder's lock,
 * turns the command's amounts into bytes and refuses sizes that could never be held.
 */
#include "cli/Guard.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/GuardPolicy.h"
#include "cli/GuardSystem.h"
#include "cli/Metrics.h"
#include "cli/TerminalIndicators.h"
#include "cli/Texts.h"
#include "cli/Operations.h"
#include "engine/Reserve.h"
#include "runtime/Errors.h"
#include "runtime/Termination.h"

namespace {

using Clock = GuardPolicy::Clock;
using Action = GuardPolicy::Action;

// The metrics file is kept at each event and at least this often.
constexpr std::chrono::minutes MetricsEvery{1};

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

std::string Shown(double seconds)
{
    // Three significant digits: the default interval of 100 ms shows as 0.1, and 1234.5 s as
    // 1.23e+03.
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

std::string Bytes(std::int64_t count)
{
    return Fill(Tr("%1 bytes"), {std::to_string(count)});
}

// Events on standard output, errors on standard error; each line at once,
// with its priority where the stream is the journal's.
class Log {
public:
    // Asked once for each descriptor, since one stream may go to the journal while the other is
    // redirected elsewhere.
    Log() : outJournal_(IsJournalStream(1)), errJournal_(IsJournalStream(2)) {}
    void Event(Priority priority, const std::string& text) const { Put(stdout, outJournal_, priority, text); }
    void Error(const std::string& text) const
    {
        Put(stderr, errJournal_, Priority::Error, "tuvra-cli: " + WithFullStop(text));
    }

private:
    static void Put(std::FILE* stream, bool journal, Priority priority, const std::string& text)
    {
        // The journal takes a leading <N> as the line's priority, so it has to come before any
        // text.
        if (journal)
            std::fprintf(stream, "<%d>", static_cast<int>(priority));
        std::fprintf(stream, "%s\n", text.c_str());
        // Standard output is fully buffered when it is not a terminal; without the flush an event
        // could stay unseen until the buffer fills.
        std::fflush(stream);
    }
    bool outJournal_;
    bool errJournal_;
};

// The system's reason where there is one, else the engine's text.
std::string Reason(const Exception& error)
{
    const auto* io = dynamic_cast<const EInOutError*>(&error);
    return io && io->SystemError() != 0 ? SystemReason(io->SystemError()) : error.Message();
}

// Keeps a reference to the Command, which must outlive it; the sizes and the folder are copies. A
// failed cut, release or create ends only its check, while a folder that is gone ends the loop.
class Guard {
public:
    Guard(const Command& command, const GuardSizes& sizes, std::int64_t count, const std::string& folder)
        : command_(command), sizes_(sizes), count_(count), folder_(folder), watch_(folder),
          policy_(sizes, command.settle, Clock::now()), pace_(command.every)
    {
    }

    int Run()
    {
        const std::string stages =
            sizes_.keep == 0
                ? Fill(Tr(", released below %1 available"), {Bytes(sizes_.mark)})
                : Fill(Tr(", cut to %1 below %2 available and released once under %3 for a second"),
                       {Bytes(sizes_.keep), Bytes(sizes_.mark), Bytes(sizes_.floor)});
        log_.Event(Priority::Info, "guard: " + Fill(Tr("watching %1: a reserve of %2%3, checked every %4 s at most"),
                                                    {folder_, Bytes(sizes_.length), stages,
                                                     Shown(Seconds(command_.every))}));
        while (!TerminationRequested()) {
            if (const std::string gone = watch_.Gone(); !gone.empty()) {
                log_.Error(gone);
                // Event's steps without its metrics: the time is noted and the alert started, but
                // the metrics file is not rewritten. The alert's available space is the last one
                // read.
                lastEvent_ = static_cast<double>(std::time(nullptr));
                Alert("error", ReserveLength());
                return Failed;
            }
            Check();
            // Failures of alerts started earlier are collected here. They go straight to the log,
            // because Report would start another alert for each.
            for (const std::string& failure : alerts_.Failures())
                log_.Error(failure);
            if (Clock::now() - metricsWritten_ >= MetricsEvery)
                WriteMetrics();
            // The level watched is asked for after the action, so a cut just made moves it from
            // the mark to the floor. At the assumed 8 GiB/s, 1 GiB above that level gives 1 / 8 /
            // 2 s = 62.5 ms, less than the default 100 ms.
            Pause(pace_.Pause(Clock::now(), available_, policy_.Watched()));
        }
        return Done;
    }

private:
    void Check()
    {
        // Changed just before each operation, so that the handlers below name the step that threw;
        // the action stands outside the try for the same reason.
        const char* doing = Tr("cannot check %1: %2");
        Action action = Action::Wait;
        try {
            available_ = SpaceHere().available;
            const ReserveFacts reserve = ReserveHere();
            action = policy_.Next(Clock::now(), available_, reserve);
            switch (action) {
            case Action::Wait: return;
            case Action::CannotHold: NoRoom(); return;
            case Action::Cut: doing = Tr("cannot cut %1: %2"); Cut(); break;
            case Action::Release: doing = Tr("cannot release %1: %2"); Release(); break;
            case Action::Create: doing = Tr("cannot create %1: %2"); Create(); break;
            }
            // Reached only after a cut, release or create has returned. A wait leaves the last
            // error in place, so a create that fails again after its settle time with the same
            // message is not told twice.
            lastError_.clear();
        } catch (const EAbort&) {
            // Termination: the loop ends.
        } catch (const Exception& error) {
            CheckFailed(action, doing, Reason(error));
        } catch (const std::exception& error) {
            CheckFailed(action, doing, error.what());
        }
    }

    void CheckFailed(Action action, const char* doing, const std::string& reason)
    {
        // Starts the settle time over from the failure: at 5 s, the next create comes 5 s later at
        // the earliest.
        if (action == Action::Create)
            policy_.CreateFailed(Clock::now());
        // A folder gone meanwhile is told once, by the loop.
        if (!watch_.Gone().empty())
            return;
        // Before the guard ever held a reserve, a failed create is why it
        // cannot hold one.
        const bool cannotHold = action == Action::Create && !policy_.HeldOnce();
        Report(Fill(doing, {ReservePath(), reason}), cannotHold ? "cannot-hold" : "error");
    }

    void NoRoom()
    {
        // The policy asks for this at most once, and only before a first reserve is held. The sum
        // saturates, so huge sizes cannot show as a negative need.
        Report(Fill(Tr("no room for %1 now: %2 available, %3 needed (%4 below which it is released, and the "
                       "reserve)"),
                    {ReservePath(), Bytes(available_), Bytes(SaturatedSum(sizes_.mark, sizes_.length)),
                     Bytes(sizes_.mark)}),
               "cannot-hold");
    }

    void Cut()
    {
        const Clock::time_point start = Clock::now();
        CutTo(sizes_.keep);
        // Skipped when CutTo throws: the stage then stays as it was, and the next check decides
        // again from the file as it finds it.
        policy_.Cut(Clock::now());
        // The available space shown is the reading that led to the cut, not the space after it.
        log_.Event(Priority::Warning, "guard: " + Fill(Tr("released Rez.rez down to %1 in %2 s: %3 available, below %4"),
                                                       {Bytes(sizes_.keep), Shown(Seconds(Clock::now() - start)),
                                                        Bytes(available_), Bytes(sizes_.mark)}));
        // Counted before Event, which writes the metrics file with this release in it.
        ++releases_;
        Event("release", sizes_.keep);
    }

    void Release()
    {
        const Clock::time_point start = Clock::now();
        // Read before Released moves the stage on, after which Keeping would be false.
        const bool last = policy_.Keeping();
        CutTo(0);
        policy_.Released(Clock::now());
        const std::string took = Shown(Seconds(Clock::now() - start));
        if (last)
            log_.Event(Priority::Warning,
                       "guard: " + Fill(Tr("released the rest of Rez.rez in %1 s: %2 available, under %3 for a second"),
                                        {took, Bytes(available_), Bytes(sizes_.floor)}));
        else
            log_.Event(Priority::Warning, "guard: " + Fill(Tr("released Rez.rez in %1 s: %2 available, below %3"),
                                                           {took, Bytes(available_), Bytes(sizes_.mark)}));
        ++releases_;
        Event(last ? "last-release" : "release", 0);
    }

    // Closed after each operation, so that an rm frees the room at once.
    void CutTo(std::int64_t length)
    {
        try {
            reserve_.Cut(length);
        } catch (...) {
            reserve_.Close();
            throw;
        }
        reserve_.Close();
    }

    // EAbort has two causes here, a termination request or space below the mark; only the first is
    // thrown on. In both the file is closed and given to Wrote, so that the policy knows the
    // partial file as the guard's own. With a kept part of 5 GiB, a file stopped at a length of 7
    // GiB is cut to 5 GiB by the next check that finds the space below the mark.
    void Create()
    {
        const Clock::time_point start = Clock::now();
        // The space is watched meanwhile at each beat.
        TerminationKeepAlive alive([&] { return SpaceHere().available < sizes_.mark; });
        TerminalProgress progress(true); // the guard draws no progress
        LastStatus status;
        try {
            reserve_.Create(count_, progress, status, alive);
        } catch (const EAbort&) {
            reserve_.Close();
            policy_.Wrote(ReserveHere());
            // Else the space fell below the mark (a later beat, after the
            // room was given back, may see it above again).
            if (TerminationRequested())
                throw;
            // The next check releases what was written.
            log_.Event(Priority::Info,
                       "guard: " + Fill(Tr("stopped creating Rez.rez: the space available fell below %1"),
                                        {Bytes(sizes_.mark)}));
            return;
        } catch (...) {
            reserve_.Close();
            throw;
        }
        reserve_.Close();
        // These facts are what later checks compare the file with: another inode, or less room
        // allocated than now, and it no longer counts as intact.
        policy_.Wrote(ReserveHere());
        // Starts the minute in which a release doubles the settle time, from 5 s to 10 s the first
        // time.
        policy_.Created(Clock::now());
        log_.Event(Priority::Info, "guard: " + Fill(Tr("created Rez.rez of %1 in %2 s"),
                                                    {Bytes(sizes_.length), Shown(Seconds(Clock::now() - start))}));
        Event("create", sizes_.length);
    }

    // One line and one alert per new error, not one per check.
    void Report(const std::string& message, const std::string& event)
    {
        // The whole text is compared, so the same failure with another reason or other figures is
        // new.
        if (message == lastError_)
            return;
        // Must be set before Event: Event writes the metrics, and a failure there calls Report
        // again. The second identical metrics error then stops at the comparison above instead of
        // recursing without end.
        lastError_ = message;
        log_.Error(message);
        Event(event, ReserveLength());
    }

    void Event(const std::string& event, std::int64_t length)
    {
        // Set before WriteMetrics, so that the file carries the time of this very event.
        lastEvent_ = static_cast<double>(std::time(nullptr));
        Alert(event, length);
        WriteMetrics();
    }

    // The reserve's and the file system's gauges with the guard's own, for
    // node_exporter's textfile collector.
    void WriteMetrics()
    {
        // Set before the attempt and whatever its outcome, so the loop tries a failing file again
        // after a minute and not at each check.
        metricsWritten_ = Clock::now();
        if (command_.metricsFile.empty())
            return;
        try {
            MetricsText metrics(folder_);
            AddReserveMetrics(metrics, ReserveHere(), SpaceHere());
            metrics.Add("tuvra_guard_releases_total", MetricType::Counter,
                        "Releases by the guard since it started, each stage one.", releases_);
            metrics.Add("tuvra_guard_last_event_timestamp_seconds", MetricType::Gauge,
                        "Unix time of the guard's last event (0 before the first).", lastEvent_);
            metrics.Add("tuvra_guard_stage", MetricType::Gauge,
                        "0: the reserve held or awaited, 1: cut to its kept part, 2: released.",
                        static_cast<std::int64_t>(policy_.Now()));
            // The text is complete before the file is touched; if reading the reserve or the space
            // throws, the former file stays.
            ReplaceFileAtomically(command_.metricsFile, metrics.Text());
        } catch (const Exception& error) {
            Report(Fill(Tr("cannot write %1: %2"), {command_.metricsFile, Reason(error)}), "error");
        } catch (const std::exception& error) {
            Report(Fill(Tr("cannot write metrics: %1"), {error.what()}), "error");
        }
    }

    void Alert(const std::string& event, std::int64_t length)
    {
        if (command_.exec.empty())
            return;
        const std::string failure = alerts_.Start(command_.exec, event,
                                                  {{"TUVRA_EVENT", event},
                                                   {"TUVRA_FOLDER", folder_},
                                                   {"TUVRA_LENGTH", std::to_string(length)},
                                                   {"TUVRA_AVAILABLE", std::to_string(available_)}});
        // Logged directly: Report would run the command that has just failed to start.
        if (!failure.empty())
            log_.Error(Fill(Tr("the alert for %1: %2"), {event, failure}));
    }

    std::string ReservePath() const { return (std::filesystem::path(folder_) / engine::ReserveFileName).string(); }

    // The length as it is now, for an alert after a failure.
    std::int64_t ReserveLength() const
    {
        // Called while errors are being handled, where another exception would leave the loop; an
        // unreadable reserve counts as 0 bytes.
        try {
            return ReserveHere().length;
        } catch (const std::exception&) {
            return 0;
        }
    }

    // Waking often enough to end within 50 ms of a termination request.
    static void Pause(Clock::duration pause)
    {
        // A pause of 100 ms is slept in two slices, one of 1 ms in a single shorter one.
        constexpr std::chrono::milliseconds slice{50};
        const Clock::time_point until = Clock::now() + pause;
        for (Clock::time_point now = Clock::now(); now < until && !TerminationRequested(); now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, slice));
    }

    const Command& command_;
    GuardSizes sizes_;
    std::int64_t count_;
    std::string folder_;
    FolderWatch watch_;
    GuardPolicy policy_;
    CheckPace pace_;
    Log log_;
    Alerts alerts_;
    // Open only during an operation; CutTo and Create close it on success and on failure alike.
    engine::Reserve reserve_;
    std::int64_t releases_ = 0;
    double lastEvent_ = 0;
    Clock::time_point metricsWritten_{};
    // The last reading that succeeded, 0 before the first; messages, alerts and the pace use it
    // without asking again.
    std::int64_t available_ = 0;
    std::string lastError_;
};

// Why these sizes could never be held on a file system of this size; empty
// when they could.
std::string NeverFits(const GuardSizes& sizes, std::int64_t count, std::int64_t fileSystem)
{
    // The length is ten whole chunks of the count, so 9 bytes would give chunks of 0, while 25
    // give a length of 20.
    if (count < 10)
        return Fill(Tr("a reserve of %1 would be empty"), {Bytes(count)});
    if (sizes.mark < 0)
        return Fill(Tr("a mark of %1 is below nothing"), {Bytes(sizes.mark)});
    // Both ends are allowed: 0 releases everything in one step, and the full length means nothing
    // is cut until the disk has stayed full.
    if (sizes.keep < 0 || sizes.keep > sizes.length)
        return Fill(Tr("the kept part of %1 is not within the reserve's %2"), {Bytes(sizes.keep), Bytes(sizes.length)});
    // A plain sum could overflow and pass the comparison below. It is compared with the file
    // system's whole size, since room lacking only now may come back; the loop waits for that.
    const std::int64_t needed = SaturatedSum(sizes.mark, sizes.length);
    if (needed > fileSystem)
        return Fill(Tr("a reserve of %1 above a mark of %2 needs %3 available, and the file system holds %4 in all"),
                    {Bytes(sizes.length), Bytes(sizes.mark), Bytes(needed), Bytes(fileSystem)});
    return {};
}

} // namespace

int RunGuard(const Command& command)
{
    const std::string folder = std::filesystem::current_path().string();
    GuardLock lock;
    // The lock is a local of this function, so it is held until the guard has ended and its
    // members are destroyed.
    if (!lock.TryLock()) {
        std::fprintf(stderr, "tuvra-cli: %s\n", Fill(Tr("another guard already watches %1"), {folder}).c_str());
        return Failed;
    }
    const FileSystemSpace space = SpaceHere();
    GuardSizes sizes;
    sizes.mark = ByteCountOf(command.mark, space.size);
    const std::int64_t count = ByteCountOf(command.size, space.size);
    sizes.length = engine::ReserveLength(count);
    // A share of the kept part counts from the reserve.
    sizes.keep = command.keep ? ByteCountOf(*command.keep, sizes.length) : sizes.length / 2;
    // The policy looks at the floor only below the mark, so a higher one would change no decision,
    // yet the pace and the messages would use it.
    sizes.floor = std::min(FullFloorHere(), sizes.mark);
    // Checked before the Guard exists, so refused sizes leave any reserve in the folder untouched.
    if (const std::string why = NeverFits(sizes, count, space.size); !why.empty()) {
        std::fprintf(stderr, "tuvra-cli: %s\n", why.c_str());
        return Usage;
    }
    return Guard(command, sizes, count, folder).Run();
}
