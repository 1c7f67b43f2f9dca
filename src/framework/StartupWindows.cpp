#include "framework/Startup.h"

#include <QtGlobal>

#include <windows.h>

#include <cstdio>

#include "runtime/Console.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt writes its messages to standard error in the ANSI code page, which a
// console (866 for Russian) shows wrongly beyond ASCII, and the system's
// error texts in them are Russian; so they go out as the program's other
// lines do. With no standard error (started from the desktop) and for the
// fatal one, which Qt shows in its own box, Qt's handler stays in charge.
void WriteQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (type == QtFatalMsg || error == nullptr || error == INVALID_HANDLE_VALUE) {
        qtHandler(type, context, text);
        return;
    }
    WriteText(stderr, (qFormatLogMessage(type, context, text) + u'\n').toStdString());
}

} // namespace

// Windows always has its desktop, and the file and the windows are handles,
// of which a process has plenty: nothing to check before Qt starts. A write
// beyond a limit fails there without a signal, and there is no X server;
// what is left to prepare is the way Qt's messages reach a console.
StartupChecks::StartupChecks() {}
ProcessPreparation::ProcessPreparation()
{
    qtHandler = qInstallMessageHandler(WriteQtMessage);
}
// Qt for Windows shows its own box for a platform that cannot start.
PlatformStartReport::PlatformStartReport(int, char**) {}
PlatformStartReport::~PlatformStartReport() = default;
void PlatformStartReport::Done() {}
std::string PlatformStartReport::Failure(const QString& reason)
{
    return reason.toStdString();
}
