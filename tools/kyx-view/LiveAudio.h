#pragma once

// kyx-view's JACK client: the ports, the callbacks, and setting the module up for the server's
// sample rate and block size — before activation, and again (suspend, set, resume) whenever
// the server changes either, on JACK's notification thread, never inside the process callback.

#include "FilePlayer.h"
#include "LiveChain.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kyxhost {
class Session;
}

namespace kyxview {

// No server to connect to; the text is the one line to show.
class NoServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LiveStatus {
    enum class State { Running, ServerGone };
    State state = State::Running;
    std::uint32_t sampleRate = 0;
    std::uint32_t blockSize = 0;
    float dspLoad = 0.0f; // percent, as JACK reports it
    std::uint64_t xruns = 0;
};

class LiveAudio {
public:
    struct Config {
        std::string server;     // empty: the default one
        std::string clientName; // asked for; JACK may answer another
        bool connect = false;
        const PlayFile* play = nullptr;
    };

    // Opens the client, sets the module up at the server's rate and block size, resumes it,
    // activates the client and makes the connections. `control` serialises every call into
    // the module made off the audio thread: whoever else talks to the session holds it too.
    // Throws NoServerError, or kyxhost::ToolError for anything else.
    LiveAudio(kyxhost::Session& session, std::mutex& control, const Config& config);
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    const std::string& clientName() const { return clientName_; }
    // Connections that --connect could not make, as lines to show.
    const std::vector<std::string>& connectWarnings() const { return warnings_; }

    LiveStatus status() const;
    // Why the server went away, once it has.
    std::string shutdownReason() const;

    // Readable whenever something happened that the control thread should look at: an xrun,
    // the server going away, a new configuration. Drain it with acknowledge().
    int eventDescriptor() const { return eventPipe_[0]; }
    void acknowledge();

    // Called on the control thread after an event: sets the module up for a block length the
    // audio thread saw without a buffer-size notification.
    void service();
    // A failure to set the module up for a new rate or block size (empty when none); until a
    // set-up succeeds the outputs are silent.
    std::string takeSetUpError();

    // Stops audio and closes the client (also done by the destructor).
    void close();

    LiveChain& chain() { return chain_; }

private:
    struct Callbacks;
    void open(const Config& config);
    void registerPorts();
    // Suspends, sets rate and block size, resumes; the chain is held meanwhile.
    void setUp(std::uint32_t rate, std::uint32_t blockSize);
    // For the notification thread, where nothing may throw: a failure is kept for the
    // control thread.
    void setUpOrRemember(std::uint32_t rate, std::uint32_t blockSize);
    void connectPorts();
    void signal() noexcept;

    kyxhost::Session& session_;
    std::mutex& control_;
    const PlayFile* play_ = nullptr;
    bool connect_ = false;
    int moduleInputs_ = 0;
    int moduleOutputs_ = 0;

    void* client_ = nullptr; // jack_client_t*
    std::string clientName_;
    std::vector<void*> inputPorts_;  // jack_port_t*
    std::vector<void*> outputPorts_; // jack_port_t*
    std::vector<std::string> warnings_;
    LiveChain chain_;
    std::unique_ptr<LoopBuffer> playCache_; // the file at the current rate, before looping

    std::mutex errorMutex_;
    std::string setUpError_;

    std::atomic<std::uint32_t> sampleRate_{0};
    std::atomic<std::uint32_t> blockSize_{0};
    std::atomic<std::uint64_t> xruns_{0};
    std::atomic<bool> serverGone_{false};
    char shutdownReason_[256] = {};
    int eventPipe_[2] = {-1, -1};
    bool active_ = false;
};

} // namespace kyxview
