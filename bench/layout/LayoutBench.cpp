// What reading a panel's layout costs: decrypting the stored form, and reading the text into a
// fresh reader, for the sample layout and for the longest document a reader takes.
#include "layout/LayoutCrypt.h"
#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <string>

using namespace gravelmor::layout;

namespace {

const LayoutKey Key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string sample() {
    std::ifstream in(SAMPLE_LAYOUT, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A document of many controls up to the reader's size limit.
std::string largest() {
    std::string text = "<template>\n";
    for (int i = 0; text.size() + 200 < LayoutReader::MaxDocumentBytes; ++i)
        text += "<knob name=\"k" + std::to_string(i % int(LayoutReader::MaxControls)) +
                "\" size=\"1,2,3,4\" style=\"horizontal\"/>\n";
    return text + "</template>\n";
}

void readText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        LayoutReader reader;
        reader.parse(text);
        benchmark::DoNotOptimize(reader.controlCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReadSample(benchmark::State& state) {
    readText(state, sample());
}
void BM_ReadLargest(benchmark::State& state) {
    readText(state, largest());
}

// One token as long as a document may be: the parser rescans it as every piece arrives.
void BM_ReadLongestToken(benchmark::State& state) {
    const std::string text =
        "<a v=\"" + std::string(LayoutReader::MaxDocumentBytes - 16, 'x') + "\"/>";
    readText(state, text);
}

void BM_DecryptSample(benchmark::State& state) {
    const std::string stored = encryptLayout(sample(), Key);
    for (auto _ : state)
        benchmark::DoNotOptimize(decryptLayout(stored, Key));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}

} // namespace

BENCHMARK(BM_ReadSample);
BENCHMARK(BM_ReadLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongestToken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptSample);
