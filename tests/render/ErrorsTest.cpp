// Every refusal of kyx-render: one line on standard error, its status, and no output file.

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

// RenderErrors writes this to old.wav before the run and compares the file with it afterwards, so
// a render that truncates or replaces its target before failing is caught.
constexpr const char* OldContent = "an older file that a failed render must leave alone";

// One refused command line. The text in what also becomes the test's name, so two rows must still
// differ after their spaces and punctuation have turned into underscores.
struct ErrorCase {
    const char* what;
    // "@IN", "@OUT", "@DIR/name" (a file in the test's folder) and "@FIX:name" (a fixture module)
    std::vector<std::string> args;
    // 1 when the command line is well formed but a file, name or module fails; 2 when the command
    // line itself is refused.
    int status;
    // A fragment that must appear somewhere in the error line, not the whole line.
    const char* message;
};

// GoogleTest finds this through the namespace of ErrorCase, so it must stay beside the type;
// failures then show the case's description instead of its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.what;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase> {};

// The table is built before any TempDir exists, so its rows hold placeholders that are resolved
// here for each test. Only the start of an argument is looked at: "@DIR/no/b.bin" loses its first
// five characters and becomes no/b.bin inside the folder, while "Gain=3" passes through unchanged.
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

TEST_P(RenderErrors, FailWithOneLineAndLeaveNoFile) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    // A valid stereo input, so that a case using @IN fails for its own reason and not because of
    // the audio.
    writeAudio(dir.path("in.wav"), sine(440.0, 0.5, 0.3, 2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir.path("three.wav"), sine(440.0, 0.5, 0.1, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeBytes(dir.path("notes.txt"), "not audio at all\n");
    // Exactly five bytes, the number that the "holds 5 bytes" case expects to see reported.
    writeBytes(dir.path("short.bin"), "12345");
    writeBytes(dir.path("old.wav"), OldContent);
    // An empty directory whose name has a valid output extension, so the refusal comes from
    // writing and not from the extension check.
    ASSERT_EQ(::mkdir(dir.path("folder.wav").c_str(), 0700), 0);
    // Counted after all the fixtures are in place and before the run; adding a fixture below this
    // line would break the comparison at the end.
    const auto before = dir.entries().size();

    const RenderRun r = runRender(expand(c.args, dir));

    EXPECT_EQ(r.status, c.status) << r.err;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(r.err.rfind("kyx-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline must also be the last character. Empty text would pass here, with npos on
    // both sides, so it is the prefix check above that demands a message.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // No output, no temporary file left beside it, and an older file untouched.
    EXPECT_FALSE(fileExists(dir.path("out.wav")));
    // The count catches a leftover file under whatever name the tool chose for it.
    EXPECT_EQ(dir.entries().size(), before);
    const auto old = readBytes(dir.path("old.wav"));
    EXPECT_EQ(std::string(old.begin(), old.end()), OldContent);
}

// Each row breaks one thing and leaves the rest of its command line usable, so the expected
// message can come only from that fault.
const ErrorCase errorCases[] = {
    // Files.
    {"missing input", {"@DIR/none.wav", "@OUT"}, 1, "cannot read INPUT"},
    {"input that is no audio", {"@DIR/notes.txt", "@OUT"}, 1, "cannot read INPUT"},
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
};

// GoogleTest accepts only letters, digits and underscores in these names, so "block size zero"
// becomes block_size_zero.
INSTANTIATE_TEST_SUITE_P(Cases, RenderErrors, ::testing::ValuesIn(errorCases),
                         [](const auto& param) {
                             std::string name;
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             for (const char* p = param.param.what; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Interrupted while it writes: the temporary file goes with the process.
TEST(RenderInterrupt, TerminationRemovesTheTemporaryFile) {
    TempDir dir;
    // A minute of audio in blocks of one frame is 2,646,000 calls, long enough for the signal to
    // arrive while the render is still writing.
    writeAudio(dir.path("in.wav"), sine(440.0, 0.5, 60.0, 2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto before = dir.entries().size();
    const pid_t pid = spawnRender({"--block-size", "1", dir.path("in.wav"), dir.path("out.wav")});
    // Must stop the test here: kill with -1 would signal every process the user may signal.
    ASSERT_GT(pid, 0);
    // Wait until the render has begun writing beside its output.
    bool writing = false;
    // Polls about once a millisecond for up to 10000 rounds, so a render that never starts writing
    // cannot hang the test.
    for (int i = 0; i < 10000 && !writing; ++i) {
        for (const auto& name : dir.entries()) {
            writing = writing || name.find(".partial-") != std::string::npos;
        }
        if (!writing) {
            ::usleep(1000);
        }
    }
    ::kill(pid, SIGTERM);
    // Reaps the child before the folder is inspected, so its cleanup has finished by then.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // Checked only after the kill and the wait, so a failure here leaves no render running behind
    // the test.
    ASSERT_TRUE(writing);
    // The process must end by the signal itself; cleaning up and then exiting with an ordinary
    // status would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fileExists(dir.path("out.wav")));
    EXPECT_EQ(dir.entries().size(), before);
}

} // namespace
} // namespace rendertest
