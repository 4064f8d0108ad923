#include "Child.h"

#include "Context.h"
#include "Interposer.h"
#include "Scenarios.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kyxvalidate {

namespace {

std::string executablePath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        throw std::runtime_error("cannot find the validator's own executable");
    }
    path[n] = '\0';
    return path;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string callsText(const StatusPage& page) {
    std::string text;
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

std::string signalText(int signal) {
    const char* name = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    return std::string("SIG") + (name != nullptr ? name : std::to_string(signal)) + " (" +
           (description != nullptr ? description : "?") + ")";
}

} // namespace

ChildResult runInChild(const Options& options, const std::string& scenario, bool preload) {
    ChildResult result;
    const auto start = std::chrono::steady_clock::now();

    const int fd = memfd_create("kyx-validate-status", 0);
    if (fd < 0 || ftruncate(fd, sizeof(StatusPage)) != 0) {
        throw std::runtime_error(std::string("cannot create the status page: ") +
                                 std::strerror(errno));
    }
    void* mapping = mmap(nullptr, sizeof(StatusPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        throw std::runtime_error("cannot map the status page");
    }
    auto* page = static_cast<StatusPage*>(mapping);
    page->figures = Figures{};

    const std::string self = executablePath();
    std::vector<std::string> args = {self};
    for (auto& a : childArguments(options, scenario, fd)) {
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string preloadValue = directoryOf(self) + "/" + interposer::LibraryName;

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (preload) {
            setenv("LD_PRELOAD", preloadValue.c_str(), 1);
        }
        execv(self.c_str(), argv.data());
        _exit(127);
    }

    int status = 0;
    bool hung = false;
    std::uint64_t lastBeat = page->heartbeat.load();
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t beat = page->heartbeat.load();
        const auto now = std::chrono::steady_clock::now();
        if (beat != lastBeat) {
            lastBeat = beat;
            lastChange = now;
        } else if (std::chrono::duration<double>(now - lastChange).count() > options.hangSeconds) {
            hung = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    result.cases = page->cases;
    result.figures = page->figures;
    result.detail = std::string(page->detail, strnlen(page->detail, sizeof page->detail));
    if (hung) {
        result.verdict = Verdict::Fail;
        result.reason = "hang: no call returned for " +
                        std::to_string(static_cast<long>(options.hangSeconds)) + " s " +
                        callsText(*page);
    } else if (page->finished.load() != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.verdict = page->verdict;
        result.reason = std::string(page->reason, strnlen(page->reason, sizeof page->reason));
        result.failures = page->failures;
        result.warnings = page->warnings;
    } else if (WIFSIGNALED(status)) {
        result.verdict = Verdict::Fail;
        result.reason = "crashed with " + signalText(WTERMSIG(status)) + " " + callsText(*page);
    } else {
        result.verdict = Verdict::Fail;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.reason =
            code == 127 && page->heartbeat.load() == 0
                ? "could not start the scenario's process"
                : "the process exited with status " + std::to_string(code) + " " + callsText(*page);
    }
    if (result.verdict == Verdict::Fail && result.failures == 0) {
        result.failures = 1;
    }
    munmap(mapping, sizeof(StatusPage));
    close(fd);
    return result;
}

int childMain(const Options& options) {
    void* mapping =
        mmap(nullptr, sizeof(StatusPage), PROT_READ | PROT_WRITE, MAP_SHARED, options.statusFd, 0);
    if (mapping == MAP_FAILED) {
        std::fprintf(stderr, "kyx-validate: the child cannot map its status page\n");
        return 3;
    }
    auto* page = static_cast<StatusPage*>(mapping);
    const Scenario* scenario = findScenario(options.childScenario);
    if (scenario == nullptr) {
        return 3;
    }
    Context context(options, *page, scenario->name);
    try {
        scenario->run(context);
    } catch (const std::exception& e) {
        context.fail("%s", e.what());
    } catch (...) {
        context.fail("an exception of unknown type reached the validator");
    }
    try {
        context.unload();
    } catch (const std::exception& e) {
        context.fail("%s", e.what());
    }
    context.finish();
    return 0;
}

} // namespace kyxvalidate
