/*
 * Drives FrameworkEffect through a small concrete subclass and checks what reaches the parameter
 * store, the program storage, the host and the editor. ProbeEffect brings four parameters, two
 * programs and an engine that merely counts its rebuilds. Its calls to the host land in
 * recordingHost, which logs them in the Host that a global pointer names and answers pin queries
 * from it; RecordingEditor logs the notifications. The fixture has to set that pointer before an
 * effect is used. The bank tests start from hand-made bytes passed in as hex text and compare the
 * chunks that come back with them.
 */
#include "framework/FrameworkEffect.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace gravelmor {
namespace {

using host::EffectRecord;

// The host side: which pins are connected, and every call the effect makes.
struct HostCall {
    // For a pin query, index is the pin and value its direction. For a parameter report, index is
    // the parameter, value is 0 and opt holds the normalised value.
    int32_t opcode;
    int32_t index;
    std::intptr_t value;
    float opt;
};
struct Host {
    // Both pins of each direction count as connected until a test says otherwise.
    std::set<int32_t> inputs{0, 1};
    std::set<int32_t> outputs{0, 1};
    std::vector<HostCall> calls;
};
// The callback is a plain function without a context of its own, so it finds its state here. A
// variable of this name does not hide the namespace: in front of :: the compiler looks for
// namespaces and types only.
Host* host = nullptr;

std::intptr_t recordingHost(EffectRecord*, int32_t opcode, int32_t index, std::intptr_t value,
                            void*, float opt) {
    // Uses the pointer unchecked, so a fixture must be alive whenever an effect calls its host.
    host->calls.push_back({opcode, index, value, opt});
    if (opcode == host::HostOpPinStatus) {
        const std::set<int32_t>& pins = value == host::PinInput ? host->inputs : host->outputs;
        return pins.count(index) != 0 ? 0 : 1; // 0 means connected
    }
    return 0;
}

// A level, a switch, an amount, and a fourth parameter that programs store but the host does not
// see; two programs. Its engine is a count of rebuilds and the configuration of the last one.
class ProbeEffect : public FrameworkEffect {
public:
    // Four values of 4 bytes, then a 64-byte name: 80 bytes. Values take bytes 0 to 15, the name
    // 16 to 79, and program 1 starts at byte 80.
    static constexpr int ProgramSize = 4 * 4 + 64;

    explicit ProbeEffect(int32_t inputs = 2, int32_t outputs = 2, const char* bank = nullptr)
        : FrameworkEffect(&recordingHost, inputs, outputs, host::fourCharId("Prob"), 3, 4, 2) {
        // The text has to be in place before initialise(), which loads the programs from it.
        setFactoryBankText(bank);
    }

    bool initialise() override {
        // The parameters are defined before allocatePrograms(), because without a usable bank the
        // programs are filled with their defaults.
        parameterStore_ = std::make_unique<ParameterStore>(4);
        // Default 0, range -15 to 15, step 0.1. Normalised, the default is therefore 0.5.
        parameterStore_->defineParameter(0, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Level", 1, 1, 4);
        parameterStore_->defineParameter(1, 0.0f, 0.0f, 1.0f, 1.0f, "", "Switch", 1, 1, 4);
        parameterStore_->defineParameter(2, 50.0f, 0.0f, 100.0f, 0.1f, "%", "Amount", 1, 1, 4);
        // A step of 0 leaves values unrounded: 7.25 is stored as 7.25.
        parameterStore_->defineParameter(3, 2.0f, 0.0f, 10.0f, 0.0f, "", "Hidden", 1, 1, 4);
        allocatePrograms();
        return true;
    }
    void rebuildEngine() override {
        ++rebuilds;
        // Taken from the members an engine would be built from, so that a test can see which
        // configuration was in force at the rebuild.
        built = {storedInputs_, wholeSampleRate(), storedOutputs_, blockSize_};
        prepared_ = true;
    }
    void processAccumulate(float**, float**, int32_t) override {}
    void resume() override {
        // The check also brings the stored configuration up to date, as with one connected input
        // the rebuild sees 1 where the constructor stored 2. It therefore has to run before
        // rebuildEngine().
        if (configurationChanged()) {
            rebuildEngine();
        }
    }

    struct Configuration {
        int32_t inputs, sampleRate, outputs, blockSize;
        bool operator==(const Configuration&) const = default;
    };
    int rebuilds = 0;
    Configuration built{};

    // These open up protected state of the base class for the tests.
    int32_t storedInputs() const { return storedInputs_; }
    int32_t storedOutputs() const { return storedOutputs_; }
    int32_t storedBlockSize() const { return storedBlockSize_; }
    float storedSampleRate() const { return storedSampleRate_; }
    int32_t programSize() const { return programSize_; }
    int32_t nameSlot() const { return nameSlot_; }
};

// Records what the effect tells its editor, and the store's write guard at each call.
class RecordingEditor : public host::EditorInterface, public host::LayoutEditorNotifications {
public:
    // The tests do nothing more to register an editor: constructing it with the effect is enough
    // for the notifications to arrive.
    explicit RecordingEditor(FrameworkEffect* effect) : EditorInterface(effect) {}
    void parameterChanged(int index, float value) override {
        changes.push_back({index, value});
        // The cast holds because the constructor accepts nothing but a FrameworkEffect.
        auto* fx = static_cast<FrameworkEffect*>(effect());
        // Read during the call, since the guard is back at 0 once the load is over.
        guards.push_back(fx->parameterStore()->writeGuard());
    }
    void dataParameterChanged(int, void*, int, int) override {}
    void sampleRateChanged(float rate) override { rates.push_back(rate); }
    std::vector<std::pair<int, float>> changes;
    std::vector<int> guards;
    std::vector<float> rates;
};

// Points the global at this test's own Host, so no calls or pin settings carry over from one test
// to the next.
class FrameworkFixture : public ::testing::Test {
protected:
    FrameworkFixture() { host = &hostState; }
    ~FrameworkFixture() override { host = nullptr; }

    // Copies the bytes out at once, so that later changes to the effect cannot alter what a test
    // compares.
    static std::vector<unsigned char> chunkOf(ProbeEffect& fx, bool isPreset) {
        void* data = nullptr;
        const int32_t n = fx.getChunk(&data, isPreset);
        const auto* b = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(b, b + n);
    }
    static std::string programName(ProbeEffect& fx) {
        char out[80];
        // With the buffer full of x, a name compares equal only if the effect wrote its own
        // terminator.
        std::memset(out, 'x', sizeof out);
        fx.getProgramName(out);
        return out;
    }
    int reportsOf(int32_t opcode) const {
        int n = 0;
        for (const HostCall& c : hostState.calls) {
            n += c.opcode == opcode ? 1 : 0;
        }
        return n;
    }

    Host hostState;
};

TEST_F(FrameworkFixture, ConstructionFillsTheRecord) {
    ProbeEffect fx(2, 1);
    const EffectRecord* r = fx.record();
    EXPECT_EQ(r->inputCount, 2);
    EXPECT_EQ(r->outputCount, 1);
    EXPECT_EQ(r->effectId, host::fourCharId("Prob"));
    EXPECT_EQ(r->flags, 0x38u);
    EXPECT_EQ(r->programCount, 2);
    // Three, not four: the record leaves out the parameter that the host does not see.
    EXPECT_EQ(r->parameterCount, 3);
    EXPECT_EQ(fx.getProgram(), 0);
    EXPECT_EQ(fx.storedInputs(), 2);
    EXPECT_EQ(fx.storedOutputs(), 1);
    EXPECT_EQ(fx.storedBlockSize(), 0);
    EXPECT_EQ(fx.storedSampleRate(), 0.0f);
    // The name comes after the four value slots, 0 to 3.
    EXPECT_EQ(fx.nameSlot(), 4);
    EXPECT_FALSE(fx.prepared());
    // Store and program storage do not exist until initialise() has run.
    EXPECT_EQ(fx.parameterStore(), nullptr);
    EXPECT_EQ(fx.programStorage(), nullptr);
    EXPECT_EQ(fx.getCategory(), 1);
}

// A plain function has nowhere else to leave what it was given. The test empties this before each
// case.
std::vector<std::pair<std::string, std::string>> shown;
void recordMessageBox(const char* text, const char* caption) {
    shown.emplace_back(text, caption);
}

TEST(LibraryVersionCheck, OnlyAnotherVersionShowsTheNotice) {
    struct Case {
        dsp::LibraryVersion reported;
        bool matches;
    };
    // A later version, 0.6, fails just as an earlier one does: the match is for equality, not for
    // a minimum.
    const Case cases[] = {{{0, 5}, true}, {{0, 4}, false}, {{1, 5}, false}, {{0, 6}, false}};
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(checkLibraryVersion(c.reported, &recordMessageBox), c.matches);
        if (c.matches) {
            EXPECT_TRUE(shown.empty());
        } else {
            // Stops the test here if the count is wrong, as the next lines read element 0.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, "Plese use version: 0.5");
            EXPECT_EQ(shown[0].second, "Wrong StandardLib linked");
        }
    }
}

TEST(LibraryVersionCheck, WithoutAMessageBoxTheNoticeGoesToStandardError) {
    ::testing::internal::CaptureStderr();
    checkLibraryVersion({0, 4}, nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Searches for the parts instead of comparing the whole, so their order and the line around
    // them stay open.
    EXPECT_NE(err.find("Wrong StandardLib linked"), std::string::npos);
    EXPECT_NE(err.find("Plese use version: 0.5"), std::string::npos);
}

TEST_F(FrameworkFixture, ActiveChannelsCountUpToTheHighestConnectedPin) {
    struct Case {
        int32_t declared;
        std::set<int32_t> connected;
        int32_t active;
        int queries;
    };
    // The count is the highest connected index plus one, gaps included: pin 1 alone gives 2, and
    // pin 2 of four gives 3. All pins are still asked about, hence 4 queries there. Zero or
    // negative declared counts give 0 without a query.
    const Case cases[] = {
        {2, {0, 1}, 2, 2}, {2, {1}, 2, 2},  {2, {0}, 1, 2},
        {2, {}, 0, 2},     {1, {}, 1, 0}, // a single pin is not asked about
        {0, {0}, 0, 0},    {-4, {0}, 0, 0}, {4, {2}, 3, 4},
    };
    for (const Case& c : cases) {
        ProbeEffect fx(c.declared, c.declared);
        hostState.inputs = c.connected;
        hostState.outputs = c.connected;
        // Drops whatever construction logged, so that the queries counted below belong to
        // activeInputCount() alone.
        hostState.calls.clear();
        EXPECT_EQ(fx.activeInputCount(), c.active) << c.declared;
        ASSERT_EQ(reportsOf(host::HostOpPinStatus), c.queries) << c.declared;
        for (const HostCall& call : hostState.calls) {
            EXPECT_EQ(call.value, host::PinInput);
        }
        hostState.calls.clear();
        EXPECT_EQ(fx.activeOutputCount(), c.active) << c.declared;
        ASSERT_EQ(reportsOf(host::HostOpPinStatus), c.queries) << c.declared;
        for (const HostCall& call : hostState.calls) {
            EXPECT_EQ(call.value, host::PinOutput);
        }
    }
}

TEST_F(FrameworkFixture, ResumeRebuildsOnlyWhenTheConfigurationChanged) {
    ProbeEffect fx;
    fx.initialise();
    // One connected input, while two are declared: the rebuild has to see 1.
    hostState.inputs = {0};
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 1);
    // 44100 Hz and 1024 frames are what the effect starts from when the host has set neither.
    EXPECT_EQ(fx.built, (ProbeEffect::Configuration{1, 44100, 2, 1024}));
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 1);

    fx.setBlockSize(1024); // the same size is no change
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 1);

    fx.setBlockSize(512);
    EXPECT_EQ(fx.rebuilds, 1); // no rebuild until the next activation
    // The stored size is the one last built for. It differs from the new 512 until the next
    // resume, and that difference is what causes the rebuild.
    EXPECT_EQ(fx.storedBlockSize(), 1024);
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 2);
    EXPECT_EQ(fx.built.blockSize, 512);

    // A changed pin connection is noticed as well, because the pins are asked again on resuming.
    hostState.inputs = {0, 1};
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 3);
    EXPECT_EQ(fx.built.inputs, 2);

    // Block size and rate together: stored without a rebuild, noticed at the next activation.
    EXPECT_EQ(fx.dispatch(host::OpSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f), 1);
    // The block size came in as value and the rate as opt. Neither causes a rebuild by itself.
    EXPECT_EQ(fx.rebuilds, 3);
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 4);
    EXPECT_EQ(fx.built, (ProbeEffect::Configuration{2, 96000, 2, 256}));
}

TEST_F(FrameworkFixture, SampleRateChangesRebuildAtOnceAndAtTheNextResume) {
    ProbeEffect fx;
    fx.initialise();
    auto* editor = new RecordingEditor(&fx);
    fx.resume();
    ASSERT_EQ(fx.rebuilds, 1);

    fx.setSampleRate(48000.0f);
    EXPECT_EQ(fx.rebuilds, 2);
    EXPECT_EQ(fx.built.sampleRate, 48000);
    // The immediate rebuild leaves the stored rate alone. The next resume still finds 44100
    // against 48000 and rebuilds once more; the one after that finds them equal.
    EXPECT_EQ(fx.storedSampleRate(), 44100.0f);
    EXPECT_EQ(editor->rates, std::vector<float>{48000.0f});
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 3);
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 3);

    fx.setSampleRate(48000.0f); // unchanged: rebuilt at once, but not again
    EXPECT_EQ(fx.rebuilds, 4);
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 4);

    fx.setSampleRate(44100.9f); // a whole number of hertz for the engine
    // The fraction is cut off, not rounded, which would give 44101.
    EXPECT_EQ(fx.built.sampleRate, 44100);
}

TEST_F(FrameworkFixture, ArrangementForcesARebuildWithThePinCounts) {
    ProbeEffect fx;
    fx.initialise();
    fx.resume();
    ASSERT_EQ(fx.rebuilds, 1);
    const int32_t arrangement[2] = {0, 1};
    EXPECT_EQ(fx.dispatch(host::OpSetArrangement, 0, 0, const_cast<int32_t*>(arrangement), 0.0f),
              1);
    // The stored counts now disagree with the two connected pins, so the next resume rebuilds and
    // puts them back to 2.
    EXPECT_EQ(fx.storedInputs(), 1);
    EXPECT_EQ(fx.storedOutputs(), 1);
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 2);
    EXPECT_EQ(fx.built.inputs, 2); // what the pins answer decides
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 2);

    // Without an arrangement the answer is 0 and nothing is stored, so the resume finds no change.
    EXPECT_EQ(fx.dispatch(host::OpSetArrangement, 0, 0, nullptr, 0.0f), 0);
    fx.resume();
    EXPECT_EQ(fx.rebuilds, 2);
}

TEST_F(FrameworkFixture, ParametersThroughTheEffect) {
    ProbeEffect fx;
    fx.initialise();
    auto* editor = new RecordingEditor(&fx);

    // 0.5123 of the range is -15 + 0.5123 * 30 = 0.369, which the 0.1 step turns into 0.4. Read
    // back, that is 15.4 / 30 = 0.51333.
    fx.setParameter(0, 0.5123f); // host-visible: normalised, quantised
    EXPECT_NEAR(fx.parameterStore()->value(0), 0.4f, 1e-6);
    EXPECT_NEAR(fx.getParameter(0), 0.51333f, 1e-5);
    fx.setParameter(3, 7.25f); // beyond the host-visible ones: plain
    EXPECT_EQ(fx.parameterStore()->value(3), 7.25f);
    EXPECT_EQ(fx.getParameter(3), 7.25f);
    // The editor hears the values as they were passed in, 0.5123 and not the rounded 0.51333.
    EXPECT_EQ(editor->changes, (std::vector<std::pair<int, float>>{{0, 0.5123f}, {3, 7.25f}}));

    char text[80];
    fx.getParameterName(2, text);
    EXPECT_STREQ(text, "Amount");
    fx.getParameterLabel(2, text);
    EXPECT_STREQ(text, "%");
    // An index outside the store, above or below, gives an empty text here and 0 from
    // getParameter().
    fx.getParameterName(9, text);
    EXPECT_STREQ(text, "");
    fx.getParameterLabel(-1, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(fx.getParameter(9), 0.0f);
}

TEST_F(FrameworkFixture, ASwitchIsReportedWithItsOldValueFirst) {
    ProbeEffect fx;
    fx.initialise();
    hostState.calls.clear();
    fx.setParameterAndReport(1, 1.0f);
    fx.setParameterAndReport(0, 0.75f);
    fx.setParameterAndReport(7, 0.5f); // no such parameter: reported once, as the base does
    std::vector<std::pair<int32_t, float>> reports;
    for (const HostCall& c : hostState.calls) {
        // Any other kind of call to the host ends the test, so the list below is the complete
        // traffic.
        ASSERT_EQ(c.opcode, host::HostOpParameterChanged);
        EXPECT_EQ(c.value, 0);
        reports.emplace_back(c.index, c.opt);
    }
    // The switch takes two reports, its old 0 and then its new 1. The level takes one.
    EXPECT_EQ(reports, (std::vector<std::pair<int32_t, float>>{
                           {1, 0.0f}, {1, 1.0f}, {0, 0.75f}, {7, 0.5f}}));
    EXPECT_EQ(fx.parameterStore()->value(1), 1.0f);
    EXPECT_NEAR(fx.parameterStore()->value(0), 7.5f, 1e-5);
}

TEST_F(FrameworkFixture, WithoutAFactoryBankTheProgramsAreInitialised) {
    // No text at all, and texts too short for a bank: "3F00" is two bytes where 160 are needed.
    for (const char* bank : {static_cast<const char*>(nullptr), "3F00", ""}) {
        ProbeEffect fx(2, 2, bank);
        fx.initialise();
        EXPECT_EQ(fx.programSize(), ProbeEffect::ProgramSize);
        EXPECT_EQ(programName(fx), "Init 1");
        fx.setProgram(1);
        EXPECT_EQ(programName(fx), "Init 2");
        const std::vector<unsigned char> program = chunkOf(fx, true);
        ASSERT_EQ(program.size(), 80u);
        // Values are stored as floats with the most significant byte first: 3F 00 00 00 is 0.5 and
        // 40 00 00 00 is 2.0.
        const std::vector<unsigned char> values(program.begin(), program.begin() + 16);
        // Level 0.5, Switch 0, Amount 0.5 normalised; Hidden plain 2.0.
        EXPECT_EQ(values, (std::vector<unsigned char>{0x3F, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0,
                                                      0x40, 0, 0, 0}));
        EXPECT_EQ(chunkOf(fx, false).size(), 160u);
    }
}

std::string hexOf(const std::vector<unsigned char>& bytes) {
    std::string text;
    // Two digits and the terminator that snprintf adds.
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// Two programs: "First" (Level 1.0, Switch on, Amount 0.25, Hidden 4.0) and "Second" (all zero).
std::vector<unsigned char> probeBank() {
    std::vector<unsigned char> bank(160, 0);
    // Big-endian floats: 3F 80 00 00 is 1.0, 3E 80 00 00 is 0.25 and 40 80 00 00 is 4.0. The first
    // three are normalised, the fourth is plain.
    const unsigned char first[16] = {0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0,
                                     0x3E, 0x80, 0, 0, 0x40, 0x80, 0, 0};
    std::memcpy(bank.data(), first, sizeof first);
    // No terminator is copied, as the bank is already zero behind the letters.
    std::memcpy(bank.data() + 16, "First", 5);
    std::memcpy(bank.data() + 80 + 16, "Second", 6);
    return bank;
}

class BankFixture : public FrameworkFixture {
protected:
    BankFixture() : bankText(hexOf(probeBank())), fx(2, 2, bankText.c_str()) { fx.initialise(); }
    // Must be declared before fx: members are built in this order, and fx is given a pointer into
    // the text.
    std::string bankText;
    ProbeEffect fx;
};

TEST_F(BankFixture, TheFactoryBankIsLoadedAtStartUp) {
    EXPECT_EQ(fx.getProgram(), 0);
    EXPECT_EQ(programName(fx), "First");
    // A normalised 1.0 is the top of the range, 15 dB. Hidden below is not scaled and stays 4.0.
    EXPECT_EQ(fx.parameterStore()->value(0), 15.0f);
    EXPECT_EQ(fx.parameterStore()->value(1), 1.0f);
    EXPECT_NEAR(fx.parameterStore()->value(2), 25.0f, 1e-5);
    EXPECT_EQ(fx.parameterStore()->value(3), 4.0f);
    EXPECT_EQ(fx.parameterStore()->changedCount(), 4);
    // Nothing is lost between the hex text and the chunk: the bytes are the same as those put in.
    EXPECT_EQ(chunkOf(fx, false), probeBank());
}

TEST_F(BankFixture, SetProgramKeepsTheLeftProgramsChanges) {
    fx.setParameter(2, 0.9f);
    // Leaving program 0 writes its current values back to its storage, so the 0.9 is there again
    // when it returns.
    fx.setProgram(1);
    EXPECT_EQ(programName(fx), "Second");
    EXPECT_EQ(fx.parameterStore()->value(2), 0.0f);
    fx.setProgram(0);
    EXPECT_NEAR(fx.getParameter(2), 0.9f, 1e-6);
    EXPECT_EQ(programName(fx), "First");
}

TEST_F(BankFixture, ALoadTellsTheEditorEveryParameterInOrderUnderTheWriteGuard) {
    auto* editor = new RecordingEditor(&fx);
    // Program 0 is already the current one. Choosing it again still loads it in full.
    fx.setProgram(0);
    EXPECT_EQ(editor->changes,
              (std::vector<std::pair<int, float>>{{0, 1.0f}, {1, 1.0f}, {2, 0.25f}, {3, 4.0f}}));
    // The guard stands at 1 during all four notifications and is released afterwards.
    EXPECT_EQ(editor->guards, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(fx.parameterStore()->writeGuard(), 0);
}

TEST_F(BankFixture, ChunksReflectTheCurrentValues) {
    fx.setParameter(0, 0.0f);
    const std::vector<unsigned char> program = chunkOf(fx, true);
    ASSERT_EQ(program.size(), 80u);
    EXPECT_EQ(std::vector<unsigned char>(program.begin(), program.begin() + 4),
              (std::vector<unsigned char>{0, 0, 0, 0}));
    const std::vector<unsigned char> bank = chunkOf(fx, false);
    // The bank holds the changed value too, although the program was never left.
    EXPECT_EQ(std::vector<unsigned char>(bank.begin(), bank.begin() + 80), program);
}

TEST_F(BankFixture, APresetChunkReplacesOnlyTheCurrentProgram) {
    fx.setProgram(1);
    const std::vector<unsigned char> bank = probeBank();
    std::vector<unsigned char> preset(bank.begin(), bank.begin() + 80);
    // Seven bytes, so the terminator goes along with the six letters.
    std::memcpy(preset.data() + 16, "Pasted", 7);
    // The result is 0 for a chunk that was taken, and also for one that was not, so the tests
    // judge by the content.
    EXPECT_EQ(fx.setChunk(preset.data(), 80, true), 0);
    EXPECT_EQ(fx.getProgram(), 1);
    EXPECT_EQ(programName(fx), "Pasted");
    EXPECT_EQ(fx.parameterStore()->value(3), 4.0f);
    fx.setProgram(0);
    EXPECT_EQ(programName(fx), "First");
}

TEST_F(BankFixture, ChunksAreBoundedByTheStorage) {
    std::vector<unsigned char> big(1000, 0);
    std::memcpy(big.data() + 16, "Big", 4);
    // Byte 96 is 80 + 16, where the name of program 1 would begin.
    std::memcpy(big.data() + 96, "Beyond", 7); // would be program 1's name if it spilled over
    EXPECT_EQ(fx.setChunk(big.data(), 1000, true), 0);
    EXPECT_EQ(programName(fx), "Big");
    fx.setProgram(1);
    EXPECT_EQ(programName(fx), "Second");

    // Nothing to copy: the current parameters stay as they are, not reloaded.
    fx.setParameter(3, 9.0f);
    // The 9.0 just set is not yet in any chunk. Reloading the program would bring back the stored
    // 0.0, so its survival shows that no load took place.
    for (int32_t count : {-1, 0, -100000}) {
        EXPECT_EQ(fx.setChunk(big.data(), count, false), 0);
        EXPECT_EQ(fx.setChunk(big.data(), count, true), 0);
    }
    EXPECT_EQ(fx.setChunk(nullptr, 80, true), 0);
    EXPECT_EQ(fx.setChunk(nullptr, 160, false), 0);
    EXPECT_EQ(fx.parameterStore()->value(3), 9.0f);
    EXPECT_EQ(programName(fx), "Second");

    // With no place to put the address, the size returned is 0.
    EXPECT_EQ(fx.getChunk(nullptr, true), 0);
}

TEST_F(BankFixture, AHostMayHandBackTheChunkItWasGiven) {
    void* data = nullptr;
    const int32_t n = fx.getChunk(&data, false);
    // The source may be the effect's own storage, so the copy has to cope with source and target
    // being the same bytes.
    EXPECT_EQ(fx.setChunk(data, n, false), 0);
    EXPECT_EQ(chunkOf(fx, false), probeBank());
}

TEST_F(BankFixture, RenamesStayWithTheirProgram) {
    char name[] = "Renamed";
    fx.setProgramName(name);
    EXPECT_EQ(programName(fx), "Renamed");
    fx.setProgram(1);
    EXPECT_EQ(programName(fx), "Second");
    fx.setProgram(0);
    EXPECT_EQ(programName(fx), "Renamed");

    // 100 letters are cut to 63, which leaves the last of the 64 bytes for the terminator.
    std::string longName(100, 'L');
    fx.setProgramName(longName.data());
    EXPECT_EQ(programName(fx), std::string(63, 'L'));
    // The program after it keeps its own name.
    fx.setProgram(1);
    EXPECT_EQ(programName(fx), "Second");
}

TEST_F(BankFixture, AValueThatIsNoNumberIsKeptButHostAndEditorHearTheDefault) {
    auto* editor = new RecordingEditor(&fx);
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
        // Moves the parameter off its default first, so that the 0.5 expected below cannot be left
        // over from before.
        fx.setParameter(2, 0.9f);
        editor->changes.clear();
        fx.setParameter(2, x);
        // The store keeps the odd value as it is. The replacement happens on the way out, to the
        // host and the editor.
        EXPECT_FALSE(std::isfinite(fx.parameterStore()->value(2))) << x;
        EXPECT_EQ(fx.getParameter(2), 0.5f) << x; // the default, 50 of 0..100
        ASSERT_EQ(editor->changes.size(), 1u) << x;
        EXPECT_EQ(editor->changes[0].second, 0.5f) << x;
    }
}

TEST_F(BankFixture, AChunkFieldThatIsNoNumberComesBackAsItCame) {
    auto* editor = new RecordingEditor(&fx);
    std::vector<unsigned char> bank = probeBank();
    // A quiet NaN with 12 34 in its low bytes. Those bits have to survive the load and the save,
    // not just the fact that it is no number.
    const unsigned char nan[4] = {0x7F, 0xC0, 0x12, 0x34};
    // Amount is parameter 2, so its field starts at 2 * 4 = 8.
    std::memcpy(bank.data() + 8, nan, 4); // Amount of program 0
    fx.setParameter(2, 0.9f);
    editor->changes.clear();
    fx.setChunk(bank.data(), 160, false);
    // The load names every parameter; the one that is no number with the value heard.
    ASSERT_EQ(editor->changes.size(), 4u);
    EXPECT_EQ(editor->changes[2].first, 2);
    EXPECT_EQ(editor->changes[2].second, 0.5f);
    // The same default on two scales: 50 in the parameter's own unit, 0.5 as the editor hears it.
    EXPECT_EQ(fx.parameterStore()->heardValue(2), 50.0f);
    EXPECT_EQ(fx.parameterStore()->value(0), 15.0f);
    // Compares bytes, not floats, as a NaN is unequal even to itself.
    EXPECT_EQ(chunkOf(fx, false), bank);
}

} // namespace
} // namespace gravelmor
