#pragma once
// The real program as a child process of the test.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/prctl.h>

#include <csignal>
#include <functional>

#include "AccessibleDesktop.h"

// Runs in the child between fork and exec: only async-signal-safe calls.
using ChildSetup = std::function<void()>;

// Every child ends with the test, also when the test itself is killed or
// crashes before its clean-up.
inline ChildSetup EndingWithTheTest(const ChildSetup& setup = {}, int signal = SIGKILL)
{
    return [setup, signal] {
        prctl(PR_SET_PDEATHSIG, signal);
        if (setup)
            setup();
    };
}

// The program under test; killed and reaped however the test ends.
class Program {
public:
    Program(const QString& directory, const QProcessEnvironment& environment, const ChildSetup& setup = {},
            const QStringList& arguments = {}, QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
    {
        process.setProcessChannelMode(channels);
        process.setProgram(QStringLiteral(TUVRA_PROGRAM));
        process.setArguments(arguments);
        process.setWorkingDirectory(directory);
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier(EndingWithTheTest(setup));
        process.start();
        process.waitForStarted(bounded);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(bounded);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return static_cast<pid_t>(process.processId()); }
    bool Running() const { return process.state() == QProcess::Running; }

    // Ends by itself within the bound, as a process that exits does (or
    // has ended: waitForFinished is false for a process seen gone).
    bool EndsWith(int code)
    {
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(bounded)) {
            qWarning("the program is still running");
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit) {
            qWarning("the program was killed by a signal");
            return false;
        }
        if (process.exitCode() != code) {
            qWarning("the program ended with %d", process.exitCode());
            return false;
        }
        return true;
    }

    QProcess process;
};

