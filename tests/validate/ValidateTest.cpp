// kyx-validate as a user runs it: on fixture modules that each carry one fault, the scenario
// looking for it fails with a reason that names the fault and the run goes on; a sound module
// passes; the options and the report behave as documented.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What one run left behind. An exitCode of -1 stands for no exit code at all (the pipe failed to
// open or the command ended by a signal); real ones are 0 to 255, so no expectation mistakes it
// for one.
struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Makes one shell word of any text. The shell takes everything between single quotes literally, so
// a quote inside has to close the word, add an escaped quote and open it again: it's becomes
// 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs the program through the shell and returns once it has closed its output and ended. It
// inherits this process's environment, which is how the DISPLAY set by XServer reaches it.
Outcome validate(const std::vector<std::string>& args) {
    std::string command = quote(KYX_VALIDATE_PATH);
    for (const auto& a : args) {
        command += " " + quote(a);
    }
    // Joins the error stream to the output, so the tests find a message whichever of the two it
    // was written to.
    command += " 2>&1";
    Outcome r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    char buffer[4096];
    std::size_t n;
    // Appends by length, so a zero byte in the output does not cut the text short.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string fixture(const std::string& name) {
    return std::string(VALIDATE_FIXTURE_DIR) + "/" + name + ".so";
}

// The result line of one scenario: its name, then the status.
std::string lineOf(const std::string& out, const std::string& scenario) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line. The added
        // space ends the name, so "load" does not find a line that begins with "loads".
        if (line.rfind(scenario + " ", 0) == 0) {
            return line;
        }
    }
    // An empty line fails the callers' searches for a status, so a scenario that did not report
    // cannot pass unnoticed.
    return {};
}

// Fixed when the tests are built. Where it is true, the tests expect the realtime scenario to be
// skipped and leave out what depends on its figures.
bool sanitized() {
#if defined(VALIDATE_SANITIZED)
    return true;
#else
    return false;
#endif
}

// A virtual X server of the tests' own, on a display number it picks itself.
class XServer : public ::testing::Environment {
public:
    // Starts Xvfb and learns its display through a pipe: with -displayfd the server chooses a free
    // number and writes it, with a newline, once it accepts connections. Reading up to that
    // newline therefore also waits until the server is ready.
    void SetUp() override {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached only if Xvfb could not be started. _exit leaves at once, without running the
            // exit handlers and flushing the buffers copied from the test program.
            _exit(127);
        }
        // The parent must drop its own writing end: with it open, the read below would never see
        // the end of the pipe if Xvfb failed to start, and would wait forever.
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            // A server that wrote 7 gives the display ":7".
            setenv("DISPLAY", (":" + number).c_str(), 1);
        }
    }
    void TearDown() override {
        // pid_ is -1 when the pipe or the fork failed, and kill(-1) would signal every process the
        // user may signal. The wait afterwards leaves no zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// The variable exists to make the call run during static initialisation, before main starts the
// tests. googletest takes ownership of the environment and deletes it.
const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);

// One row of the table below: the module, the scenario that has to notice its fault, and a piece
// of text the scenario's result line must contain. needsInterposer marks the faults that cannot be
// seen under a sanitizer.
struct Fault {
    const char* fixture;
    const char* scenario;
    const char* reason;
    bool needsInterposer;
};

// googletest finds this by its name and the argument's type; without it, a failure would show the
// struct as raw bytes.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.fixture << " / " << f.scenario;
}

class FaultyModule : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultyModule, isReportedByItsScenario) {
    const Fault& f = GetParam();
    if (f.needsInterposer && sanitized()) {
        GTEST_SKIP() << "the real-time watch does not run under a sanitizer";
    }
    // Only the scenario in question runs, so the exit code below speaks for it alone.
    const Outcome r = validate(
        {"--strictness", "2", "--hang-seconds", "2", "--only", f.scenario, fixture(f.fixture)});
    // 1 means a failed scenario; a usage error such as a misspelt scenario name gives 2 and does
    // not count as a find.
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::string line = lineOf(r.out, f.scenario);
    EXPECT_NE(line.find(" FAIL "), std::string::npos) << r.out;
    EXPECT_NE(line.find(f.reason), std::string::npos) << r.out;
}

// The fixture's name becomes the test's name, so it must be made of letters, digits and
// underscores and stand in one row only; a second fault in the same module would need another way
// of naming.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyModule,
    ::testing::Values(
        Fault{"KyxValidateCrash", "format-matrix", "processReplace(1 frames", false},
        Fault{"KyxValidateHang", "state", "hang: no call returned", false},
        Fault{"KyxValidateAllocates", "realtime", "operator new[]", true},
        Fault{"KyxValidateLocks", "realtime", "pthread_mutex_lock", true},
        Fault{"KyxValidateLongName", "strings", "OpGetParameterName(index 1) wrote", false},
        Fault{"KyxValidateNoise", "determinism", "two instances differ", false},
        Fault{"KyxValidateSkipsLast", "format-matrix", "samples of output channel 0 unwritten",
              false},
        Fault{"KyxValidateOverwrites", "format-matrix", "instead of adding to it", false},
        Fault{"KyxValidateRamp", "block-split", "random blocks differ", false},
        Fault{"KyxValidateChunkCounter", "state", "two bank chunks of one untouched instance",
              false},
        Fault{"KyxValidateLoudChunk", "state",
              "after a bank chunk of words 1e+30 a -6 dBFS sine comes out at +138.0 dBFS, louder "
              "than any in-range setting plays it (+0.0 dBFS, +6 dB allowed)",
              false},
        Fault{"KyxValidateLeavesWindow", "editor", "still holds 1 window(s)", false},
        Fault{"KyxValidateEndlessTail", "silence-denormals", "the tail does not decay", false},
        Fault{"KyxValidateFlushToZero", "format-matrix", "floating-point control register", false}),
    [](const ::testing::TestParamInfo<Fault>& p) { return std::string(p.param.fixture); });

// Two scenarios are asked for because the second is the proof: state can pass only if the crash in
// format-matrix did not end the whole run.
TEST(Validate, aCrashIsTheScenariosFailureWithItsSignalAndTheRunGoesOn) {
    const Outcome r = validate(
        {"--strictness", "2", "--only", "format-matrix,state", fixture("KyxValidateCrash")});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::string crash = lineOf(r.out, "format-matrix");
    // A sanitizer may catch the signal itself and end the process in its own way, so the signal's
    // name is expected only without one. The call that crashed must be named in both builds.
    if (!sanitized()) {
        EXPECT_NE(crash.find("crashed with SIGSEGV"), std::string::npos) << r.out;
    }
    EXPECT_NE(crash.find("processReplace(1 frames"), std::string::npos) << r.out;
    EXPECT_NE(lineOf(r.out, "state").find(" PASS "), std::string::npos) << r.out;
}

// Timed figures may warn on a busy machine; nothing else may.
bool passesOrWarnsOnTimeOnly(const std::string& line) {
    // A warning counts only with one of the two timing phrases in it; a FAIL, a SKIP or an empty
    // line gives false.
    return line.find(" PASS ") != std::string::npos ||
           (line.find(" WARN ") != std::string::npos &&
            (line.find("costs") != std::string::npos ||
             line.find("the worst 64-frame block took") != std::string::npos));
}

TEST(Validate, aSoundModulePassesEveryScenarioWithItsEditorOpenedInAParentWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "Xvfb did not start";
    const Outcome r = validate({"--strictness", "3", fixture("KyxValidateSound")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // These eight must pass outright. silence-denormals and realtime are checked apart below, as
    // their timings may draw a warning on a loaded machine.
    for (const char* scenario : {"load", "format-matrix", "block-split", "state", "strings",
                                 "concurrency", "editor", "determinism"}) {
        const std::string line = lineOf(r.out, scenario);
        EXPECT_TRUE(line.find(" PASS ") != std::string::npos) << scenario << "\n" << r.out;
    }
    EXPECT_TRUE(passesOrWarnsOnTimeOnly(lineOf(r.out, "silence-denormals"))) << r.out;
    const std::string realtime = lineOf(r.out, "realtime");
    if (sanitized()) {
        EXPECT_NE(realtime.find(" SKIP "), std::string::npos) << r.out;
    } else {
        EXPECT_TRUE(passesOrWarnsOnTimeOnly(realtime)) << r.out;
    }
}

TEST(Validate, withoutAnEditorFlagTheEditorScenarioIsSkipped) {
    // The exit code stays 0: a skipped scenario is no failure.
    const Outcome r = validate({"--only", "editor", fixture("KyxValidateNoEditor")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(lineOf(r.out, "editor").find("SKIP  no editor: skipped"), std::string::npos) << r.out;
}

// The effect's own panel, opened and closed a hundred times in a parent window of the X server.
TEST(Validate, theModulesPanelPassesTheEditorScenario) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "Xvfb did not start";
    const Outcome r = validate({"--strictness", "10", "--only", "editor", GRAVELMOR_MODULE_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(lineOf(r.out, "editor").find(" PASS "), std::string::npos) << r.out;
}

TEST(Validate, theSameSeedGivesTheSameRun) {
    // The outputs are compared whole, so a scenario that prints measured times would break the
    // equality; silence-denormals and realtime are not in the list.
    const std::vector<std::string> args = {"--seed",
                                           "7",
                                           "--strictness",
                                           "2",
                                           "--only",
                                           "format-matrix,block-split,state,strings",
                                           GRAVELMOR_MODULE_PATH};
    const Outcome first = validate(args);
    const Outcome second = validate(args);
    EXPECT_EQ(first.out, second.out);
    // Two empty outputs would be equal as well, so this shows that something ran.
    EXPECT_NE(first.out.find("format-matrix"), std::string::npos);
}

TEST(Validate, theReportCarriesTheFiguresAndTheFuzzExecutionsOfItsLogs) {
    const std::string dir = ::testing::TempDir();
    const std::string report = dir + "/validate-report.json";
    // A plain run's log and a forked run's, which has no closing count of its own.
    const std::string log = dir + "/validate-fuzz.log";
    const std::string forkedLog = dir + "/validate-fuzz-forked.log";
    {
        // This block closes both files before the run, so the program reads complete logs and not
        // what is still in a stream's buffer.
        std::ofstream out(log);
        out << "#1024\tpulse  cov: 10 ft: 12 corp: 3/9b exec/s: 512\n"
               "Done 4096 runs in 2 second(s)\n";
        std::ofstream forked(forkedLog);
        forked << "#52000: cov: 30 ft: 41 corp: 7 exec/s 2600 oom/timeout/crash: 0/0/0 time: 20s\n"
                  "#104000: cov: 31 ft: 44 corp: 8 exec/s 2600 oom/timeout/crash: 0/0/0 time: 40s\n"
                  "INFO: fuzzed for 40 seconds, wrapping up soon\n";
    }
    // The scenarios are two separate arguments here and joined by a comma in other tests; both
    // forms are accepted, and the report must count 2.
    const Outcome r =
        validate({"--strictness", "1", "--only", "load", "realtime", "--report", report,
                  "--fuzz-log", log, "--fuzz-log", forkedLog, fixture("KyxValidateSound")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(report);
    std::stringstream json;
    json << in.rdbuf();
    const std::string text = json.str();
    // 108096 is 4096 + 104000: the closing count of the plain log, not its earlier #1024, plus the
    // last progress line of the forked log. Those lines are running totals, so 52000 is not added.
    for (const char* key : {"\"scenarioCount\": 2", "\"failures\": 0",
                            "\"cases\": ", "\"fuzzExecutions\": 108096", "\"name\": \"load\""}) {
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    }
    // These figures come from the realtime scenario, which is skipped under a sanitizer.
    if (!sanitized()) {
        EXPECT_NE(text.find("\"worstBlock\": {"), std::string::npos) << text;
        EXPECT_NE(text.find("\"frames\": 64"), std::string::npos) << text;
        EXPECT_NE(text.find("\"rawWorstMicroseconds\": "), std::string::npos) << text;
    }
}

TEST(Validate, usageErrorsExitWithTwoAndSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each row breaks one rule: 11 lies just past the range, the misspelt name comes once before a
    // valid one and once after it, and a tolerance of 6 is positive where the accepted figures in
    // these tests are negative.
    const Case cases[] = {
        {{}, "no MODULE given"},
        {{"--strictness", "11", GRAVELMOR_MODULE_PATH}, "--strictness is 1..10"},
        {{"--only", "format-matrx", "state", GRAVELMOR_MODULE_PATH}, "unknown scenario"},
        {{"--only", "load,nosuch", GRAVELMOR_MODULE_PATH}, "unknown scenario"},
        {{"--seed", "-3", GRAVELMOR_MODULE_PATH}, "--seed needs a non-negative"},
        {{"--split-tolerance", "6", GRAVELMOR_MODULE_PATH}, "--split-tolerance needs"},
        {{"--fuzz-log", "/nonexistent/fuzz.log", GRAVELMOR_MODULE_PATH}, "cannot read"},
    };
    for (const auto& c : cases) {
        const Outcome r = validate(c.args);
        // 2 keeps a wrong command line apart from a module that failed, which gives 1.
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

// A module that cannot be loaded is said once, and nothing else runs.
TEST(Validate, aModuleThatCannotBeLoadedIsReportedOnceAndTheRunStops) {
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::string dir = VALIDATE_FIXTURE_DIR;
    // Three ways to fail: a file that exists but is no module (the program itself), a path with
    // nothing there, and a directory.
    const Case cases[] = {
        {KYX_VALIDATE_PATH, "cannot load module "},
        {dir + "/NoSuchModule.so", "module file not found: " + dir + "/NoSuchModule.so"},
        {dir, dir + " is a directory, not a module file"},
    };
    for (const Case& c : cases) {
        const Outcome r = validate({c.path});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(lineOf(r.out, "load").find("FAIL  " + c.reason), std::string::npos) << r.out;
        // Looks for a second FAIL behind the first one, whose four letters are stepped over; there
        // must be none.
        EXPECT_EQ(r.out.find("FAIL", r.out.find("FAIL") + 4), std::string::npos) << r.out;
        // load and the 9 others make ten scenarios, so adding or removing one changes this number.
        EXPECT_NE(r.out.find("the module cannot be loaded: 9 more scenarios are not run"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("1 scenarios, 0 cases: 0 passed, 0 warned, 0 skipped, 1 failed"),
                  std::string::npos)
            << r.out;
    }
}

// The default tolerance passes designed block-wise behaviour and fails a fault; output after
// digital silence that depends on the blocks warns, naming the cause; exact asks for more.
TEST(Validate, blockSplitVerdictsFollowTheTolerance) {
    struct Case {
        std::string module;
        std::vector<std::string> options;
        const char* verdict;
        const char* reason;
    };
    // The same modules come back under different tolerances to show that the option moves the
    // verdict. The figures are decibels relative to the peak: -40 allows a difference of 0.01 of
    // it, -90 only about 0.00003, so the effect warns under the first and fails under the second.
    const Case cases[] = {
        {fixture("KyxValidateSound"), {}, " PASS ", "bit-identical"},
        {fixture("KyxValidateSound"), {"--split-tolerance", "exact"}, " PASS ", "bit-identical"},
        {fixture("KyxValidateSilenceShortcut"),
         {},
         " WARN ",
         "output that depends on block boundaries after digital silence: up to "},
        {fixture("KyxValidateSilenceShortcut"),
         {"--split-tolerance", "exact"},
         " FAIL ",
         "on notes between digital silence"},
        {fixture("KyxValidateRamp"), {}, " FAIL ", "dB below the peak, beyond the tolerance"},
        {GRAVELMOR_MODULE_PATH,
         {},
         " WARN ",
         "output that depends on block boundaries after digital silence: up to "},
        {GRAVELMOR_MODULE_PATH, {"--split-tolerance", "-40"}, " WARN ", "after digital silence"},
        {GRAVELMOR_MODULE_PATH, {"--split-tolerance", "-90"}, " FAIL ", "beyond the tolerance"},
        {GRAVELMOR_MODULE_PATH, {"--split-tolerance", "exact"}, " FAIL ", "exact output asked for"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--strictness", "3", "--only", "block-split"};
        // The row's options go between the fixed ones and the module, which comes last.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.module);
        const Outcome r = validate(args);
        const std::string line = lineOf(r.out, "block-split");
        EXPECT_NE(line.find(c.verdict), std::string::npos) << r.out;
        EXPECT_NE(line.find(c.reason), std::string::npos) << r.out;
        // Only a FAIL changes the exit code; a run that ends with a warning still returns 0.
        EXPECT_EQ(r.exitCode, std::string(c.verdict) == " FAIL " ? 1 : 0) << r.out;
    }
}

// The README's first example: the effect with no options passes, its warnings named.
TEST(Validate, theEffectPassesWithNoOptions) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "Xvfb did not start";
    const Outcome r = validate({GRAVELMOR_MODULE_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Searched in the whole output, so no scenario may fail; of the warnings, only the one of
    // block-split is required.
    EXPECT_EQ(r.out.find(" FAIL "), std::string::npos) << r.out;
    EXPECT_NE(lineOf(r.out, "block-split").find(" WARN  output that depends on block boundaries"),
              std::string::npos)
        << r.out;
}

} // namespace
