#pragma once

// Runs kyx-render as a separate process, as a user would, and reads and writes the audio files
// it works on.

#include <string>
#include <vector>

namespace rendertest {

struct RenderRun {
    int status = -1;
    std::string out;
    std::string err;
};

// kyx-render with these arguments; standard output and error captured, no terminal.
RenderRun runRender(const std::vector<std::string>& args);

// kyx-render started in the background with no terminal and its output discarded; the pid.
int spawnRender(const std::vector<std::string>& args);

// kyx-render with standard error (and output) on a terminal of its own; answers all it wrote.
RenderRun runRenderOnTerminal(const std::vector<std::string>& args);

// The module built beside the tool, and the test fixtures that are no proper modules.
std::string modulePath();
std::string fixturePath(const std::string& name);

struct Audio {
    int sampleRate = 0;
    int format = 0; // libsndfile format code
    std::vector<std::vector<float>> channels;
    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

Audio readAudio(const std::string& path);
void writeAudio(const std::string& path, const Audio& audio, int format);

// A sine at the given frequency and peak level, for every channel.
Audio sine(double frequency, double peak, double seconds, int channels, int sampleRate = 44100);

// A fresh directory for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Names of the files in the directory.
    std::vector<std::string> entries() const;

private:
    std::string dir_;
};

float peak(const Audio& audio);
float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b);
bool allFinite(const Audio& audio);

bool fileExists(const std::string& path);
std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

} // namespace rendertest
