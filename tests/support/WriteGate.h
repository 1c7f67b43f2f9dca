#pragma once
// The test's side of the write gate (write_gate.cpp): a folder of its own
// with the gate closed, the environment that preloads the module into the
// program, the wait for the program's first held write, and the opening.
// TUVRA_WRITE_GATE_LEFT_OPEN=1 in the test's environment leaves the gate
// open from the start, to see a gated test fail without it.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class WriteGate {
public:
    WriteGate()
    {
        if (folder_.isValid() && !LeftOpen()) {
            QFile closed(ClosedPath());
            valid_ = closed.open(QIODevice::WriteOnly);
        } else {
            valid_ = folder_.isValid();
        }
    }
    ~WriteGate() { Open(); }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    bool IsValid() const { return valid_; }

    // Writes to files of this name are held, after the first pass of them.
    void AddTo(QProcessEnvironment& environment, const QString& name, int pass = 0) const
    {
        const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
        environment.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty()
                                                             ? QStringLiteral(TUVRA_WRITE_GATE_MODULE)
                                                             : preload + u' ' + QStringLiteral(TUVRA_WRITE_GATE_MODULE));
        environment.insert(QStringLiteral("TUVRA_WRITE_GATE"), folder_.path());
        environment.insert(QStringLiteral("TUVRA_WRITE_GATE_NAME"), name);
        environment.insert(QStringLiteral("TUVRA_WRITE_GATE_PASS"), QString::number(pass));
        // Under AddressSanitizer its runtime is then not the first library.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0"));
    }

    bool Reached() const { return QFile::exists(folder_.filePath(QStringLiteral("reached"))); }

    // Until the program holds its first gated write (or, with the gate
    // left open, has made it); false if running() turns false first or
    // the bound passes, saying which.
    bool WaitUntilReached(const std::function<bool()>& running, int bound = 60000) const
    {
        QDeadlineTimer deadline(bound);
        while (!Reached()) {
            if (!running()) {
                qWarning("the program ended before its first gated write");
                return false;
            }
            if (deadline.hasExpired()) {
                qWarning("no gated write within %d ms", bound);
                return false;
            }
            QTest::qWait(10);
        }
        return true;
    }

    void Open() { QFile::remove(ClosedPath()); }

    static bool LeftOpen() { return qEnvironmentVariableIntValue("TUVRA_WRITE_GATE_LEFT_OPEN") == 1; }

private:
    QString ClosedPath() const { return folder_.filePath(QStringLiteral("closed")); }

    QTemporaryDir folder_;
    bool valid_ = false;
};
