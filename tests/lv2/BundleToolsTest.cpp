// The built bundle as Debian's LV2 tools see it: lv2info lists it, lv2_validate checks it
// against the LV2 schema bundles, and lv2file renders through it exactly what kyx-render
// renders through the module.
#include "Lv2Host.h"
#include "ModuleDescription.h"
#include "Processes.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The text of one port in lv2info's listing, from its "Port N:" line to the next port's.
std::string portBlock(const std::string& info, int port) {
    const std::string head = "Port " + std::to_string(port) + ":";
    const auto start = info.find(head);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = info.find("Port " + std::to_string(port + 1) + ":", start);
    return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Lv2Bundle, Lv2infoListsTheControlsInTheirOwnUnitsAndTheFactoryPresets) {
    const Lv2Path path;
    const ProcessRun info = runProcess({"lv2info", pluginUri()}, {path.setting()});
    ASSERT_EQ(info.status, 0) << info.output;
    const std::string& out = info.output;
    EXPECT_NE(out.find("Name:              Gravelmor"), std::string::npos) << out;
    EXPECT_NE(out.find("Class:             Distortion"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "lv2core#ControlPort"), 8u) << out;
    EXPECT_EQ(occurrences(out, "lv2core#AudioPort"), 4u) << out;

    // Ranges and defaults (the "Default" program's) in the parameters' own units.
    const struct {
        int port;
        const char* name;
        const char* minimum;
        const char* maximum;
        const char* defaultValue;
    } controls[] = {
        {4, "Bass", "-15.000000", "15.000000", "0.000000"},
        {5, "Mid", "-15.000000", "15.000000", "0.000000"},
        {6, "Hi", "-15.000000", "15.000000", "0.000000"},
        {7, "Drive", "0.000000", "100.000000", "50.000000"},
        {8, "Input", "-15.000000", "15.000000", "0.000000"},
        {9, "Output", "-15.000000", "15.000000", "0.000000"},
        {10, "Speaker", "0.000000", "1.000000", "0.000000"},
        {11, "Style", "0.000000", "5.000000", "0.000000"},
    };
    for (const auto& c : controls) {
        const std::string block = portBlock(out, c.port);
        EXPECT_NE(block.find(std::string("Name:        ") + c.name), std::string::npos) << block;
        EXPECT_NE(block.find(std::string("Minimum:     ") + c.minimum), std::string::npos) << block;
        EXPECT_NE(block.find(std::string("Maximum:     ") + c.maximum), std::string::npos) << block;
        EXPECT_NE(block.find(std::string("Default:     ") + c.defaultValue), std::string::npos)
            << block;
    }
    EXPECT_NE(portBlock(out, 10).find("lv2core#toggled"), std::string::npos) << out;
    const std::string style = portBlock(out, 11);
    EXPECT_NE(style.find("lv2core#enumeration"), std::string::npos) << style;
    const char* const styles[] = {"warm", "chordy", "magic GM", "fat drive", "woody", "bluesy"};
    for (int n = 0; n < 6; ++n) {
        EXPECT_NE(style.find(std::to_string(n) + ".0 = \"" + styles[n] + "\""), std::string::npos)
            << style;
    }
    EXPECT_EQ(occurrences(style, " = \""), 6u) << style;

    // The units, in the plug-in's data as lv2info writes it out.
    TempDir dir;
    const std::string data = dir.path("plugin.ttl");
    const ProcessRun written = runProcess({"lv2info", "-p", data, pluginUri()}, {path.setting()});
    ASSERT_EQ(written.status, 0) << written.output;
    const ProcessRun triples = runProcess({"sordi", data});
    ASSERT_EQ(triples.status, 0) << triples.output;
    EXPECT_EQ(occurrences(triples.output, "<http://lv2plug.in/ns/extensions/units#unit> "
                                          "<http://lv2plug.in/ns/extensions/units#db>"),
              5u)
        << triples.output;
    EXPECT_EQ(occurrences(triples.output, "<http://lv2plug.in/ns/extensions/units#unit> "
                                          "<http://lv2plug.in/ns/extensions/units#pc>"),
              1u)
        << triples.output;

    // The presets block: one line per preset, up to the blank line that ends it.
    const auto start = out.find("Presets:");
    ASSERT_NE(start, std::string::npos) << out;
    std::istringstream lines(out.substr(start));
    std::string line;
    std::getline(lines, line);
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

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the generator reads of the effect: each parameter in its own units, its steps found from
// the values the module keeps, its default the "Default" program's.
TEST(Lv2Bundle, DescribesEachParameterInItsOwnUnits) {
    const auto module = kyxhost::Module::load(bundlePath() + "/" + GRAVELMOR_MODULE_FILE);
    auto instance = module.instantiate();
    instance->open();
    const kyxlv2::ModuleDescription d = kyxlv2::describeModule(*instance);
    using kyxlv2::PortValues;
    const struct {
        const char* name;
        PortValues values;
        float minimum, maximum;
        int steps;
        const char* unit;
        float defaultValue;
        std::size_t points;
    } expected[] = {
        {"Bass", PortValues::Plain, -15.0f, 15.0f, 300, "db", 0.0f, 0},
        {"Mid", PortValues::Plain, -15.0f, 15.0f, 300, "db", 0.0f, 0},
        {"Hi", PortValues::Plain, -15.0f, 15.0f, 300, "db", 0.0f, 0},
        {"Drive", PortValues::Plain, 0.0f, 100.0f, 1000, "pc", 50.0f, 0},
        {"Input", PortValues::Plain, -15.0f, 15.0f, 300, "db", 0.0f, 0},
        {"Output", PortValues::Plain, -15.0f, 15.0f, 300, "db", 0.0f, 0},
        {"Speaker", PortValues::StepNumbers, 0.0f, 1.0f, 1, "", 0.0f, 2},
        {"Style", PortValues::StepNumbers, 0.0f, 5.0f, 5, "", 0.0f, 6},
    };
    ASSERT_EQ(d.parameters.size(), std::size(expected));
    for (std::size_t i = 0; i < d.parameters.size(); ++i) {
        const kyxlv2::ParameterDescription& p = d.parameters[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.values, e.values);
        EXPECT_EQ(p.scale.minimum, e.minimum);
        EXPECT_EQ(p.scale.maximum, e.maximum);
        EXPECT_EQ(p.scale.steps, e.steps);
        EXPECT_EQ(p.unit, e.unit);
        EXPECT_EQ(p.defaultValue, e.defaultValue);
        EXPECT_EQ(p.points.size(), e.points);
    }
    EXPECT_TRUE(d.parameters[6].toggled());
    EXPECT_EQ(d.parameters[7].points[2].label, "magic GM");
    EXPECT_EQ(d.parameters[7].points[2].value, 2.0f);
    // Describing the module left it as it was.
    EXPECT_EQ(instance->getProgram(), 0);
    EXPECT_EQ(instance->getParameter(3), 0.5f);
}

// Every step of every control, through the port's scale into the module and back: the module
// shows the port value, and the port value read back from the module is that value exactly
// (3.0 for a Bass the module shows as "3.0", not the float next to it).
TEST(Lv2Bundle, EveryStepOfEveryControlReadsBackAsTheModuleShowsIt) {
    const auto module = kyxhost::Module::load(bundlePath() + "/" + GRAVELMOR_MODULE_FILE);
    auto instance = module.instantiate();
    instance->open();
    const kyxlv2::ModuleDescription d = kyxlv2::describeModule(*instance);
    for (int i = 0; i < static_cast<int>(d.parameters.size()); ++i) {
        const kyxlv2::ParameterDescription& p = d.parameters[static_cast<std::size_t>(i)];
        SCOPED_TRACE(p.name);
        ASSERT_GT(p.scale.steps, 0);
        for (int n = 0; n <= p.scale.steps; ++n) {
            const float port = p.scale.plain(static_cast<float>(double(n) / p.scale.steps));
            instance->setParameter(i, p.scale.normalised(port));
            ASSERT_EQ(p.scale.plain(instance->getParameter(i)), port) << "step " << n;
            const std::string shown = instance->getParameterDisplay(i);
            if (p.values == kyxlv2::PortValues::Plain) {
                // The display's own rounding: "%2.1f" for the levels, "%2.0f" for the drive.
                const bool tenths = shown.find('.') != std::string::npos;
                char text[32];
                std::snprintf(text, sizeof text, tenths ? "%2.1f" : "%2.0f", double(port));
                ASSERT_EQ(shown, text) << "step " << n;
            } else {
                ASSERT_EQ(shown + (p.label.empty() ? "" : " " + p.label),
                          p.points[static_cast<std::size_t>(n)].label)
                    << "step " << n;
            }
        }
    }
}

// The factory presets in the ports' units, each with its program number as its state.
TEST(Lv2Bundle, PresetsHoldTheProgramsInTheirOwnUnits) {
    const std::string presets = readText(bundlePath() + "/presets.ttl");
    const char* const symbols[] = {"bass",  "mid",    "hi",      "drive",
                                   "input", "output", "speaker", "style"};
    const struct {
        int program;
        const char* label;
        const char* values[8];
    } expected[] = {
        {0, "Default", {"0.0", "0.0", "0.0", "50.0", "0.0", "0.0", "0.0", "0.0"}},
        {3, "Lead Drive", {"-3.0", "0.0", "3.0", "80.0", "0.0", "0.0", "1.0", "2.0"}},
        {4, "Come to Papa", {"6.0", "10.0", "6.0", "85.0", "0.0", "0.0", "1.0", "5.0"}},
        {5, "Psycho 70's", {"3.0", "-12.0", "-12.0", "90.2", "0.0", "3.0", "0.0", "3.0"}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.label);
        const std::string head = "<" + pluginUri() + ":program:" + std::to_string(e.program) + ">";
        const auto start = presets.find(head + "\n");
        ASSERT_NE(start, std::string::npos) << presets;
        const std::string block = presets.substr(start, presets.find(" .\n", start) - start);
        EXPECT_NE(block.find(std::string("rdfs:label \"") + e.label + "\""), std::string::npos)
            << block;
        for (int i = 0; i < 8; ++i) {
            const std::string port = std::string("[ lv2:symbol \"") + symbols[i] +
                                     "\" ; pset:value " + e.values[i] + " ]";
            EXPECT_NE(block.find(port), std::string::npos) << port << " in\n" << block;
        }
        EXPECT_NE(block.find("state:state [ <" + pluginUri() + ":state:program> \"" +
                             std::to_string(e.program) + "\"^^xsd:int ]"),
                  std::string::npos)
            << block;
    }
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

// The built-in demo riff, unprocessed, as a 44.1 kHz stereo file.
std::string demoRiff(const TempDir& dir) {
    const std::string riff = dir.path("riff.wav");
    const ProcessRun dry = runProcess({KYX_RENDER_PATH, "--quiet", "--dry", "--demo", riff});
    if (dry.status != 0) {
        throw std::runtime_error("kyx-render --demo: " + dry.output);
    }
    return riff;
}

// Renders the input with kyx-render and the options, into the file.
void kyxRender(const std::vector<std::string>& options, const std::string& in,
               const std::string& out) {
    std::vector<std::string> kyx = {KYX_RENDER_PATH, "--quiet"};
    kyx.insert(kyx.end(), options.begin(), options.end());
    kyx.insert(kyx.end(), {in, out});
    const ProcessRun run = runProcess(kyx);
    ASSERT_EQ(run.status, 0) << run.output;
}

// A host's rendering against kyx-render's, bit for bit, and both against the input.
void expectSameSamples(const std::string& inFile, const std::string& hostFile,
                       const std::string& kyxFile, int rate) {
    const Audio in = readAudio(inFile);
    const Audio a = readAudio(hostFile);
    const Audio b = readAudio(kyxFile);
    ASSERT_EQ(a.channels, 2);
    ASSERT_EQ(b.channels, 2);
    ASSERT_EQ(a.rate, rate);
    ASSERT_EQ(b.rate, rate);
    ASSERT_EQ(a.samples.size(), in.samples.size());
    ASSERT_EQ(a.samples.size(), b.samples.size());
    const auto mismatch =
        std::mismatch(a.samples.begin(), a.samples.end(), b.samples.begin(),
                      [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; });
    EXPECT_TRUE(mismatch.first == a.samples.end())
        << "first difference at sample " << (mismatch.first - a.samples.begin()) << ": "
        << *mismatch.first << " through LV2, " << *mismatch.second << " through kyx-render";
    // The effect really ran: the output is not the input.
    EXPECT_NE(a.samples, in.samples);
}

TEST_P(Lv2fileMatchesKyxRender, SampleForSample) {
    const RenderCase& c = GetParam();
    TempDir dir;
    std::string input = demoRiff(dir);
    if (c.sampleRate != 44100) {
        const std::string resampled = dir.path("resampled.wav");
        const ProcessRun sox = runProcess({"sox", input, "-e", "floating-point", "-b", "32", "-r",
                                           std::to_string(c.sampleRate), resampled});
        ASSERT_EQ(sox.status, 0) << sox.output;
        input = resampled;
    }

    std::vector<std::string> lv2 = {"lv2file", "--ignore-clipping", "-i", input,
                                    "-o",      dir.path("lv2.wav")};
    lv2.insert(lv2.end(), c.lv2file.begin(), c.lv2file.end());
    lv2.push_back(pluginUri());
    std::vector<std::string> environment = loaderEnvironment();
    const Lv2Path path;
    environment.push_back(path.setting());
    const ProcessRun viaLv2 = runProcess(lv2, environment);
    ASSERT_EQ(viaLv2.status, 0) << viaLv2.output;

    kyxRender(c.kyxRender, input, dir.path("kyx.wav"));
    expectSameSamples(input, dir.path("lv2.wav"), dir.path("kyx.wav"), c.sampleRate);
}

// Both tools hand over blocks of 512 frames unless told otherwise; the cases that name a block
// size name it to both. (The module's output depends on its block partition where a block is
// silent, so the sizes must match.) The plug-in's ports take dB, percent and style numbers,
// kyx-render is given the normalised values the module takes: the two must meet exactly.
INSTANTIATE_TEST_SUITE_P(
    Programs, Lv2fileMatchesKyxRender,
    testing::Values(RenderCase{"LeadDrive", {"-P", "Lead Drive"}, {"--program", "3"}},
                    RenderCase{"CrazyMetalChanged",
                               {"-P", "Crazy Metal", "-p", "speaker:0", "-p", "bass:9"},
                               {"--program", "Crazy Metal", "--set-normalised", "Speaker=0",
                                "--set-normalised", "Bass=0.8"}},
                    RenderCase{"PortsAt128",
                               {"-b", "128", "-p", "drive:95", "-p", "style:4", "-p", "hi:-7.5"},
                               {"--block-size", "128", "--set-normalised", "Drive=0.95",
                                "--set-normalised", "Style=0.8", "--set-normalised", "Hi=0.25"}},
                    RenderCase{"DefaultsAt1000", {"-b", "1000"}, {"--block-size", "1000"}},
                    RenderCase{"RockAt96k", {"-P", "Rock"}, {"--program", "Rock"}, 96000}),
    [](const testing::TestParamInfo<RenderCase>& param) { return param.param.what; });

// ecasound's LV2 host, as its users run it: the eight controls in order on the command line, in
// their own units ("Crazy Metal" with its Hi at -7.5 dB and its Output at -6 dB, which keeps
// the peaks below full scale: ecasound's float output is held to -1..1), at a block size of
// ecasound's, which kyx-render is given too.
class EcasoundMatchesKyxRender : public testing::TestWithParam<int> {};

TEST_P(EcasoundMatchesKyxRender, SampleForSample) {
    const int block = GetParam();
    TempDir dir;
    const std::string input = demoRiff(dir);
    std::vector<std::string> environment = loaderEnvironment();
    const Lv2Path path;
    environment.push_back(path.setting());
    const ProcessRun viaEcasound = runProcess(
        {ECASOUND_PATH, "-q", "-f:f32_le,2,44100", "-b:" + std::to_string(block), "-i", input, "-o",
         dir.path("eca.wav"), "-elv2:" + pluginUri() + ",5,3,-7.5,95,0,-6,1,3"},
        environment);
    ASSERT_EQ(viaEcasound.status, 0) << viaEcasound.output;
    kyxRender({"--program", "Crazy Metal", "--set-normalised", "Hi=0.25", "--set-normalised",
               "Output=0.3", "--block-size", std::to_string(block)},
              input, dir.path("kyx.wav"));
    expectSameSamples(input, dir.path("eca.wav"), dir.path("kyx.wav"), 44100);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, EcasoundMatchesKyxRender,
                         testing::Values(1, 2, 3, 64, 127, 512, 1000, 1024, 4096),
                         [](const testing::TestParamInfo<int>& param) {
                             return "Block" + std::to_string(param.param);
                         });

} // namespace
} // namespace lv2test
