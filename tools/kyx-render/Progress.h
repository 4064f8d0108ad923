#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kyxrender {

// A one-line progress bar on standard error, redrawn at most ten times a second.
class Progress {
public:
    Progress(std::int64_t totalFrames, double sampleRate, bool enabled);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void update(std::int64_t doneFrames);
    // Clears the bar so that the summary line starts on a clean line.
    void finish();

private:
    void draw(std::int64_t doneFrames);

    std::int64_t total_;
    double sampleRate_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// 20·log10 of a peak; "-inf" for silence.
std::string formatDbfs(float peak);

} // namespace kyxrender
