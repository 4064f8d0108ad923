#pragma once

// --play: a file read whole into memory before audio starts, converted to the server's rate
// (libsamplerate) whenever that rate is set, and looped by the audio thread.

#include <cstddef>
#include <string>
#include <vector>

namespace kyxview {

// Planar audio at one rate, read in a loop. read() is for the audio thread: it copies and
// wraps, nothing else.
class LoopBuffer {
public:
    LoopBuffer(std::vector<std::vector<float>> channels, double sampleRate);

    int channels() const { return static_cast<int>(data_.size()); }
    std::size_t frames() const { return frames_; }
    double sampleRate() const { return sampleRate_; }
    const std::vector<float>& channel(int c) const { return data_[static_cast<std::size_t>(c)]; }

    // The next `frames` frames of every channel, from the start again after the end.
    void read(float* const* to, int frames) noexcept;

private:
    std::vector<std::vector<float>> data_;
    std::size_t frames_;
    double sampleRate_;
    std::size_t position_ = 0;
};

class PlayFile {
public:
    // Reads the whole file; throws kyxhost::ToolError naming it.
    explicit PlayFile(const std::string& path);

    const std::string& path() const { return path_; }
    int channels() const { return original_.channels(); }
    double sampleRate() const { return original_.sampleRate(); }

    // A loop at `rate`: the file itself, or its conversion through libsamplerate.
    LoopBuffer at(double rate) const;

private:
    std::string path_;
    LoopBuffer original_;
};

// The libsamplerate conversion --play uses, for one planar signal.
std::vector<std::vector<float>> resample(const std::vector<std::vector<float>>& channels,
                                         double fromRate, double toRate);

} // namespace kyxview
