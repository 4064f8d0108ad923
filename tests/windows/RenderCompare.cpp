// Compares rendered audio files sample by sample: render_compare REFERENCE CANDIDATE [...]
// Each pair must hold the same frames, channels and rate, every 32-bit float sample with the
// same bits, and sound: a silent render would match a silent one without proving anything.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <vector>

namespace {

struct Audio {
    // Zeroed because sf_open expects the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    std::vector<float> samples;
};

bool load(const char* path, Audio& audio) {
    SNDFILE* file = sf_open(path, SFM_READ, &audio.info);
    if (file == nullptr) {
        // There is no handle after a failed open; with null the library returns the error of that
        // last attempt.
        std::printf("%s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    // The library would convert other sample formats to float while reading, and the comparison
    // would then be of converted values and not of the stored bits.
    if ((audio.info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
        std::printf("%s: not 32-bit float samples\n", path);
        sf_close(file);
        return false;
    }
    // Samples are interleaved, one per channel in each frame, while the read below counts in
    // frames.
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames) *
                         static_cast<std::size_t>(audio.info.channels));
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    if (got != audio.info.frames) {
        std::printf("%s: read %lld of %lld frames\n", path, static_cast<long long>(got),
                    static_cast<long long>(audio.info.frames));
        return false;
    }
    return true;
}

bool compare(const char* referencePath, const char* candidatePath) {
    Audio reference;
    Audio candidate;
    if (!load(referencePath, reference) || !load(candidatePath, candidate)) {
        return false;
    }
    if (reference.info.frames != candidate.info.frames ||
        reference.info.channels != candidate.info.channels ||
        reference.info.samplerate != candidate.info.samplerate) {
        std::printf("%s: %lld frames x %d channels at %d Hz, %s: %lld x %d at %d Hz\n",
                    referencePath, static_cast<long long>(reference.info.frames),
                    reference.info.channels, reference.info.samplerate, candidatePath,
                    static_cast<long long>(candidate.info.frames), candidate.info.channels,
                    candidate.info.samplerate);
        return false;
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    float peak = 0.0f;
    for (std::size_t i = 0; i < reference.samples.size(); ++i) {
        // Bits are compared instead of values: 0.0 and -0.0 are equal as floats but differ here,
        // and a NaN matches a NaN with the same bits.
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, &reference.samples[i], sizeof a);
        std::memcpy(&b, &candidate.samples[i], sizeof b);
        // The count rises only for a differing pair, and its old value is 0 just once, so first
        // keeps the earliest difference.
        if (a != b && differing++ == 0) {
            first = i;
        }
        peak = std::fmax(peak, std::fabs(candidate.samples[i]));
    }
    if (differing > 0) {
        const int channels = reference.info.channels;
        // Turns the sample index back into a position: in a stereo file index 7 is frame 3,
        // channel 1.
        std::printf("%s: %zu of %zu samples differ from %s; the first at frame %zu channel %zu: "
                    "%.9g against %.9g\n",
                    candidatePath, differing, reference.samples.size(), referencePath,
                    first / channels, first % channels, double(candidate.samples[first]),
                    double(reference.samples[first]));
        return false;
    }
    // The peak comes from the candidate alone, which is enough because both files are known to be
    // identical by now. An empty file has a peak of 0 and fails here too.
    if (!(peak > 0.0f)) {
        std::printf("%s: silent, so the match proves nothing\n", candidatePath);
        return false;
    }
    std::printf("%s: all %zu samples identical (peak %.6f)\n", candidatePath,
                reference.samples.size(), double(peak));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so complete pairs make it odd: 3 for one pair, 5 for two.
    if (argc < 3 || argc % 2 == 0) {
        std::printf("usage: render_compare REFERENCE CANDIDATE [REFERENCE CANDIDATE ...]\n");
        return 2;
    }
    bool same = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        // The comparison stands before the && so that later pairs are still compared and reported
        // after one has failed.
        same = compare(argv[i], argv[i + 1]) && same;
    }
    return same ? 0 : 1;
}
