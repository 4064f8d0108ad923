/*
 * Runs one scenario in a process of its own and turns the way that process ended into a result, so
 * a crash or a hang does not take the validator down. The parent creates a status page in shared
 * memory, starts its own executable again with a token for that page, and watches the heartbeat in
 * it. The child opens the page by the token, runs the scenario and leaves its verdict there.
 * Because the page outlives the child, the parent can still read which call was in progress. Each
 * platform supplies the same set of helpers for pages and processes.
 */
#include "Child.h"

#include "Context.h"
#include "Interposer.h"
#include "Scenarios.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kyxvalidate {

namespace {

// Joins the calls of the slots in use: "process" in slot 0 and "idle" in slot 1 give "in process;
// host thread: idle". The length is bounded because the child may have died while writing, leaving
// no terminator.
std::string callsText(const StatusPage& page) {
    std::string text;
    // A further slot needs a name here too: entries without an initialiser are null pointers,
    // which must not be appended to a string.
    const char* names[ThreadSlots] = {"", "host thread: "};
    for (int slot = 0; slot < ThreadSlots; ++slot) {
        const char* call = page.calls[slot];
        const std::size_t n = strnlen(call, sizeof page.calls[slot]);
        if (n == 0) {
            continue;
        }
        text += text.empty() ? "" : "; ";
        text += names[slot];
        text += std::string(call, n);
    }
    return text.empty() ? "before the first call" : "in " + text;
}

// How a child ended.
struct Ending {
    // Decides how `code` is to be read: as an exit status, a signal number or an exception code.
    enum class Kind { Exited, Signalled, Crashed } kind = Kind::Exited;
    unsigned code = 0;
};

#if defined(_WIN32)

// The status page is a file mapping whose handle the child inherits; its number is the token.
struct Page {
    HANDLE mapping = nullptr;
    StatusPage* page = nullptr;
    std::uintptr_t token() const { return reinterpret_cast<std::uintptr_t>(mapping); }
};

// The TRUE in the security attributes makes the handle inheritable. Together with handle
// inheritance in `startChild`, it is valid in the child under the same number, which is why a
// plain number serves as the token.
Page createPage() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Page p;
    p.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                   sizeof(StatusPage), nullptr);
    if (p.mapping == nullptr) {
        throw std::runtime_error("cannot create the status page");
    }
    p.page = static_cast<StatusPage*>(
        MapViewOfFile(p.mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StatusPage)));
    if (p.page == nullptr) {
        throw std::runtime_error("cannot map the status page");
    }
    std::memset(static_cast<void*>(p.page), 0, sizeof(StatusPage));
    return p;
}

void releasePage(Page& p) {
    UnmapViewOfFile(p.page);
    CloseHandle(p.mapping);
}

StatusPage* openPage(std::uintptr_t token) {
    return static_cast<StatusPage*>(MapViewOfFile(reinterpret_cast<HANDLE>(token),
                                                  FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StatusPage)));
}

std::string executablePath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit is cut and answered with the full buffer size, so that case is an
    // error as well.
    if (n == 0 || n >= sizeof path) {
        throw std::runtime_error("cannot find the validator's own executable");
    }
    return std::string(path, n);
}

// One argument as the C runtime splits a command line again.
std::string quoted(const std::string& arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there each is doubled and one more escapes
        // the quote, so one backslash and a quote become three backslashes and a quote. Before any
        // other character they stay as they are.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes come before the closing quote and must be doubled, or the last one
    // would escape it and the argument would run into the next.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

struct Process {
    HANDLE handle = nullptr;
};

// The preload flag has no effect on this platform, so the parameter is unnamed.
Process startChild(const std::string& self, const std::vector<std::string>& args, bool) {
    std::string line = quoted(self);
    for (const auto& a : args) {
        line += " " + quoted(a);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessA takes the command line through a pointer to non-const characters, hence the
    // copy with its own terminator.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    std::fflush(nullptr);
    if (!CreateProcessA(self.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        throw std::runtime_error("cannot start the scenario's process");
    }
    // Only the process handle is kept. It is closed by `finished` when that answers true, or else
    // by `stop`, so exactly one of the two may end a process.
    CloseHandle(info.hThread);
    return Process{info.hProcess};
}

bool finished(Process& p, Ending& ending) {
    // A timeout of zero makes this a poll that returns at once.
    if (WaitForSingleObject(p.handle, 0) != WAIT_OBJECT_0) {
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(p.handle, &code);
    CloseHandle(p.handle);
    // An exception that ended the process is its exit code (0xC0000005 and the like).
    ending.kind = code >= 0xC0000000u ? Ending::Kind::Crashed : Ending::Kind::Exited;
    ending.code = code;
    return true;
}

void stop(Process& p) {
    TerminateProcess(p.handle, 1);
    // Termination is only requested by the call above; after this wait the child can no longer
    // write to the status page.
    WaitForSingleObject(p.handle, INFINITE);
    CloseHandle(p.handle);
}

std::string endingText(const Ending& e) {
    const char* name = e.code == 0xC0000005u   ? " (access violation)"
                       : e.code == 0xC00000FDu ? " (stack overflow)"
                       : e.code == 0xC000001Du ? " (illegal instruction)"
                       : e.code == 0xC0000094u ? " (integer division by zero)"
                       : e.code == 0xC0000409u ? " (stack buffer overrun)"
                                               : "";
    // The longest text, the one for the integer division, takes 20 + 27 = 47 characters and a
    // terminator, so it fits.
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08X%s", e.code, name);
    return text;
}

// Ends the process with the exception's code as its exit code, which is what lets `finished` in
// the parent tell a crash from an ordinary exit.
LONG WINAPI endOnException(EXCEPTION_POINTERS* info) {
    // The call in progress is already in the status page; the code tells the parent the rest.
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void prepareChild() {
    // An error dialog would hold the child until the parent took it for a hang, so the system's
    // dialogs are turned off.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&endOnException);
}

#else

struct Page {
    int fd = -1;
    StatusPage* page = nullptr;
    std::uintptr_t token() const { return static_cast<std::uintptr_t>(fd); }
};

Page createPage() {
    Page p;
    // Without the close-on-exec flag the descriptor stays open across fork and execv, so its
    // number is a valid token in the child.
    p.fd = memfd_create("kyx-validate-status", 0);
    // A new memory file is empty, and touching a mapping beyond its end raises a signal. Growing
    // it also fills it with zeros, so the heartbeat and the call texts start out empty.
    if (p.fd < 0 || ftruncate(p.fd, sizeof(StatusPage)) != 0) {
        throw std::runtime_error(std::string("cannot create the status page: ") +
                                 std::strerror(errno));
    }
    void* mapping = mmap(nullptr, sizeof(StatusPage), PROT_READ | PROT_WRITE, MAP_SHARED, p.fd, 0);
    if (mapping == MAP_FAILED) {
        throw std::runtime_error("cannot map the status page");
    }
    p.page = static_cast<StatusPage*>(mapping);
    return p;
}

void releasePage(Page& p) {
    munmap(p.page, sizeof(StatusPage));
    close(p.fd);
}

StatusPage* openPage(std::uintptr_t token) {
    void* mapping = mmap(nullptr, sizeof(StatusPage), PROT_READ | PROT_WRITE, MAP_SHARED,
                         static_cast<int>(token), 0);
    return mapping == MAP_FAILED ? nullptr : static_cast<StatusPage*>(mapping);
}

std::string executablePath() {
    char path[4096];
    // `readlink` writes no terminator, so one byte of the buffer is left for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        throw std::runtime_error("cannot find the validator's own executable");
    }
    path[n] = '\0';
    return path;
}

struct Process {
    pid_t pid = -1;
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/opt/kyx-validate" gives "/opt", and a bare name gives the current directory. For a file
    // directly under the root the result is empty, which still works because the caller adds the
    // slash.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

Process startChild(const std::string& self, const std::vector<std::string>& args, bool preload) {
    std::vector<std::string> all = {self};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) {
        // These pointers lead into the strings of `all`, which must not change before `execv`.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string preloadValue = directoryOf(self) + "/" + interposer::LibraryName;
    // Flushed so that the parent's pending output appears before anything the child prints.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (preload) {
            // Set after the fork, so the parent's own environment is unchanged. The dynamic loader
            // reads it when `execv` starts the new image; an inherited value is replaced.
            setenv("LD_PRELOAD", preloadValue.c_str(), 1);
        }
        execv(self.c_str(), argv.data());
        // Reached only when `execv` failed. `_exit` skips the exit handlers and stream buffers
        // copied from the parent, and `runInChild` recognises the 127.
        _exit(127);
    }
    return Process{pid};
}

Ending endingOf(int status) {
    Ending e;
    if (WIFSIGNALED(status)) {
        e.kind = Ending::Kind::Signalled;
        e.code = static_cast<unsigned>(WTERMSIG(status));
    } else {
        e.code = WIFEXITED(status) ? static_cast<unsigned>(WEXITSTATUS(status)) : 255u;
    }
    return e;
}

bool finished(Process& p, Ending& ending) {
    int status = 0;
    // With WNOHANG the call answers 0 while the child runs. Once it answers the pid, the child is
    // reaped and the number may be reused, so `stop` must not follow.
    if (waitpid(p.pid, &status, WNOHANG) != p.pid) {
        return false;
    }
    ending = endingOf(status);
    return true;
}

void stop(Process& p) {
    kill(p.pid, SIGKILL);
    // Collects the killed child so that no zombie remains, and ensures that it has stopped writing
    // to the page.
    waitpid(p.pid, nullptr, 0);
}

std::string endingText(const Ending& e) {
    const int signal = static_cast<int>(e.code);
    // The abbreviation comes without its prefix and is null for an unknown signal, in which case
    // the number is used. Signal 11 on Linux reads "SIGSEGV (Segmentation fault)".
    const char* name = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    return std::string("SIG") + (name != nullptr ? name : std::to_string(signal)) + " (" +
           (description != nullptr ? description : "?") + ")";
}

// Nothing to set up: a signal that nobody handles ends the process, and `waitpid` reports it to
// the parent.
void prepareChild() {}

#endif

} // namespace

ChildResult runInChild(const Options& options, const std::string& scenario, bool preload) {
    ChildResult result;
    const auto start = std::chrono::steady_clock::now();
    Page page = createPage();
    StatusPage* status = page.page;
    // Written before the child starts, so it cannot overwrite the child's figures; a child that
    // dies early leaves these defaults.
    status->figures = Figures{};

    const std::string self = executablePath();
    Process process = startChild(self, childArguments(options, scenario, page.token()), preload);

    Ending ending;
    bool hung = false;
    std::uint64_t lastBeat = status->heartbeat.load();
    auto lastChange = std::chrono::steady_clock::now();
    // The limit counts from the last change of the heartbeat, not from the start. With a limit of
    // 10 s, a scenario that beats every 8 s may run for minutes, while one silent for longer than
    // 10 s is stopped.
    while (!finished(process, ending)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t beat = status->heartbeat.load();
        const auto now = std::chrono::steady_clock::now();
        if (beat != lastBeat) {
            lastBeat = beat;
            lastChange = now;
        } else if (std::chrono::duration<double>(now - lastChange).count() > options.hangSeconds) {
            hung = true;
            stop(process);
            break;
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Taken over however the child ended, so a crash or a hang still shows the cases and details
    // reached by then.
    result.cases = status->cases;
    result.figures = status->figures;
    result.detail = std::string(status->detail, strnlen(status->detail, sizeof status->detail));
    // Tested first because `stop` does not fill in `ending`: after a hang it still holds its
    // defaults, which look like a clean exit with status 0.
    if (hung) {
        result.verdict = Verdict::Fail;
        result.reason = "hang: no call returned for " +
                        std::to_string(static_cast<long>(options.hangSeconds)) + " s " +
                        callsText(*status);
    } else if (status->finished.load() != 0 && ending.kind == Ending::Kind::Exited &&
               ending.code == 0) {
        // The child's own verdict counts only if the page is marked finished and the process then
        // exited with 0. A crash during process shutdown, after the scenario has passed, is
        // therefore still a failure.
        result.verdict = status->verdict;
        result.reason = std::string(status->reason, strnlen(status->reason, sizeof status->reason));
        result.failures = status->failures;
        result.warnings = status->warnings;
        result.moduleUnusable = status->moduleUnusable != 0;
    } else if (ending.kind != Ending::Kind::Exited) {
        result.verdict = Verdict::Fail;
        result.reason = "crashed with " + endingText(ending) + " " + callsText(*status);
    } else {
        result.verdict = Verdict::Fail;
        // Status 127 without a single heartbeat is read as a failed `execv`; with a heartbeat, the
        // scenario had begun and the status is reported like any other.
        result.reason = ending.code == 127 && status->heartbeat.load() == 0
                            ? "could not start the scenario's process"
                            : "the process exited with status " + std::to_string(ending.code) +
                                  " " + callsText(*status);
    }
    // A crash, a hang or an early exit brings no count from the child, so a failed result is made
    // to count as at least one failure.
    if (result.verdict == Verdict::Fail && result.failures == 0) {
        result.failures = 1;
    }
    // Comes last, as the texts above are read from the mapped page until then.
    releasePage(page);
    return result;
}

// Entry point of the started process. Its exit status tells only whether it got through: 3 when
// the page or the scenario is not found, 0 even when the scenario failed, because the verdict
// travels through the page.
int childMain(const Options& options) {
    prepareChild();
    StatusPage* page = openPage(options.statusToken);
    if (page == nullptr) {
        std::fprintf(stderr, "kyx-validate: the child cannot map its status page\n");
        return 3;
    }
    const Scenario* scenario = findScenario(options.childScenario);
    if (scenario == nullptr) {
        return 3;
    }
    Context context(options, *page, scenario->name);
    try {
        // An exception becomes a failure on the page with its message, instead of ending the
        // process and being reported as a crash.
        scenario->run(context);
    } catch (const std::exception& e) {
        context.fail("%s", e.what());
    } catch (...) {
        context.fail("an exception of unknown type reached the validator");
    }
    // Unloading has its own handler and runs after a failed scenario too, so an exception thrown
    // there is recorded as well.
    try {
        context.unload();
    } catch (const std::exception& e) {
        context.fail("%s", e.what());
    }
    // Has to follow the unloading, so that a failure recorded there is still part of the verdict.
    context.finish();
    return 0;
}

} // namespace kyxvalidate
