#pragma once
// What the tests of the real program read of its signal handling.

#include <QByteArray>
#include <QFile>
#include <QString>

// Whether the process has a handler for the signal (/proc/PID/status): the
// program has come far enough to be ended by it as a session end.
inline bool CatchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}
