#include "DemoRiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace kyxrender {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Tempo = 120.0;
constexpr double Eighth = 30.0 / Tempo;
constexpr double LengthSeconds = 10.0;
constexpr double PeakDb = -6.0;

// A small linear congruential generator: the riff must come out the same on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 24) * 2.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

struct Pluck {
    double start;      // seconds
    int note;          // MIDI note number
    double hold;       // seconds until the string is damped
    double gain;       // 0..1
    double brightness; // 0..1, cut-off of the excitation
    double ring;       // seconds for the free string to fall by 60 dB
};

double noteFrequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Karplus-Strong: a noise burst circulating in a delay line with an averaging loss filter;
// a first-order allpass supplies the fractional part of the period so notes are in tune.
void renderPluck(const Pluck& p, double cents, double pan, std::uint32_t seed,
                 std::vector<double>& left, std::vector<double>& right) {
    const double rate = DemoSampleRate;
    const double f = noteFrequency(p.note) * std::pow(2.0, cents / 1200.0);
    const double period = rate / f;
    int n = static_cast<int>(std::floor(period - 0.5));
    double frac = period - 0.5 - n;
    if (frac < 0.1) {
        n -= 1;
        frac += 1.0;
    }
    const double allpass = (1.0 - frac) / (1.0 + frac);

    std::vector<double> line(static_cast<std::size_t>(n));
    Noise noise(seed);
    double lowpass = 0.0;
    double mean = 0.0;
    for (double& v : line) {
        lowpass += p.brightness * (noise.next() - lowpass);
        v = lowpass;
        mean += v;
    }
    mean /= n;
    for (double& v : line) {
        v -= mean;
    }

    // Loss per trip round the loop for a given 60 dB decay time.
    auto lossFor = [f](double seconds) { return std::pow(0.001, 1.0 / (f * seconds)); };
    const double ringLoss = lossFor(p.ring);
    const double dampedLoss = lossFor(0.06);

    const double angle = (pan + 1.0) * Pi / 4.0;
    const double gainL = p.gain * std::cos(angle);
    const double gainR = p.gain * std::sin(angle);

    const auto first = static_cast<std::size_t>(std::llround(p.start * rate));
    const auto holdFrames = static_cast<std::size_t>(std::llround(p.hold * rate));
    const std::size_t end =
        std::min(left.size(), first + holdFrames + static_cast<std::size_t>(rate));

    std::size_t index = 0;
    double last = 0.0;
    double apIn = 0.0;
    double apOut = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        const double x = line[index];
        const double loss = i - first < holdFrames ? ringLoss : dampedLoss;
        const double averaged = 0.5 * (x + last) * loss;
        last = x;
        const double y = allpass * averaged + apIn - allpass * apOut;
        apIn = averaged;
        apOut = y;
        line[index] = y;
        index = index + 1 == line.size() ? 0 : index + 1;
        left[i] += gainL * x;
        right[i] += gainR * x;
    }
}

std::vector<Pluck> score() {
    std::vector<Pluck> s;
    auto chord = [&s](double start, std::initializer_list<int> notes, double hold, double gain,
                      double brightness, double ring) {
        double t = start;
        for (int note : notes) {
            s.push_back({t, note, hold - (t - start), gain, brightness, ring});
            t += 0.008; // a down-strum, low string first
        }
    };
    auto beat = [](double eighths) { return eighths * Eighth; };
    const auto e5 = {40, 47, 52};
    const auto g5 = {43, 50, 55};
    const auto a5 = {45, 52, 57};
    const auto c5 = {48, 55, 60};
    const auto d5 = {50, 57, 62};

    // Bar 1: palm-muted chugs, then two accents.
    for (int i = 0; i < 6; ++i) {
        chord(beat(i), e5, 0.22, 0.75, 0.35, 0.25);
    }
    chord(beat(6), g5, 0.24, 0.8, 0.7, 2.0);
    chord(beat(7), a5, 0.24, 0.8, 0.7, 2.0);
    // Bar 2: a single-note line.
    int i = 8;
    for (int note : {40, 43, 45, 47, 50, 47, 45, 43}) {
        s.push_back({beat(i++), note, 0.24, 0.9, 0.8, 2.5});
    }
    // Bar 3: ringing power chords.
    chord(beat(16), e5, 0.98, 0.8, 0.75, 3.0);
    chord(beat(20), g5, 0.48, 0.8, 0.75, 3.0);
    chord(beat(22), a5, 0.48, 0.8, 0.75, 3.0);
    // Bar 4: chugs again, then a lift.
    for (int k = 24; k < 28; ++k) {
        chord(beat(k), e5, 0.22, 0.75, 0.35, 0.25);
    }
    chord(beat(28), c5, 0.48, 0.8, 0.75, 3.0);
    chord(beat(30), d5, 0.48, 0.8, 0.75, 3.0);
    // Bar 5: an open E minor chord left to ring, damped just before the end.
    chord(beat(32), {40, 47, 52, 55, 59, 64}, 1.7, 0.6, 0.8, 4.0);
    return s;
}

} // namespace

std::vector<std::vector<float>> synthesiseDemoRiff() {
    const auto frames = static_cast<std::size_t>(LengthSeconds * DemoSampleRate);
    std::vector<double> left(frames, 0.0);
    std::vector<double> right(frames, 0.0);

    // Two takes of every note, one to each side, slightly apart in time and tuning, as a
    // double-tracked guitar; they make the channels differ.
    std::uint32_t seed = 0x6A09E667u;
    for (const Pluck& p : score()) {
        renderPluck(p, 0.0, -0.6, seed++, left, right);
        Pluck late = p;
        late.start += 0.007;
        renderPluck(late, 3.0, 0.6, seed++, left, right);
    }

    double peak = 0.0;
    for (std::size_t k = 0; k < frames; ++k) {
        peak = std::max({peak, std::abs(left[k]), std::abs(right[k])});
    }
    const double scale = peak > 0.0 ? std::pow(10.0, PeakDb * 0.05) / peak : 0.0;
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    for (std::size_t k = 0; k < frames; ++k) {
        out[0][k] = static_cast<float>(left[k] * scale);
        out[1][k] = static_cast<float>(right[k] * scale);
    }
    return out;
}

} // namespace kyxrender
