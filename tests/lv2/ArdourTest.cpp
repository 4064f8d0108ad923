// Debian's Ardour 7 with the plug-in, headless: its Lua session tool makes a session on the dummy
// backend with a stereo track holding the plug-in, loads the "Lead Drive" preset, turns Drive up
// from Lua and saves; the riff goes into the session as a region (written into the session file:
// the headless tools have no import); the session opens again with the values and the preset's
// label, and ardour7-export's mix of it is kyx-render's rendering of the same settings, sample for
// sample.
//
// Ardour runs in a configuration of the test's own (XDG directories in a temporary one): no
// export pre-roll, and the dummy backend shown. Its export then plays the plug-in in cycles of
// 1024 frames of which the first holds only the last 256 frames of the session's start, so the
// region starts at frame 256: the plug-in sees the riff in blocks of 1024 from its first frame,
// as kyx-render --block-size 1024 hands it over, after a block of silence, which the module skips.
#include "Lv2Host.h"
#include "Processes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sndfile.h>
#include <sstream>

namespace lv2test {
namespace {

constexpr int Rate = 44100;
constexpr std::int64_t RegionStart = 256;
// Ardour 7's positions are in "superclock" units, 282240000 a second.
constexpr std::int64_t SuperclockPerFrame = 282240000 / Rate;
const std::string Session = "riff";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Audio {
    int channels = 0;
    std::vector<float> samples; // interleaved
};

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        throw std::runtime_error("cannot read " + path);
    }
    Audio a;
    a.channels = info.channels;
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

// One channel of a stereo file as a mono 32-bit float file, the samples as they are.
void writeChannel(const Audio& stereo, int channel, const std::string& path) {
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::vector<float> mono(stereo.samples.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = stereo.samples[2 * i + static_cast<std::size_t>(channel)];
    }
    sf_writef_float(f, mono.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(f);
}

std::string superclock(std::int64_t frames) {
    return "a" + std::to_string(frames * SuperclockPerFrame);
}

// The riff's two channels as the sources of one region on the track's playlist, and the session
// range around it, written into the saved session as Ardour writes them itself.
std::string withRegion(std::string xml, std::int64_t frames) {
    const std::regex counter(R"re(id-counter="(\d+)")re");
    std::smatch m;
    if (!std::regex_search(xml, m, counter)) {
        throw std::runtime_error("the session file has no id counter");
    }
    const long long next = std::stoll(m[1]);
    const auto id = [&](int k) { return std::to_string(next + k); };
    xml = std::regex_replace(xml, counter, "id-counter=\"" + id(10) + "\"",
                             std::regex_constants::format_first_only);

    const std::string region =
        "muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" import=\"0\" external=\"0\" "
        "sync-marked=\"0\" left-of-split=\"0\" right-of-split=\"0\" hidden=\"0\" "
        "position-locked=\"0\" valid-transients=\"0\" start=\"a0\" length=\"" +
        superclock(frames) + "@" + superclock(RegionStart) +
        "\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" "
        "shift=\"1\" layering-index=\"0\" tags=\"\" contents=\"0\" envelope-active=\"0\" "
        "default-fade-in=\"0\" default-fade-out=\"0\" fade-in-active=\"0\" fade-out-active=\"0\" "
        "scale-amplitude=\"1\" type=\"audio\" first-edit=\"nothing\" source-0=\"" +
        id(1) + "\" source-1=\"" + id(2) + "\" master-source-0=\"" + id(1) +
        "\" master-source-1=\"" + id(2) + "\" channels=\"2\"";
    const auto replaceOnce = [&](const std::string& what, const std::string& with) {
        const auto at = xml.find(what);
        if (at == std::string::npos) {
            throw std::runtime_error("the session file has no " + what);
        }
        xml.replace(at, what.size(), with);
    };
    replaceOnce("<Sources/>",
                "<Sources>\n    <Source name=\"riff-L.wav\" type=\"audio\" flags=\"\" id=\"" +
                    id(1) +
                    "\" natural-position=\"a0\" channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                    "    <Source name=\"riff-R.wav\" type=\"audio\" flags=\"\" id=\"" +
                    id(2) +
                    "\" natural-position=\"a0\" channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                    "  </Sources>");
    replaceOnce("<Regions/>",
                "<Regions>\n    <Region name=\"riff\" automatic=\"1\" whole-file=\"1\" "
                "id=\"" +
                    id(3) + "\" " + region + "/>\n  </Regions>");
    replaceOnce("<Locations/>", "<Locations>\n    <Location id=\"" + id(5) +
                                    "\" name=\"session\" start=\"a0\" end=\"" +
                                    superclock(RegionStart + frames) +
                                    "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" "
                                    "cue=\"0\"/>\n  </Locations>");
    const std::regex playlist(R"re((<Playlist id="\d+" name="Guitar"[^>]*)/>)re");
    if (!std::regex_search(xml, playlist)) {
        throw std::runtime_error("the session file has no empty playlist of the track");
    }
    return std::regex_replace(xml, playlist,
                              "$1>\n      <Region name=\"riff.1\" automatic=\"0\" whole-file=\"0\" "
                              "id=\"" +
                                  id(4) + "\" " + region + "/>\n    </Playlist>",
                              std::regex_constants::format_first_only);
}

// The lines of a tool's output that begin with the word, without it.
std::vector<std::string> linesOf(const std::string& output, const std::string& word) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(word + " ", 0) == 0) {
            lines.push_back(line.substr(word.size() + 1));
        }
    }
    return lines;
}

// "Lead Drive" with Drive at 95 %, as the controls hold it.
const std::vector<std::string> ControlsAfterTheChange = {"0 -3", "1 0", "2 3", "3 95",
                                                         "4 0",  "5 0", "6 1", "7 2"};

TEST(Ardour, ASessionWithThePluginSavesReopensAndExportsWhatKyxRenderPlays) {
    TempDir dir;
    const Lv2Path path;
    // Ardour's settings, caches and session in the test's own directory.
    std::filesystem::create_directories(dir.path("config/ardour7"));
    writeText(dir.path("config/ardour7/config"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
              "    <Option name=\"export-preroll\" value=\"0\"/>\n"
              "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n");
    std::vector<std::string> environment = loaderEnvironment();
    environment.insert(environment.end(), {path.setting(), "HOME=" + dir.path(),
                                           "XDG_CONFIG_HOME=" + dir.path("config"),
                                           "XDG_CACHE_HOME=" + dir.path("cache"),
                                           "XDG_DATA_HOME=" + dir.path("data")});
    const std::string sessionDir = dir.path(Session);

    const ProcessRun created =
        runProcess({ARDOUR7_LUA_PATH, ARDOUR_SCRIPTS "/create.lua", sessionDir, Session,
                    pluginUri(), "Lead Drive", "3", "95"},
                   environment);
    ASSERT_EQ(created.status, 0) << created.output;
    // Ardour reads the ranges, defaults, the toggle and the style names of the bundle.
    const std::vector<std::string> ranges = {
        "0 Bass -15 15 0 toggled=false enumeration=false points=",
        "1 Mid -15 15 0 toggled=false enumeration=false points=",
        "2 Hi -15 15 0 toggled=false enumeration=false points=",
        "3 Drive 0 100 50 toggled=false enumeration=false points=",
        "4 Input -15 15 0 toggled=false enumeration=false points=",
        "5 Output -15 15 0 toggled=false enumeration=false points=",
        "6 Speaker 0 1 0 toggled=true enumeration=false points=0=off|1=on",
        "7 Style 0 5 0 toggled=false enumeration=true "
        "points=0=warm|1=chordy|2=magic GM|3=fat drive|4=woody|5=bluesy",
    };
    EXPECT_EQ(linesOf(created.output, "range"), ranges) << created.output;
    EXPECT_EQ(linesOf(created.output, "control"), ControlsAfterTheChange) << created.output;
    // The plug-in's state in the session: the preset's program is the module's current one.
    std::string state;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(sessionDir + "/plugins")) {
        if (entry.path().filename() == "state.ttl") {
            state = readText(entry.path().string());
        }
    }
    EXPECT_NE(state.find("<" + pluginUri() + ":state:program> \"3\"^^xsd:int"), std::string::npos)
        << state;

    // The riff as the track's region.
    const std::string riff = dir.path("riff.wav");
    const ProcessRun dry = runProcess({KYX_RENDER_PATH, "--quiet", "--dry", "--demo", riff});
    ASSERT_EQ(dry.status, 0) << dry.output;
    const Audio input = readAudio(riff);
    ASSERT_EQ(input.channels, 2);
    const auto frames = static_cast<std::int64_t>(input.samples.size() / 2);
    const std::string audioFiles = sessionDir + "/interchange/" + Session + "/audiofiles/";
    writeChannel(input, 0, audioFiles + "riff-L.wav");
    writeChannel(input, 1, audioFiles + "riff-R.wav");
    const std::string sessionFile = sessionDir + "/" + Session + ".ardour";
    writeText(sessionFile, withRegion(readText(sessionFile), frames));

    const ProcessRun reopened = runProcess(
        {ARDOUR7_LUA_PATH, ARDOUR_SCRIPTS "/reopen.lua", sessionDir, Session}, environment);
    ASSERT_EQ(reopened.status, 0) << reopened.output;
    EXPECT_EQ(linesOf(reopened.output, "regions"), std::vector<std::string>{"1"})
        << reopened.output;
    EXPECT_EQ(linesOf(reopened.output, "control"), ControlsAfterTheChange) << reopened.output;
    EXPECT_EQ(linesOf(reopened.output, "preset"), std::vector<std::string>{"Lead Drive"})
        << reopened.output;

    const std::string exported = dir.path("export.wav");
    const ProcessRun exporting = runProcess(
        {ARDOUR7_EXPORT_PATH, "-b", "float", "-o", exported, sessionDir, Session}, environment);
    ASSERT_EQ(exporting.status, 0) << exporting.output;
    const std::string rendered = dir.path("kyx.wav");
    const ProcessRun kyx =
        runProcess({KYX_RENDER_PATH, "--quiet", "--program", "Lead Drive", "--set-normalised",
                    "Drive=0.95", "--block-size", "1024", riff, rendered});
    ASSERT_EQ(kyx.status, 0) << kyx.output;

    const Audio mix = readAudio(exported);
    const Audio expected = readAudio(rendered);
    ASSERT_EQ(mix.channels, 2);
    ASSERT_EQ(mix.samples.size(), input.samples.size() + 2 * RegionStart);
    for (std::int64_t i = 0; i < 2 * RegionStart; ++i) {
        ASSERT_EQ(mix.samples[static_cast<std::size_t>(i)], 0.0f) << "before the region, " << i;
    }
    const std::vector<float> played(mix.samples.begin() + 2 * RegionStart, mix.samples.end());
    ASSERT_EQ(played.size(), expected.samples.size());
    // Equal as numbers: the master bus adds the track to silence, which makes -0 of 0.
    const auto mismatch = std::mismatch(played.begin(), played.end(), expected.samples.begin());
    EXPECT_TRUE(mismatch.first == played.end())
        << "first difference at sample " << (mismatch.first - played.begin()) << ": "
        << *mismatch.first << " from Ardour, " << *mismatch.second << " from kyx-render";
    EXPECT_NE(played, input.samples); // the effect really ran
}

} // namespace
} // namespace lv2test
