#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kyxrender {

// Where the render loop tells how many frames of its file it has written so far.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    virtual void update(std::int64_t doneFrames) = 0;
};

// A one-line progress bar on standard error, redrawn at most ten times a second.
class Progress : public ProgressReport {
public:
    Progress(std::int64_t totalFrames, double sampleRate, bool enabled);
    ~Progress() override { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void update(std::int64_t doneFrames) override;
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
