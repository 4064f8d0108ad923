// kyx-view: a standalone host for a Kyx module's editor. It opens the editor in a window of
// its own and answers what a host answers; with --jack it also plays the module live.

#include "ViewOptions.h"
#include "kyxhost/EditorHost.h"
#include "kyxhost/EditorWindow.h"
#include "kyxhost/Errors.h"
#include "kyxhost/Files.h"
#include "kyxhost/Host.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(KYX_VIEW_LIVE)
#include "Commands.h"
#include "FilePlayer.h"
#include "LiveAudio.h"

#include <poll.h>
#include <unistd.h>
#endif

#ifndef KYX_VIEW_DEFAULT_MODULE
#error "KYX_VIEW_DEFAULT_MODULE must name the module's path relative to this tool"
#endif

namespace kyxview {
namespace {

using gravelmor::host::HostOpBeginEdit;
using gravelmor::host::HostOpEndEdit;
using gravelmor::host::HostOpParameterChanged;
using kyxhost::EditorSize;
using kyxhost::EditorWindow;
using kyxhost::OpenEditor;
using kyxhost::Session;
using kyxhost::ToolError;
using kyxhost::WindowError;

void reply(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

// The host the module talks to. It keeps no record (a session runs for hours) and prints the
// parameter changes and edit gestures of the editor as they arrive. The editor calls from the
// window thread, inside its idle; a change from any other thread is printed without asking
// the module for its display text, which only the window thread may do.
class ViewHost : public kyxhost::Host {
public:
    // Names read once, before the editor opens; the instance for the display texts.
    void attach(kyxhost::Instance* instance, std::vector<std::string> names) {
        // The instance last: a call from another thread that sees it sees the names too.
        names_ = std::move(names);
        windowThread_ = std::this_thread::get_id();
        instance_.store(instance);
    }
    void detach() { instance_ = nullptr; }

    std::intptr_t handle(const kyxhost::HostCall& call) override {
        kyxhost::Instance* instance = instance_.load();
        if (call.record == nullptr || instance == nullptr) {
            return answer(call);
        }
        switch (call.opcode) {
        case HostOpParameterChanged: {
            std::string line = name(call.index) + " = ";
            char number[64];
            if (std::this_thread::get_id() == windowThread_ && call.index >= 0 &&
                call.index < std::int32_t(names_.size())) {
                const std::string label = instance->getParameterLabel(call.index);
                line += instance->getParameterDisplay(call.index) +
                        (label.empty() ? "" : " " + label) + " ";
                std::snprintf(number, sizeof number, "(parameter %d, %.6g)", int(call.index),
                              double(call.opt));
            } else {
                std::snprintf(number, sizeof number, "%.6g (parameter %d)", double(call.opt),
                              int(call.index));
            }
            reply(line + number);
            break;
        }
        case HostOpBeginEdit:
            reply("begin edit " + name(call.index) + " (parameter " + std::to_string(call.index) +
                  ")");
            break;
        case HostOpEndEdit:
            reply("end edit " + name(call.index) + " (parameter " + std::to_string(call.index) +
                  ")");
            break;
        default:
            break;
        }
        return answer(call);
    }

private:
    std::string name(std::int32_t index) const {
        return index >= 0 && index < std::int32_t(names_.size()) ? names_[std::size_t(index)]
                                                                 : "parameter";
    }

    std::atomic<kyxhost::Instance*> instance_{nullptr};
    std::vector<std::string> names_;
    std::thread::id windowThread_;
};

std::string fileStem(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name.empty() ? "kyx-view" : name;
}

void applyStartSettings(Session& session, const ViewOptions& o,
                        const std::vector<std::string>& programNames) {
    if (o.program) {
        session.selectProgram(kyxhost::findProgram(programNames, *o.program));
    }
    for (const TextSetting& s : o.settings) {
        const std::string note =
            session.setParameterAsTyped(kyxhost::resolveParameter(session, s.name), s.text);
        if (!note.empty()) {
            std::fprintf(stderr, "kyx-view: %s\n", note.c_str());
        }
    }
}

std::string windowTitle(const std::string& effect, const std::string& program,
                        const std::string& live) {
    std::string title = effect;
    if (!program.empty()) {
        title += " - " + program;
    }
    if (!live.empty()) {
        title += " - " + live;
    }
    return title;
}

std::string modulePathFor(const ViewOptions& o) {
    return kyxhost::modulePath(o.module, KYX_VIEW_DEFAULT_MODULE);
}

int runSnapshot(const ViewOptions& o) {
    const std::string modulePath = modulePathFor(o);
    // Outlives the instance: the module may keep its connection to it until it is closed.
    kyxhost::SnapshotDisplay display;
    Session session(modulePath);
    applyStartSettings(session, o, session.programNames());
    kyxhost::writeEditorSnapshot(session.instance().record(), o.snapshot);
    if (!o.saveProgram.empty()) {
        session.saveChunk(o.saveProgram, true);
    }
    return 0;
}

#if defined(KYX_VIEW_LIVE)

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void installStopSignals() {
    if (::pipe(signalPipe) != 0) {
        throw ToolError(std::string("cannot create a pipe: ") + std::strerror(errno));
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

const char* stateText(LiveStatus::State state) {
    return state == LiveStatus::State::Running ? "running" : "server gone";
}

// The status line on standard error: in place on a terminal, refreshed about once a second;
// otherwise a line of its own whenever something other than the load changes.
class StatusLine {
public:
    explicit StatusLine(std::string client) : client_(std::move(client)) {
        terminal_ = kyxhost::standardErrorIsTerminal();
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

std::string describeParameter(Session& session, int index) {
    const std::string label = session.parameterLabel(index);
    return session.parameterName(index) + " = " + session.parameterDisplay(index) +
           (label.empty() ? "" : " " + label);
}

// Runs one command from standard input; false for quit.
bool runCommand(const Command& c, Session& session, std::mutex& control,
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
        const int number = kyxhost::findProgram(programNames, c.name);
        session.selectProgram(number);
        reply("program " + std::to_string(number) + ": " + session.programName());
        return true;
    }
    case Command::Kind::Set: {
        std::lock_guard<std::mutex> lock(control);
        const int index = kyxhost::resolveParameter(session, c.name);
        // The text is read as --set reads it; the value it lands on then goes through the
        // record's parameter call, the path an editor follows as well.
        const std::string note = session.setParameterAsTyped(index, c.text);
        if (!note.empty()) {
            std::fprintf(stderr, "kyx-view: %s\n", note.c_str());
        }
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

#endif // KYX_VIEW_LIVE

#if defined(KYX_VIEW_LIVE)
std::string liveSummary(const LiveStatus& s) {
    if (s.state == LiveStatus::State::ServerGone) {
        return "JACK server gone: close the window to end";
    }
    char line[160];
    std::snprintf(line, sizeof line, "JACK %s, %u Hz, %u frames, DSP load %.1f %%, %llu xrun%s",
                  stateText(s.state), s.sampleRate, s.blockSize, double(s.dspLoad),
                  static_cast<unsigned long long>(s.xruns), s.xruns == 1 ? "" : "s");
    return line;
}
#endif

int run(const ViewOptions& o) {
    if (!o.snapshot.empty()) {
        return runSnapshot(o);
    }
    const std::string modulePath = modulePathFor(o);
#if defined(KYX_VIEW_LIVE)
    // Everything that can be refused is refused before the server sees a client.
    std::unique_ptr<PlayFile> play;
    if (!o.play.empty()) {
        play = std::make_unique<PlayFile>(o.play);
    }
#endif
    auto host = std::make_shared<ViewHost>();
    Session session(modulePath, host);
    // Names are read once, before audio: asking the module for them switches programs.
    const std::vector<std::string> programNames = session.programNames();
    applyStartSettings(session, o, programNames);
    std::vector<std::string> parameterNames;
    for (int i = 0; i < session.parameterCount(); ++i) {
        parameterNames.push_back(session.parameterName(i));
    }
    const std::string effect = fileStem(modulePath);

    bool withEditor = !o.noEditor;
    std::optional<EditorSize> size;
    if (withEditor) {
        size = kyxhost::editorSize(session.instance().record());
        if (!size) {
            if (!o.jack) {
                throw ToolError("the module '" + modulePath +
                                "' has no editor: its record reports none, or an empty "
                                "rectangle");
            }
            withEditor = false;
        }
    }

    // Serialises every call into the module made off the audio thread.
    std::mutex control;
#if defined(KYX_VIEW_LIVE)
    installStopSignals();
    std::unique_ptr<LiveAudio> live;
    std::unique_ptr<StatusLine> status;
    if (o.jack) {
        LiveAudio::Config config;
        config.server = o.server;
        config.clientName = o.clientName.empty() ? fileStem(modulePath) : o.clientName;
        config.connect = o.connect;
        config.play = play.get();
        live = std::make_unique<LiveAudio>(session, control, config);
        status = std::make_unique<StatusLine>(live->clientName());
        if (!o.noEditor && !withEditor) {
            status->message("the module has no editor; playing without the editor window");
        }
        for (const auto& w : live->connectWarnings()) {
            status->message(w);
        }
        status->update(live->status(), true);
    }
    LineReader input;
    bool serverGone = false;
#endif

    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<OpenEditor> editor;
    auto title = [&] {
        std::string liveText;
#if defined(KYX_VIEW_LIVE)
        if (live) {
            liveText = liveSummary(live->status());
        }
#endif
        return windowTitle(effect, session.programName(), liveText);
    };
    if (withEditor) {
        host->attach(&session.instance(), parameterNames);
        try {
            window = EditorWindow::create(title(), size->width, size->height);
        } catch (const WindowError& e) {
#if defined(KYX_VIEW_LIVE)
            // Live audio needs no window: a box without a display still plays.
            if (live) {
                status->message(std::string(e.what()) + "; playing without the editor window");
            } else {
                throw;
            }
#else
            throw;
#endif
        }
        if (window) {
            std::lock_guard<std::mutex> lock(control);
            session.instance().setKnobMode(o.knobMode);
            editor = std::make_unique<OpenEditor>(session.instance().record(), *window);
        }
    }

    int exitStatus = 0;
    bool running = true;
    while (running) {
        int timeout = 250;
        if (editor) {
            {
                std::lock_guard<std::mutex> lock(control);
                timeout = editor->idleIfDue();
                window->setTitle(title());
            }
            window->pump();
            if (window->closeRequested()) {
                break;
            }
        }
#if defined(KYX_VIEW_LIVE)
        enum { Signal, Window, Live, Input };
        pollfd fds[4] = {{signalPipe[0], POLLIN, 0},
                         {window ? window->eventDescriptor() : -1, POLLIN, 0},
                         {live && !serverGone ? live->eventDescriptor() : -1, POLLIN, 0},
                         {live && input.open() ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 4, timeout) < 0 && errno != EINTR) {
            throw ToolError(std::string("poll: ") + std::strerror(errno));
        }
        if ((fds[Signal].revents & POLLIN) != 0) {
            break;
        }
        if (!live) {
            continue;
        }
        if ((fds[Live].revents & POLLIN) != 0) {
            live->acknowledge();
            live->service();
            const std::string error = live->takeSetUpError();
            if (!error.empty()) {
                status->message("could not set the module up: " + error);
            }
        }
        const LiveStatus s = live->status();
        if (s.state == LiveStatus::State::ServerGone && !serverGone) {
            status->update(s, true);
            const std::string reason = live->shutdownReason();
            exitStatus = 1;
            if (!window) {
                status->message("the JACK server went away" +
                                (reason.empty() ? "" : " (" + reason + ")") + "; stopping");
                break;
            }
            // The editor stays usable; the user ends it by closing the window.
            status->message("the JACK server went away" +
                            (reason.empty() ? "" : " (" + reason + ")") +
                            "; close the window to end");
            serverGone = true;
        }
        if ((fds[Input].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            for (const std::string& line : input.read()) {
                try {
                    if (!runCommand(parseCommand(line), session, control, programNames, *live,
                                    *status)) {
                        running = false;
                        break;
                    }
                } catch (const std::exception& e) {
                    reply(std::string("error: ") + e.what());
                }
            }
        }
        if (!serverGone) {
            status->update(live->status());
        }
#else
        window->wait(timeout);
#endif
    }
    {
        std::lock_guard<std::mutex> lock(control);
        editor.reset();
    }
    host->detach();
    window.reset();
#if defined(KYX_VIEW_LIVE)
    if (status) {
        status->endLine();
    }
    if (live) {
        live->close();
    }
#endif
    if (!o.saveProgram.empty()) {
        session.saveChunk(o.saveProgram, true);
    }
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
    } catch (const kyxhost::UsageError& e) {
        std::fprintf(stderr, "kyx-view: %s (see kyx-view --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyx-view: %s\n", e.what());
        return 1;
    }
}
