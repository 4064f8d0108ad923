#pragma once

#include "kyxhost/Errors.h"
#include "kyxhost/Files.h"
#include "kyxhost/SampleLoops.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace kyxhost {

enum class SampleFormat { Default, Pcm16, Pcm24, Float };

// Planar audio, one array per channel, read in pieces.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    virtual std::int64_t frames() const = 0;
    // Reads up to n frames into channel arrays, metering every sample read; answers fewer
    // only at the end.
    virtual std::int64_t read(float* const* channels, std::int64_t n, PeakMeter& meter) = 0;
    // The frames the source's header announces, where a file cut short holds fewer; -1 when
    // it holds fewer but its header's count cannot be told.
    virtual std::int64_t announcedFrames() const { return frames(); }
};

// Audio held in memory (the demo riff).
class MemorySource : public AudioSource {
public:
    MemorySource(std::vector<std::vector<float>> channels, double sampleRate);
    int channels() const override { return static_cast<int>(data_.size()); }
    double sampleRate() const override { return sampleRate_; }
    std::int64_t frames() const override;
    std::int64_t read(float* const* channels, std::int64_t n, PeakMeter& meter) override;

private:
    std::vector<std::vector<float>> data_;
    double sampleRate_;
    std::size_t position_ = 0;
};

// Any file libsndfile reads, as floats in -1..1.
class FileSource : public AudioSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    int channels() const override { return channels_; }
    double sampleRate() const override { return sampleRate_; }
    std::int64_t frames() const override { return frames_; }
    std::int64_t read(float* const* channels, std::int64_t n, PeakMeter& meter) override;
    std::int64_t announcedFrames() const override { return announced_; }

private:
    std::string path_;
    std::int64_t announced_ = 0;
    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    double sampleRate_ = 0.0;
    std::int64_t frames_ = 0;
    std::vector<float> interleaved_;
    std::vector<float*> at_; // where the frames being split go, per channel
};

// The libsndfile format code for a file name and sample format; throws UsageError for an
// extension it does not know or a sample format the container cannot hold.
int outputFormatFor(const std::string& path, SampleFormat format);

// Writes planar audio through libsndfile into a PendingFile.
class AudioSink {
public:
    AudioSink(const std::string& path, int channels, int sampleRate, int format);
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    // Writes n frames from channel arrays, metering every sample written.
    void write(const float* const* channels, std::int64_t n, PeakMeter& meter);
    void commit();
    // Samples written, and of them the ones beyond full scale that an integer format held at
    // full scale (none for float files).
    std::int64_t samplesWritten() const { return written_; }
    std::int64_t samplesClipped() const { return clipped_; }

private:
    void fail(const std::string& reason);

    PendingFile file_;
    sf_private_tag* sndfile_ = nullptr;
    int channels_;
    bool clips_ = false;
    std::int64_t written_ = 0;
    std::int64_t clipped_ = 0;
    std::vector<float> interleaved_;
    std::vector<const float*> at_; // where the frames being joined come from, per channel
};

} // namespace kyxhost
