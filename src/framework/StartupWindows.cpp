#include "framework/Startup.h"

// Windows always has its desktop, and the file and the windows are handles,
// of which a process has plenty: nothing to check before Qt starts. A write
// beyond a limit fails there without a signal, and there is no X server.
StartupChecks::StartupChecks() {}
ProcessPreparation::ProcessPreparation() {}
// Qt for Windows shows its own box for a platform that cannot start.
PlatformStartReport::PlatformStartReport(int, char**) {}
PlatformStartReport::~PlatformStartReport() = default;
void PlatformStartReport::Done() {}
std::string PlatformStartReport::Failure(const QString& reason)
{
    return reason.toStdString();
}
