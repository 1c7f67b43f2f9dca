#pragma once
// What the tests of the real program read of its signal handling.

#include <QByteArray>
#include <QFile>
#include <QString>

// A field of /proc/PID/status as a mask of signals; 0 if unreadable.
inline unsigned long long SignalMask(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

// Whether a signal sent to the process is still waiting for a thread to
// take it: once taken, its handler has run or is running.
inline bool SignalPending(qint64 pid, int signal)
{
    return (SignalMask(pid, "ShdPnd") >> (signal - 1)) & 1;
}

// Whether the process has a handler for the signal (/proc/PID/status): the
// program has come far enough to be ended by it as a session end.
inline bool CatchesSignal(qint64 pid, int signal)
{
    return (SignalMask(pid, "SigCgt") >> (signal - 1)) & 1;
}
