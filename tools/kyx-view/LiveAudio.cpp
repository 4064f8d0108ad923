#include "LiveAudio.h"

#include "kyxhost/Errors.h"
#include "kyxhost/Session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <jack/jack.h>
#include <pthread.h>
#include <unistd.h>

namespace kyxview {

using kyxhost::ToolError;

namespace {

jack_client_t* jackClient(void* p) {
    return static_cast<jack_client_t*>(p);
}
jack_port_t* jackPort(void* p) {
    return static_cast<jack_port_t*>(p);
}

// libjack prints its own diagnostics (socket errors when no server runs, and so on); kyx-view
// says what went wrong in its own words instead.
void quiet(const char*) {}

std::string effectiveServerName(const std::string& asked) {
    if (!asked.empty()) {
        return asked;
    }
    const char* fromEnvironment = std::getenv("JACK_DEFAULT_SERVER");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "";
}

// jack_client_close ends the client's threads with pthread_cancel, and they cancel
// asynchronously. A thread cancelled inside one of our callbacks would unwind through code that
// is not written for it (through a noexcept frame straight into std::terminate), so
// cancellation waits until the callback is done. A cancel that arrived meanwhile acts when the
// state is restored: the destructor lets that unwinding pass on into the library's frames.
class NoCancel {
public:
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    ~NoCancel() noexcept(false) { pthread_setcancelstate(previous_, nullptr); }
    NoCancel(const NoCancel&) = delete;
    NoCancel& operator=(const NoCancel&) = delete;

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

} // namespace

struct LiveAudio::Callbacks {
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<LiveAudio*>(arg);
        float* in[2] = {nullptr, nullptr};
        float* out[OutputPorts] = {nullptr, nullptr};
        for (std::size_t i = 0; i < self->inputPorts_.size(); ++i) {
            in[i] =
                static_cast<float*>(jack_port_get_buffer(jackPort(self->inputPorts_[i]), frames));
        }
        for (int o = 0; o < OutputPorts; ++o) {
            out[o] = static_cast<float*>(jack_port_get_buffer(
                jackPort(self->outputPorts_[static_cast<std::size_t>(o)]), frames));
        }
        self->chain_.process(in, out, static_cast<int>(frames));
        return 0;
    }

    // JACK's notification thread, while no process callback of this client runs.
    static int bufferSize(jack_nframes_t frames, void* arg) {
        NoCancel notNow;
        auto* self = static_cast<LiveAudio*>(arg);
        if (frames != self->blockSize_.load()) {
            self->setUpOrRemember(self->sampleRate_.load(), frames);
        }
        return 0;
    }

    static int sampleRate(jack_nframes_t rate, void* arg) {
        NoCancel notNow;
        auto* self = static_cast<LiveAudio*>(arg);
        if (rate != self->sampleRate_.load()) {
            self->setUpOrRemember(rate, self->blockSize_.load());
        }
        return 0;
    }

    static int xrun(void* arg) {
        NoCancel notNow;
        auto* self = static_cast<LiveAudio*>(arg);
        self->xruns_.fetch_add(1);
        self->signal();
        return 0;
    }

    // Runs like a signal handler: no JACK calls, nothing that allocates.
    static void shutdown(jack_status_t, const char* reason, void* arg) {
        NoCancel notNow;
        auto* self = static_cast<LiveAudio*>(arg);
        if (reason != nullptr) {
            std::strncpy(self->shutdownReason_, reason, sizeof self->shutdownReason_ - 1);
        }
        self->serverGone_.store(true);
        self->signal();
    }
};

LiveAudio::LiveAudio(kyxhost::Session& session, std::mutex& control, const Config& config)
    : session_(session), control_(control), play_(config.play), connect_(config.connect) {
    if (::pipe(eventPipe_) != 0) {
        throw ToolError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    for (int fd : eventPipe_) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    try {
        open(config);
    } catch (...) {
        close();
        for (int fd : eventPipe_) {
            ::close(fd);
        }
        throw;
    }
}

LiveAudio::~LiveAudio() {
    close();
    for (int fd : eventPipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void LiveAudio::open(const Config& config) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);

    const std::string server = effectiveServerName(config.server);
    int options = JackNoStartServer;
    if (!server.empty()) {
        options |= JackServerName;
    }
    // JACK limits client names; a longer one is cut rather than refused.
    std::string name = config.clientName;
    const auto limit = static_cast<std::size_t>(std::max(jack_client_name_size() - 1, 1));
    if (name.size() > limit) {
        name.resize(limit);
    }
    jack_status_t status{};
    jack_client_t* client =
        server.empty()
            ? jack_client_open(name.c_str(), static_cast<jack_options_t>(options), &status)
            : jack_client_open(name.c_str(), static_cast<jack_options_t>(options), &status,
                               server.c_str());
    if (client == nullptr) {
        if ((status & (JackServerFailed | JackServerError)) != 0) {
            if (server.empty()) {
                throw NoServerError("no JACK server running; start one with 'jackd -d alsa' "
                                    "(or, under PipeWire, run 'pw-jack kyx-view ...')");
            }
            throw NoServerError("no JACK server running under the name '" + server +
                                "'; start one with 'jackd -n " + server + " -d alsa'");
        }
        throw ToolError("the JACK server refused the client '" + name + "' (status 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", unsigned(status));
            return std::string(hex);
        }() + ")");
    }
    client_ = client;
    clientName_ = jack_get_client_name(client);

    registerPorts();

    // The module is set up and resumed with the server's values before audio starts.
    setUp(jack_get_sample_rate(client), jack_get_buffer_size(client));

    jack_set_process_callback(client, &Callbacks::process, this);
    jack_set_buffer_size_callback(client, &Callbacks::bufferSize, this);
    jack_set_sample_rate_callback(client, &Callbacks::sampleRate, this);
    jack_set_xrun_callback(client, &Callbacks::xrun, this);
    jack_on_info_shutdown(client, &Callbacks::shutdown, this);
    if (jack_activate(client) != 0) {
        throw ToolError("the JACK server did not activate the client '" + clientName_ + "'");
    }
    active_ = true;
    if (connect_) {
        connectPorts();
    }
}

void LiveAudio::registerPorts() {
    const int inputPins = session_.inputPins();
    const int outputPins = session_.outputPins();
    if (outputPins < 1) {
        throw ToolError("the module has no audio outputs");
    }
    moduleOutputs_ = std::min(2, outputPins);
    if (play_ != nullptr) {
        if (inputPins < play_->channels()) {
            throw ToolError("the module has " + std::to_string(inputPins) +
                            " input(s), too few for the " + std::to_string(play_->channels()) +
                            " channels of '" + play_->path() + "'");
        }
        moduleInputs_ = play_->channels();
    } else {
        moduleInputs_ = std::clamp(inputPins, 0, 2);
    }
    auto add = [&](const std::string& portName, unsigned long flags) {
        jack_port_t* port = jack_port_register(jackClient(client_), portName.c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        if (port == nullptr) {
            throw ToolError("the JACK server refused the port '" + portName + "'");
        }
        return static_cast<void*>(port);
    };
    if (play_ == nullptr) {
        for (int i = 0; i < moduleInputs_; ++i) {
            inputPorts_.push_back(add("in_" + std::to_string(i + 1), JackPortIsInput));
        }
    }
    for (int o = 0; o < OutputPorts; ++o) {
        outputPorts_.push_back(add("out_" + std::to_string(o + 1), JackPortIsOutput));
    }
}

void LiveAudio::setUp(std::uint32_t rate, std::uint32_t blockSize) {
    std::lock_guard<std::mutex> lock(control_);
    // Conversion and buffers first: the audio thread is silent only for the swap itself.
    std::unique_ptr<LoopBuffer> play;
    if (play_ != nullptr) {
        if (!playCache_ || playCache_->sampleRate() != double(rate)) {
            playCache_ = std::make_unique<LoopBuffer>(play_->at(double(rate)));
        }
        play = std::make_unique<LoopBuffer>(*playCache_);
    }
    chain_.hold([&] {
        session_.deactivate();
        session_.configure(double(rate), static_cast<int>(blockSize), moduleInputs_,
                           moduleOutputs_);
        session_.activate();
        LiveChain::Setup setup;
        setup.processor = session_.processor(false);
        setup.blockSize = static_cast<int>(blockSize);
        setup.moduleInputs = moduleInputs_;
        setup.moduleOutputs = moduleOutputs_;
        setup.play = std::move(play);
        chain_.install(std::move(setup));
    });
    sampleRate_.store(rate);
    blockSize_.store(blockSize);
    signal();
}

void LiveAudio::setUpOrRemember(std::uint32_t rate, std::uint32_t blockSize) {
    try {
        setUp(rate, blockSize);
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(errorMutex_);
        setUpError_ = e.what();
        signal();
    }
}

std::string LiveAudio::takeSetUpError() {
    std::lock_guard<std::mutex> lock(errorMutex_);
    std::string e;
    e.swap(setUpError_);
    return e;
}

void LiveAudio::service() {
    const auto wanted = static_cast<std::uint32_t>(std::max(chain_.wantedBlockSize(), 0));
    if (wanted == 0 || serverGone_.load() || wanted <= blockSize_.load()) {
        return;
    }
    // The server's own size, unless a block said otherwise: the module must take every block.
    setUpOrRemember(sampleRate_.load(),
                    std::max(wanted, jack_get_buffer_size(jackClient(client_))));
}

void LiveAudio::connectPorts() {
    jack_client_t* client = jackClient(client_);
    auto physical = [&](unsigned long direction) {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsPhysical | direction);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
            names.emplace_back(*p);
        }
        jack_free(ports);
        return names;
    };
    auto join = [&](const std::string& from, const std::string& to) {
        const int r = jack_connect(client, from.c_str(), to.c_str());
        if (r != 0 && r != EEXIST) {
            warnings_.push_back("could not connect " + from + " to " + to);
        }
    };
    // Capture ports are outputs of the system client, playback ports its inputs. One port of a
    // kind serves every port of ours.
    const auto capture = physical(JackPortIsOutput);
    const auto playback = physical(JackPortIsInput);
    if (!inputPorts_.empty() && capture.empty()) {
        warnings_.push_back("no system capture ports to connect the inputs to");
    }
    for (std::size_t i = 0; i < inputPorts_.size() && !capture.empty(); ++i) {
        join(capture[std::min(i, capture.size() - 1)], jack_port_name(jackPort(inputPorts_[i])));
    }
    if (playback.empty()) {
        warnings_.push_back("no system playback ports to connect the outputs to");
    }
    for (std::size_t o = 0; o < outputPorts_.size() && !playback.empty(); ++o) {
        join(jack_port_name(jackPort(outputPorts_[o])), playback[std::min(o, playback.size() - 1)]);
    }
}

void LiveAudio::signal() noexcept {
    const char byte = 1;
    // A full pipe already says that something happened.
    [[maybe_unused]] const auto n = ::write(eventPipe_[1], &byte, 1);
}

void LiveAudio::acknowledge() {
    char buffer[64];
    while (::read(eventPipe_[0], buffer, sizeof buffer) > 0) {
    }
}

LiveStatus LiveAudio::status() const {
    LiveStatus s;
    s.state = serverGone_.load() ? LiveStatus::State::ServerGone : LiveStatus::State::Running;
    s.sampleRate = sampleRate_.load();
    s.blockSize = blockSize_.load();
    s.xruns = xruns_.load();
    if (client_ != nullptr && s.state == LiveStatus::State::Running) {
        s.dspLoad = jack_cpu_load(jackClient(client_));
    }
    return s;
}

std::string LiveAudio::shutdownReason() const {
    if (!serverGone_.load()) {
        return {};
    }
    return std::string(shutdownReason_, strnlen(shutdownReason_, sizeof shutdownReason_));
}

void LiveAudio::close() {
    if (client_ != nullptr) {
        jack_client_t* client = jackClient(client_);
        // A client whose server went away is left alone: closing it cancels the library's
        // threads while they may hold its locks, and the close can then hang or abort. No
        // callback of it runs again, and the process reclaims it.
        if (!serverGone_.load()) {
            if (active_) {
                jack_deactivate(client);
            }
            jack_client_close(client);
        }
        client_ = nullptr;
        active_ = false;
    }
    // No process callback runs any more: the module can be suspended.
    std::lock_guard<std::mutex> lock(control_);
    session_.deactivate();
}

} // namespace kyxview
