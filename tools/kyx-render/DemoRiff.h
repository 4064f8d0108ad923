#pragma once

#include <vector>

namespace kyxrender {

constexpr int DemoSampleRate = 44100;

// The built-in input: about ten seconds of a plucked-string riff with a few chords, stereo,
// synthesised from a fixed seed so that every run gives the same samples; peaks at -6 dBFS.
std::vector<std::vector<float>> synthesiseDemoRiff();

} // namespace kyxrender
