#pragma once
// SIGTERM, SIGINT and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break
// and close, a log-off and a shutdown) only set a request: the work sees it
// at its next beat, and each front end picks its own exit code from the
// signal that came.

// The first termination signal since the handlers were installed, 0 while
// none came. On Windows the console's events count as the C library's
// signals: SIGINT for Ctrl+C, SIGBREAK for Ctrl+Break, SIGTERM for the rest.
int TerminationSignal();
inline bool TerminationRequested()
{
    return TerminationSignal() != 0;
}

#ifdef _WIN32
// The same request from elsewhere, as if signal had come: a service's stop
// from the service manager.
void RequestTermination(int signal);
#endif

// The handlers, from construction to Restore() or destruction. One at a
// time; a new one forgets the signal an earlier one saw.
class TerminationHandlers {
public:
    // Raises std::runtime_error naming the call and the reason when a
    // handler cannot be installed; none is left installed then.
    TerminationHandlers();
    ~TerminationHandlers();
    TerminationHandlers(const TerminationHandlers&) = delete;
    TerminationHandlers& operator=(const TerminationHandlers&) = delete;

#ifndef _WIN32
    // The self-pipe, for a loop that waits on descriptors: returns its read
    // end, which becomes readable at every signal from then on. Apart from
    // the handlers so that a program can count its free descriptors first
    // and still catch a signal meanwhile. Raises std::runtime_error.
    int OpenWakeUp();
    // Empties the pipe once its read end was seen readable.
    void DrainWakeUp();
#endif

    // Uninstalls the handlers, once. After a termination a further signal
    // is ignored, so that it cannot kill a teardown halfway; otherwise the
    // defaults are back.
    void Restore(bool terminating);

private:
    bool restored_ = false;
#ifndef _WIN32
    int pipe_[2] = {-1, -1};
#endif
};
