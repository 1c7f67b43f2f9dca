/*
 * Installs, removes and runs the guard of the current folder as a Windows service. Install and
 * Remove derive the same service name from the folder, so the name is stored nowhere else; Install
 * puts the folder and the guard's words into the command line that the manager starts later. That
 * start arrives in RunUnderManager, which gives its thread to the dispatcher; ServiceMain then
 * runs the guard with stdout and stderr led into the event log, while OnControl takes the stop
 * requests. The three share the global running, which must be filled before the dispatcher starts.
 */
#include "cli/Service.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "ServiceMessages.h"
#include "cli/Guard.h"
#include "cli/Texts.h"
#include "runtime/Errors.h"
#include "runtime/Termination.h"

namespace {

// The text in a code page; empty where it is not text of that one.
std::wstring Wide(const std::string& text, UINT codePage)
{
    // Strict for UTF-8 only: a single invalid byte makes the length 0 and the result empty, which
    // LineText takes as the sign to try the system's code page.
    const DWORD strict = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int length = MultiByteToWideChar(codePage, strict, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(codePage, strict, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// A line of the guard's: UTF-8, or where it is not, such as a path the run-
// time gave in the system's code page, that code page.
std::wstring LineText(const std::string& line)
{
    const std::wstring text = Wide(line, CP_UTF8);
    return text.empty() ? Wide(line, CP_ACP) : text;
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

// The system's text for an error without its line end and full stop, so that the code can follow:
// "Access is denied (code 5)".
std::string Reason(DWORD error)
{
    // The system allocates the buffer and stores its address here, hence the cast of a pointer to
    // the pointer below. It stays null when there is no text, which LocalFree accepts.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.'))
        reason.pop_back();
    return Fill(Tr("%1 (code %2)"), {reason.empty() ? Tr("error") : Utf8(reason), std::to_string(error)});
}

// The default is evaluated at each call, not here. The registry functions return their code
// instead of setting the last error, so their callers pass it.
[[noreturn]] void Fail(const std::string& what, DWORD error = GetLastError())
{
    throw std::runtime_error("service: " + what + ": " + Reason(error));
}

// Owns a handle to the service manager or to a service. It may hold the null of a failed open,
// which the caller tests before use.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle()
    {
        if (handle_)
            CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

SC_HANDLE Manager(DWORD access)
{
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, access);
    if (!manager)
        Fail(Tr("cannot open the service manager"));
    return manager;
}

// Install, Remove and RunUnderManager each start from here, so they mean the same service only
// when run in the same folder.
std::wstring Folder()
{
    return std::filesystem::current_path().wstring();
}

// The letters and digits of the folder's path, a dash for each run of
// other characters, and a hash of the path in any letter case (Windows' paths and service names ignore it),
// so that "C:\a-b" and "C:\a\b" get services of their own.
std::wstring ServiceName(const std::wstring& folder)
{
    // Both C:\a-b and C:\a\b come out as C-a-b in this part, the colon and backslash sharing one
    // dash; only the hash tells them apart.
    std::wstring readable;
    for (const wchar_t c : folder) {
        const bool kept = IsCharAlphaNumericW(c) != 0;
        if (kept)
            readable += c;
        else if (!readable.empty() && readable.back() != L'-')
            readable += L'-';
    }
    while (!readable.empty() && readable.back() == L'-')
        readable.pop_back();
    // Windows allows a service name 256 characters. With the prefix of 11, these 200, a dash and 8
    // hex digits the name has 220 at most.
    readable.resize(std::min<std::size_t>(readable.size(), 200));
    std::wstring lower = folder;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    // Taken over the whole path, not the shortened part. A change to the hash or to the
    // lower-casing would give installed services other names, and Remove would no longer find
    // them.
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const wchar_t c : lower) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 16777619u;
    }
    wchar_t hex[9];
    swprintf(hex, 9, L"%08x", hash);
    return L"TuvraGuard-" + readable + L"-" + hex;
}

// The event log looks a source up by this subkey, so its last part must equal the name that
// EventSource registers.
std::wstring EventSourceKey(const std::wstring& name)
{
    return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + name;
}

// One word of a command line as the C run-time splits it again.
std::wstring Quoted(const std::wstring& word)
{
    // An empty word needs its quotes too, or it would vanish from the command line.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos)
        return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    // Backslashes are held back until the next character shows what they mean: n before a quote
    // become 2n + 1, n before anything else stay n. So a\"b is written as "a\\\"b".
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

std::wstring ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            Fail(Tr("cannot find the program's own path"));
        // On success the length leaves out the terminator and is less than the buffer's size. An
        // equal length means the path was cut, so the buffer is doubled: 260, 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(2 * path.size());
    }
}

std::wstring GuardWords(const Command& command)
{
    std::wstring words;
    for (const std::string& word : command.guardWords)
        words += L" " + Quoted(Wide(word, CP_ACP));
    return words;
}

void SetDescription(SC_HANDLE service, const std::wstring& folder, const std::wstring& words)
{
    std::wstring text = L"Держит резервирующий файл Rez.rez в папке " + folder +
                        L" и освобождает его, когда свободного места становится меньше порога; создаёт его снова, "
                        L"когда место вернулось (tuvra-cli guard" +
                        words + L").";
    SERVICE_DESCRIPTIONW description{text.data()};
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
        Fail(Tr("cannot describe the service"));
}

// The event log's source of the service's lines, named as the service, with
// the messages compiled into the program.
void RegisterEventSource(const std::wstring& name, const std::wstring& program)
{
    HKEY key = nullptr;
    // An existing key is opened rather than refused, so values left from an earlier installation
    // are overwritten.
    const LSTATUS created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str(), 0, nullptr, 0,
                                            KEY_SET_VALUE, nullptr, &key, nullptr);
    if (created != ERROR_SUCCESS)
        Fail(Fill(Tr("cannot register the event log source %1"), {Utf8(name)}), static_cast<DWORD>(created));
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    LSTATUS set = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                                 reinterpret_cast<const BYTE*>(program.c_str()),
                                 static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
    if (set == ERROR_SUCCESS)
        set = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                             sizeof types);
    // Closed before the result is looked at, as Fail throws.
    RegCloseKey(key);
    if (set != ERROR_SUCCESS)
        Fail(Fill(Tr("cannot register the event log source %1"), {Utf8(name)}), static_cast<DWORD>(set));
}

int Install(const Command& command)
{
    const std::wstring folder = Folder();
    const std::wstring name = ServiceName(folder);
    const std::wstring program = ProgramPath();
    const std::wstring words = GuardWords(command);
    // For a guard of C:\data with --below 5G this ends in: -C C:\data service run --below 5G. The
    // words bring their own leading space, so nothing is added when there are none.
    const std::wstring line = Quoted(program) + L" -C " + Quoted(folder) + L" service run" + words;
    const std::wstring display = L"Тувра: страж папки " + folder;

    const ServiceHandle manager(Manager(SC_MANAGER_CREATE_SERVICE));
    // The handle asks for the right to change the configuration, for SetDescription, and to
    // delete, for the way back below. With no account given the service runs as LocalSystem.
    const ServiceHandle service(CreateServiceW(manager.Get(), name.c_str(), display.c_str(),
                                               SERVICE_CHANGE_CONFIG | DELETE, SERVICE_WIN32_OWN_PROCESS,
                                               SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, line.c_str(), nullptr,
                                               nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS)
            throw std::runtime_error("service: " + Fill(Tr("%1 already guards %2; remove it first (service remove)"),
                                                        {Utf8(name), Utf8(folder)}));
        Fail(Fill(Tr("cannot install %1"), {Utf8(name)}), error);
    }
    try {
        SetDescription(service.Get(), folder, words);
        RegisterEventSource(name, program);
    } catch (...) {
        // No half-made service is left behind.
        DeleteService(service.Get());
        // The key may not exist yet. The result is ignored, so that the error that led here is the
        // one raised.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str());
        throw;
    }
    std::printf("service: %s\n", Fill(Tr("installed %1, started at boot: \"%2\""), {Utf8(name), Utf8(display)}).c_str());
    return 0;
}

// Asks a running service to stop and waits until it has, as long as it
// keeps saying it is on its way.
void Stop(SC_HANDLE service, const std::wstring& name)
{
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        const DWORD error = GetLastError();
        // A service that is not running is already where Stop wants it.
        if (error == ERROR_SERVICE_NOT_ACTIVE)
            return;
        Fail(Fill(Tr("cannot stop %1"), {Utf8(name)}), error);
    }
    DWORD checkpoint = status.dwCheckPoint;
    ULONGLONG progress = GetTickCount64();
    while (status.dwCurrentState != SERVICE_STOPPED) {
        // A tenth of the service's own hint, held between 50 ms and 1 s: the hint of 5000 ms that
        // OnControl reports gives 500 ms.
        Sleep(std::clamp<DWORD>(status.dwWaitHint / 10, 50, 1000));
        if (!QueryServiceStatus(service, &status))
            Fail(Fill(Tr("cannot ask %1 how far it is"), {Utf8(name)}), GetLastError());
        // Only a changed checkpoint counts as progress and starts the clock again. Without one the
        // wait lasts for the hint or 30 s, whichever is longer, so a hint of 5000 ms still allows
        // 30 s.
        if (status.dwCheckPoint != checkpoint) {
            checkpoint = status.dwCheckPoint;
            progress = GetTickCount64();
        } else if (GetTickCount64() - progress > std::max<DWORD>(status.dwWaitHint, 30000)) {
            throw std::runtime_error("service: " + Fill(Tr("%1 did not stop"), {Utf8(name)}));
        }
    }
}

int Remove()
{
    const std::wstring folder = Folder();
    const std::wstring name = ServiceName(folder);
    const ServiceHandle manager(Manager(SC_MANAGER_CONNECT));
    const ServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST)
            throw std::runtime_error("service: " +
                                     Fill(Tr("no service guards %1 (%2)"), {Utf8(folder), Utf8(name)}));
        Fail(Fill(Tr("cannot open %1"), {Utf8(name)}), error);
    }
    // Stopped first: Windows only marks a running service for deletion, and its name would stay
    // taken until it ended.
    Stop(service.Get(), name);
    if (!DeleteService(service.Get()))
        Fail(Fill(Tr("cannot remove %1"), {Utf8(name)}));
    // Only now, as the guard may write its last lines to the log while it stops. A key that is
    // already gone is no error.
    const LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str());
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
        Fail(Fill(Tr("removed %1 but not its event log source"), {Utf8(name)}), static_cast<DWORD>(removed));
    std::printf("service: %s\n", Fill(Tr("removed %1"), {Utf8(name)}).c_str());
    return 0;
}

// What the service manager needs while the guard runs.
struct Running {
    // Not owned: the caller's command, which must live until RunUnderManager returns.
    const Command* command = nullptr;
    std::wstring name;
    SERVICE_STATUS_HANDLE status = nullptr;
    // Raised by each pending report, which is how the manager sees that the service moves on.
    DWORD checkpoint = 0;
    int code = 0;
};
// One for the process, as the service is the only one in it. RunUnderManager fills in command and
// name, ServiceMain the status handle and the code; OnControl reaches it through Report.
Running running;

void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD wait = 0)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Stop and shutdown are accepted only while running, so none arrives before the guard's start
    // or after a stop has begun.
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // A code other than 0 is the guard's own, not one of Windows': the manager gets 1066 as the
    // error and the code, such as 1, beside it.
    status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = exitCode;
    status.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : ++running.checkpoint;
    status.dwWaitHint = wait;
    SetServiceStatus(running.status, &status);
}

// Called on the dispatcher's thread while the guard runs on ServiceMain's, so it only asks for the
// end and returns.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // The guard ends at its next beat, within a second.
        RequestTermination(SIGTERM);
        // Not yet stopped: ServiceMain reports that once the guard has returned.
        Report(SERVICE_STOP_PENDING, 0, 5000);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
    default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// A standard stream led into a pipe whose lines become events of one type
// in the Application log, until the end of the guard.
//
// A service starts with no standard streams, and the run-time's stdout
// and stderr then have no descriptor that freopen could replace (Wine's
// refuses them). So the stream takes the contents of a stream opened on
// the pipe, and gets its own back at the end.
class StreamToEventLog {
public:
    StreamToEventLog(std::FILE* stream, HANDLE source, WORD type)
        : stream_(stream), original_(*stream), source_(source), type_(type)
    {
        HANDLE write = nullptr;
        if (!CreatePipe(&read_, &write, nullptr, 0))
            Fail(Tr("cannot make a pipe for the event log"));
        const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(write), _O_WRONLY | _O_BINARY);
        pipe_ = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
        // The descriptor takes over the write handle, and the stream takes over the descriptor. So
        // what must be closed here is whichever of the two was reached last.
        if (pipe_ == nullptr) {
            if (descriptor < 0)
                CloseHandle(write);
            else
                _close(descriptor);
            CloseHandle(read_);
            throw std::runtime_error(std::string("service: ") + Tr("cannot lead the guard's output to the event log"));
        }
        *stream_ = *pipe_;
        // Unbuffered, so that each line reaches the log when it is printed and not when a buffer
        // fills.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        reader_ = std::thread([this] { Forward(); });
    }
    ~StreamToEventLog()
    {
        // The pipe's only writer closes: the reader ends after the last line.
        std::fflush(stream_);
        *stream_ = original_;
        std::fclose(pipe_);
        // After the close above, or the thread would wait in ReadFile for ever; and before read_
        // is closed, which it still uses.
        reader_.join();
        CloseHandle(read_);
    }
    StreamToEventLog(const StreamToEventLog&) = delete;
    StreamToEventLog& operator=(const StreamToEventLog&) = delete;

private:
    void Forward()
    {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            // The pipe delivers pieces, not lines: after "ab\ncd" the line ab is written and cd
            // waits for its line feed or for the end of the pipe.
            pending.append(buffer, got);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                Write(pending.substr(0, end));
        }
        if (!pending.empty())
            Write(pending);
    }
    void Write(std::string line) const
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::wstring text = LineText(line);
        const wchar_t* strings[] = {text.c_str()};
        ReportEventW(source_, type_, 0, type_ == EVENTLOG_ERROR_TYPE ? GUARD_ERROR : GUARD_LINE, nullptr, 1, 0, strings,
                     nullptr);
    }

    std::FILE* stream_;
    // The contents, not the pointer: stdout and stderr stay at their addresses, and only what they
    // hold is exchanged.
    const std::FILE original_;
    HANDLE source_;
    WORD type_;
    HANDLE read_ = nullptr;
    std::FILE* pipe_ = nullptr;
    std::thread reader_;
};

class EventSource {
public:
    explicit EventSource(const std::wstring& name) : source_(RegisterEventSourceW(nullptr, name.c_str())) {}
    ~EventSource()
    {
        if (source_)
            DeregisterEventSource(source_);
    }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    HANDLE Get() const { return source_; }

private:
    HANDLE source_;
};

int GuardWithEvents(HANDLE source)
{
    // Both live until the function returns, so what the handlers below print to stderr still
    // becomes an error event. Their destructors then wait for the last lines, before ServiceMain
    // reports the end.
    const StreamToEventLog actions(stdout, source, EVENTLOG_INFORMATION_TYPE);
    const StreamToEventLog errors(stderr, source, EVENTLOG_ERROR_TYPE);
    try {
        return RunGuard(*running.command);
    } catch (const Exception& error) {
        std::fprintf(stderr, "tuvra-cli: %s\n", WithFullStop(error.Message()).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tuvra-cli: %s\n", error.what());
    }
    return 1;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    // Must come first, as it gives the handle that each report needs.
    running.status = RegisterServiceCtrlHandlerExW(running.name.c_str(), OnControl, nullptr);
    if (!running.status)
        return;
    Report(SERVICE_START_PENDING, 0, 5000);
    const EventSource source(running.name);
    int code = 1;
    try {
        // From here the manager may send a stop, even before the guard has begun its work.
        Report(SERVICE_RUNNING);
        code = GuardWithEvents(source.Get());
    } catch (const std::exception& error) {
        // The output could not be led to the log: the error goes there alone.
        const std::wstring text = LineText(error.what());
        const wchar_t* strings[] = {text.c_str()};
        ReportEventW(source.Get(), EVENTLOG_ERROR_TYPE, 0, GUARD_ERROR, nullptr, 1, 0, strings, nullptr);
    }
    // Stored before the report: once the service counts as stopped the dispatcher returns, and
    // RunUnderManager reads the code.
    running.code = code;
    Report(SERVICE_STOPPED, static_cast<DWORD>(code));
}

// A service ends on the manager's stop or shutdown only, not on the
// console events a service process still gets, such as a user's log-off:
// taken here, before the guard's handler sees them.
BOOL WINAPI IgnoreConsoleEvent(DWORD)
{
    // TRUE means handled: the handlers registered before this one, and the default that would end
    // the process, are not reached.
    return TRUE;
}

int RunUnderManager(const Command& command)
{
    if (!SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE))
        Fail(Tr("cannot set the console's events aside"));
    running.command = &command;
    running.name = ServiceName(Folder());
    SERVICE_TABLE_ENTRYW table[] = {{running.name.data(), ServiceMain}, {nullptr, nullptr}};
    // Blocks until the service has stopped; ServiceMain runs on another thread meanwhile. In a
    // console there is no manager to connect to, which gets a text of its own.
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            throw std::runtime_error(std::string("service: ") +
                                     Tr("'service run' is for the service manager to start; in a console use "
                                        "'guard' with the same options"));
        Fail(Tr("cannot reach the service manager"), error);
    }
    return running.code;
}

} // namespace

int RunService(const Command& command)
{
    if (command.serviceAction == "install")
        return Install(command);
    if (command.serviceAction == "remove")
        return Remove();
    // Only run is left, as ReadServiceWords lets no other action through.
    return RunUnderManager(command);
}
