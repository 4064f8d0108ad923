/*
 * Runs a JACK server and the programs under test as child processes, and sends audio through them
 * with two clients of its own. JackServer counts as started once a client gets in. ChildProcess
 * gathers a program's output on two threads, and tests wait for texts in it. Probe plays a signal
 * into the view from one client and records the view's output with the other; its process
 * callbacks pass their progress to the test through atomics. A test starts the server, then the
 * view, then connects the probe before starting it, and reads the recording after waiting for its
 * frames.
 */
#include "JackHarness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so that children see the variables the tests set or remove in this
// process.
extern char** environ;

namespace viewtest {

namespace {

void quiet(const char*) {}

// Probing a server that is not up yet fails again and again; the empty callbacks keep libjack's
// messages about it out of the test output.
struct QuietJack {
    QuietJack() {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    }
};

void beQuiet() {
    // A local static is built at the first call only, even when several threads come here.
    static QuietJack once;
}

// Whether a jackd of this machine runs a server of that name: another test run's, whose shared
// memory must not be touched.
bool serverRunning(const std::string& name) {
    bool found = false;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            // Processes are the entries whose names begin with a digit. After a match the rest is
            // read through without being opened.
            if (found || e->d_name[0] < '0' || e->d_name[0] > '9') {
                continue;
            }
            FILE* f = std::fopen(("/proc/" + std::string(e->d_name) + "/cmdline").c_str(), "r");
            // The process can have ended since the directory was read; it is passed over.
            if (f == nullptr) {
                continue;
            }
            std::vector<std::string> words;
            std::string word;
            // The command line holds its arguments one after the other, each ended by a zero byte,
            // so a word is complete when that byte comes.
            for (int c; (c = std::fgetc(f)) != EOF;) {
                if (c == '\0') {
                    words.push_back(word);
                    word.clear();
                } else {
                    word.push_back(static_cast<char>(c));
                }
            }
            std::fclose(f);
            const std::string program = words.empty() ? std::string() : words[0];
            // Accepts the bare name or a path that ends in "/jackd"; the slash keeps out programs
            // whose names merely end in jackd.
            const bool jackd =
                program == "jackd" ||
                (program.size() > 6 && program.compare(program.size() - 6, 6, "/jackd") == 0);
            // Looks for "-n" and the name as two neighbouring words, the form in which start()
            // passes them.
            for (std::size_t k = 1; jackd && k + 1 < words.size(); ++k) {
                found = found || (words[k] == "-n" && words[k + 1] == name);
            }
        }
        ::closedir(proc);
    }
    return found;
}

// The pointers lead into the strings of words, which must stay alive and unchanged until
// posix_spawn has returned. The null pointer at the end marks the end of the list for the new
// program.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// The exit status of a finished child, or 128 + its signal.
int decode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Asks every 5 ms without blocking. Empty means still running, and a timeout of 0 is a single
// look. A child can be collected only once, after which waitpid fails and this gives -1, so
// callers must keep the status or forget the pid.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return decode(status);
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// JackNoStartServer keeps libjack from launching a server by itself, and JackServerName makes it
// read the name passed last. Null means that the client did not get in, which start() takes as not
// ready yet.
jack_client_t* openClient(const std::string& server, const char* name) {
    beQuiet();
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, server.c_str());
}

// The condition is tested before the clock, so one that holds already succeeds even with no time
// left. It is polled because the counters it looks at are moved on by JACK's process callbacks,
// which should not stop to wake a waiting thread.
template <class Done> bool waitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

std::string viewPath() {
    return KYX_VIEW_PATH;
}
std::string renderPath() {
    return KYX_RENDER_PATH;
}
std::string modulePath() {
    return GRAVELMOR_MODULE_PATH;
}

// Servers register in a table shared by all servers of a user, and one that ends without
// unregistering (killed, or stopped while clients hang on) keeps its slot until a server of
// the same name starts again. The tests therefore take their names from a small set: a name
// in use by a live server (another test run) is skipped, a stale one is reclaimed.
constexpr int ServerNames = 4;

JackServer::JackServer(int blockSize, int sampleRate) {
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    std::string failures;
    for (int k = 0; k < ServerNames; ++k) {
        name_ = "gravelmor-test-" + std::to_string(k);
        // False means that jackd ended by itself, as it does on a name it cannot have, and the
        // next name gets its turn. A failed spawn or a server that runs but lets no client in
        // throws instead and ends the search.
        if (start(blockSize, sampleRate)) {
            return;
        }
        // The log is read now, because the next start() points log_ at another file.
        failures += "\n" + name_ + ": " + readLog();
        // A name left behind by a server that is gone is taken back; one in use stays its own.
        if (!serverRunning(name_)) {
            removeLeftovers();
        }
    }
    throw std::runtime_error("no jackd started:" + failures);
}

bool JackServer::start(int blockSize, int sampleRate) {
    // No device is reserved and no real-time scheduling asked for; synchronous mode, so that
    // every client runs in every cycle, and a long client timeout for a loaded machine.
    std::vector<std::string> words{"jackd",
                                   "-r",
                                   "-S",
                                   "-t",
                                   "10000",
                                   "-n",
                                   name_,
                                   "-d",
                                   "dummy",
                                   "-r",
                                   std::to_string(sampleRate),
                                   "-p",
                                   std::to_string(blockSize)};
    const char* tmp = std::getenv("TMPDIR");
    // The process id is in the file name because another test run may try the same server name at
    // the same time. An empty TMPDIR counts as unset.
    log_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name_ + "-" +
           std::to_string(::getpid()) + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added: standard output is the log by now, so standard
    // error joins it and both share one write position.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    auto argv = argvOf(words);
    const int r = posix_spawn(&pid_, JACKD_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so r is what gets translated, not errno.
    if (r != 0) {
        throw std::runtime_error("cannot start jackd: " + std::string(std::strerror(r)));
    }
    // Ready when a client gets in.
    const auto until = std::chrono::steady_clock::now() + Patience;
    for (;;) {
        // Looking at the process first ends the wait at once when jackd has quit, not after all of
        // Patience. The pid is collected by this, and -1 keeps stop() from signalling it.
        if (reap(pid_, 0ms)) {
            pid_ = -1;
            return false;
        }
        if (jack_client_t* c = openClient(name_, "ready-probe")) {
            jack_client_close(c);
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            const std::string log = readLog();
            // This runs inside the constructor, and an object whose constructor throws gets no
            // destructor call; jackd would go on running without this stop.
            stop();
            throw std::runtime_error("jackd " + name_ + " took no client in time: " + log);
        }
        std::this_thread::sleep_for(10ms);
    }
}

// What a server leaves in /dev/shm when its clients did not close before it went: named after
// the server, and no other live server has this name.
void JackServer::removeLeftovers() const {
    // The underscores on both sides make the whole name count: "_gravelmor-test-1_" does not match
    // a file of a server called gravelmor-test-10.
    const std::string marker = "_" + name_ + "_";
    if (DIR* dir = ::opendir("/dev/shm")) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string file = e->d_name;
            if (file.rfind("jack", 0) == 0 && file.find(marker) != std::string::npos) {
                ::unlink(("/dev/shm/" + file).c_str());
            }
        }
        ::closedir(dir);
    }
}

JackServer::~JackServer() {
    stop();
    ::unlink(log_.c_str());
}

// Gives at most the first 4096 bytes, enough for an error message, and an empty text when there is
// no log.
std::string JackServer::readLog() const {
    std::string text;
    if (FILE* f = std::fopen(log_.c_str(), "r")) {
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

void JackServer::stop() {
    // Makes a second call harmless. It also matters for kill below, which would take a pid of -1
    // to mean every process it may signal.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // SIGTERM lets jackd unregister and tidy up; SIGKILL follows only when Patience has passed.
    // The leftovers are removed after the process is gone, when it no longer uses them.
    if (!reap(pid_, Patience)) {
        ::kill(pid_, SIGKILL);
        reap(pid_, Patience);
    }
    pid_ = -1;
    removeLeftovers();
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps these ends out of other children, where an open write end would hold
    // back the end of the stream. The copies made on 0, 1 and 2 below do not carry the flag, so
    // the child keeps those.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    auto argv = argvOf(words);
    const int r = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's ends are closed here next. As long as this process held the write ends of the
    // output pipes, the readers would wait for ever for the end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (r != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(r));
    }
    input_ = in[1];
    out_.fd = out[0];
    err_.fd = err[0];
    // The threads start last, because they use the descriptors stored just before.
    outReader_ = std::thread([this] { readLoop(out_); });
    errReader_ = std::thread([this] { readLoop(err_); });
}

// The order matters: the input closes, the child ends by itself or by signal, and its exit closes
// the write ends, which lets the readers finish. Their descriptors are closed after the joins,
// when nothing reads from them.
ChildProcess::~ChildProcess() {
    closeInput();
    if (!waitForExit(0ms)) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(Patience)) {
            ::kill(pid_, SIGKILL);
            status_ = reap(pid_, Patience);
        }
    }
    outReader_.join();
    errReader_.join();
    ::close(out_.fd);
    ::close(err_.fd);
}

void ChildProcess::readLoop(Stream& s) {
    char buffer[4096];
    for (;;) {
        // The read takes place outside the lock, so output() and the waiting functions are not
        // held up while the child is silent.
        const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // End of stream and errors both end the loop. The notification wakes a waiting test at
        // once, since the text it wants can no longer come.
        if (n <= 0) {
            s.closed = true;
            changed_.notify_all();
            return;
        }
        s.text.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
}

void ChildProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    // The line goes out in a single write, and a partial one counts as a failure.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the child's input");
    }
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

// Searches all that has arrived since the start, so a text printed before the call counts, and
// waiting twice for the same text succeeds at once. The wait also ends when the stream closes; the
// second search, still under the lock, tells which it was.
bool ChildProcess::waitFor(Stream& s, const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return s.text.find(text) != std::string::npos || s.closed;
    }) && s.text.find(text) != std::string::npos;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(out_, text, timeout);
}

bool ChildProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(err_, text, timeout);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    // The status is kept because the process can be collected only once. After a timeout it stays
    // empty, and a later call tries again.
    if (!status_) {
        status_ = reap(pid_, timeout);
    }
    return status_;
}

std::string ChildProcess::output() {
    // The reader thread may be appending at this moment, so the copy is made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return out_.text;
}

std::string ChildProcess::error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_.text;
}

std::unique_ptr<ChildProcess> startView(const JackServer& server, const std::string& client,
                                        const std::vector<std::string>& more) {
    // The client name given here is the one Probe::connect() takes to find the view's ports.
    std::vector<std::string> args{"--jack", "--no-editor", "--server", server.name(),
                                  "--name", client,        "--module", modulePath()};
    args.insert(args.end(), more.begin(), more.end());
    auto view = std::make_unique<ChildProcess>(viewPath(), args);
    // The status line comes once the client is active.
    view->waitForError(client + ": JACK running");
    return view;
}

std::vector<std::vector<float>> testSignal(std::size_t frames, int sampleRate) {
    std::vector<std::vector<float>> s(2, std::vector<float>(frames));
    // A fixed seed makes the signal the same in every run, so recordings can be compared.
    std::uint32_t noise = 12345;
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        // The level rises from 0.2 to 1 in the first 0.1 s, since 0.2 + 0.1 * 8 = 1; at 48000 Hz
        // that is frame 4800.
        const double attack = std::min(1.0, 0.2 + t * 8.0);
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie from 0 up to 1, so the noise stays within 0.01 of
        // zero. The low bits of such a generator repeat after short periods and are dropped.
        const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
        s[0][i] = static_cast<float>(
            attack * (0.35 * std::sin(2 * pi * 110.0 * t) + 0.15 * std::sin(2 * pi * 331.0 * t)) +
            n);
        // Other frequencies and the opposite sign of the noise make the channels differ, so a swap
        // or a mix of the two would show. The peaks stay below 0.51 on the left and 0.41 on the
        // right.
        s[1][i] = static_cast<float>(attack * (0.30 * std::sin(2 * pi * 146.8 * t + 0.5) +
                                               0.10 * std::sin(2 * pi * 587.0 * t)) -
                                     n);
    }
    return s;
}

// All buffers get their full size here, so the process callbacks need no allocation. A block has
// at least one frame, so one entry per recorded frame is enough for blocks_.
Probe::Probe(const std::string& server, std::vector<std::vector<float>> signal,
             std::size_t recordFrames)
    : signal_(std::move(signal)), record_(2, std::vector<float>(recordFrames)),
      blocks_(recordFrames) {
    source_ = openClient(server, "probe-source");
    sink_ = openClient(server, "probe-sink");
    if (source_ == nullptr || sink_ == nullptr) {
        throw std::runtime_error("the probe cannot join the server " + server);
    }
    for (int c = 0; c < 2; ++c) {
        const std::string n = std::to_string(c + 1);
        sourcePorts_[c] = jack_port_register(source_, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                             JackPortIsOutput, 0);
        sinkPorts_[c] = jack_port_register(sink_, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput, 0);
    }
    // JACK wants the callbacks set before the client is activated. They keep this object's
    // address, so it must stay where it is while the clients are open.
    jack_set_process_callback(source_, &Probe::sourceProcess, this);
    jack_set_process_callback(sink_, &Probe::sinkProcess, this);
    if (jack_activate(source_) != 0 || jack_activate(sink_) != 0) {
        throw std::runtime_error("the probe cannot activate");
    }
}

Probe::~Probe() {
    for (jack_client_t* c : {source_, sink_}) {
        if (c != nullptr) {
            // Closing a client ends its callbacks, and this happens before the buffers they use
            // are destroyed.
            jack_client_close(c);
        }
    }
}

int Probe::sourceProcess(std::uint32_t frames, void* arg) {
    auto* self = static_cast<Probe*>(arg);
    // A start is taken up at the beginning of a cycle. The frame time is stored before started_ is
    // released, so a sink that sees started_ also sees the time that belongs to it.
    if (!self->started_.load(std::memory_order_relaxed) &&
        self->startWanted_.load(std::memory_order_acquire)) {
        self->startFrame_.store(jack_last_frame_time(self->source_), std::memory_order_relaxed);
        self->started_.store(true, std::memory_order_release);
    }
    const bool playing = self->started_.load(std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c) {
        auto* out = static_cast<float*>(jack_port_get_buffer(self->sourcePorts_[c], frames));
        const auto& s = self->signal_[c];
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::size_t at = self->played_ + i;
            // Silence goes out before the start and after the end of the signal; an output buffer
            // has to be filled in every cycle.
            out[i] = playing && at < s.size() ? s[at] : 0.0f;
        }
    }
    if (playing) {
        self->played_ += frames;
    }
    return 0;
}

int Probe::sinkProcess(std::uint32_t frames, void* arg) {
    auto* self = static_cast<Probe*>(arg);
    // Counted before the early return, because connect() waits for cycles before anything has been
    // started.
    self->sinkCycles_.fetch_add(1, std::memory_order_release);
    // Cycles that lie before the start are not recorded. The signed difference still orders the
    // times when the 32-bit frame counter wraps: from 0xFFFFFF00 to 0x00000100 it is +512.
    if (!self->started_.load(std::memory_order_acquire) ||
        std::int32_t(jack_last_frame_time(self->sink_) -
                     self->startFrame_.load(std::memory_order_relaxed)) < 0) {
        return 0;
    }
    const std::size_t at = self->recorded_.load(std::memory_order_relaxed);
    // The last block is cut to the space left: with room for 1000 frames and blocks of 256, the
    // fourth one gives 1000 - 768 = 232. Once the recording is full, n is 0.
    const std::size_t n = std::min<std::size_t>(frames, self->record_[0].size() - at);
    for (int c = 0; c < 2; ++c) {
        const auto* in =
            static_cast<const float*>(jack_port_get_buffer(self->sinkPorts_[c], frames));
        std::copy_n(in, n, self->record_[c].data() + at);
    }
    const std::size_t block = self->recordedBlocks_.load(std::memory_order_relaxed);
    if (n > 0 && block < self->blocks_.size()) {
        // Notes the block's full length, even where fewer frames were copied from it.
        self->blocks_[block] = frames;
        self->recordedBlocks_.store(block + 1, std::memory_order_release);
    }
    // Released after the samples and the block entry are written, so whoever sees the new count
    // can read everything up to it.
    self->recorded_.store(at + n, std::memory_order_release);
    return 0;
}

// The view must have its ports by now; a connection that fails, or is there already, throws. With
// inputs false only the view's outputs are connected.
void Probe::connect(const std::string& viewClient, bool inputs) {
    for (int c = 0; c < 2; ++c) {
        const std::string n = std::to_string(c + 1);
        if (inputs && jack_connect(source_, jack_port_name(sourcePorts_[c]),
                                   (viewClient + ":in_" + n).c_str()) != 0) {
            throw std::runtime_error("cannot connect to " + viewClient + ":in_" + n);
        }
        if (jack_connect(sink_, (viewClient + ":out_" + n).c_str(),
                         jack_port_name(sinkPorts_[c])) != 0) {
            throw std::runtime_error("cannot connect " + viewClient + ":out_" + n);
        }
    }
    // The server swaps in the new graph at a cycle boundary.
    if (!waitCycles(4)) {
        throw std::runtime_error("the server runs no cycles");
    }
}

// Only raises a flag; the source's next cycle begins the signal at its first frame. Called after
// connect(), so that the signal's beginning gets through.
void Probe::start() {
    startWanted_.store(true, std::memory_order_release);
}

// Asking for more frames than the recording has room for can only time out.
bool Probe::waitRecorded(std::size_t frames, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return recorded() >= frames; }, timeout);
}

bool Probe::waitCycles(std::uint64_t cycles, std::chrono::milliseconds timeout) {
    const std::uint64_t until = sinkCycles_.load(std::memory_order_acquire) + cycles;
    return waitUntil([&] { return sinkCycles_.load(std::memory_order_acquire) >= until; }, timeout);
}

std::vector<float> Probe::recording(int channel) const {
    // The count is read once, and just the frames it covers are copied; the callback may be adding
    // more behind them.
    const std::size_t n = recorded();
    return std::vector<float>(record_[channel].begin(), record_[channel].begin() + n);
}

std::vector<std::uint32_t> Probe::recordedBlocks() const {
    const std::size_t n = recordedBlocks_.load(std::memory_order_acquire);
    return std::vector<std::uint32_t>(blocks_.begin(), blocks_.begin() + n);
}

int Probe::setBufferSize(std::uint32_t frames) {
    // The buffer size belongs to the server, so the change reaches the view's client too. 0 means
    // success.
    return jack_set_buffer_size(source_, frames);
}

std::vector<std::string> Probe::connections(const std::string& port) const {
    std::vector<std::string> names;
    // A port that does not exist gives an empty list, the same as one with no connections.
    jack_port_t* p = jack_port_by_name(source_, port.c_str());
    if (p == nullptr) {
        return names;
    }
    const char** list = jack_port_get_all_connections(source_, p);
    // JACK gives null, not an empty list, for a port without connections, hence the test of n
    // itself. The names are copied before the array is freed.
    for (const char** n = list; n != nullptr && *n != nullptr; ++n) {
        names.emplace_back(*n);
    }
    jack_free(list);
    return names;
}

} // namespace viewtest
