// The built module, loaded from its file and driven only through its record, as a host does.
#include "kyxhost/Module.h"

#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace gravelmor::host;

// Eight 4-byte values take bytes 0 to 31 and the name field bytes 32 to 95, so a bank of eight
// programs is 768 bytes.
constexpr int ProgramSize = 96;

// The factory programs as a host that saved them would hold them: eight big-endian normalised
// values and a 64-byte name field, some with characters after the terminator.
struct FactoryProgram {
    const char* name;
    // Bit patterns of single-precision floats, in parameter order from Bass to Style: 0x3F000000
    // is 0.5 and 0x3F800000 is 1.0. Held as integers, they can be compared to the last bit.
    std::uint32_t values[8];
    // Counted from the start of the name field, and it has to lie past the name's terminator, or
    // the tail would become part of the name. "Thrash" ends with its terminator at 6, so its tail
    // starts at 7.
    int tailOffset;
    const char* tail;
};
// The position in this table is the program number that the tests pass to setProgram.
const FactoryProgram Factory[8] = {
    {"Default",
     {0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000, 0, 0},
     0,
     nullptr},
    {"Boost",
     {0x3F111112, 0x3F2AAAAC, 0x3F111112, 0x3F333333, 0x3F000000, 0x3F19999A, 0x3F800000, 0},
     6,
     "Boost"},
    {"Rock",
     {0x3F19999A, 0x3E4CCCCE, 0x3F000000, 0x3F400000, 0x3F000000, 0x3F000000, 0, 0x3F19999A},
     5,
     "3"},
    {"Lead Drive",
     {0x3ECCCCCE, 0x3F000000, 0x3F19999A, 0x3F4CCCCC, 0x3F000000, 0x3F000000, 0x3F800000,
      0x3ECCCCCD},
     0,
     nullptr},
    {"Come to Papa",
     {0x3F333334, 0x3F555556, 0x3F333334, 0x3F599999, 0x3F000000, 0x3F000000, 0x3F800000,
      0x3F800000},
     0,
     nullptr},
    {"Psycho 70's",
     {0x3F19999A, 0x3DCCCCCE, 0x3DCCCCCE, 0x3F66E979, 0x3F000000, 0x3F19999A, 0, 0x3F19999A},
     0,
     nullptr},
    {"Crazy Metal",
     {0x3F2AAAAC, 0x3F19999A, 0x3F2AAAAC, 0x3F733333, 0x3F000000, 0x3F19999A, 0x3F800000,
      0x3F19999A},
     0,
     nullptr},
    {"Thrash",
     {0x3F333334, 0x3F19999A, 0x3F333334, 0x3F733333, 0x3F000000, 0x3F000000, 0, 0x3F19999A},
     7,
     "etal"},
};

// Builds the 96 bytes expected for program j, which must be 0 to 7. The buffer starts zeroed, and
// the name's terminator and padding rely on that.
Bytes factoryProgram(int j) {
    Bytes p(ProgramSize, 0);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t v = Factory[j].values[i];
        // Shifting writes the high byte first whatever the byte order of the machine: 0x3F2AAAAC
        // becomes 3F 2A AA AC.
        p[4 * i] = static_cast<std::uint8_t>(v >> 24);
        p[4 * i + 1] = static_cast<std::uint8_t>(v >> 16);
        p[4 * i + 2] = static_cast<std::uint8_t>(v >> 8);
        p[4 * i + 3] = static_cast<std::uint8_t>(v);
    }
    // strlen leaves the terminator out; the zero already in the buffer ends the name.
    std::memcpy(p.data() + 32, Factory[j].name, std::strlen(Factory[j].name));
    if (Factory[j].tail != nullptr) {
        std::memcpy(p.data() + 32 + Factory[j].tailOffset, Factory[j].tail,
                    std::strlen(Factory[j].tail));
    }
    return p;
}

// The programs follow one another with no header or gap, so program j starts at byte j * 96.
Bytes factoryBank() {
    Bytes bank;
    for (int j = 0; j < 8; ++j) {
        const Bytes p = factoryProgram(j);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    return bank;
}

// Takes the representation, not the number: 1.0f gives 0x3F800000. Tests use it where a tolerance
// would hide a changed last bit.
std::uint32_t bitsOf(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// googletest builds a new fixture for each test, so every test starts with its own instance and no
// program or parameter change carries over.
class ModuleFixture : public ::testing::Test {
protected:
    ModuleFixture() : module(kyxhost::Module::load(GRAVELMOR_MODULE_PATH)) {
        fx = module.instantiate();
    }

    // Declared before the instance on purpose: members are destroyed in reverse order, so the
    // instance goes while its module is still there.
    kyxhost::Module module;
    std::unique_ptr<kyxhost::Instance> fx;
};

TEST_F(ModuleFixture, AFreshRecord) {
    const EffectRecord& r = fx->record();
    EXPECT_EQ(r.magic, 0x4B797850);
    EXPECT_EQ(r.programCount, 8);
    EXPECT_EQ(r.parameterCount, 8);
    EXPECT_EQ(r.inputCount, 2);
    EXPECT_EQ(r.outputCount, 2);
    // The whole word is compared, so one flag more or less than these four bits fails.
    EXPECT_EQ(r.flags, 0x39u); // the editor's bit with the framework's three
    EXPECT_EQ(r.latency, 0);
    EXPECT_EQ(r.ratio, 1.0f);
    EXPECT_EQ(r.effectId, 0x4752564D);
    EXPECT_EQ(r.effectVersion, 1);
    EXPECT_NE(r.effectObject, nullptr);
    EXPECT_EQ(r.reserved1, 0);
    EXPECT_EQ(r.reserved2, 0);
    EXPECT_EQ(r.reserved3, 0);
    EXPECT_EQ(r.reserved4, 0);
    EXPECT_EQ(r.spare, 0);
    // Both sides are byte vectors of the same length, so a failure prints the bytes that are not
    // zero.
    EXPECT_EQ(Bytes(r.future, r.future + sizeof r.future), Bytes(sizeof r.future, 0));
    EXPECT_NE(r.dispatcher, nullptr);
    EXPECT_NE(r.processAccumulate, nullptr);
    EXPECT_NE(r.processReplace, nullptr);
    EXPECT_NE(r.setParameter, nullptr);
    EXPECT_NE(r.getParameter, nullptr);
}

TEST_F(ModuleFixture, DispatcherAnswers) {
    struct Case {
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t answer;
    };
    // The rows run in order on one instance. The rectangle is asked for before the panel opens,
    // and the rows after OpEditorOpen run without a close in between.
    const Case cases[] = {
        {OpIdentify, 0, 0x4E764566},
        {OpGetMeter, 0, 0},
        {OpGetProgram, 0, 0},
        {OpEditorGetRect, 0, 0},
        {OpEditorOpen, 0, 1}, // the panel opens even without a parent window
        {OpEditorIdle, 0, 0},
        {OpExtended26, 5, 1},
        {OpExtended28, 0, 1},
        {OpGetCategory, 0, 1},
        {OpExtended57, 0, 1},
        {OpGetInterfaceVersion, 0, 2200},
        {OpExtended63, 0, -1},
        {OpEditorKeyDown, 'a', 0},
        {OpEditorSetKnobMode, 0, 1},
        {OpVendorMessage, WheelMessageIndex, 0}, // no view under the cursor takes the wheel
        {16, 0, 0},
        {69, 0, 0},
        {-1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx->dispatch(c.opcode, c.index), c.answer) << "opcode " << c.opcode;
    }
    EXPECT_EQ(fx->getVendorText(), std::optional<std::string>("Tessaloom"));
    EXPECT_EQ(fx->queryCapability("receiveEvents"), 0);
}

TEST_F(ModuleFixture, NamesAndLabels) {
    const char* names[] = {"Bass", "Mid", "Hi", "Drive", "Input", "Output", "Speaker", "Style"};
    const char* labels[] = {"dB", "dB", "dB", "%", "dB", "dB", "", ""};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fx->getParameterName(i), names[i]);
        EXPECT_EQ(fx->getParameterLabel(i), labels[i]);
    }
    // Index 8 is one past the last parameter: it gets neutral answers, not a neighbour's data.
    EXPECT_EQ(fx->getParameterName(8), "");
    EXPECT_EQ(fx->getParameterLabel(8), "");
    EXPECT_EQ(fx->getParameter(8), 0.0f);
    EXPECT_EQ(fx->getParameterDisplay(8), "0.00");
}

TEST_F(ModuleFixture, HostValuesAndTheirDisplay) {
    struct Case {
        std::int32_t index;
        float x;
        const char* display;
        float readBack;
    };
    // Values snap to their parameter's steps. Bass spans -15 to 15 dB, so 0.5123 is 0.369 dB,
    // snaps to 0.4 and reads back as 15.4 / 30 = 0.51333. Style has five steps between six names:
    // 0.5 is 2.5 steps, goes up to 3 and reads back as 0.6. The same rounding turns 1.5 into 8
    // steps, 1.6, and -0.5 into -2 steps, -0.4.
    const Case cases[] = {
        {0, 0.5f, "0.0", 0.5f},
        {3, 0.9f, "90", 0.9f},
        {6, 0.4f, "off", 0.0f},
        {6, 0.6f, "on", 1.0f},
        {7, 0.5f, "fat drive", 0.6f},
        {0, 0.5123f, "0.4", 0.51333f},                 // the nearest 0.1 dB step
        {0, 149.0f / 300.0f, "-0.1", 149.0f / 300.0f}, // one step below zero stays a step
        // Outside 0..1 the value is kept as it came, and shown as it is heard: at the range end.
        {7, 1.5f, "bluesy", 1.6f},
        {7, -0.5f, "warm", -0.4f},
        {1, 30.0f, "15.0", 30.0f},
        {3, -2.0f, " 0", -2.0f},
        {6, -3.0f, "off", -3.0f},
        {6, 1e30f, "on", 1e30f},
    };
    for (const Case& c : cases) {
        fx->setParameter(c.index, c.x);
        EXPECT_EQ(fx->getParameterDisplay(c.index), c.display) << c.index << " " << c.x;
        // Neighbouring floats near 1e30 lie much further apart than this tolerance, so that row
        // asks for the exact value.
        EXPECT_NEAR(fx->getParameter(c.index), c.readBack, 1e-5) << c.index << " " << c.x;
    }
}

TEST_F(ModuleFixture, ValuesThatAreNoNumberPlayAndShowTheDefault) {
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
        // Moves Drive away from its default first, so that "50" below can't be a value left from
        // the start or the previous round.
        fx->setParameter(3, 0.25f);
        fx->setParameter(3, x);
        EXPECT_EQ(fx->getParameterDisplay(3), "50") << x;
        EXPECT_FLOAT_EQ(fx->getParameter(3), 0.5f) << x;
    }
}

TEST_F(ModuleFixture, TextEntry) {
    struct Case {
        std::int32_t index;
        const char* text;
        std::intptr_t answer;
        const char* display;
    };
    // The rows share one instance, and a refused text leaves the value alone: "Fat Drive" still
    // shows the style set by the row before it, and "abc" the Drive from start-up. A comma serves
    // as decimal point, -20 stops at the range end of -15, and 12.6 is shown as a whole 13. The
    // empty text follows "off", so its "on" is a real change.
    const Case cases[] = {
        {0, "3,5", 1, "3.5"},
        {0, "-20", 1, "-15.0"},
        {7, "fat drive", 1, "fat drive"},
        {7, "Fat Drive", 0, "fat drive"}, // not a style name, and no number either
        {7, "1", 1, "chordy"},
        {6, "on", 1, "on"},
        {6, "off", 1, "off"},
        {6, "", 1, "on"},
        {3, "abc", 0, "50"},
        {3, "12,6", 1, "13"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx->setParameterFromText(c.index, c.text), c.answer) << c.text;
        EXPECT_EQ(fx->getParameterDisplay(c.index), c.display) << c.text;
    }
}

TEST_F(ModuleFixture, ProgramNamesAndSwitching) {
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(fx->setProgram(j), 0);
        EXPECT_EQ(fx->getProgram(), j);
        EXPECT_EQ(fx->getProgramName(), Factory[j].name);
    }
    // One past either end is ignored: program 7 stays current, and its Drive of 0x3F733333, 0.95,
    // is still the one shown.
    fx->setProgram(8);
    EXPECT_EQ(fx->getProgram(), 7);
    fx->setProgram(-1);
    EXPECT_EQ(fx->getProgram(), 7);
    EXPECT_EQ(fx->getParameterDisplay(3), "95");
}

TEST_F(ModuleFixture, TheBankAfterStartUpIsTheFactoryBank) {
    EXPECT_EQ(fx->getChunk(false), factoryBank());
    EXPECT_EQ(fx->getChunk(true), factoryProgram(0));
    EXPECT_EQ(fx->getProgramName(), "Default");
    EXPECT_EQ(fx->getParameterDisplay(3), "50");
}

// Leaving a program stores its current values, so the bank read after the loop also proves that
// visiting all eight altered none of them.
TEST_F(ModuleFixture, EveryFactoryProgramComesBackBitForBit) {
    for (int j = 0; j < 8; ++j) {
        fx->setProgram(j);
        EXPECT_EQ(fx->getChunk(true), factoryProgram(j)) << Factory[j].name;
    }
    EXPECT_EQ(fx->getChunk(false), factoryBank());
}

TEST_F(ModuleFixture, BoostKeepsItsMidBits) {
    fx->setProgram(1);
    const Bytes boost = fx->getChunk(true);
    ASSERT_EQ(boost.size(), 96u);
    // Mid is the second value, bytes 4 to 7. The float nearest to 2/3 is 0x3F2AAAAB, one below
    // this one, so a value worked out afresh from 5.0 dB could differ in the last bit.
    EXPECT_EQ(Bytes(boost.begin() + 4, boost.begin() + 8), (Bytes{0x3F, 0x2A, 0xAA, 0xAC}));
    EXPECT_EQ(fx->getParameterDisplay(1), "5.0");
    EXPECT_EQ(bitsOf(fx->getParameter(1)), 0x3F2AAAACu);
}

TEST_F(ModuleFixture, LeavingAProgramKeepsItsChanges) {
    fx->setParameter(3, 0.9f);
    fx->setProgram(2);
    EXPECT_EQ(fx->getProgramName(), "Rock");
    EXPECT_EQ(fx->getParameterDisplay(3), "75");
    const Bytes bank = fx->getChunk(false);
    // Drive is the fourth value of program 0, bytes 12 to 15, and 0.9f is 0x3F666666. The bank is
    // read while Rock is current, so the change must have been stored on leaving.
    EXPECT_EQ(Bytes(bank.begin() + 12, bank.begin() + 16), (Bytes{0x3F, 0x66, 0x66, 0x66}));
    fx->setProgram(0);
    EXPECT_EQ(fx->getParameterDisplay(3), "90");
}

TEST_F(ModuleFixture, APresetChunkReplacesTheCurrentProgramOnly) {
    fx->setProgram(3);
    EXPECT_EQ(fx->setChunk(factoryProgram(4), true), 0);
    EXPECT_EQ(fx->getProgram(), 3);
    EXPECT_EQ(fx->getProgramName(), "Come to Papa");
    EXPECT_EQ(fx->getParameterDisplay(7), "bluesy");
    Bytes expected = factoryBank();
    // Slot 3, bytes 288 to 383, takes program 4's data; the other seven slots must still match the
    // factory bank.
    std::memcpy(expected.data() + 3 * ProgramSize, factoryProgram(4).data(), ProgramSize);
    EXPECT_EQ(fx->getChunk(false), expected);
}

TEST_F(ModuleFixture, ABankChunkReplacesEveryProgram) {
    Bytes bank = factoryBank();
    for (int j = 0; j < 8; ++j) {
        // Clears the whole field, tails included. Otherwise a short name would run on into the old
        // one: "Saved 4" over "Come to Papa" would read "Saved 4 Papa".
        std::memset(bank.data() + j * ProgramSize + 32, 0, 64);
        const std::string name = "Saved " + std::to_string(j);
        std::memcpy(bank.data() + j * ProgramSize + 32, name.data(), name.size());
    }
    fx->setProgram(5);
    EXPECT_EQ(fx->setChunk(bank, false), 0);
    EXPECT_EQ(fx->getProgram(), 5);
    EXPECT_EQ(fx->getProgramName(), "Saved 5");
    // Drive here is 0x3F66E979, about 0.902, which shows as 90.
    EXPECT_EQ(fx->getParameterDisplay(3), "90"); // program 5's Drive, now applied
    EXPECT_EQ(fx->getChunk(false), bank);
}

TEST_F(ModuleFixture, ChunksNeverWriteBeyondTheStorage) {
    Bytes big(4096, 0x41); // each name field full: no terminator inside the chunk
    // The last slot, where a write that ran on would leave the bank altogether.
    fx->setProgram(7);
    EXPECT_EQ(fx->setChunk(big, true), 0);
    // 63 characters and a terminator fill the 64-byte field, though the chunk itself brought no
    // terminator.
    EXPECT_EQ(fx->getProgramName(), std::string(63, 'A'));
    EXPECT_EQ(fx->getChunk(false).size(), 768u);

    // Program 0 still has its name, so the oversized preset stayed within its own slot.
    fx->setProgram(0);
    EXPECT_EQ(fx->getProgramName(), "Default");
    EXPECT_EQ(fx->setChunk(big, false), 0);
    EXPECT_EQ(fx->getProgramName(), std::string(63, 'A'));

    // Nothing to copy: nothing changes.
    const Bytes before = fx->getChunk(false);
    // Negative sizes with a valid pointer, then valid sizes with a null pointer, each for both
    // bank and preset.
    EXPECT_EQ(fx->setChunk(big.data(), -1, false), 0);
    EXPECT_EQ(fx->setChunk(big.data(), -96, true), 0);
    EXPECT_EQ(fx->setChunk(nullptr, 768, false), 0);
    EXPECT_EQ(fx->setChunk(nullptr, 96, true), 0);
    EXPECT_EQ(fx->getChunk(false), before);
}

TEST_F(ModuleFixture, Renames) {
    fx->setProgram(2);
    // A shorter name leaves the bytes after its terminator as they were ("Rock\0" and a '3').
    fx->setProgramName("Ro");
    EXPECT_EQ(fx->getProgramName(), "Ro");
    const Bytes rock = fx->getChunk(true);
    // The new name and its terminator cover only the first three bytes, so the 'k', the old
    // terminator and the '3' behind it remain.
    EXPECT_EQ(Bytes(rock.begin() + 32, rock.begin() + 39), (Bytes{'R', 'o', 0, 'k', 0, '3', 0}));

    fx->setProgramName("My Rock");
    EXPECT_EQ(fx->getProgramName(), "My Rock");
    // Going to another program and back shows that the name was stored with its own program.
    fx->setProgram(3);
    EXPECT_EQ(fx->getProgramName(), "Lead Drive");
    fx->setProgram(2);
    EXPECT_EQ(fx->getProgramName(), "My Rock");

    fx->setProgramName(std::string(200, 'n'));
    EXPECT_EQ(fx->getProgramName(), std::string(63, 'n'));
    // The neighbour right after the renamed slot: a name of 200 characters that was not cut would
    // have spilled into it.
    fx->setProgram(3);
    EXPECT_EQ(fx->getProgramName(), "Lead Drive");
}

TEST_F(ModuleFixture, BeforeActivationTheOutputsStayUntouched) {
    std::vector<float> in(256, 0.25f), out0(256), out1(256);
    for (int k = 0; k < 256; ++k) {
        // Ramps of opposite sign, unlike the constant input, so that silence, a copy or a sum
        // written to either output would show.
        out0[k] = 0.01f * k;
        out1[k] = -0.01f * k;
    }
    const std::vector<float> before0 = out0, before1 = out1;
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    // No resume() has been called on this instance, and that is the state under test.
    fx->processReplace(ins, outs, 256);
    fx->processAccumulate(ins, outs, 256);
    EXPECT_EQ(out0, before0);
    EXPECT_EQ(out1, before1);
}

TEST_F(ModuleFixture, TwoInstancesAreIndependent) {
    // From the same loaded module, so state kept per module instead of per instance would show up
    // here.
    auto other = module.instantiate();
    EXPECT_NE(&other->record(), &fx->record());
    EXPECT_NE(other->record().effectObject, fx->record().effectObject);
    fx->setProgram(4);
    fx->setParameter(0, 1.0f);
    fx->setProgramName("Changed");
    EXPECT_EQ(other->getProgram(), 0);
    EXPECT_EQ(other->getParameterDisplay(0), "0.0");
    EXPECT_EQ(other->getProgramName(), "Default");
    EXPECT_EQ(other->getChunk(false), factoryBank());
    // Closing one instance must leave the other working, as the next line checks.
    EXPECT_EQ(other->close(), 1);
    EXPECT_EQ(fx->getProgramName(), "Changed");
}

TEST_F(ModuleFixture, CloseAnswersOne) {
    EXPECT_EQ(fx->close(), 1);
    EXPECT_FALSE(fx->isOpen());
}

// Does without the fixture, because the recorder has to be in place before the instance is made to
// catch the calls of start-up.
TEST(Module, WhatTheHostHearsFromStartUpAndActivation) {
    kyxhost::Module module = kyxhost::Module::load(GRAVELMOR_MODULE_PATH);
    auto host = std::make_shared<kyxhost::HostCallbackRecorder>();
    auto fx = module.instantiate(host);
    // Start-up asks the version, before any record exists, and nothing else.
    std::vector<kyxhost::HostCall> calls = host->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record, nullptr);
    EXPECT_EQ(calls[0].opcode, HostOpVersion);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[0].ptr, nullptr);
    EXPECT_EQ(calls[0].opt, 0.0f);

    // A host's own changes are not echoed back to it.
    host->clear();
    fx->setParameter(6, 1.0f);
    fx->setProgram(3);
    // Reads the current program and writes it straight back, so even a chunk that changes nothing
    // must stay silent.
    fx->setChunk(fx->getChunk(true), true);
    fx->setParameterFromText(0, "2");
    EXPECT_TRUE(host->calls().empty());

    // Activation asks every input pin, then every output pin, in order, with the record.
    host->setInputConnected(0, false);
    // Input 0 was just reported as unconnected, yet all four pins are still asked about.
    fx->resume();
    calls = host->calls();
    ASSERT_EQ(calls.size(), 4u);
    // Pin index and direction, in the order expected; the index starts again at 0 for the outputs.
    const std::pair<std::int32_t, std::intptr_t> pins[] = {
        {0, PinInput}, {1, PinInput}, {0, PinOutput}, {1, PinOutput}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(calls[k].opcode, HostOpPinStatus);
        EXPECT_EQ(calls[k].record, &fx->record());
        EXPECT_EQ(calls[k].index, pins[k].first) << k;
        EXPECT_EQ(calls[k].value, pins[k].second) << k;
    }
}

TEST(Module, AHostThatRefusesTheHandshakeGetsNoInstance) {
    kyxhost::Module module = kyxhost::Module::load(GRAVELMOR_MODULE_PATH);
    auto host = std::make_shared<kyxhost::HostCallbackRecorder>();
    host->setVersionAnswer(0);
    try {
        module.instantiate(host);
        // Reached only if no exception came; FAIL() records the failure and returns from the test.
        FAIL() << "instantiated";
    } catch (const kyxhost::LoadError& e) {
        EXPECT_EQ(e.kind(), kyxhost::LoadError::Kind::HandshakeRefused);
    }
    // Exactly one question: a refusal is not followed by a second try.
    EXPECT_EQ(host->count(HostOpVersion), 1u);
}

} // namespace
