// kyx-view as a user runs it, against a JACK server of the test's own: the samples it plays live
// are the samples kyx-render writes offline, through parameter changes, buffer-size changes and
// the server going away.

#include "Commands.h"
#include "FilePlayer.h"
#include "JackHarness.h"
#include "RenderHarness.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace viewtest {
namespace {

using rendertest::Audio;
using rendertest::TempDir;

// The tests build each JackServer with only a block size, so it runs at that class's default rate,
// which is this one and testSignal's default too. The offline renders and Reference use it as
// well. Samples are compared exactly, so all of these must change together.
constexpr int Rate = 48000;
// Float samples pass through a WAV file unrounded. An integer format would quantise them, and the
// exact comparisons with live output would fail.
constexpr int FloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

Audio asAudio(std::vector<std::vector<float>> channels, int rate = Rate) {
    Audio a;
    a.sampleRate = rate;
    a.format = FloatWav;
    a.channels = std::move(channels);
    return a;
}

// kyx-render's output for a signal at a block size, with more settings.
Audio renderOffline(TempDir& dir, const Audio& input, int blockSize,
                    const std::vector<std::string>& settings) {
    // The counter is raised only where the second path is built, so the first call uses in0.wav
    // and out0.wav and the next one in1.wav and out1.wav. Being static, it also keeps several
    // renders in one TempDir apart.
    static int serial = 0;
    const std::string in = dir.path("in" + std::to_string(serial) + ".wav");
    const std::string out = dir.path("out" + std::to_string(serial++) + ".wav");
    rendertest::writeAudio(in, input, FloatWav);
    std::vector<std::string> args{"--quiet", "--module", modulePath(), "--block-size",
                                  std::to_string(blockSize)};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), {in, out});
    const auto run = rendertest::runRender(args);
    // This is EXPECT and not ASSERT because gtest's fatal assertions return without a value and so
    // compile only in void functions.
    EXPECT_EQ(run.status, 0) << run.err;
    return rendertest::readAudio(out);
}

// The first frame from `from` on where a and b differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from,
                     std::size_t to) {
    // The walk also ends at the shorter vector, so -1 means no difference in the frames both hold,
    // not that both reach `to`. Callers wait for enough recorded frames first.
    for (std::size_t i = from; i < to && i < a.size() && i < b.size(); ++i) {
        // The comparison is exact, with no tolerance: live and offline sound must agree to the
        // last bit of each sample, except that 0.0 equals -0.0. A NaN on either side counts as a
        // difference.
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The module hosted in the test process, block by block, as a reference for what kyx-view must
// have played.
class Reference {
public:
    explicit Reference(int blockSize)
        : module_(kyxhost::Module::load(modulePath())), instance_(module_.instantiate()),
          blockSize_(blockSize) {
        // Rate and block size are set before resume(), so the first processed block already runs
        // with both.
        instance_->open();
        instance_->setSampleRate(float(Rate));
        instance_->setBlockSize(blockSize);
        instance_->resume();
    }
    kyxhost::Instance& instance() { return *instance_; }

    // Processes signal frames [from, to) in blocks, appending to out.
    void run(const std::vector<std::vector<float>>& signal, std::size_t from, std::size_t to,
             std::vector<std::vector<float>>& out) {
        // The instance keeps its state between calls and results are appended, so run(0, a)
        // followed by run(a, b) continues one signal. The blocks fall where a single run(0, b)
        // would put them only if a is a multiple of the block size.
        std::vector<float> in[2], res[2];
        for (std::size_t at = from; at < to; at += std::size_t(blockSize_)) {
            // The last block may be shorter: 600 frames at block size 256 are processed as 256,
            // 256 and 88. The signal must hold at least `to` frames in both channels, since
            // nothing here checks its length.
            const int n = static_cast<int>(std::min<std::size_t>(std::size_t(blockSize_), to - at));
            float* ins[2];
            float* outs[2];
            for (int c = 0; c < 2; ++c) {
                in[c].assign(signal[c].begin() + long(at), signal[c].begin() + long(at) + n);
                res[c].assign(std::size_t(n), 0.0f);
                ins[c] = in[c].data();
                outs[c] = res[c].data();
            }
            instance_->processReplace(ins, outs, n);
            for (int c = 0; c < 2; ++c) {
                out[c].insert(out[c].end(), res[c].begin(), res[c].end());
            }
        }
    }

private:
    // Members are built in this order and destroyed in reverse. The instance is made from the
    // module, so the module has to come first and outlive it.
    kyxhost::Module module_;
    std::unique_ptr<kyxhost::Instance> instance_;
    int blockSize_;
};

// A failed ASSERT here returns from quit() only, and the calling test runs on. It still has to be
// fatal, because the next line reads the optional.
void quit(ChildProcess& view) {
    view.send("quit");
    const auto status = view.waitForExit();
    ASSERT_TRUE(status.has_value()) << "kyx-view did not end after quit";
    EXPECT_EQ(*status, 0) << view.error();
}

// Both sides cut the signal at the same frames, as the probe starts it on a cycle boundary and the
// render uses the server's block size. By then the live effect has already processed silence,
// while the render starts fresh, so the test also demands that a silent lead-in leaves no trace in
// the sound.
TEST(LiveAudio, playsTheSamplesKyxRenderWritesAtTheServersBlockSize) {
    JackServer server(256);
    TempDir dir;
    const std::size_t frames = Rate / 2;
    const auto signal = testSignal(frames);
    struct Case {
        const char* what;
        std::vector<std::string> settings;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"a program and texts", {"--program", "3", "--set", "Drive=70", "--set", "Style=woody"}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Audio expected = renderOffline(dir, asAudio(signal), 256, c.settings);
        ASSERT_EQ(expected.frames(), frames);

        const std::string client = "view" + std::to_string(serial++);
        auto view = startView(server, client, c.settings);
        // 24000 frames are 93.75 blocks of 256, so the cycle that completes them ends at 24064.
        // The extra 4096 frames give the recording room for that, and the comparison below stops
        // at `frames`.
        Probe probe(server.name(), signal, frames + 4096);
        probe.connect(client);
        probe.start();
        ASSERT_TRUE(probe.waitRecorded(frames)) << view->error();
        quit(*view);

        for (int ch = 0; ch < 2; ++ch) {
            const auto played = probe.recording(ch);
            const long at = firstDifference(played, expected.channels[ch], 0, frames);
            EXPECT_EQ(at, -1) << "channel " << ch << " frame " << at << ": live "
                              << played[std::size_t(std::max(at, 0L))] << ", offline "
                              << expected.channels[ch][std::size_t(std::max(at, 0L))];
        }
    }
}

// The test finds the block in which the sound first departs from an unchanged reference, checks
// that it lies between sending the command and its answer, and then rebuilds the whole recording
// with the value changed at exactly that block.
TEST(LiveAudio, aParameterSetOnStandardInputChangesTheSoundWithinOneBlock) {
    constexpr int Block = 256;
    JackServer server(Block);
    const std::size_t frames = Rate * 2;
    const auto signal = testSignal(frames);
    auto view = startView(server, "view", {});
    Probe probe(server.name(), signal, frames);
    probe.connect("view");
    probe.start();
    ASSERT_TRUE(probe.waitRecorded(30 * Block));

    // Read before the command goes out, so it is a lower bound for the change. `answered`, read
    // after the reply, gives the upper one.
    const std::size_t sent = probe.recorded();
    view->send("set Drive=90");
    ASSERT_TRUE(view->waitForOutput("Drive = 90 %\n")) << view->output();
    const std::size_t answered = probe.recorded();
    // Sixteen blocks past the answer put 4096 frames of changed sound inside the compared range.
    // They must be recorded before the commands below are sent, or the program switch would alter
    // frames that are still to be compared.
    const std::size_t checkedTo = answered + 16 * Block;
    ASSERT_TRUE(probe.waitRecorded(checkedTo));

    // Mistakes are answered and change nothing; programs switch by name.
    view->send("set Nothing=1");
    ASSERT_TRUE(view->waitForOutput("error: unknown parameter 'Nothing'"));
    view->send("program lead drive");
    ASSERT_TRUE(view->waitForOutput("program 3: Lead Drive\n"));
    quit(*view);

    std::vector<float> played[2] = {probe.recording(0), probe.recording(1)};
    std::vector<std::vector<float>> unchanged(2);
    // This reference keeps the default settings throughout, so the first frame where the recording
    // leaves it marks the moment the new value was heard.
    Reference(Block).run(signal, 0, checkedTo, unchanged);
    long first = firstDifference(played[0], unchanged[0], 0, checkedTo);
    const long firstRight = firstDifference(played[1], unchanged[1], 0, checkedTo);
    // Takes the earlier of the two channels without letting -1 win. With -1 on the left and 8000
    // on the right the result is 8000; with 8000 and 8001 it stays 8000.
    if (first < 0 || (firstRight >= 0 && firstRight < first)) {
        first = firstRight;
    }
    ASSERT_GE(first, 0) << "Drive 90 never changed the sound";
    // The block whose start first saw the new value: not before the command was sent, at the
    // latest the block after the one running when kyx-view answered.
    const std::size_t block = std::size_t(first) / Block;
    // With `sent` at 7680, block 29 passes because it ends at 7680, while block 28 ends at 7424
    // and would have changed too early. With `answered` at 7936, the changed block may start at
    // 8192 at the latest.
    EXPECT_GE(block * Block + Block, sent);
    EXPECT_LE(block * Block, answered + Block);

    // From that block on, the sound is the module's with the value set between two blocks.
    Reference changed(Block);
    std::vector<std::vector<float>> expected(2);
    changed.run(signal, 0, block * Block, expected);
    // The value is set on the same instance between two run() calls, so the effect keeps the state
    // it built up over the earlier blocks. A new instance would start without that history and
    // differ from the live sound.
    changed.instance().setParameterFromText(3, "90");
    changed.instance().setParameter(3, changed.instance().getParameter(3));
    changed.run(signal, block * Block, checkedTo, expected);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(firstDifference(played[ch], expected[ch], 0, checkedTo), -1) << "channel " << ch;
    }
}

// Changes the server's block size twice while audio runs, then uses the recorded block lengths to
// find the stretch played at each size and compares it with a newly set-up module.
TEST(LiveAudio, aBufferSizeChangeSetsTheModuleUpAgainAndAudioGoesOn) {
    JackServer server(256);
    const std::size_t frames = Rate * 4;
    const auto signal = testSignal(frames);
    auto view = startView(server, "view", {});
    Probe probe(server.name(), signal, frames);
    probe.connect("view");
    probe.start();
    ASSERT_TRUE(probe.waitRecorded(20 * 256));

    for (const std::uint32_t size : {128u, 1024u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(probe.setBufferSize(size), 0);
        // Neither awaited text contains the other, so a line about 128 frames cannot satisfy the
        // wait for 1024.
        ASSERT_TRUE(view->waitForError(std::to_string(size) + " frames")) << view->error();
        const std::size_t mark = probe.recorded();
        // Counted from after kyx-view's message, 24 more blocks are 3072 frames at size 128 and
        // 24576 at 1024. That leaves ample room for the eight sounding blocks required below, and
        // stays far within the 192000 frames of signal.
        ASSERT_TRUE(probe.waitRecorded(mark + 24 * size));
    }
    // What the sink records after this is no longer kyx-view's.
    const std::size_t beforeQuit = probe.recorded();
    quit(*view);

    // Each change gives a fresh engine at the new size: from the first block kyx-view played at
    // that size, the samples are a newly set-up module's for the rest of the signal.
    const auto blocks = probe.recordedBlocks();
    const std::vector<float> played[2] = {probe.recording(0), probe.recording(1)};
    for (const std::uint32_t size : {128u, 1024u}) {
        SCOPED_TRACE(size);
        std::size_t at = 0;
        std::size_t b = 0;
        // `at` is kept as the first frame of block `b`, so both advance together. After twenty
        // blocks of 256 followed by one of 128, the loop stops with b = 20 and at = 5120.
        while (b < blocks.size() && blocks[b] != size) {
            at += blocks[b++];
        }
        ASSERT_LT(b, blocks.size()) << "no block of " << size << " frames was recorded";
        // Blocks in the middle of the change may be silent; the first one that sounds starts
        // the new engine.
        auto silent = [&](std::size_t from, std::size_t n) {
            return std::all_of(played[0].begin() + long(from), played[0].begin() + long(from + n),
                               [](float x) { return x == 0.0f; });
        };
        // The test signal has no silent block, so zeros here come from the change-over. Skipping
        // them matters because the new engine's state begins with the first block it really
        // processes, and the reference has to begin there too.
        while (b < blocks.size() && blocks[b] == size && silent(at, size)) {
            at += blocks[b++];
        }
        std::size_t end = at;
        // Only whole blocks recorded before quit count. For 128 the stretch normally ends where
        // the 1024 blocks begin.
        while (b < blocks.size() && blocks[b] == size && end + size <= beforeQuit) {
            end += blocks[b++];
        }
        // Without a minimum length, an empty stretch would compare nothing and pass.
        ASSERT_GE(end - at, 8 * std::size_t(size)) << "too few sounding blocks at " << size;
        std::vector<std::vector<float>> expected(2);
        // Recorded frame `at` answers signal frame `at`, because recording and signal start in the
        // same cycle. The reference is therefore fed from there and not from the start of the
        // signal.
        Reference(int(size)).run(signal, at, end, expected);
        for (int ch = 0; ch < 2; ++ch) {
            // Cut out so that index 0 matches the reference's first frame. A reported difference
            // therefore counts from `at`.
            const std::vector<float> got(played[ch].begin() + long(at),
                                         played[ch].begin() + long(end));
            EXPECT_EQ(firstDifference(got, expected[ch], 0, got.size()), -1) << "channel " << ch;
        }
    }
}

TEST(LiveAudio, theServerGoingAwayEndsKyxViewCleanlyWithAMessage) {
    JackServer server(256);
    auto view = startView(server, "view", {});
    {
        // Audio flows; the probe leaves before the server goes (kyx-view plays on meanwhile).
        Probe probe(server.name(), testSignal(Rate), Rate);
        probe.connect("view");
        probe.start();
        ASSERT_TRUE(probe.waitRecorded(10 * 256));
    }
    server.stop();
    const auto status = view->waitForExit();
    ASSERT_TRUE(status.has_value()) << "kyx-view still runs after the server went away";
    // Losing the server ends with status 1, unlike the 0 that follows a quit command.
    EXPECT_EQ(*status, 1) << view->error();
    EXPECT_NE(view->error().find("kyx-view: the JACK server went away"), std::string::npos)
        << view->error();
}

TEST(LiveAudio, withoutAServerOneLineSaysHowToStartOne) {
    // The process id in the name keeps test processes running side by side from using the same
    // one.
    ChildProcess view(viewPath(), {"--jack", "--no-editor", "--module", modulePath(), "--server",
                                   "gravelmor-test-nobody-" + std::to_string(::getpid())});
    const auto status = view.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    // The exit can be noticed before the reader thread has taken in the last error text, so this
    // gives the line up to a second to arrive. Its result is not checked, since the assertions
    // below judge the text itself.
    view.waitForError("\n", 1s);
    const std::string err = view.error();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with the text.
    EXPECT_EQ(err.rfind("kyx-view: no JACK server running", 0), 0u) << err;
    EXPECT_NE(err.find("start one with 'jackd -n gravelmor-test-nobody-"), std::string::npos)
        << err;
}

// Without a display (or without an editor) the live chain plays on and says why no window came.
TEST(LiveAudio, withoutAWindowItSaysWhyPlaysAndConnectsToTheSystem) {
    JackServer server(256);
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, which may invalidate the pointer getenv returned. The variable is
    // put back as soon as the child has started, so later tests find it unchanged.
    const std::string savedDisplay = display ? display : "";
    ::unsetenv("DISPLAY");
    // Started directly because startView adds --no-editor, and here kyx-view has to try for a
    // window and fail.
    ChildProcess view(viewPath(), {"--jack", "--connect", "--server", server.name(), "--name",
                                   "view", "--module", modulePath()});
    if (display) {
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    ASSERT_TRUE(view.waitForError("view: JACK running")) << view.error();
    EXPECT_TRUE(view.waitForError("; playing without the editor window")) << view.error();
    Probe probe(server.name(), testSignal(Rate / 4), Rate / 4);
    using Names = std::vector<std::string>;
    // These four checks compare the whole connection list, so they must come before
    // probe.connect() adds the probe's own ports to it.
    EXPECT_EQ(probe.connections("view:in_1"), Names{"system:capture_1"});
    EXPECT_EQ(probe.connections("view:in_2"), Names{"system:capture_2"});
    EXPECT_EQ(probe.connections("view:out_1"), Names{"system:playback_1"});
    EXPECT_EQ(probe.connections("view:out_2"), Names{"system:playback_2"});
    probe.connect("view");
    probe.start();
    ASSERT_TRUE(probe.waitRecorded(Rate / 4));
    const auto played = probe.recording(0);
    // The inputs are wired to the capture ports as well as to the probe, and JACK mixes them. This
    // asks only for sound, not for exact samples.
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](float x) { return x != 0.0f; }));
    quit(view);
}

// --play: the file, at the server's rate or converted to it, loops through the effect. Where
// the loop was when recording began is found by search: it lines up with an offline render of
// the loop at one of kyx-view's block boundaries.
TEST(LiveAudio, playsAFileInALoopConvertedToTheServersRate) {
    constexpr int Block = 256;
    JackServer server(Block);
    TempDir dir;
    for (const int fileRate : {Rate, 44100}) {
        SCOPED_TRACE(fileRate);
        // A quarter of a second at the file's own rate: 12000 frames at 48000, 11025 at 44100.
        const auto file = testSignal(std::size_t(fileRate) / 4, fileRate);
        const std::string path = dir.path("play" + std::to_string(fileRate) + ".wav");
        rendertest::writeAudio(path, asAudio(file, fileRate), FloatWav);

        const auto loop = fileRate == Rate ? file : kyxview::resample(file, fileRate, Rate);
        // 11025 frames at 44100 become 11025 * 48000 / 44100 = 12000. The check below allows the
        // resampler two frames either way.
        const std::size_t expectedLength =
            std::size_t(std::llround(file[0].size() * double(Rate) / fileRate));
        ASSERT_NEAR(double(loop[0].size()), double(expectedLength), 2.0);

        const std::string client = "player" + std::to_string(fileRate);
        // Taken before the launch, so the measured time covers everything kyx-view can have
        // played.
        const auto launched = std::chrono::steady_clock::now();
        auto view = startView(server, client, {"--play", path});
        const std::size_t recordFrames = 8 * Block;
        // The probe's inputs stay unconnected in this test, so its signal reaches nothing and 16
        // frames are enough.
        Probe probe(server.name(), testSignal(16), recordFrames);
        probe.connect(client, false);
        probe.start();
        ASSERT_TRUE(probe.waitRecorded(recordFrames));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
        quit(*view);

        // The loop repeated for longer than kyx-view can have played before the recording
        // ended: the server's clock runs no faster than the wall clock.
        const std::size_t repeats =
            1 + static_cast<std::size_t>((2.0 * seconds + 1.0) * Rate / double(loop[0].size()));
        std::vector<std::vector<float>> looped(2);
        for (std::size_t r = 0; r < repeats; ++r) {
            for (int c = 0; c < 2; ++c) {
                looped[c].insert(looped[c].end(), loop[c].begin(), loop[c].end());
            }
        }
        const Audio expected = renderOffline(dir, asAudio(looped), Block, {});
        const auto played = probe.recording(0);
        const auto playedRight = probe.recording(1);
        bool found = false;
        // A loop of 12000 frames is 46.875 blocks, so its start falls at a different place in the
        // block on each pass. The search therefore steps through the whole render and not just one
        // loop, and both channels must match at the same offset.
        for (std::size_t at = 0; at + recordFrames <= expected.frames() && !found; at += Block) {
            found =
                std::equal(played.begin(), played.end(), expected.channels[0].begin() + long(at)) &&
                std::equal(playedRight.begin(), playedRight.end(),
                           expected.channels[1].begin() + long(at));
        }
        EXPECT_TRUE(found) << "the recording is nowhere in the offline render of the loop";
    }
}

// No server is started for these cases. Status 2 sets a usage mistake apart from the 1 that a
// missing server gives.
TEST(LiveAudio, commandLineMistakesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--no-editor"}, "--no-editor needs --jack"},
        {{"--play", "x.wav"}, "need --jack"},
        {{"--jack", "--server"}, "--server needs a value"},
        {{"--jack", "--set", "Drive"}, "--set wants NAME=TEXT"},
        {{"--jack", "--no-editor=1"}, "--no-editor takes no value"},
        {{"--jack", "--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        ChildProcess view(viewPath(), c.args);
        const auto status = view.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 2) << c.says;
        view.waitForError("\n", 1s);
        EXPECT_NE(view.error().find(c.says), std::string::npos) << view.error();
    }
}

TEST(LiveAudio, commandsOnStandardInputParse) {
    using Kind = kyxview::Command::Kind;
    struct Case {
        const char* line;
        Kind kind;
        const char* name;
        const char* text;
    };
    // Blanks around the name and the text are dropped, a trailing carriage return included, while
    // blanks inside a value stay. An empty value is accepted. A program's argument arrives in
    // `name` even when it is a number, and blank lines and comments give Kind::None, not an error.
    const Case cases[] = {
        {"set Drive=80", Kind::Set, "Drive", "80"},
        {"  set\tStyle = fat drive \r", Kind::Set, "Style", "fat drive"},
        {"set Bass=", Kind::Set, "Bass", ""},
        {"program Crazy Metal", Kind::Program, "Crazy Metal", ""},
        {"program 3", Kind::Program, "3", ""},
        {"quit", Kind::Quit, "", ""},
        {"status", Kind::Status, "", ""},
        {"", Kind::None, "", ""},
        {"# a comment", Kind::None, "", ""},
    };
    for (const Case& c : cases) {
        const auto command = kyxview::parseCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.name, c.name) << c.line;
        EXPECT_EQ(command.text, c.text) << c.line;
    }
    // A missing equals sign, an empty parameter name, a missing program and extra words after quit
    // are errors, as is an unknown command.
    for (const char* bad : {"set Drive", "set =3", "program", "quit now", "frobnicate"}) {
        EXPECT_THROW(kyxview::parseCommand(bad), kyxview::CommandError) << bad;
    }
    EXPECT_THROW(kyxview::parseCommand(std::string(kyxview::MaxCommandLine + 1, 'x')),
                 kyxview::CommandError);
}

} // namespace
} // namespace viewtest
