/*
 * Starts kyx-render as a child process and gives the tests the files, folders and measurements
 * they judge it by. A CommandLine is built before each fork, the child redirects its streams and
 * calls execv, and the parent turns the wait result into one status number. runRender captures
 * both streams in files, runRenderOnTerminal reads them from a pseudo-terminal, and spawnRender
 * returns at once and leaves the waiting to its caller. The audio helpers convert between
 * libsndfile's interleaved frames and one vector per channel. Setup failures in the parent mostly
 * surface as exceptions, which fail the running test.
 */
#include "RenderHarness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <sndfile.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest {

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file; callers that
// care must check for that.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty TMPDIR counts as unset.
std::string scratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// kyx-render's argument vector for execv; the pointers point into words, which lives as long.
struct CommandLine {
    explicit CommandLine(const std::vector<std::string>& args) : words{KYX_RENDER_PATH} {
        words.insert(words.end(), args.begin(), args.end());
        // Pointers are taken only once words has its final size, because growing the vector would
        // move the strings and leave argv dangling. For the same reason a CommandLine must not be
        // copied or have its words changed.
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
    }
    std::vector<std::string> words;
    std::vector<char*> argv;
};

// The child's exit status, or 128 plus the signal that ended it.
int waitForExit(pid_t pid) {
    int status = 0;
    // waitpid also returns -1 when a signal interrupts it, so the call is repeated.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by SIGTERM, signal 15, gives 143, so a crash cannot be mistaken for the tool's
    // own statuses 1 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string modulePath() {
    return GRAVELMOR_MODULE_PATH;
}
std::string fixturePath(const std::string& name) {
    return std::string(RENDER_FIXTURE_DIR) + "/" + name;
}

RenderRun runRender(const std::vector<std::string>& args) {
    // A folder of its own, so the captured streams never show up in the entries that a test counts
    // in its TempDir. Files rather than pipes mean the child cannot block on a full pipe while the
    // parent waits.
    TempDir capture;
    const std::string outPath = capture.path("stdout");
    const std::string errPath = capture.path("stderr");

    CommandLine command(args);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 127 stands for a child that never became kyx-render, here or after a failed execv. _exit
        // is used so that the copy of the test process does not run exit handlers or flush buffers
        // inherited from its parent.
        if (in < 0 || out < 0 || err < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(command.argv[0], command.argv.data());
        ::_exit(127);
    }
    RenderRun run;
    // The streams are read only after the child has ended, when they are complete.
    run.status = waitForExit(pid);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

// A failed fork comes back as -1 instead of an exception, so the caller must check the pid before
// using it, and must also wait for the child.
int spawnRender(const std::vector<std::string>& args) {
    CommandLine command(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(command.argv[0], command.argv.data());
        ::_exit(127);
    }
    return pid;
}

RenderRun runRenderOnTerminal(const std::vector<std::string>& args) {
    CommandLine command(args);

    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, so both output
    // streams arrive mixed in err and out stays empty.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        ::execv(command.argv[0], command.argv.data());
        ::_exit(127);
    }
    RenderRun run;
    char buffer[4096];
    // Drained before waiting: a child with more to write than the terminal buffers would otherwise
    // block while the parent waited for it to exit.
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            run.err.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break; // the child closed the terminal (EIO on Linux)
        }
    }
    ::close(terminal);
    run.status = waitForExit(pid);
    return run;
}

Audio readAudio(const std::string& path) {
    // libsndfile expects the format field to be zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        // No handle exists after a failed open, so the null argument asks for the library's last
        // open error.
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    Audio a;
    a.sampleRate = info.samplerate;
    a.format = info.format;
    // Sized by the frames actually read, which may be fewer than the header announced.
    a.channels.assign(static_cast<std::size_t>(info.channels),
                      std::vector<float>(static_cast<std::size_t>(got)));
    for (sf_count_t i = 0; i < got; ++i) {
        for (int c = 0; c < info.channels; ++c) {
            // Samples lie frame by frame: in stereo, channel 1 of frame 2 is at 2 * 2 + 1 = 5.
            a.channels[c][i] = interleaved[static_cast<std::size_t>(i * info.channels + c)];
        }
    }
    return a;
}

// The container and sample type come from the format argument; audio.format is ignored. The first
// channel sets the length, so the others must be at least as long.
void writeAudio(const std::string& path, const Audio& audio, int format) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = static_cast<int>(audio.channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    const std::size_t frames = audio.frames();
    std::vector<float> interleaved(frames * audio.channels.size());
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < audio.channels.size(); ++c) {
            interleaved[i * audio.channels.size() + c] = audio.channels[c][i];
        }
    }
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

Audio sine(double frequency, double peak, double seconds, int channels, int sampleRate) {
    constexpr double Pi = 3.14159265358979323846;
    Audio a;
    a.sampleRate = sampleRate;
    // A fraction of a frame is dropped; 0.3 s at 44100 Hz gives 13230 frames.
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    a.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const float v =
            static_cast<float>(peak * std::sin(2.0 * Pi * frequency * double(i) / sampleRate));
        for (auto& ch : a.channels) {
            ch[i] = v;
        }
    }
    return a;
}

TempDir::TempDir() {
    std::string pattern = scratchDirectory() + "/render-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
}

// Clears one level only: rmdir takes empty folders, so tests keep their subfolders empty. lstat
// makes a symbolic link be removed itself instead of being followed. Errors are ignored.
TempDir::~TempDir() {
    for (const auto& name : entries()) {
        const std::string p = path(name);
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ::chmod(p.c_str(), 0700);
            ::rmdir(p.c_str());
        } else {
            ::unlink(p.c_str());
        }
    }
    ::rmdir(dir_.c_str());
}

// The order is whatever readdir gives. Names starting with a dot are included, so hidden temporary
// files count too.
std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

// The largest magnitude, or 0 without samples. A NaN never wins the comparison, so allFinite has
// to look for those.
float peak(const Audio& audio) {
    float p = 0.0f;
    for (const auto& ch : audio.channels) {
        for (float v : ch) {
            p = std::max(p, std::fabs(v));
        }
    }
    return p;
}

// Compares only the length both have in common, so callers must check the frame counts first.
float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

bool allFinite(const Audio& audio) {
    for (const auto& ch : audio.channels) {
        for (float v : ch) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    return true;
}

// True for folders as well as files.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Empty for a missing file too, so two missing files compare equal.
std::vector<unsigned char> readBytes(const std::string& path) {
    const std::string s = slurp(path);
    return {s.begin(), s.end()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace rendertest
