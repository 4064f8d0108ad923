// kyx-view's live audio through JACK: the client, the status line on standard error and the
// commands on standard input, each a source of the loop.

#include "Commands.h"
#include "FilePlayer.h"
#include "Live.h"
#include "LiveAudio.h"
#include "ViewOptions.h"
#include "kyxhost/Errors.h"
#include "kyxhost/Files.h"
#include "kyxhost/Session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace kyxview {
namespace {

using kyxhost::Session;

// Flushes after each line because standard output into a pipe is block-buffered: without it a
// program reading the replies would wait for an answer still sitting in the buffer.
void reply(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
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

    // Prints only when forced, when something other than the load changed, or, on a terminal, when
    // a second has passed. last_ holds what was last printed, not last seen, so a call that prints
    // nothing must leave it alone.
    void update(const LiveStatus& s, bool force = false) {
        const auto now = std::chrono::steady_clock::now();
        const bool changed = s.state != last_.state || s.sampleRate != last_.sampleRate ||
                             s.blockSize != last_.blockSize || s.xruns != last_.xruns;
        // The first call compares against a zeroed last_, so printedOnce_ keeps earlier xruns out
        // of the messages; they show only in the total. Afterwards a step from 3 to 5 gives "2
        // xruns (5 so far)", and the status line is printed anew below it because the count also
        // sets `changed`.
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
        // A very long client name is cut off here: snprintf stays within the buffer and terminates
        // it.
        char line[256];
        std::snprintf(
            line, sizeof line, "%s: JACK %s, %u Hz, %u frames, DSP load %.1f %%, %llu xrun%s",
            client_.c_str(), stateText(s.state), s.sampleRate, s.blockSize, double(s.dspLoad),
            static_cast<unsigned long long>(s.xruns), s.xruns == 1 ? "" : "s");
        if (terminal_) {
            // The carriage return goes back to the start of the line and the escape sequence
            // erases to its end, so a shorter text leaves no tail of the longer one. No newline
            // follows, which is what open_ records.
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
        // open_ is set only on a terminal, so this does nothing when lines already end themselves,
        // and a second call adds no blank line.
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

// Reads everything back from the session, so a reply shows the value the module holds rather than
// the text typed: "Drive", "80" and "%" become "Drive = 80 %", and an empty label leaves no
// trailing space. It calls into the session, so the caller holds the control mutex.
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
        // Unlike the two commands below, this one makes no call on the session, so it does not
        // take the control mutex here.
        const LiveStatus s = live.status();
        char line[160];
        std::snprintf(line, sizeof line, "JACK %s, %u Hz, %u frames, DSP load %.1f %%, %llu xruns",
                      stateText(s.state), s.sampleRate, s.blockSize, double(s.dspLoad),
                      static_cast<unsigned long long>(s.xruns));
        reply(line);
        // Forced, so that standard error gets the line even when nothing has changed since the
        // last one.
        status.update(s, true);
        return true;
    }
    case Command::Kind::Program: {
        // Held until the reply is written, so no other holder can change the program between
        // selecting it and reading its name. The guard also releases the mutex when the lookup
        // throws.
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
        // Reads once per call, at most 4096 bytes: the loop has reported input, but a second read
        // could block it. A line split between two chunks waits in pending_ for its newline.
        std::vector<std::string> lines;
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // Zero bytes mean the end of input, and errors other than EAGAIN and EINTR are treated
            // the same way. A last line without a newline is still handed over; after EAGAIN or
            // EINTR the reader stays open and tries again on a later turn.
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
                // pending_ may grow to MaxCommandLine + 1 characters, so a line just one too long
                // already has a refused length without the flag. Anything beyond that is dropped
                // and only sets overlong_, which bounds the memory a line without end can take.
                pending_.push_back(chunk[i]);
            } else {
                overlong_ = true;
            }
        }
        return lines;
    }

private:
    std::string take() {
        // The marker is one character over the limit and carries nothing of the input, so the
        // start of an over-long line can't run as a command. Both fields are reset for the next
        // line.
        std::string line = overlong_ ? std::string(MaxCommandLine + 1, 'x') : pending_;
        pending_.clear();
        overlong_ = false;
        return line;
    }

    bool open_ = true;
    bool overlong_ = false;
    std::string pending_;
};

// Leaves the figures out once the server is gone and tells the user how to end instead.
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

// The client's notifications: a new configuration, an xrun, the server going away.
class ClientSource : public EventSource {
public:
    ClientSource(LiveAudio& live, StatusLine& status, bool windowed, int& exitStatus)
        : live_(live), status_(status), windowed_(windowed), exitStatus_(exitStatus) {}

    // Once the loss of the server has been handled there is nothing more to wait for, so the pipe
    // is no longer offered to the loop.
    int descriptor() const override { return serverGone_ ? -1 : live_.eventDescriptor(); }

    bool turn(bool woken) override {
        if (woken) {
            // Drained before the work: an event arriving meanwhile makes the pipe readable again
            // and wakes the loop once more, whereas draining afterwards could swallow it. The
            // error is fetched after service(), so one recorded during that call is shown in the
            // same turn.
            live_.acknowledge();
            live_.service();
            const std::string error = live_.takeSetUpError();
            if (!error.empty()) {
                status_.message("could not set the module up: " + error);
            }
        }
        const LiveStatus s = live_.status();
        // Looked at on every turn, woken or not. serverGone_ makes the announcement happen once;
        // with a window the loop carries on, and the message would otherwise repeat each turn.
        if (s.state == LiveStatus::State::ServerGone && !serverGone_) {
            status_.update(s, true);
            const std::string reason = live_.shutdownReason();
            const std::string why =
                "the JACK server went away" + (reason.empty() ? "" : " (" + reason + ")");
            // Set before the two cases part, so the status is 1 both when the loop stops now and
            // when the user closes the window later.
            exitStatus_ = 1;
            if (!windowed_) {
                status_.message(why + "; stopping");
                return false;
            }
            // The editor stays usable; the user ends it by closing the window.
            status_.message(why + "; close the window to end");
            serverGone_ = true;
        }
        if (!serverGone_) {
            // Called on every turn; StatusLine decides whether anything is printed. After the
            // server has gone the last line is left as it stands.
            status_.update(live_.status());
        }
        return true;
    }

private:
    LiveAudio& live_;
    StatusLine& status_;
    bool windowed_;
    int& exitStatus_;
    bool serverGone_ = false;
};

// The commands on standard input, one a line, each answered with a line.
class CommandSource : public EventSource {
public:
    CommandSource(Session& session, std::mutex& control, const std::vector<std::string>& names,
                  LiveAudio& live, StatusLine& status)
        : session_(session), control_(control), names_(names), live_(live), status_(status) {}

    // At the end of input the source only stops being watched; turn() goes on returning true, so
    // the audio plays on.
    int descriptor() const override { return input_.open() ? STDIN_FILENO : -1; }

    bool turn(bool woken) override {
        if (!woken) {
            return true;
        }
        // Lines that arrived together run in order, and quit discards those behind it: from
        // "program 3", "quit", "status" the last never runs. The try sits inside the loop so that
        // a failed command costs only its own line.
        for (const std::string& line : input_.read()) {
            try {
                if (!runCommand(parseCommand(line), session_, control_, names_, live_, status_)) {
                    return false;
                }
            } catch (const std::exception& e) {
                reply(std::string("error: ") + e.what());
            }
        }
        return true;
    }

private:
    Session& session_;
    std::mutex& control_;
    const std::vector<std::string>& names_;
    LiveAudio& live_;
    StatusLine& status_;
    LineReader input_;
};

class JackLive : public Live {
public:
    // The file is opened here, before any JACK client exists. The options are kept by reference
    // and read again in start(), so they must outlive this object.
    explicit JackLive(const ViewOptions& o) : options_(o) {
        if (!o.play.empty()) {
            play_ = std::make_unique<PlayFile>(o.play);
        }
    }

    void start(Session& session, std::mutex& control, std::vector<std::string> programNames,
               const std::string& clientName, const std::string& note) override {
        LiveAudio::Config config;
        config.server = options_.server;
        // A name given with --name wins over the one the caller proposes.
        config.clientName = options_.clientName.empty() ? clientName : options_.clientName;
        config.connect = options_.connect;
        // Null without --play. The file stays owned by play_, which is declared before live_ and
        // so is destroyed after it.
        config.play = play_.get();
        session_ = &session;
        control_ = &control;
        programNames_ = std::move(programNames);
        // Audio runs from here on. If this throws, status_ is still null, which close() allows
        // for; summary(), message() and addSources() need a start() that succeeded.
        live_ = std::make_unique<LiveAudio>(session, control, config);
        // Uses the name the client really got, which may differ from the one asked for.
        status_ = std::make_unique<StatusLine>(live_->clientName());
        if (!note.empty()) {
            status_->message(note);
        }
        for (const auto& w : live_->connectWarnings()) {
            status_->message(w);
        }
        // Comes after the note and the warnings, so the line refreshed in place on a terminal is
        // the last one.
        status_->update(live_->status(), true);
    }

    std::string summary() override { return liveSummary(live_->status()); }

    void message(const std::string& text) override { status_->message(text); }

    void addSources(EventLoop& loop, bool windowed, int& exitStatus) override {
        // Both sources hold references to *live_ and *status_, and the client source also writes
        // to the caller's exitStatus, so all of these must last as long as the loop runs.
        client_ = std::make_unique<ClientSource>(*live_, *status_, windowed, exitStatus);
        commands_ =
            std::make_unique<CommandSource>(*session_, *control_, programNames_, *live_, *status_);
        loop.add(*client_);
        loop.add(*commands_);
    }

    void close() override {
        // status_ is null when start() never got that far. It is kept afterwards, so message()
        // still works once the client is closed, and a second close() finds nothing left to do.
        if (status_) {
            status_->endLine();
        }
        // The client goes now, while the session it suspends is still there.
        commands_.reset();
        // The sources refer to *live_, so they go before it.
        client_.reset();
        live_.reset();
    }

private:
    const ViewOptions& options_;
    std::unique_ptr<PlayFile> play_;
    Session* session_ = nullptr;
    std::mutex* control_ = nullptr;
    std::vector<std::string> programNames_;
    std::unique_ptr<LiveAudio> live_;
    std::unique_ptr<StatusLine> status_;
    std::unique_ptr<ClientSource> client_;
    std::unique_ptr<CommandSource> commands_;
};

} // namespace

// Null means no live audio was asked for. Otherwise only the --play file is touched here; the
// server is first contacted in start().
std::unique_ptr<Live> prepareLive(const ViewOptions& options) {
    if (!options.jack) {
        return nullptr;
    }
    return std::make_unique<JackLive>(options);
}

} // namespace kyxview
