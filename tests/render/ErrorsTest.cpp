// Every refusal of kyx-render: one line on standard error, its status, and no output file; and
// what it says on standard error about the audio of a render that it does write.

#include "RenderHarness.h"

#include <cctype>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest {
namespace {

// Checks single renders from both sides: command lines that must fail with one error line and
// leave the folder as it was, and renders that succeed but may have a note to give. The cases sit
// in two tables whose arguments contain markers; expand turns these into real paths and inDir does
// the same inside expected messages. Each test first writes its input files into a fresh TempDir,
// then runs the renderer and compares status, streams and files. A last test stops a running
// render with a signal and looks for leftovers.
constexpr const char* OldContent = "an older file that a failed render must leave alone";

// One command line that must fail. Status 2 stands for a command line that is refused as such,
// including one whose input and output are the same file; status 1 for trouble with files,
// modules, or names and values the module does not accept.
struct ErrorCase {
    const char* what;
    // "@IN", "@OUT", "@DIR/name" (a file in the test's folder) and "@FIX:name" (a fixture module)
    std::vector<std::string> args;
    int status;
    // A fragment to be found in the error line; "@DIR/" in it is replaced before the search.
    const char* message;
};

// Has to stay in the namespace of ErrorCase, where GoogleTest looks for it when it prints a
// failing parameter.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.what;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase> {};

// A message with every "@DIR/" standing for the test's folder.
std::string inDir(std::string text, const TempDir& dir) {
    // The marker is replaced together with its slash, so the path of the empty name has to end in
    // one for "@DIR/panel.jpg" to become a proper path.
    const std::string folder = dir.path("");
    for (auto at = text.find("@DIR/"); at != std::string::npos; at = text.find("@DIR/", at)) {
        text.replace(at, 5, folder);
        // The search goes on behind the inserted folder, so the replacement text is never scanned
        // again.
        at += folder.size();
    }
    return text;
}

// Markers count only as a whole argument ("@IN", "@OUT") or at its start ("@DIR/", "@FIX:"). One
// in the middle, as in "--module=@DIR/x", would be passed on unchanged, unlike in inDir, which
// replaces every "@DIR/" it finds.
std::vector<std::string> expand(const std::vector<std::string>& args, const TempDir& dir) {
    std::vector<std::string> out;
    for (const std::string& a : args) {
        if (a == "@IN") {
            out.push_back(dir.path("in.wav"));
        } else if (a == "@OUT") {
            out.push_back(dir.path("out.wav"));
        } else if (a.rfind("@DIR/", 0) == 0) {
            out.push_back(dir.path(a.substr(5)));
        } else if (a.rfind("@FIX:", 0) == 0) {
            out.push_back(fixturePath(a.substr(5)));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// The same set of files is written for each case, whether or not the case uses them, so the table
// can refer to them by name. A file added here must come before the entries are counted.
TEST_P(RenderErrors, FailWithOneLineAndLeaveNoFile) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    writeAudio(dir.path("in.wav"), sine(440.0, 0.5, 0.3, 2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir.path("three.wav"), sine(440.0, 0.5, 0.1, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeBytes(dir.path("notes.txt"), "not audio at all\n");
    // Five bytes, which is the number that the case of the wrong program chunk expects to read in
    // its message.
    writeBytes(dir.path("short.bin"), "12345");
    writeBytes(dir.path("old.wav"), OldContent);
    ASSERT_EQ(::mkdir(dir.path("folder.wav").c_str(), 0700), 0);
    // Read once while the file is known to be whole: it supplies the cut header below and the
    // reference for the last check.
    const auto input = readBytes(dir.path("in.wav"));
    // The input by other names, and its first 30 bytes: a header cut short.
    ASSERT_EQ(::symlink("in.wav", dir.path("link.wav").c_str()), 0);
    // A hard link has a path of its own and is no symbolic link, so resolving paths does not
    // reveal that it is the same file. The cases that use it need a comparison of the files
    // themselves.
    ASSERT_EQ(::link(dir.path("in.wav").c_str(), dir.path("second-name.wav").c_str()), 0);
    // The RIFF header takes 12 bytes and the head of the format chunk 8 more, so 30 bytes end in
    // the middle of the format description.
    writeBytes(dir.path("cut-header.wav"), std::string(input.begin(), input.begin() + 30));
    // Counted after all the files and links above exist, so the same number after the run means
    // nothing was added or left behind.
    const auto before = dir.entries().size();

    const RenderRun r = runRender(expand(c.args, dir));

    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind("kyx-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(inDir(c.message, dir)), std::string::npos) << r.err;
    // The first line end must also be the last character, which makes it exactly one line. Empty
    // text would slip through, as npos equals 0 - 1 here, but the prefix check above has already
    // failed by then.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // No output, no temporary file left beside it, and an older file untouched.
    EXPECT_FALSE(fileExists(dir.path("out.wav")));
    EXPECT_EQ(dir.entries().size(), before);
    const auto old = readBytes(dir.path("old.wav"));
    EXPECT_EQ(std::string(old.begin(), old.end()), OldContent);
    // Matters most for the cases that name the input, or a link to it, as the output: the refusal
    // must come before the file is opened for writing.
    EXPECT_EQ(readBytes(dir.path("in.wav")), input);
}

// Program numbers run from 0 to 7, so 8 is the first one too high. In the case of the older file,
// the unknown program must be noticed without old.wav being replaced. Each description also
// becomes a test name below, so no two may be alike once their punctuation is gone.
const ErrorCase errorCases[] = {
    // Files.
    {"missing input", {"@DIR/none.wav", "@OUT"}, 1, "cannot read INPUT"},
    {"input that is no audio", {"@DIR/notes.txt", "@OUT"}, 1, "truncated or not audio"},
    {"input whose header is cut short",
     {"@DIR/cut-header.wav", "@OUT"},
     1,
     "cannot read INPUT '@DIR/cut-header.wav': the file is truncated or not audio"},
    {"output over its own input", {"@IN", "@IN"}, 2, "INPUT and OUTPUT are the same file"},
    {"output over a link to the input", {"@IN", "@DIR/link.wav"}, 2, "the same file"},
    {"output over a second name of the input", {"@DIR/second-name.wav", "@IN"}, 2, "the same file"},
    {"dry output over its own input", {"--dry", "@DIR/link.wav", "@IN"}, 2, "the same file"},
    {"three channels", {"@DIR/three.wav", "@OUT"}, 1, "has 3 channels"},
    {"output in a missing folder", {"@IN", "@DIR/no/such/out.wav"}, 1, "cannot write OUTPUT"},
    {"output over a folder", {"@IN", "@DIR/folder.wav"}, 1, "cannot write OUTPUT"},
    {"failed render over an older file",
     {"--program", "Nope", "@IN", "@DIR/old.wav"},
     1,
     "unknown program 'Nope'"},
    // Names the module does not know.
    {"unknown program name", {"--program", "Nope", "@IN", "@OUT"}, 1, "unknown program 'Nope'"},
    {"program number too high", {"--program", "8", "@IN", "@OUT"}, 1, "unknown program 8"},
    {"unknown parameter", {"--set", "Gain=3", "@IN", "@OUT"}, 1, "unknown parameter 'Gain'"},
    {"unknown normalised parameter",
     {"--set-normalised", "Gain=0.3", "@IN", "@OUT"},
     1,
     "unknown parameter 'Gain'"},
    {"program chunk of the wrong size",
     {"--load-program", "@DIR/short.bin", "@IN", "@OUT"},
     1,
     "holds 5 bytes"},
    {"missing bank chunk",
     {"--load-bank", "@DIR/none.bin", "@IN", "@OUT"},
     1,
     "cannot read bank chunk"},
    {"bank saved to a missing folder",
     {"--save-bank", "@DIR/no/b.bin", "@IN", "@OUT"},
     1,
     "cannot write bank chunk"},
    // Modules that are no Kyx modules.
    {"missing module", {"--module", "@DIR/none.so", "@IN", "@OUT"}, 1, "none.so"},
    {"module that is no library", {"--module", "@DIR/notes.txt", "@IN", "@OUT"}, 1, "notes.txt"},
    {"module without main", {"--module", "@FIX:KyxFixtureNoEntry.so", "@IN", "@OUT"}, 1, "main"},
    {"module with the wrong magic",
     {"--module", "@FIX:KyxFixtureWrongMagic.so", "@IN", "@OUT"},
     1,
     "magic"},
    {"module that refuses the host",
     {"--module", "@FIX:KyxFixtureRefusing.so", "@IN", "@OUT"},
     1,
     "KyxFixtureRefusing.so"},
    // Usage.
    {"unknown option", {"--loud", "@IN", "@OUT"}, 2, "unknown option '--loud'"},
    {"no output", {"@IN"}, 2, "missing OUTPUT"},
    {"block size zero", {"--block-size", "0", "@IN", "@OUT"}, 2, "--block-size"},
    {"block size not a number", {"--block-size", "big", "@IN", "@OUT"}, 2, "--block-size"},
    {"block size after the equals sign", {"--block-size=0", "@IN", "@OUT"}, 2, "--block-size"},
    {"option without its value", {"@IN", "@OUT", "--block-size"}, 2, "--block-size needs a value"},
    {"flag with a value", {"--dry=yes", "@IN", "@OUT"}, 2, "--dry takes no value"},
    {"empty module path", {"--module=", "@IN", "@OUT"}, 2, "--module needs a path"},
    {"setting without a value", {"--set", "Drive", "@IN", "@OUT"}, 2, "NAME=VALUE"},
    {"normalised value above 1", {"--set-normalised", "Drive=1.5", "@IN", "@OUT"}, 2, "0 to 1"},
    {"unknown output extension", {"@IN", "@DIR/out.mp3"}, 2, "extension"},
    {"float FLAC", {"--format", "float", "@IN", "@DIR/out.flac"}, 2, "FLAC"},
    {"unknown sample format", {"--format", "pcm8", "@IN", "@OUT"}, 2, "--format"},
    {"demo with an input", {"--demo", "@IN", "@OUT"}, 2, "--demo"},
    {"snapshot named for another format",
     {"--snapshot", "@DIR/panel.jpg"},
     2,
     "--snapshot writes a PNG picture: name it FILE.png, not '@DIR/panel.jpg'"},
    {"snapshot without a name before .png", {"--snapshot", ".png", "@IN", "@OUT"}, 2, "PNG"},
    // Stepped parameters take their own texts or a step number, nothing else.
    {"switch text that is none of its own",
     {"--set", "Speaker=no", "@IN", "@OUT"},
     1,
     "Speaker takes 'off' or 'on' (or a step number from 0 to 1), not 'no'"},
    {"switch text false", {"--set", "Speaker=false", "@IN", "@OUT"}, 1, "not 'false'"},
    {"empty switch text", {"--set", "Speaker=", "@IN", "@OUT"}, 1, "not ''"},
    {"style text that is no style",
     {"--set", "Style=xyz", "@IN", "@OUT"},
     1,
     "Style takes 'warm', 'chordy', 'magic GM', 'fat drive', 'woody' or 'bluesy' (or a step "
     "number from 0 to 5), not 'xyz'"},
};

// The generator turns the description into the test's name, so a case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, RenderErrors, ::testing::ValuesIn(errorCases),
                         [](const auto& param) {
                             std::string name;
                             for (const char* p = param.param.what; *p != '\0'; ++p) {
                                 // GoogleTest names may hold just letters, digits and underscores,
                                 // so "missing input" becomes "missing_input". The cast is needed
                                 // because isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// One command line that must succeed. A null note demands silence on standard error, and a null
// listed means that the last argument is an output file which must exist afterwards.
struct NoteCase {
    const char* what;
    std::vector<std::string> args;
    // The line on standard error, or nothing for a render that has nothing to say.
    const char* note;
    // A parameter's line of --list afterwards, where the case is about a setting.
    const char* listed;
};

void PrintTo(const NoteCase& c, std::ostream* os) {
    *os << c.what;
}

class RenderNotes : public ::testing::TestWithParam<NoteCase> {};

// Two kinds of case share this body: renders, which are checked by their output file, and
// settings, which are checked by the text --list prints. Both must end with status 0, note or not.
TEST_P(RenderNotes, SayWhatBecameOfTheAudioAndWriteTheFile) {
    const NoteCase& c = GetParam();
    TempDir dir;
    writeAudio(dir.path("in.wav"), sine(440.0, 0.5, 1.0, 2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Mono 16-bit samples take 2 bytes per frame, against 8 in the stereo float WAV, so cutting
    // both files at the same byte leaves different frame counts.
    writeAudio(dir.path("in.aiff"), sine(440.0, 0.5, 1.0, 1), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    // Cut inside the sample data: the header still announces 44100 frames.
    for (const char* name : {"in.wav", "in.aiff"}) {
        const auto whole = readBytes(dir.path(name));
        // Of the 50000 bytes kept, the WAV's 6239 frames take 49912 and the AIFF's 24973 frames
        // take 49946; the rest is header. At 44100 frames a second this gives the 0.14 s and 0.57
        // s in the messages. Changing the cut, the length or the sample formats changes these
        // numbers.
        writeBytes(dir.path(std::string("cut-") + name),
                   std::string(whole.begin(), whole.begin() + 50000));
    }

    const RenderRun r = runRender(expand(c.args, dir));

    EXPECT_EQ(r.status, 0) << r.err;
    if (c.note == nullptr) {
        EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
        // The whole text is compared, not searched for a part, so an extra note or line fails the
        // case.
        EXPECT_EQ(r.err, "kyx-render: " + inDir(c.note, dir) + "\n");
    }
    if (c.listed != nullptr) {
        EXPECT_NE(r.out.find(c.listed), std::string::npos) << r.out;
    } else {
        // Takes the last argument as the output path, so a case without a listed text has to end
        // with its output.
        EXPECT_TRUE(fileExists(expand(c.args, dir).back()));
    }
}

// Settings apply in order and the later one wins: Speaker is first switched on, so the "off" in
// the list can come only from the second setting. Style steps count from 0, which makes 2 "magic
// GM", and 9 is held at the last step, 5, "bluesy". The clipping cases depend on the exact sound
// of the demo, so a change to the processing can move their sample counts.
const NoteCase noteCases[] = {
    {"pcm16 beyond full scale",
     {"-q", "--program", "Boost", "--format", "pcm16", "--demo", "@OUT"},
     "clipped 4981 samples (0.6 %) at full scale; write float or lower Output",
     nullptr},
    {"FLAC of one loud sample",
     {"-q", "--set", "Style=magic GM", "--set", "Output=-4", "--demo", "@DIR/out.flac"},
     "clipped 1 sample (0.00011 %) at full scale; write float or lower Output",
     nullptr},
    {"float beyond full scale", {"-q", "--program", "Boost", "--demo", "@OUT"}, nullptr, nullptr},
    {"WAV cut inside its data",
     {"-q", "--dry", "@DIR/cut-in.wav", "@OUT"},
     "INPUT '@DIR/cut-in.wav' is cut short: its header announces 1.00 s (44100 frames), 0.14 s "
     "(6239 frames) were read and rendered",
     nullptr},
    {"AIFF cut inside its data",
     {"-q", "--dry", "@DIR/cut-in.aiff", "@OUT"},
     "INPUT '@DIR/cut-in.aiff' is cut short: its header announces 1.00 s (44100 frames), 0.57 s "
     "(24973 frames) were read and rendered",
     nullptr},
    {"a whole file", {"-q", "@IN", "@OUT"}, nullptr, nullptr},
    // Settings: numbers beyond a range are held at its end and said so; stepped parameters
    // take their own texts in any letter case, or a step number.
    {"amount beyond its range",
     {"--set", "Drive=150", "--list"},
     "Drive=150 is outside the range of Drive; it is set to 100 %",
     "Drive            100 %"},
    {"level beyond its range",
     {"--set", "Bass=20", "--list"},
     "Bass=20 is outside the range of Bass; it is set to 15.0 dB",
     "Bass             15.0 dB"},
    {"level below its range",
     {"--set", "Bass=-20,5", "--list"},
     "Bass=-20,5 is outside the range of Bass; it is set to -15.0 dB",
     "-15.0 dB"},
    {"level at its end", {"--set", "Bass=15", "--list"}, nullptr, "Bass             15.0 dB"},
    {"switch by step number 0",
     {"--set", "Speaker=1", "--set", "Speaker=0", "--list"},
     nullptr,
     "Speaker          off"},
    {"switch by its text in capitals",
     {"--set", "Speaker=on", "--set", "Speaker=OFF", "--list"},
     nullptr,
     "Speaker          off"},
    {"switch on", {"--set", "Speaker=On", "--list"}, nullptr, "Speaker          on"},
    {"style by its text in other letter case",
     {"--set", "Style=Fat Drive", "--list"},
     nullptr,
     "Style            fat drive"},
    {"style by step number", {"--set", "Style=2", "--list"}, nullptr, "Style            magic GM"},
    {"style beyond its steps",
     {"--set", "Style=9", "--list"},
     "Style=9 is beyond its steps 0 to 5; it is set to 'bluesy'",
     "Style            bluesy"},
};

// Names are made by the same rule as for RenderErrors. Both suites can use the prefix "Cases"
// because the fixture's name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Cases, RenderNotes, ::testing::ValuesIn(noteCases), [](const auto& param) {
    std::string name;
    for (const char* p = param.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// Interrupted while it writes: the temporary file goes with the process.
TEST(RenderInterrupt, TerminationRemovesTheTemporaryFile) {
    TempDir dir;
    // A minute of audio in blocks of one frame keeps the renderer busy long enough to be caught in
    // the middle of writing.
    writeAudio(dir.path("in.wav"), sine(440.0, 0.5, 60.0, 2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The input is already counted here, so after the termination the folder must hold it and
    // nothing more.
    const auto before = dir.entries().size();
    const pid_t pid = spawnRender({"--block-size", "1", dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_GT(pid, 0);
    // Wait until the render has begun writing beside its output.
    bool writing = false;
    // Waits for up to 10000 rounds of about a millisecond and stops as soon as a name with
    // ".partial-" shows up. Sending the signal earlier could end the process before it had a
    // temporary file to remove.
    for (int i = 0; i < 10000 && !writing; ++i) {
        for (const auto& name : dir.entries()) {
            // Keeps a hit once found, whatever names follow it in the same listing.
            writing = writing || name.find(".partial-") != std::string::npos;
        }
        if (!writing) {
            ::usleep(1000);
        }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    // Repeated because a signal may interrupt the wait; the folder may be judged only when the
    // process is gone.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // Comes after the child has been collected, so a render that never started writing fails the
    // test without leaving a process behind.
    ASSERT_TRUE(writing);
    // The status must show death by SIGTERM, so removing the temporary file may not turn the
    // termination into a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fileExists(dir.path("out.wav")));
    EXPECT_EQ(dir.entries().size(), before);
}

} // namespace
} // namespace rendertest
