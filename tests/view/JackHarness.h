#pragma once

// A JACK server of the test's own (the dummy driver, no real-time privileges), kyx-view run as
// a process with its standard streams on pipes, and a probe that feeds a signal into kyx-view's
// inputs and records its outputs inside the same server cycles.
//
// Every wait is bounded and generous; none is a bare sleep: each one watches for the thing it
// waits for (a server answer, a line of output, a number of recorded cycles).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace viewtest {

using namespace std::chrono_literals;

// Generous: a loaded two-core machine must not turn a slow step into a failure.
constexpr auto Patience = 20s;

std::string viewPath();
std::string renderPath();
std::string modulePath();

// jackd -d dummy under a name no other live server has, stopped (and waited for) by stop() or
// the destructor.
class JackServer {
public:
    explicit JackServer(int blockSize = 256, int sampleRate = 48000);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }
    // SIGTERM, then SIGKILL if it has not gone within the patience.
    void stop();

private:
    // False when jackd ended at once (its name is taken by a live server).
    bool start(int blockSize, int sampleRate);
    void removeLeftovers() const;
    // What jackd said, for a failure message.
    std::string readLog() const;

    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
};

// A child process with pipes on its standard input, output and error.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& line); // a newline is added
    void closeInput();
    // Waits until the stream holds a line containing `text`; answers whether it came.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = Patience);
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout = Patience);
    // The exit status, or 128 + the signal; nothing if it is still running after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = Patience);
    std::string output();
    std::string error();
    pid_t pid() const { return pid_; }

private:
    struct Stream {
        int fd = -1;
        std::string text;
        bool closed = false;
    };
    void readLoop(Stream& s);
    bool waitFor(Stream& s, const std::string& text, std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    std::optional<int> status_;
    int input_ = -1;
    Stream out_;
    Stream err_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread outReader_;
    std::thread errReader_;
};

// kyx-view --jack --no-editor on the server, named `client`, with more arguments.
std::unique_ptr<ChildProcess> startView(const JackServer& server, const std::string& client,
                                        const std::vector<std::string>& more = {});

// Planar stereo test signal: two partials and a little noise per channel, never a silent block.
std::vector<std::vector<float>> testSignal(std::size_t frames, int sampleRate = 48000);

// Two JACK clients in the test process: "source" plays a signal into kyx-view's inputs from a
// cycle boundary on, "sink" records kyx-view's outputs from that same cycle on. Frames before
// start() are silence and are not recorded, so the recording lines up with the signal.
class Probe {
public:
    Probe(const std::string& server, std::vector<std::vector<float>> signal,
          std::size_t recordFrames);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // source → view:in_1/in_2 (unless `inputs` is false) and view:out_1/out_2 → sink, then a
    // few cycles, so that the graph carries the connections.
    void connect(const std::string& viewClient, bool inputs = true);
    // The signal starts with the next cycle.
    void start();
    bool waitRecorded(std::size_t frames, std::chrono::milliseconds timeout = Patience);
    bool waitCycles(std::uint64_t cycles, std::chrono::milliseconds timeout = Patience);
    std::size_t recorded() const { return recorded_.load(std::memory_order_acquire); }
    // Recorded channel, frames 0..recorded().
    std::vector<float> recording(int channel) const;
    // Block lengths of the recorded cycles, in order.
    std::vector<std::uint32_t> recordedBlocks() const;
    int setBufferSize(std::uint32_t frames);
    // The ports a port of any client is connected to, as the server knows them.
    std::vector<std::string> connections(const std::string& port) const;

private:
    static int sourceProcess(std::uint32_t frames, void* arg);
    static int sinkProcess(std::uint32_t frames, void* arg);

    _jack_client* source_ = nullptr;
    _jack_client* sink_ = nullptr;
    _jack_port* sourcePorts_[2] = {};
    _jack_port* sinkPorts_[2] = {};
    std::vector<std::vector<float>> signal_;
    std::vector<std::vector<float>> record_;
    std::vector<std::uint32_t> blocks_;
    std::atomic<bool> startWanted_{false};
    std::atomic<bool> started_{false};
    std::atomic<std::uint32_t> startFrame_{0};
    std::size_t played_ = 0;
    std::atomic<std::size_t> recorded_{0};
    std::atomic<std::size_t> recordedBlocks_{0};
    std::atomic<std::uint64_t> sinkCycles_{0};
};

} // namespace viewtest
