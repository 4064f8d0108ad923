/*
 * Gives the engine tests a set of parameter values, a way to push them into a DriveChain and a
 * repeatable input signal. A test fills in a Settings, passes it to configure() before processing
 * and feeds the chain with tone().
 */
#pragma once

#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/Waveshaper.h"
#include "engine/GravelmorEngine.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace gravelmor::engine::testing {

// Decibels for the tone and gain values, percent for drive, 0 or 1 for the speaker and 0 to 5 for
// the style.
struct Settings {
    float bass = 0.0f;
    float mid = 0.0f;
    float hi = 0.0f;
    float drive = 50.0f;
    float input = 0.0f;
    float output = 0.0f;
    float speaker = 0.0f;
    float style = 0.0f;
};

// A drive change restarts the chain's fade, so a call in mid-stream can also fade the output in
// again.
inline void configure(DriveChain& chain, const Settings& s) {
    chain.setBass(s.bass);
    chain.setMid(s.mid);
    chain.setHigh(s.hi);
    chain.setDrive(s.drive);
    chain.setInput(s.input);
    chain.setOutput(s.output);
    chain.setSpeaker(s.speaker);
    chain.setStyle(s.style);
}

// A guitar-like test signal: a few partials with a slow swell, never silent for long.
inline std::vector<float> tone(int frames, double rate, double amplitude = 0.4, unsigned seed = 1) {
    // Seeded by the argument, so separate calls with equal arguments give equal samples.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double s = std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                         0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * t + 0.3) +
                         0.25 * std::sin(2.0 * std::numbers::pi * 1330.0 * t + 1.1);
        // 1.75 is the sum of the partials' amplitudes, 1 + 0.5 + 0.25, so a sample stays within
        // 1.01 times the amplitude: at 0.4, within 0.404.
        v[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * (s / 1.75 + jitter(rng)));
    }
    return v;
}

} // namespace gravelmor::engine::testing
