// The built bundle as Debian's LV2 tools see it: lv2info lists it, lv2_validate checks it
// against the LV2 schema bundles, and lv2file renders through it exactly what kyx-render
// renders through the module.
#include "Lv2Host.h"
#include "Processes.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sndfile.h>
#include <sstream>

namespace lv2test {
namespace {

// Goes on one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Asks the module directly, without LV2, and so supplies the expected names for the preset check.
// A program has to be selected before its name can be read. The instance is declared after the
// module and is therefore destroyed before it.
std::vector<std::string> programNames() {
    const auto module = kyxhost::Module::load(bundlePath() + "/" + GRAVELMOR_MODULE_FILE);
    auto instance = module.instantiate();
    std::vector<std::string> names;
    for (int p = 0; p < instance->record().programCount; ++p) {
        instance->setProgram(p);
        names.push_back(instance->getProgramName());
    }
    return names;
}

// Compares the text printed by lv2info with fixed counts and with the module's own program names.
// The searched strings include the tool's column spacing, so a change in its output format would
// fail here as well.
TEST(Lv2Bundle, Lv2infoListsEightNormalisedControlsAndTheFactoryPresets) {
    const Lv2Path path;
    const ProcessRun info = runProcess({"lv2info", pluginUri()}, {path.setting()});
    ASSERT_EQ(info.status, 0) << info.output;
    const std::string& out = info.output;
    EXPECT_NE(out.find("Name:              Gravelmor"), std::string::npos) << out;
    EXPECT_NE(out.find("Class:             Distortion"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "lv2core#ControlPort"), 8u) << out;
    EXPECT_EQ(occurrences(out, "lv2core#AudioPort"), 4u) << out;
    // As many minimum and maximum lines as control ports, which is how the test sees that the
    // ports run from 0 to 1.
    EXPECT_EQ(occurrences(out, "Minimum:     0.000000"), 8u) << out;
    EXPECT_EQ(occurrences(out, "Maximum:     1.000000"), 8u) << out;
    EXPECT_NE(out.find("lv2core#toggled"), std::string::npos);
    EXPECT_NE(out.find("lv2core#enumeration"), std::string::npos);
    EXPECT_NE(out.find("0.6 = \"fat drive\""), std::string::npos) << out;

    // The presets block: one line per preset, up to the blank line that ends it.
    const auto start = out.find("Presets:");
    ASSERT_NE(start, std::string::npos) << out;
    std::istringstream lines(out.substr(start));
    std::string line;
    // Drops the "Presets:" heading itself, so the loop starts with the first preset.
    std::getline(lines, line);
    // A multiset ignores the order in which the tool lists the presets but still notices a missing
    // or doubled name.
    std::multiset<std::string> presets;
    while (std::getline(lines, line) && line.find_first_not_of(" \t") != std::string::npos) {
        presets.insert(line.substr(line.find_first_not_of(" \t")));
    }
    const auto names = programNames();
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(presets, std::multiset<std::string>(names.begin(), names.end())) << out;
}

// The module's flag is the reference, and the description and the UI binary must both agree with
// it. Comparing truth values checks both directions: an editor that is not offered fails, and so
// does a UI offered without an editor.
TEST(Lv2Bundle, OffersTheModulesEditorAsItsUiExactlyWhenTheModuleHasOne) {
    const auto module = kyxhost::Module::load(bundlePath() + "/" + GRAVELMOR_MODULE_FILE);
    const bool hasEditor =
        (module.instantiate()->record().flags & gravelmor::host::FlagHasEditor) != 0;
    // Reads the whole description into one string, since the check is a plain text search.
    const std::string ttl = [] {
        std::ifstream in(bundlePath() + "/" + GRAVELMOR_LV2_TTL);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }();
    EXPECT_EQ(ttl.find("a ui:X11UI") != std::string::npos, hasEditor) << ttl;
    EXPECT_EQ(std::filesystem::exists(bundlePath() + "/" + GRAVELMOR_LV2_UI_BINARY), hasEditor);
}

// The three files go to the validator in one run, so statements spread over them are judged
// together.
TEST(Lv2Bundle, PassesLv2Validate) {
    const std::string b = bundlePath() + "/";
    const ProcessRun run =
        runProcess({"lv2_validate", b + "manifest.ttl", b + GRAVELMOR_LV2_TTL, b + "presets.ttl"});
    EXPECT_EQ(run.status, 0) << run.output;
    // The search includes "Found", because "0 errors" alone would also match a count such as 10.
    EXPECT_NE(run.output.find("Found 0 errors"), std::string::npos) << run.output;
}

struct Audio {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
};

// Decodes a whole file to floats, whatever its sample format, and throws if it cannot be opened,
// which fails the calling test.
Audio readAudio(const std::string& path) {
    // libsndfile expects the format field to be zero when it opens such a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        throw std::runtime_error("cannot read " + path);
    }
    Audio a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // Shrinks the buffer to what was really read. If the header promises 1000 stereo frames and
    // 900 arrive, 2000 samples become 1800, and no trailing zeros enter the comparison.
    a.samples.resize(static_cast<std::size_t>(sf_readf_float(f, a.samples.data(), info.frames)) *
                     static_cast<std::size_t>(info.channels));
    sf_close(f);
    return a;
}

// One setting written twice, in the options of either tool. Both lists must mean the same program,
// values and block size, or the outputs differ for reasons unrelated to the bundle.
struct RenderCase {
    const char* what;
    std::vector<std::string> lv2file;
    std::vector<std::string> kyxRender;
    int sampleRate = 44100; // the demo riff's own rate; others are made from it by sox
};

// GoogleTest finds this by argument lookup and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* out) {
    *out << c.what;
}

class Lv2fileMatchesKyxRender : public testing::TestWithParam<RenderCase> {};

// Makes one input file, renders it once through each tool and compares the two outputs bit by bit.
TEST_P(Lv2fileMatchesKyxRender, SampleForSample) {
    const RenderCase& c = GetParam();
    TempDir dir;
    std::string input = dir.path("riff.wav");
    const ProcessRun dry = runProcess({KYX_RENDER_PATH, "--quiet", "--dry", "--demo", input});
    ASSERT_EQ(dry.status, 0) << dry.output;
    if (c.sampleRate != 44100) {
        const std::string resampled = dir.path("resampled.wav");
        // Writes 32-bit float, so the resampled input is not rounded to integers before the two
        // renders.
        const ProcessRun sox = runProcess({"sox", input, "-e", "floating-point", "-b", "32", "-r",
                                           std::to_string(c.sampleRate), resampled});
        ASSERT_EQ(sox.status, 0) << sox.output;
        input = resampled;
    }

    std::vector<std::string> lv2 = {"lv2file", "--ignore-clipping", "-i", input,
                                    "-o",      dir.path("lv2.wav")};
    // The options of the case go in before the plugin's URI, which closes the command line.
    lv2.insert(lv2.end(), c.lv2file.begin(), c.lv2file.end());
    lv2.push_back(pluginUri());
    std::vector<std::string> environment = loaderEnvironment();
    const Lv2Path path;
    environment.push_back(path.setting());
    const ProcessRun viaLv2 = runProcess(lv2, environment);
    ASSERT_EQ(viaLv2.status, 0) << viaLv2.output;

    std::vector<std::string> kyx = {KYX_RENDER_PATH, "--quiet"};
    kyx.insert(kyx.end(), c.kyxRender.begin(), c.kyxRender.end());
    kyx.insert(kyx.end(), {input, dir.path("kyx.wav")});
    const ProcessRun viaKyx = runProcess(kyx);
    ASSERT_EQ(viaKyx.status, 0) << viaKyx.output;

    const Audio in = readAudio(input);
    const Audio a = readAudio(dir.path("lv2.wav"));
    const Audio b = readAudio(dir.path("kyx.wav"));
    ASSERT_EQ(a.channels, 2);
    ASSERT_EQ(b.channels, 2);
    ASSERT_EQ(a.rate, c.sampleRate);
    ASSERT_EQ(b.rate, c.sampleRate);
    // The output has to be exactly as long as the input, with nothing trimmed and no tail added.
    ASSERT_EQ(a.samples.size(), in.samples.size());
    // This has to hold before the comparison below, which walks the second vector up to the length
    // of the first without checking its end.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    // Compares the bytes of the floats, so 0.0 and -0.0 differ, while two NaNs with the same bits
    // count as equal.
    const auto mismatch =
        std::mismatch(a.samples.begin(), a.samples.end(), b.samples.begin(),
                      [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; });
    // The message is evaluated only on failure. Both iterators then point at a real sample, so
    // reading through them is valid.
    EXPECT_TRUE(mismatch.first == a.samples.end())
        << "first difference at sample " << (mismatch.first - a.samples.begin()) << ": "
        << *mismatch.first << " through LV2, " << *mismatch.second << " through kyx-render";
    // The effect really ran: the output is not the input.
    EXPECT_NE(a.samples, in.samples);
}

// Both tools hand over blocks of 512 frames unless told otherwise; the cases that name a block
// size name it to both. (The module's output depends on its block partition where a block is
// silent, so the sizes must match.)
INSTANTIATE_TEST_SUITE_P(
    Programs, Lv2fileMatchesKyxRender,
    testing::Values(RenderCase{"LeadDrive", {"-P", "Lead Drive"}, {"--program", "3"}},
                    RenderCase{"CrazyMetalChanged",
                               {"-P", "Crazy Metal", "-p", "speaker:0", "-p", "bass:0.8"},
                               {"--program", "Crazy Metal", "--set-normalised", "Speaker=0",
                                "--set-normalised", "Bass=0.8"}},
                    RenderCase{
                        "PortsAt128",
                        {"-b", "128", "-p", "drive:0.95", "-p", "style:0.8", "-p", "hi:0.25"},
                        {"--block-size", "128", "--set-normalised", "Drive=0.95",
                         "--set-normalised", "Style=0.8", "--set-normalised", "Hi=0.25"}},
                    RenderCase{"DefaultsAt1000", {"-b", "1000"}, {"--block-size", "1000"}},
                    RenderCase{"RockAt96k", {"-P", "Rock"}, {"--program", "Rock"}, 96000}),
    [](const testing::TestParamInfo<RenderCase>& param) { return param.param.what; });

} // namespace
} // namespace lv2test
