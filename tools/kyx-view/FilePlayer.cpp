/*
 * Plays an audio file as an endless loop: the file is read whole into one float vector per
 * channel, converted to the rate asked for and handed out block by block. PlayFile keeps the
 * samples at the file's own rate, and at() builds a new LoopBuffer from them for each call, so a
 * second rate change never converts already converted audio. Reading and converting allocate and
 * throw ToolError; LoopBuffer::read only copies and moves its position.
 */
#include "FilePlayer.h"

#include "kyxhost/AudioFiles.h"
#include "kyxhost/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <samplerate.h>

namespace kyxview {

using kyxhost::ToolError;

// The length comes from the first channel, so the others must be at least as long.
LoopBuffer::LoopBuffer(std::vector<std::vector<float>> channels, double sampleRate)
    : data_(std::move(channels)), frames_(data_.empty() ? 0 : data_[0].size()),
      sampleRate_(sampleRate) {}

// Copies in runs that stop at the loop's end. With 100 frames and the position at 90, a request
// for 250 takes 10, 100, 100 and 40, and leaves the position at 40.
void LoopBuffer::read(float* const* to, int frames) noexcept {
    // Without frames n below would stay 0 and the loop would never finish, so silence is written
    // instead.
    if (frames_ == 0) {
        for (std::size_t c = 0; c < data_.size(); ++c) {
            std::fill_n(to[c], frames, 0.0f);
        }
        return;
    }
    int done = 0;
    while (done < frames) {
        const auto n = static_cast<int>(
            std::min<std::size_t>(frames_ - position_, std::size_t(frames - done)));
        for (std::size_t c = 0; c < data_.size(); ++c) {
            std::copy_n(data_[c].data() + position_, n, to[c] + done);
        }
        done += n;
        position_ += static_cast<std::size_t>(n);
        // Wrapping at once keeps position_ below frames_, so the next n is at least 1.
        if (position_ == frames_) {
            position_ = 0;
        }
    }
}

namespace {

LoopBuffer readWhole(const std::string& path) {
    kyxhost::FileSource source(path);
    const int channels = source.channels();
    const std::int64_t frames = source.frames();
    if (channels < 1 || channels > 2) {
        throw ToolError("'" + path + "' has " + std::to_string(channels) +
                        " channels; --play takes mono or stereo files");
    }
    if (frames <= 0) {
        throw ToolError("'" + path + "' holds no audio");
    }
    std::vector<std::vector<float>> data(static_cast<std::size_t>(channels),
                                         std::vector<float>(static_cast<std::size_t>(frames)));
    std::vector<float*> at(data.size());
    for (std::size_t c = 0; c < data.size(); ++c) {
        at[c] = data[c].data();
    }
    kyxhost::PeakMeter meter;
    const std::int64_t got = source.read(at.data(), frames, meter);
    // The read may deliver fewer frames than the file announced; the unread tail would otherwise
    // play as silence in every pass.
    for (auto& channel : data) {
        channel.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    }
    if (got <= 0) {
        throw ToolError("'" + path + "' holds no audio");
    }
    return LoopBuffer(std::move(data), source.sampleRate());
}

} // namespace

PlayFile::PlayFile(const std::string& path) : path_(path), original_(readWhole(path)) {}

LoopBuffer PlayFile::at(double rate) const {
    // At the file's own rate the converter is skipped, so the samples stay bit for bit the same.
    if (rate == original_.sampleRate()) {
        std::vector<std::vector<float>> copy;
        for (int c = 0; c < original_.channels(); ++c) {
            copy.push_back(original_.channel(c));
        }
        return LoopBuffer(std::move(copy), rate);
    }
    std::vector<std::vector<float>> planar;
    for (int c = 0; c < original_.channels(); ++c) {
        planar.push_back(original_.channel(c));
    }
    auto converted = resample(planar, original_.sampleRate(), rate);
    if (converted.empty() || converted[0].empty()) {
        throw ToolError("'" + path_ + "' is too short to play at " +
                        std::to_string(static_cast<long>(rate)) + " Hz");
    }
    return LoopBuffer(std::move(converted), rate);
}

std::vector<std::vector<float>> resample(const std::vector<std::vector<float>>& channels,
                                         double fromRate, double toRate) {
    // Written as !(x > 0.0) so that a NaN rate is refused too.
    if (channels.empty() || !(fromRate > 0.0) || !(toRate > 0.0)) {
        throw ToolError("cannot convert audio from " + std::to_string(fromRate) + " Hz to " +
                        std::to_string(toRate) + " Hz");
    }
    const int n = static_cast<int>(channels.size());
    const std::size_t frames = channels[0].size();
    const double ratio = toRate / fromRate;
    if (!src_is_valid_ratio(ratio)) {
        throw ToolError("libsamplerate cannot convert from " +
                        std::to_string(static_cast<long>(fromRate)) + " Hz to " +
                        std::to_string(static_cast<long>(toRate)) + " Hz");
    }
    // libsamplerate takes interleaved audio: frame i of channel c lies at i * n + c.
    std::vector<float> in(frames * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < n; ++c) {
            in[i * n + c] = channels[c][i];
        }
    }
    // Room for the rounded-up length and 16 frames more: 1000 frames from 44100 to 48000 Hz make
    // 1088.4, so 1089 + 16 = 1105.
    const auto outFrames = static_cast<std::size_t>(std::ceil(double(frames) * ratio)) + 16;
    std::vector<float> out(outFrames * static_cast<std::size_t>(n));
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(frames);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(outFrames);
    data.src_ratio = ratio;
    const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, n);
    if (error != 0) {
        throw ToolError(std::string("libsamplerate: ") + src_strerror(error));
    }
    // Only the frames really made are copied out; there may be none, which at() refuses.
    const auto got = static_cast<std::size_t>(data.output_frames_gen);
    std::vector<std::vector<float>> result(static_cast<std::size_t>(n), std::vector<float>(got));
    for (std::size_t i = 0; i < got; ++i) {
        for (int c = 0; c < n; ++c) {
            result[c][i] = out[i * n + c];
        }
    }
    return result;
}

} // namespace kyxview
