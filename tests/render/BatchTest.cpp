// kyx-render --output-dir: many inputs, several programs, several files at once.

#include "RenderHarness.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace rendertest {
namespace {

// Runs the renderer on generated sine files, then checks its exit status, what it prints and which
// files it leaves in the output folder. Each test makes its own TempDir, writes its inputs there,
// starts the renderer through runRender, spawnRender or runRenderOnTerminal, and inspects the
// result with namesIn, countOf and readBytes. Two suites take their cases from tables, one of
// accepted command lines and one of refused ones; the other tests each spell out a scenario, such
// as a failing input or a termination signal. Inputs must be on disk before the renderer starts,
// since their paths go on its command line.
constexpr int FloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Given an error code, the iterator for a missing folder is simply the end iterator instead of
    // an exception, so the loop runs zero times. TerminationLeavesNoPartialFile needs this, as it
    // polls a folder that the renderer may not have made yet.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(e.path().filename().string());
    }
    // A directory is read in no particular order, so two lists can be compared only once both are
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Works on its own copy, so tables can list expected names in whatever order reads best and still
// be compared with namesIn.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The first list is taken by value and extended, so the caller's list stays as it was. Order is
// kept: everything in a comes before everything in b.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". Called with "\n" it gives the number of finished lines in a captured
// stream.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// One accepted command line and the files it must produce. The order of the expected names does
// not matter, because both sides are sorted before they are compared.
struct NamingCase {
    const char* what;
    std::vector<std::string> inputs; // written into the test's folder
    std::vector<std::string> options;
    std::vector<std::string> expected; // in the output folder
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NamingCase. A failing case is then reported by its description.
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.what;
}

class BatchNaming : public ::testing::TestWithParam<NamingCase> {};

// The command line is built as --output-dir, then the case's options, then the inputs. The size of
// the expected list also fixes how many summary lines must be printed.
TEST_P(BatchNaming, OutputsAreNamedAfterTheInputAndTheProgram) {
    const NamingCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.options;
    for (const std::string& name : c.inputs) {
        // FLAC cannot hold float samples, so .flac inputs are written as 24-bit integers. Names
        // with another ending become float WAV.
        const int format = name.ends_with(".flac") ? SF_FORMAT_FLAC | SF_FORMAT_PCM_24 : FloatWav;
        writeAudio(dir.path(name), sine(220.0, 0.5, 0.2, 2), format);
        args.push_back(dir.path(name));
    }
    // A folder that does not exist yet, two levels down.
    args = concat({"--output-dir", dir.path("renders/today")}, args);

    const RenderRun r = runRender(args);

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(namesIn(dir.path("renders/today")), sorted(c.expected));
    EXPECT_TRUE(r.err.empty()) << r.err;
    // One summary line per file and one for the run.
    EXPECT_EQ(countOf(r.out, "\n"), static_cast<int>(c.expected.size()) + 1) << r.out;
    // Leaving off the plural ending lets one search fit both "1 file" and "2 files".
    EXPECT_NE(r.out.find(std::to_string(c.expected.size()) + " file"), std::string::npos) << r.out;
}

// Program numbers count from 0 in the order of the eight names below, so "Lead Drive,6" selects
// the fourth and the seventh, Crazy Metal. Output names are the input's stem, the program with
// spaces turned into underscores, and the extension; without --programs the middle part is left
// out.
const NamingCase namingCases[] = {
    {"no programs: the input's name and extension", {"a.wav", "b.flac"}, {}, {"a.wav", "b.flac"}},
    {"programs by name and by number",
     {"take.wav"},
     {"--programs", "Lead Drive,6"},
     {"take.Lead_Drive.wav", "take.Crazy_Metal.wav"}},
    {"every program, names made safe for a file name",
     {"di.wav"},
     {"--programs", "all"},
     {"di.Default.wav", "di.Boost.wav", "di.Rock.wav", "di.Lead_Drive.wav", "di.Come_to_Papa.wav",
      "di.Psycho_70_s.wav", "di.Crazy_Metal.wav", "di.Thrash.wav"}},
    {"--ext chooses the container", {"a.flac", "b.wav"}, {"--ext", "wav"}, {"a.wav", "b.wav"}},
    {"a dotted name keeps all but its extension",
     {"take.1.wav"},
     {"--programs", "Rock", "--jobs", "1"},
     {"take.1.Rock.wav"}},
};
// No name generator is given, so GoogleTest numbers these tests; the text from PrintTo tells which
// case a number stands for.
INSTANTIATE_TEST_SUITE_P(Render, BatchNaming, ::testing::ValuesIn(namingCases));

// Every batch output is the file a single render with the same settings writes, byte for
// byte, whatever the number of jobs: mono and stereo inputs, several programs, settings,
// random block lengths and the accumulating call.
TEST(BatchRender, SameBytesAsSingleRendersWhateverTheJobs) {
    TempDir dir;
    // The two inputs differ in channels, pitch and length, so an output written under the wrong
    // input's name cannot match its single render.
    writeAudio(dir.path("stereo.wav"), sine(110.0, 0.7, 1.5, 2), FloatWav);
    writeAudio(dir.path("mono.wav"), sine(330.0, 0.4, 1.0, 1), FloatWav);
    // Passed unchanged to the single renders and to the batches. The byte comparison means
    // something only while both get the same options.
    const std::vector<std::string> settings = {
        "--set", "Drive=80", "--set", "Speaker=on", "--random-blocks", "11", "--block-size", "300"};
    const std::vector<std::string> programs = {"Rock", "Come to Papa", "Thrash"};
    const std::vector<std::string> inputs = {dir.path("stereo.wav"), dir.path("mono.wav")};

    for (const std::string& input : {std::string("stereo"), std::string("mono")}) {
        for (const std::string& program : programs) {
            // The reference file keeps the spaces of the program name, as in "stereo.Come to
            // Papa.single.wav", since the test picks this name itself.
            const std::string out = dir.path(input + "." + program + ".single.wav");
            const RenderRun r =
                runRender(concat(concat({"--quiet", "--program", program}, settings),
                                 {dir.path(input + ".wav"), out}));
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    // Two inputs times three programs make six outputs, so the job counts cover one at a time,
    // fewer jobs than outputs, and more jobs than outputs.
    for (const char* jobs : {"1", "3", "8"}) {
        // Each job count gets a folder of its own, so a file left by an earlier round cannot stand
        // in for a missing one.
        const std::string folder = dir.path(std::string("jobs") + jobs);
        const RenderRun r =
            runRender(concat(concat({"--output-dir", folder, "--jobs", jobs, "--programs",
                                     "Rock,Come to Papa,Thrash", "--quiet"},
                                    settings),
                             inputs));
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& input : {std::string("stereo"), std::string("mono")}) {
            for (const std::string& program : programs) {
                // Batch names carry underscores for spaces, so "Come to Papa" has to be looked up
                // as "Come_to_Papa".
                std::string file = program;
                std::replace(file.begin(), file.end(), ' ', '_');
                const auto batch = readBytes(folder + "/" + input + "." + file + ".wav");
                const auto single = readBytes(dir.path(input + "." + program + ".single.wav"));
                // Two empty results would compare equal, so the batch file must be shown to hold
                // something first.
                EXPECT_FALSE(batch.empty());
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files byte by
                // byte; the message names the combination instead.
                EXPECT_TRUE(batch == single) << jobs << " jobs, " << input << ", " << program;
            }
        }
    }
    // The accumulating call, too.
    ASSERT_EQ(runRender({"-q", "--accumulate", dir.path("stereo.wav"), dir.path("acc.wav")}).status,
              0);
    // No program is chosen here, so the batch output keeps the plain input name, acc/stereo.wav.
    // The mono file gives the second job something to do.
    ASSERT_EQ(runRender({"-q", "--accumulate", "--output-dir", dir.path("acc"), "--jobs", "2",
                         dir.path("stereo.wav"), dir.path("mono.wav")})
                  .status,
              0);
    EXPECT_TRUE(readBytes(dir.path("acc/stereo.wav")) == readBytes(dir.path("acc.wav")));
}

// Files that cannot be rendered among good ones: each is reported on its own line, the others
// are rendered, the status is 1, and nothing is left of the failed ones.
TEST(BatchRender, AFailingFileIsReportedAndTheOthersGoOn) {
    TempDir dir;
    writeAudio(dir.path("good1.wav"), sine(220.0, 0.5, 0.5, 2), FloatWav);
    writeAudio(dir.path("good2.wav"), sine(440.0, 0.5, 0.5, 1), FloatWav);
    // This one is valid audio that libsndfile can write, yet the renderer refuses it for its three
    // channels. It covers a different failure from notes.wav, which is not audio, and missing.wav,
    // which is never created.
    writeAudio(dir.path("three.wav"), sine(440.0, 0.5, 0.2, 3), FloatWav);
    writeBytes(dir.path("notes.wav"), "not audio at all\n");
    for (const char* jobs : {"1", "4"}) {
        const std::string out = dir.path(std::string("out") + jobs);
        // The failing inputs stand between the two good ones, so the files of good2 show that the
        // run goes on after a failure.
        const RenderRun r =
            runRender({"--output-dir", out, "--jobs", jobs, "--programs", "Boost,Rock",
                       dir.path("good1.wav"), dir.path("notes.wav"), dir.path("missing.wav"),
                       dir.path("three.wav"), dir.path("good2.wav")});

        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(namesIn(out), sorted({"good1.Boost.wav", "good1.Rock.wav", "good2.Boost.wav",
                                        "good2.Rock.wav"}));
        // One line per failed file and program, naming both.
        EXPECT_EQ(countOf(r.err, "\n"), 6) << r.err;
        // Three bad inputs times two programs give six failures. As many prefixes as line ends
        // means that no message spills over onto a second line.
        EXPECT_EQ(countOf(r.err, "kyx-render: "), 6) << r.err;
        for (const char* name : {"notes.wav", "missing.wav", "three.wav"}) {
            for (const char* program : {"(Boost)", "(Rock)"}) {
                EXPECT_NE(r.err.find(dir.path(name) + " " + program + ": "), std::string::npos)
                    << name << " " << program << "\n"
                    << r.err;
            }
        }
        EXPECT_NE(r.err.find("has 3 channels"), std::string::npos) << r.err;
        // Five inputs times two programs are ten outputs. Failures count per output, not per
        // input: 2 good inputs give 4 rendered, 3 bad ones give 6 failed.
        EXPECT_NE(r.out.find("10 files: 4 rendered, 6 failed"), std::string::npos) << r.out;
        EXPECT_EQ(countOf(r.out, " s rendered, "), 4) << r.out;
    }
    // All good: status 0.
    const RenderRun good =
        runRender({"--output-dir", dir.path("good"), dir.path("good1.wav"), dir.path("good2.wav")});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("2 files: 2 rendered, 0 failed"), std::string::npos) << good.out;
}

// What a single render says on standard error about its settings and its audio, a batch says
// for each file, naming it: a setting held at its range's end, samples clipped by an integer
// format, an input cut short of what its header announces.
TEST(BatchRender, EachFileSaysWhatHappenedToIt) {
    TempDir dir;
    writeAudio(dir.path("a.wav"), sine(220.0, 0.9, 0.5, 2), FloatWav);
    writeAudio(dir.path("b.wav"), sine(330.0, 0.9, 0.5, 2), FloatWav);
    // c.wav announces more frames than it holds.
    writeAudio(dir.path("c.wav"), sine(330.0, 0.9, 0.5, 2), FloatWav);
    // Dropping 4000 bytes from the end removes 500 frames of two 4-byte floats, while the header
    // keeps its old frame count.
    auto bytes = readBytes(dir.path("c.wav"));
    bytes.resize(bytes.size() - 4000);
    writeBytes(dir.path("c.wav"), std::string(bytes.begin(), bytes.end()));

    const RenderRun r = runRender({"--output-dir", dir.path("out"), "--programs", "Crazy Metal",
                                   "--format", "pcm16", "--set", "Drive=150", dir.path("a.wav"),
                                   dir.path("b.wav"), dir.path("c.wav")});

    // Held settings, clipping and a short input are notes, not failures, so the status stays 0.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        const std::string file = "kyx-render: " + dir.path(name) + " (Crazy Metal): ";
        EXPECT_NE(r.err.find(file + "Drive=150 is outside the range"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(file + "clipped "), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(dir.path("c.wav") + " (Crazy Metal): INPUT '" + dir.path("c.wav") +
                         "' is cut short"),
              std::string::npos)
        << r.err;
    // Only c.wav was cut; a second match would mean the note was also given for a whole file.
    EXPECT_EQ(countOf(r.err, "is cut short"), 1) << r.err;
}

// Files written by many threads at once get the permissions of the process's mask, as a
// single render's output does, never those of another thread's moment.
TEST(BatchRender, OutputsGetTheUsualPermissions) {
    TempDir dir;
    writeAudio(dir.path("a.wav"), sine(220.0, 0.5, 0.05, 2), FloatWav);
    // The mask belongs to the process and is inherited by the renderer it starts, so it is set
    // before the run and put back right after. With 022, a file created with 0666 ends up as 0644.
    const mode_t mask = ::umask(022);
    const RenderRun r = runRender({"--output-dir", dir.path("out"), "--jobs", "8", "--programs",
                                   "all", "--quiet", dir.path("a.wav")});
    ::umask(mask);
    // Checked after the mask is restored, since a failed ASSERT returns at once and would leave
    // the changed mask to later tests.
    ASSERT_EQ(r.status, 0) << r.err;
    const auto names = namesIn(dir.path("out"));
    EXPECT_EQ(names.size(), 8u);
    for (const std::string& name : names) {
        struct stat st {};
        ASSERT_EQ(::stat((dir.path("out") + "/" + name).c_str(), &st), 0);
        // The mode also holds the file type, so it is cut down to the nine permission bits before
        // the comparison.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
    }
}

// One command line that must be refused. The text in message is a fragment that is searched for in
// the error line, and its beginning also decides which exit status is expected.
struct RefusalCase {
    const char* what;
    std::vector<std::string> args; // "@DIR/name": a path in the test's folder
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class BatchRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Refused before anything is rendered: status 2 (1 for what only the module can tell), one
// line, no output folder made.
TEST_P(BatchRefusals, RefusedBeforeAnyFileIsWritten) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    writeAudio(dir.path("a.wav"), sine(220.0, 0.5, 0.2, 2), FloatWav);
    ASSERT_EQ(::mkdir(dir.path("other").c_str(), 0700), 0);
    writeAudio(dir.path("other/a.wav"), sine(220.0, 0.5, 0.2, 2), FloatWav);
    writeAudio(dir.path("noext"), sine(220.0, 0.5, 0.2, 2), FloatWav);
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. "@DIR/other/a.wav" loses its five-character marker and becomes the path of
        // other/a.wav in the test's folder.
        args.push_back(a.rfind("@DIR/", 0) == 0 ? dir.path(a.substr(5)) : a);
    }
    // Taken after the inputs are written and before the run, so a difference later on can come
    // only from the renderer.
    const auto before = sorted(dir.entries());

    const RenderRun r = runRender(args);

    // Messages that begin with "unknown " are about programs and parameters, which need the module
    // to be loaded, and expect status 1. The case of the unknown extension expects "cannot tell
    // the format", so it falls under status 2.
    const bool moduleTells = std::string(c.message).find("unknown ") == 0;
    EXPECT_EQ(r.status, moduleTells ? 1 : 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(countOf(r.err, "\n"), 1) << r.err;
    EXPECT_EQ(sorted(dir.entries()), before);
}

// Collisions are judged by the resulting output path: a.wav and other/a.wav are different inputs,
// but both would become out/a.wav. Writing other/a.wav into the folder other would land on the
// input itself.
const RefusalCase refusalCases[] = {
    {"no input", {"--output-dir", "@DIR/out"}, "needs at least one INPUT"},
    {"no jobs", {"--output-dir", "@DIR/out", "--jobs", "0", "@DIR/a.wav"}, "--jobs wants"},
    {"programs without a folder",
     {"--programs", "all", "@DIR/a.wav", "@DIR/b.wav"},
     "--output-dir"},
    {"programs and a program",
     {"--output-dir", "@DIR/out", "--programs", "1,2", "--program", "3", "@DIR/a.wav"},
     "leave out --program"},
    {"an empty program name",
     {"--output-dir", "@DIR/out", "--programs", "1,,2", "@DIR/a.wav"},
     "separated by commas"},
    {"an unknown program",
     {"--output-dir", "@DIR/out", "--programs", "Rock,Jazz", "@DIR/a.wav"},
     "unknown program 'Jazz'"},
    {"an unknown parameter",
     {"--output-dir", "@DIR/out", "--set", "Gain=3", "@DIR/a.wav"},
     "unknown parameter 'Gain'"},
    {"two inputs of one name",
     {"--output-dir", "@DIR/out", "@DIR/a.wav", "@DIR/other/a.wav"},
     "would both be written to"},
    {"one input twice",
     {"--output-dir", "@DIR/out", "@DIR/a.wav", "@DIR/a.wav"},
     "would both be written to"},
    {"the output over its input",
     {"--output-dir", "@DIR/other", "@DIR/other/a.wav"},
     "would overwrite an INPUT"},
    {"no extension", {"--output-dir", "@DIR/out", "@DIR/noext"}, "give --ext"},
    {"an unknown extension",
     {"--output-dir", "@DIR/out", "--ext", "mp9", "@DIR/a.wav"},
     "cannot tell the format"},
    {"one file's options",
     {"--output-dir", "@DIR/out", "--demo", "@DIR/a.wav"},
     "work on one file"},
};
INSTANTIATE_TEST_SUITE_P(Render, BatchRefusals, ::testing::ValuesIn(refusalCases));

// Interrupted while several files are being written: what is finished stays, nothing
// partial does.
TEST(BatchRender, TerminationLeavesNoPartialFile) {
    TempDir dir;
    // Blocks of a single frame make the 30-second inputs slow to render, so there is time to catch
    // files half written. With three jobs for four inputs, one input has to wait.
    std::vector<std::string> args = {
        "--output-dir", dir.path("out"), "--jobs", "3", "--block-size", "1"};
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        writeAudio(dir.path(name), sine(440.0, 0.5, 30.0, 2), FloatWav);
        args.push_back(dir.path(name));
    }
    const pid_t pid = spawnRender(args);
    ASSERT_GT(pid, 0);
    int writing = 0;
    // Polls about once a millisecond, for up to 20000 rounds, until two partial files exist at the
    // same moment. The count starts again from zero in each round, so one file seen twice does not
    // pass for two.
    for (int i = 0; i < 20000 && writing < 2; ++i) {
        writing = 0;
        for (const auto& name : namesIn(dir.path("out"))) {
            writing += name.find(".partial-") != std::string::npos ? 1 : 0;
        }
        if (writing < 2) {
            ::usleep(1000);
        }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    // A signal can interrupt waitpid and make it return -1, so the wait is repeated until the
    // child has been collected.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // Asserted after the child has ended, so a failure here does not leave a renderer running.
    ASSERT_GE(writing, 2);
    // The process must die from SIGTERM itself; cleaning up and then exiting with an ordinary
    // status would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    for (const auto& name : namesIn(dir.path("out"))) {
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
    }
}

// One bar for the whole run on a terminal, counting files; each summary line on a line of its
// own.
TEST(BatchRender, OneProgressBarForTheRun) {
    TempDir dir;
    writeAudio(dir.path("a.wav"), sine(220.0, 0.5, 2.0, 2), FloatWav);
    writeAudio(dir.path("b.wav"), sine(220.0, 0.5, 2.0, 2), FloatWav);
    // On a terminal, the bar and the summary lines are both looked for in r.err, whereas the other
    // tests find the summary in r.out.
    const RenderRun r =
        runRenderOnTerminal({"--output-dir", dir.path("out"), "--jobs", "2", "--block-size", "8",
                             dir.path("a.wav"), dir.path("b.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\r["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" / 2 files"), std::string::npos) << r.err;
    // A total of 1 would mean that each file drew a bar of its own.
    EXPECT_EQ(r.err.find("/ 1 files"), std::string::npos) << "a bar per file: " << r.err;
    // Every summary line starts where the bar was cleared (or at the very start).
    for (const char* line : {"s rendered, ", "2 files: "}) {
        for (auto at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) {
            // Goes back from the match to the nearest carriage return or line end and takes the
            // text in between. If a bar had not been cleared, that text would hold its '[', as in
            // "[##  ] a.wav 2.0 ".
            const auto start = r.err.find_last_of("\r\n", at);
            const std::string lead = start == std::string::npos
                                         ? r.err.substr(0, at)
                                         : r.err.substr(start + 1, at - start - 1);
            EXPECT_EQ(lead.find('['), std::string::npos) << "a bar inside a line: " << r.err;
        }
    }
}

} // namespace
} // namespace rendertest
