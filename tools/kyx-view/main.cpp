// kyx-view: a standalone host for a Kyx module. This build plays live through JACK; the
// editor window is still to come, so the window-less live chain is all it runs.

#include "Commands.h"
#include "FilePlayer.h"
#include "Files.h"
#include "LiveAudio.h"
#include "Options.h"
#include "Session.h"
#include "ViewOptions.h"
#include "kyxhost/HostCallbackRecorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>

#ifndef KYX_VIEW_DEFAULT_MODULE
#error "KYX_VIEW_DEFAULT_MODULE must name the module's path relative to this tool"
#endif

namespace kyxview {
namespace {

using kyxrender::ModuleSession;
using kyxrender::RenderError;

// A host that answers like kyx-render's but keeps no record: a live session runs for hours.
class LiveHost : public kyxhost::HostCallbackRecorder {
public:
    std::intptr_t handle(const kyxhost::HostCall& call) override { return defaultAnswer(call); }
};

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void installStopSignals() {
    if (::pipe(signalPipe) != 0) {
        throw RenderError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // A reader of the replies that goes away must not end the session.
    std::signal(SIGPIPE, SIG_IGN);
}

bool fileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::string fileStem(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name.empty() ? "kyx-view" : name;
}

const char* stateText(LiveStatus::State state) {
    return state == LiveStatus::State::Running ? "running" : "server gone";
}

// The status line on standard error: in place on a terminal, refreshed about once a second;
// otherwise a line of its own whenever something other than the load changes.
class StatusLine {
public:
    explicit StatusLine(std::string client) : client_(std::move(client)) {
        terminal_ = kyxrender::standardErrorIsTerminal();
    }

    void update(const LiveStatus& s, bool force = false) {
        const auto now = std::chrono::steady_clock::now();
        const bool changed = s.state != last_.state || s.sampleRate != last_.sampleRate ||
                             s.blockSize != last_.blockSize || s.xruns != last_.xruns;
        if (s.xruns > last_.xruns && printedOnce_) {
            const auto fresh = s.xruns - last_.xruns;
            message(fresh == 1 ? "xrun (" + std::to_string(s.xruns) + " so far)"
                               : std::to_string(fresh) + " xruns (" + std::to_string(s.xruns) +
                                     " so far)");
        }
        const bool due = now - lastPrint_ >= std::chrono::seconds(1);
        if (!(force || changed || (terminal_ && due))) {
            return;
        }
        char line[256];
        std::snprintf(
            line, sizeof line, "%s: JACK %s, %u Hz, %u frames, DSP load %.1f %%, %llu xrun%s",
            client_.c_str(), stateText(s.state), s.sampleRate, s.blockSize, double(s.dspLoad),
            static_cast<unsigned long long>(s.xruns), s.xruns == 1 ? "" : "s");
        if (terminal_) {
            std::fprintf(stderr, "\r%s\033[K", line);
            open_ = true;
        } else {
            std::fprintf(stderr, "%s\n", line);
        }
        std::fflush(stderr);
        last_ = s;
        lastPrint_ = now;
        printedOnce_ = true;
    }

    // Any other line on standard error, kept apart from the status line.
    void message(const std::string& text) {
        endLine();
        std::fprintf(stderr, "kyx-view: %s\n", text.c_str());
        std::fflush(stderr);
    }

    void endLine() {
        if (open_) {
            std::fputc('\n', stderr);
            open_ = false;
        }
    }

private:
    std::string client_;
    bool terminal_ = false;
    bool open_ = false;
    bool printedOnce_ = false;
    LiveStatus last_;
    std::chrono::steady_clock::time_point lastPrint_{};
};

void reply(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

std::string describeParameter(ModuleSession& session, int index) {
    const std::string label = session.parameterLabel(index);
    return session.parameterName(index) + " = " + session.parameterDisplay(index) +
           (label.empty() ? "" : " " + label);
}

void applyStartSettings(ModuleSession& session, const ViewOptions& o,
                        const std::vector<std::string>& programNames) {
    if (o.program) {
        session.selectProgram(kyxrender::findProgram(programNames, *o.program));
    }
    for (const TextSetting& s : o.settings) {
        session.setParameterFromText(kyxrender::resolveParameter(session, s.name), s.text);
    }
}

// Runs one command from standard input; false for quit.
bool runCommand(const Command& c, ModuleSession& session, std::mutex& control,
                const std::vector<std::string>& programNames, LiveAudio& live, StatusLine& status) {
    switch (c.kind) {
    case Command::Kind::None:
        return true;
    case Command::Kind::Quit:
        return false;
    case Command::Kind::Help:
        reply(commandHelpText());
        return true;
    case Command::Kind::Status: {
        const LiveStatus s = live.status();
        char line[160];
        std::snprintf(line, sizeof line, "JACK %s, %u Hz, %u frames, DSP load %.1f %%, %llu xruns",
                      stateText(s.state), s.sampleRate, s.blockSize, double(s.dspLoad),
                      static_cast<unsigned long long>(s.xruns));
        reply(line);
        status.update(s, true);
        return true;
    }
    case Command::Kind::Program: {
        std::lock_guard<std::mutex> lock(control);
        const int number = kyxrender::findProgram(programNames, c.name);
        session.selectProgram(number);
        reply("program " + std::to_string(number) + ": " + session.programName());
        return true;
    }
    case Command::Kind::Set: {
        std::lock_guard<std::mutex> lock(control);
        const int index = kyxrender::resolveParameter(session, c.name);
        // The module reads the text as its own text entry does; the value it lands on then
        // goes through the record's parameter call, the path an editor follows as well.
        session.setParameterFromText(index, c.text);
        session.setParameterNormalised(index, session.parameterNormalised(index));
        reply(describeParameter(session, index));
        return true;
    }
    }
    return true;
}

// Standard input split into lines, read without blocking the loop.
class LineReader {
public:
    bool open() const { return open_; }

    // Reads what is there; answers complete lines (an over-long one as a single marker line
    // that parseCommand refuses).
    std::vector<std::string> read() {
        std::vector<std::string> lines;
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                open_ = false;
                if (!pending_.empty() || overlong_) {
                    lines.push_back(take());
                }
            }
            return lines;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                lines.push_back(take());
            } else if (pending_.size() <= MaxCommandLine) {
                pending_.push_back(chunk[i]);
            } else {
                overlong_ = true;
            }
        }
        return lines;
    }

private:
    std::string take() {
        std::string line = overlong_ ? std::string(MaxCommandLine + 1, 'x') : pending_;
        pending_.clear();
        overlong_ = false;
        return line;
    }

    bool open_ = true;
    bool overlong_ = false;
    std::string pending_;
};

int run(const ViewOptions& o) {
    const std::string modulePath =
        o.module.empty() ? kyxrender::executableDirectory() + KYX_VIEW_DEFAULT_MODULE : o.module;
    if (o.module.empty() && !fileExists(modulePath)) {
        throw RenderError("no module at '" + modulePath +
                          "': build the GravelmorKyx target, or name one with --module PATH");
    }

    // Everything that can be refused is refused before the server sees a client.
    std::unique_ptr<PlayFile> play;
    if (!o.play.empty()) {
        play = std::make_unique<PlayFile>(o.play);
    }
    ModuleSession session(modulePath, std::make_shared<LiveHost>());
    // Names are read once, before audio: asking the module for them switches programs.
    const std::vector<std::string> programNames = session.programNames();
    applyStartSettings(session, o, programNames);

    installStopSignals();
    std::mutex control;
    LiveAudio::Config config;
    config.server = o.server;
    config.clientName = o.clientName.empty() ? fileStem(modulePath) : o.clientName;
    config.connect = o.connect;
    config.play = play.get();
    LiveAudio live(session, control, config);

    StatusLine status(live.clientName());
    if (!o.noEditor) {
        status.message("this build has no editor window yet; playing without one");
    }
    for (const auto& w : live.connectWarnings()) {
        status.message(w);
    }
    status.update(live.status(), true);

    LineReader input;
    bool running = true;
    int exitStatus = 0;
    while (running) {
        pollfd fds[3] = {{signalPipe[0], POLLIN, 0},
                         {live.eventDescriptor(), POLLIN, 0},
                         {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = input.open() ? 3 : 2;
        if (::poll(fds, count, 250) < 0 && errno != EINTR) {
            throw RenderError(std::string("poll: ") + std::strerror(errno));
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            live.acknowledge();
            live.service();
            const std::string error = live.takeSetUpError();
            if (!error.empty()) {
                status.message("could not set the module up: " + error);
            }
        }
        const LiveStatus s = live.status();
        if (s.state == LiveStatus::State::ServerGone) {
            status.update(s, true);
            const std::string reason = live.shutdownReason();
            status.message("the JACK server went away" +
                           (reason.empty() ? "" : " (" + reason + ")") + "; stopping");
            exitStatus = 1;
            break;
        }
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            for (const std::string& line : input.read()) {
                try {
                    if (!runCommand(parseCommand(line), session, control, programNames, live,
                                    status)) {
                        running = false;
                        break;
                    }
                } catch (const std::exception& e) {
                    reply(std::string("error: ") + e.what());
                }
            }
        }
        status.update(live.status());
    }
    status.endLine();
    live.close();
    return exitStatus;
}

} // namespace
} // namespace kyxview

int main(int argc, char** argv) {
    using namespace kyxview;
    try {
        const ViewOptions options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(helpText(), stdout);
            return 0;
        }
        return run(options);
    } catch (const kyxrender::UsageError& e) {
        std::fprintf(stderr, "kyx-view: %s (see kyx-view --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyx-view: %s\n", e.what());
        return 1;
    }
}
