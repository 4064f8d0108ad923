/*
 * Reads audio from memory or through libsndfile into one float array per channel, and writes such
 * arrays back out as an audio file. Both readers share one contract: read() fills up to n frames,
 * passes them to the caller's PeakMeter and returns the count, which falls short of n at the end.
 * Stereo files pass through an interleaved buffer in blocks, while mono goes directly between the
 * caller's array and libsndfile. For output, outputFormatFor() turns an extension and sample
 * format into libsndfile's format code, AudioSink takes that code, write() may follow repeatedly,
 * and commit() comes last, once.
 */
#include "kyxhost/AudioFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace kyxhost {

namespace {

// The largest block, in frames, that passes through the interleaved buffer at a time; for stereo
// that buffer holds 8192 * 2 = 16384 floats.
constexpr std::int64_t IoFrames = 8192;

// Gives the text after the last dot in lower case, without the dot: "Take.1.WAV" gives "wav". A
// dot that stands before the last separator belongs to a directory, so "out.d/take" gives an empty
// string.
std::string lowerExtension(const std::string& path) {
#if defined(_WIN32)
    const auto slash = path.find_last_of("/\\"); // either separator
#else
    const auto slash = path.find_last_of('/');
#endif
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Bytes of one sample of a file's sample format; 0 for a compressed one.
int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// What a file's header announces when the file holds less. libsndfile counts the frames a cut
// file really holds and notes the header's size of its sample data in its log ("data : 3528000
// (should be 599912)"; AIFF's "SSND" chunk holds eight bytes more). Answers `frames` for a
// whole file, -1 for a cut one whose sample format hides the count.
std::int64_t announcedFramesOf(SNDFILE* file, const SF_INFO& info) {
    // The log is scanned as a C string below; a longer log is seen only as far as it fits here.
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const char* line = log;
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end == nullptr ? std::strlen(line) : std::size_t(end - line));
        const auto name = text.find_first_not_of(' ');
        const bool data = name != std::string::npos && (text.compare(name, 5, "data ") == 0 ||
                                                        text.compare(name, 5, "SSND ") == 0);
        if (data && text.find("(should be") != std::string::npos) {
            // Bytes of one frame over all channels. Zero marks a compressed format, where a byte
            // count tells nothing about frames and the division below would be by zero.
            const int bytes = bytesPerSample(info.format) * info.channels;
            const auto colon = text.find(':');
            if (bytes <= 0 || colon == std::string::npos) {
                return -1;
            }
            // atoll skips the blanks after the colon and stops at the next non-digit. For 16-bit
            // stereo, "data : 3528000 (should be 599912)" gives 3528000 / 4 = 882000 frames
            // announced, where 599912 / 4 = 149978 are held.
            long long size = std::atoll(text.c_str() + colon + 1);
            size -= text.compare(name, 4, "SSND") == 0 ? 8 : 0;
            // The announced count never drops below the frames libsndfile found.
            return std::max<std::int64_t>(size / bytes, info.frames);
        }
        // A last line without a newline moves to the terminator, which ends the loop.
        line = end == nullptr ? line + text.size() : end + 1;
    }
    return info.frames;
}

} // namespace

MemorySource::MemorySource(std::vector<std::vector<float>> channels, double sampleRate)
    : data_(std::move(channels)), sampleRate_(sampleRate) {}

// The first channel's length stands for all of them, so read() relies on the others being at least
// as long.
std::int64_t MemorySource::frames() const {
    return data_.empty() ? 0 : static_cast<std::int64_t>(data_[0].size());
}

std::int64_t MemorySource::read(float* const* channels, std::int64_t n, PeakMeter& meter) {
    const std::size_t total = static_cast<std::size_t>(frames());
    // position_ grows only by what was copied, so the subtraction cannot wrap; at the end it gives
    // 0 and read() returns 0.
    const std::size_t count = std::min(static_cast<std::size_t>(n), total - position_);
    for (std::size_t c = 0; c < data_.size(); ++c) {
        std::copy_n(data_[c].begin() + static_cast<std::ptrdiff_t>(position_), count, channels[c]);
        meter.add(channels[c], static_cast<std::int64_t>(count));
    }
    position_ += count;
    return static_cast<std::int64_t>(count);
}

FileSource::FileSource(const std::string& path) : path_(path) {
    // Opening the file first gives the system's reason ("No such file or directory") rather
    // than libsndfile's guess about the format.
#if defined(O_BINARY)
    // Audio files are bytes: no line-end translation where the C library would do it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY);
#endif
    if (fd < 0) {
        throw ToolError("cannot read INPUT '" + path + "': " + std::strerror(errno));
    }
    SF_INFO info{};
    // SF_TRUE hands the descriptor to libsndfile, so sf_close() closes it too.
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (file_ == nullptr) {
        // A header cut short reads as a format libsndfile does not know or as a broken one.
        throw ToolError("cannot read INPUT '" + path + "': the file is truncated or not audio (" +
                        sf_strerror(nullptr) + ")");
    }
    channels_ = info.channels;
    sampleRate_ = info.samplerate;
    frames_ = info.frames;
    announced_ = announcedFramesOf(file_, info);
    if (channels_ < 1 || channels_ > 2 || info.samplerate <= 0) {
        // A constructor that throws never reaches its destructor, so the handle has to be closed
        // here.
        sf_close(file_);
        file_ = nullptr;
        if (info.samplerate <= 0) {
            throw ToolError("INPUT '" + path + "' has no valid sample rate");
        }
        throw ToolError("INPUT '" + path + "' has " + std::to_string(channels_) +
                        " channels; only mono and stereo files can be rendered");
    }
    if (channels_ > 1) {
        interleaved_.resize(static_cast<std::size_t>(IoFrames * channels_));
    }
    at_.resize(static_cast<std::size_t>(channels_));
}

FileSource::~FileSource() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

std::int64_t FileSource::read(float* const* channels, std::int64_t n, PeakMeter& meter) {
    // A mono file is read straight into its array; a stereo one through the frame buffer,
    // split and metered in one pass.
    const bool direct = channels_ == 1;
    std::int64_t done = 0;
    while (done < n) {
        // With stereo and n = 20000 the blocks are 8192, 8192 and 3616 frames; mono asks for
        // everything left at once.
        const std::int64_t want = direct ? n - done : std::min(n - done, IoFrames);
        float* into = direct ? channels[0] + done : interleaved_.data();
        const sf_count_t got = sf_readf_float(file_, into, want);
        // A short count can mean the end of the file or a failure; sf_error() tells the two apart
        // before the samples are used.
        if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
            throw ToolError("cannot read INPUT '" + path_ + "': " + sf_strerror(file_));
        }
        if (direct) {
            meter.add(into, got);
        } else {
            for (int c = 0; c < channels_; ++c) {
                at_[c] = channels[c] + done;
            }
            deinterleave(interleaved_.data(), at_.data(), channels_, got, meter);
        }
        done += got;
        // Fewer frames than asked for, without an error, means the end of the file.
        if (got < want) {
            break;
        }
    }
    return done;
}

int outputFormatFor(const std::string& path, SampleFormat format) {
    const std::string ext = lowerExtension(path);
    int container = 0;
    if (ext == "wav") {
        container = SF_FORMAT_WAV;
    } else if (ext == "aif" || ext == "aiff" || ext == "aifc") {
        container = SF_FORMAT_AIFF;
    } else if (ext == "flac") {
        container = SF_FORMAT_FLAC;
    } else if (ext == "caf") {
        container = SF_FORMAT_CAF;
    } else if (ext == "au" || ext == "snd") {
        container = SF_FORMAT_AU;
    } else if (ext == "w64") {
        container = SF_FORMAT_W64;
    } else {
        throw UsageError("cannot tell the format of OUTPUT '" + path +
                         "' from its extension: use .wav, .aif, .aiff, .flac, .caf, .au or .w64");
    }
    // Only an explicit request for float is refused; Default passes here and becomes 24-bit PCM
    // for FLAC below.
    if (container == SF_FORMAT_FLAC && format == SampleFormat::Float) {
        throw UsageError("FLAC holds no float samples: use --format pcm16 or pcm24 for '" + path +
                         "'");
    }
    int sub = SF_FORMAT_FLOAT;
    switch (format) {
    case SampleFormat::Pcm16:
        sub = SF_FORMAT_PCM_16;
        break;
    case SampleFormat::Pcm24:
        sub = SF_FORMAT_PCM_24;
        break;
    case SampleFormat::Float:
        sub = SF_FORMAT_FLOAT;
        break;
    case SampleFormat::Default:
        sub = container == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        break;
    }
    // The container and the sample encoding occupy separate bits of libsndfile's format code, so
    // both fit in one int.
    return container | sub;
}

AudioSink::AudioSink(const std::string& path, int channels, int sampleRate, int format)
    : file_(path, "OUTPUT"), channels_(channels) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    if (!sf_format_check(&info)) {
        throw ToolError("cannot write OUTPUT '" + path + "': the format does not hold " +
                        std::to_string(channels) + " channel(s) at " + std::to_string(sampleRate) +
                        " Hz");
    }
    // SF_FALSE leaves the descriptor with file_, which still has to commit after libsndfile has
    // closed its handle.
    sndfile_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (sndfile_ == nullptr) {
        throw ToolError("cannot write OUTPUT '" + path + "': " + sf_strerror(nullptr));
    }
    // The PEAK chunk carries a time stamp; without it, the same render gives the same bytes.
    sf_command(sndfile_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if ((format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
        // Samples beyond full scale are clipped, not wrapped around; they are counted.
        sf_command(sndfile_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        clips_ = true;
    }
    if (channels > 1) {
        interleaved_.resize(static_cast<std::size_t>(IoFrames * channels));
    }
    at_.resize(static_cast<std::size_t>(channels));
}

// Without a commit() this closes only libsndfile's handle and does not commit file_; after one the
// pointer is already null.
AudioSink::~AudioSink() {
    if (sndfile_ != nullptr) {
        sf_close(sndfile_);
    }
}

void AudioSink::fail(const std::string& reason) {
    throw ToolError("cannot write OUTPUT '" + file_.finalPath() + "': " + reason);
}

void AudioSink::write(const float* const* channels, std::int64_t n, PeakMeter& meter) {
    // Counts samples, not frames: 100 stereo frames add 200.
    written_ += n * channels_;
    if (clips_) {
        for (int c = 0; c < channels_; ++c) {
            const float* x = channels[c];
            for (std::int64_t i = 0; i < n; ++i) {
                // Exactly 1.0 or -1.0 does not count as clipped; the test sees the samples before
                // libsndfile converts them.
                clipped_ += std::fabs(x[i]) > 1.0f ? 1 : 0;
            }
        }
    }
    if (channels_ == 1) {
        meter.add(channels[0], n);
        if (sf_writef_float(sndfile_, channels[0], n) != n) {
            fail(sf_strerror(sndfile_));
        }
        return;
    }
    std::int64_t done = 0;
    while (done < n) {
        const std::int64_t count = std::min(n - done, IoFrames);
        for (int c = 0; c < channels_; ++c) {
            at_[c] = channels[c] + done;
        }
        // Interleaving also feeds the meter, so it sees each block once, before the block is
        // written.
        interleave(at_.data(), interleaved_.data(), channels_, count, meter);
        if (sf_writef_float(sndfile_, interleaved_.data(), count) != count) {
            fail(sf_strerror(sndfile_));
        }
        done += count;
    }
}

void AudioSink::commit() {
    const int rc = sf_close(sndfile_);
    // Cleared before the result is checked: fail() throws, and the destructor must not close the
    // handle a second time.
    sndfile_ = nullptr;
    if (rc != 0) {
        // The handle is gone, so the reason comes from the returned code instead of sf_strerror().
        // A failed close also keeps file_ from being committed.
        fail(sf_error_number(rc));
    }
    file_.commit();
}

} // namespace kyxhost
