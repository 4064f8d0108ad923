/*
 * Checks how an audio effect answers numbered opcodes: which operation an opcode reaches, what
 * comes back, and how out-of-range or null arguments are treated. ProbeEffect logs operations
 * called on it, so a test sends an opcode through dispatch() and compares both the answer and the
 * log; BareEffect shows the defaults instead. Opcodes 25 to 68 are the extended ones, and numbers
 * outside that range fall through to the base. The record that the constructor fills in, with its
 * entry points, counts and flags, is tested as well.
 */
#include "ProbeEffect.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace gravelmor::host {
namespace {

using testing::ProbeEffect;

// A bare extended effect: only the defaults answer.
class BareEffect : public AudioEffectExt {
public:
    BareEffect() : AudioEffectExt(nullptr, 8, 8) {}
    void processAccumulate(float**, float**, std::int32_t) override {}
    using AudioEffectBase::blockSize_;
    using AudioEffectBase::sampleRate_;
};

TEST(EffectRecordTest, BaseConstructorFillsTheRecord) {
    ProbeEffect effect;
    const EffectRecord& r = *effect.record();
    EXPECT_EQ(r.magic, 0x4B797850);
    EXPECT_NE(r.dispatcher, nullptr);
    EXPECT_NE(r.processAccumulate, nullptr);
    EXPECT_NE(r.setParameter, nullptr);
    EXPECT_NE(r.getParameter, nullptr);
    EXPECT_NE(r.processReplace, nullptr);
    EXPECT_EQ(r.programCount, 8);
    EXPECT_EQ(r.parameterCount, 8);
    EXPECT_EQ(r.inputCount, 1);
    EXPECT_EQ(r.outputCount, 2);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.reserved1, 0);
    EXPECT_EQ(r.reserved2, 0);
    EXPECT_EQ(r.latency, 0);
    EXPECT_EQ(r.reserved3, 0);
    EXPECT_EQ(r.reserved4, 0);
    EXPECT_EQ(r.ratio, 1.0f);
    // The record holds the address of the AudioEffectBase part, which need not equal the address
    // of the whole ProbeEffect, so the cast has to come before the comparison.
    EXPECT_EQ(r.effectObject, static_cast<AudioEffectBase*>(&effect));
    EXPECT_EQ(r.spare, 0);
    // This differs in one byte, 6F against 76, from the 0x4E764566 that OpIdentify answers.
    // Neither can stand in for the other.
    EXPECT_EQ(r.effectId, 0x4E6F4566);
    EXPECT_EQ(r.effectVersion, 1);
    for (unsigned char byte : r.future) {
        EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(effect.sampleRate(), 44100.0f);
    EXPECT_EQ(effect.blockSize(), 1024);
    EXPECT_EQ(effect.getProgram(), 0);
}

// All three flags give 0x38 = 0x08 + 0x10 + 0x20. Clearing the replacing flag, 0x10, leaves 0x28,
// so a setter that overwrote the whole word would fail here.
TEST(EffectRecordTest, FlagSettersSetAndClearTheirOwnBit) {
    ProbeEffect effect;
    effect.setFlagBit08(true);
    effect.setReplacing(true);
    effect.setChunkState(true);
    EXPECT_EQ(effect.record()->flags, 0x38u);
    effect.setReplacing(false);
    EXPECT_EQ(effect.record()->flags, 0x28u);
    effect.setFlagBit08(false);
    effect.setChunkState(false);
    EXPECT_EQ(effect.record()->flags, 0u);
}

// One dispatch call and its outcome: opcode, index, value and opt go in, answer must come back,
// and calls must equal the whole log. An empty list therefore demands that nothing was logged.
struct BaseCase {
    const char* name;
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    float opt;
    std::intptr_t answer;
    std::vector<std::string> calls;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BaseCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BaseCase& c, std::ostream* os) {
    *os << c.name;
}

class BaseDispatchTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseDispatchTest, AnswersAndCalls) {
    const BaseCase& c = GetParam();
    // The effect lives on the stack and its log is read after the call, so even OpClose must leave
    // the object alive.
    ProbeEffect effect;
    char buffer[64] = "unchanged";
    EXPECT_EQ(effect.dispatch(c.opcode, c.index, c.value, buffer, c.opt), c.answer);
    EXPECT_EQ(effect.log(), c.calls);
}

// With 8 programs, 7 is the last number passed on, while 8, -1 and the largest value are dropped.
// A block size is held to 32 bits instead, so the most negative value arrives as -2147483648.
// OpSetActive resumes for 1 and also for -5, and the chunk opcodes take index 0 as the bank and -3
// or 2 as a preset.
INSTANTIATE_TEST_SUITE_P(
    Opcodes, BaseDispatchTest,
    ::testing::Values(
        BaseCase{"open", OpOpen, 0, 0, 0.0f, 0, {"open"}},
        BaseCase{"close", OpClose, 0, 0, 0.0f, 0, {"close"}},
        BaseCase{"setProgramFirst", OpSetProgram, 0, 0, 0.0f, 0, {"setProgram 0"}},
        BaseCase{"setProgramLast", OpSetProgram, 0, 7, 0.0f, 0, {"setProgram 7"}},
        BaseCase{"setProgramCount", OpSetProgram, 0, 8, 0.0f, 0, {}},
        BaseCase{"setProgramNegative", OpSetProgram, 0, -1, 0.0f, 0, {}},
        BaseCase{"setProgramHuge",
                 OpSetProgram,
                 0,
                 std::numeric_limits<std::intptr_t>::max(),
                 0.0f,
                 0,
                 {}},
        BaseCase{"getProgram", OpGetProgram, 0, 0, 0.0f, 0, {}},
        BaseCase{"setProgramName", OpSetProgramName, 0, 0, 0.0f, 0, {"setProgramName unchanged"}},
        BaseCase{"getProgramName", OpGetProgramName, 0, 0, 0.0f, 0, {"getProgramName"}},
        BaseCase{"label", OpGetParameterLabel, 3, 0, 0.0f, 0, {"getParameterLabel 3"}},
        BaseCase{"display", OpGetParameterDisplay, 4, 0, 0.0f, 0, {"getParameterDisplay 4"}},
        BaseCase{"name", OpGetParameterName, 5, 0, 0.0f, 0, {"getParameterName 5"}},
        BaseCase{"meter", OpGetMeter, 0, 0, 0.0f, 0, {}},
        BaseCase{"sampleRate", OpSetSampleRate, 0, 0, 48000.0f, 0, {"setSampleRate 48000.000000"}},
        BaseCase{"blockSize", OpSetBlockSize, 0, 512, 0.0f, 0, {"setBlockSize 512"}},
        BaseCase{"blockSizeHuge",
                 OpSetBlockSize,
                 0,
                 std::numeric_limits<std::intptr_t>::min(),
                 0.0f,
                 0,
                 {"setBlockSize -2147483648"}},
        BaseCase{"suspend", OpSetActive, 0, 0, 0.0f, 0, {"suspend"}},
        BaseCase{"resume", OpSetActive, 0, 1, 0.0f, 0, {"resume"}},
        BaseCase{"resumeNegative", OpSetActive, 0, -5, 0.0f, 0, {"resume"}},
        BaseCase{"identify", OpIdentify, 9, 9, 9.0f, 0x4E764566, {}},
        BaseCase{"getChunkBank", OpGetChunk, 0, 0, 0.0f, 96, {"getChunk bank"}},
        BaseCase{"getChunkPreset", OpGetChunk, -3, 0, 0.0f, 96, {"getChunk preset"}},
        BaseCase{"setChunkBank", OpSetChunk, 0, 768, 0.0f, 0, {"setChunk 768 bank"}},
        BaseCase{"setChunkPreset", OpSetChunk, 2, 96, 0.0f, 0, {"setChunk 96 preset"}},
        BaseCase{"unused16", OpUnused16, 0, 0, 0.0f, 0, {}},
        BaseCase{"unused17", OpUnused17, 0, 0, 0.0f, 0, {}},
        BaseCase{"unused18", OpUnused18, 0, 0, 0.0f, 0, {}},
        BaseCase{"unused20", OpUnused20, 0, 0, 0.0f, 0, {}},
        BaseCase{"unused21", OpUnused21, 0, 0, 0.0f, 0, {}},
        BaseCase{"beyond", 69, 0, 0, 0.0f, 0, {}}, BaseCase{"negative", -1, 0, 0, 0.0f, 0, {}},
        BaseCase{"mostNegative", std::numeric_limits<std::int32_t>::min(), 0, 0, 0.0f, 0, {}}),
    [](const ::testing::TestParamInfo<BaseCase>& param) { return std::string(param.param.name); });

// Program 5 differs from the initial 0, so a request that reset the program would show. The most
// negative 64-bit value is the sharp case: cut to 32 bits it would become 0, a valid program.
TEST(BaseDispatchTest, SetProgramOutOfRangeKeepsTheCurrentProgram) {
    ProbeEffect effect;
    effect.dispatch(OpSetProgram, 0, 5, nullptr, 0.0f);
    for (std::intptr_t bad :
         {std::intptr_t{8}, std::intptr_t{-1}, std::numeric_limits<std::intptr_t>::min()}) {
        EXPECT_EQ(effect.dispatch(OpSetProgram, 0, bad, nullptr, 0.0f), 0);
        EXPECT_EQ(effect.dispatch(OpGetProgram, 0, 0, nullptr, 0.0f), 5);
    }
}

TEST(BaseDispatchTest, TextOpcodesWithoutBufferDoNothing) {
    for (std::int32_t opcode :
         {OpSetProgramName, OpGetProgramName, OpGetParameterLabel, OpGetParameterDisplay,
          OpGetParameterName, OpGetChunk, OpSetChunk}) {
        // A new effect for each opcode keeps the logs apart. 96 is a plausible byte count, so only
        // the null buffer can be what stops OpSetChunk.
        ProbeEffect effect;
        EXPECT_EQ(effect.dispatch(opcode, 0, 96, nullptr, 0.0f), 0) << opcode;
        EXPECT_TRUE(effect.log().empty()) << opcode;
    }
}

TEST(BaseDispatchTest, SetChunkByteCountSaturatesInsteadOfWrapping) {
    // A 32-bit intptr_t cannot hold 2^32 + 16: the cast below would cut it to 16 before dispatch()
    // saw it.
    if (sizeof(std::intptr_t) < 8) {
        GTEST_SKIP() << "pointer-sized values fit in 32 bits here";
    }
    ProbeEffect effect;
    unsigned char data[4] = {};
    // 2^32 + 16 would wrap to a plausible 16 bytes; a count no buffer has must stay huge.
    const auto wrapping = static_cast<std::intptr_t>((std::int64_t{1} << 32) + 16);
    effect.dispatch(OpSetChunk, 0, wrapping, data, 0.0f);
    effect.dispatch(OpSetChunk, 0, -wrapping, data, 0.0f);
    EXPECT_EQ(effect.log(),
              (std::vector<std::string>{"setChunk 2147483647 bank", "setChunk -2147483648 bank"}));
}

TEST(BaseDispatchTest, GetChunkHandsOutTheEffectsPointer) {
    ProbeEffect effect;
    void* data = nullptr;
    // The buffer argument is the address of a pointer here. The effect stores its own pointer
    // there and answers the size, so no bytes are copied and the memory stays with the effect.
    EXPECT_EQ(effect.dispatch(OpGetChunk, 1, 0, &data, 0.0f), 96);
    EXPECT_EQ(data, effect.chunk);
}

TEST(BaseDispatchTest, MeterIsScaledAndTruncatedTowardZero) {
    struct Case {
        float meter;
        std::intptr_t answer;
    };
    // The meter is multiplied by 32767 and cut: 0.5 gives 16383.5, so 16383, and 0.99999 gives
    // 32766.67, so 32766. C++ leaves converting NaN, infinity or a value too large for the integer
    // type undefined, so these must be caught before the conversion; they answer 0.
    const Case cases[] = {{0.0f, 0},
                          {1.0f, 32767},
                          {0.5f, 16383},
                          {-0.5f, -16383},
                          {0.99999f, 32766},
                          {std::nanf(""), 0},
                          {std::numeric_limits<float>::infinity(), 0},
                          {1e30f, 0}};
    for (const Case& c : cases) {
        ProbeEffect effect;
        effect.meter = c.meter;
        EXPECT_EQ(effect.dispatch(OpGetMeter, 0, 0, nullptr, 0.0f), c.answer) << c.meter;
    }
}

TEST(BaseDispatchTest, DefaultsOfTheBaseOperations) {
    BareEffect effect;
    char text[8] = "name";
    // The default for setting a name writes to the text it is given and empties it. The default
    // getters do the same to their buffers, which is why those start out stale.
    effect.dispatch(OpSetProgramName, 0, 0, text, 0.0f);
    EXPECT_EQ(text[0], '\0');
    for (std::int32_t opcode :
         {OpGetProgramName, OpGetParameterLabel, OpGetParameterDisplay, OpGetParameterName}) {
        char out[8] = "stale";
        EXPECT_EQ(effect.dispatch(opcode, 0, 0, out, 0.0f), 0);
        EXPECT_STREQ(out, "") << opcode;
    }
    effect.dispatch(OpSetProgram, 0, 3, nullptr, 0.0f);
    EXPECT_EQ(effect.dispatch(OpGetProgram, 0, 0, nullptr, 0.0f), 3);
    effect.dispatch(OpSetSampleRate, 0, 0, nullptr, 96000.0f);
    effect.dispatch(OpSetBlockSize, 0, 64, nullptr, 0.0f);
    EXPECT_EQ(effect.sampleRate(), 96000.0f);
    EXPECT_EQ(effect.blockSize(), 64);
    void* data = &effect;
    EXPECT_EQ(effect.dispatch(OpGetChunk, 0, 0, &data, 0.0f), 0);
    EXPECT_EQ(effect.getParameter(0), 0.0f);
}

struct ExtendedCase {
    std::int32_t opcode;
    std::intptr_t answer;
};

// Every extended opcode on an effect that overrides none of them, without editor.
TEST(ExtendedDispatchTest, DefaultAnswers) {
    const ExtendedCase cases[] = {
        {25, 0}, {26, 1}, {27, 0},  {28, 1}, {29, 0}, {30, 0}, {31, 1},    {32, 1}, {33, 0},
        {34, 0}, {35, 0}, {36, 0},  {37, 0}, {38, 0}, {39, 0}, {40, 0},    {41, 0}, {42, 0},
        {43, 1}, {44, 0}, {45, 0},  {46, 0}, {47, 1}, {48, 0}, {49, 0},    {50, 0}, {51, 0},
        {52, 0}, {53, 0}, {54, 0},  {55, 0}, {56, 0}, {57, 1}, {58, 2200}, {59, 0}, {60, 0},
        {61, 0}, {62, 0}, {63, -1}, {64, 0}, {65, 0}, {66, 0}, {67, 0},    {68, 0}};
    // 25 to 68 inclusive makes 44 rows, so a missing opcode stops the test. A row entered twice in
    // place of another would not be noticed.
    ASSERT_EQ(std::size(cases), std::size_t{68 - 25 + 1});
    for (const ExtendedCase& c : cases) {
        // Some opcodes store state, such as the one for block size and sample rate, so each gets a
        // fresh effect.
        BareEffect effect;
        char buffer[64] = {};
        EXPECT_EQ(effect.dispatch(c.opcode, 3, 1, buffer, 0.5f), c.answer) << c.opcode;
    }
}

TEST(ExtendedDispatchTest, IndexAndBufferDoNotChangeTheFixedAnswers) {
    BareEffect effect;
    for (std::int32_t index : {-1, 0, 7, 1000}) {
        EXPECT_EQ(effect.dispatch(OpExtended26, index, 0, nullptr, 0.0f), 1);
        EXPECT_EQ(effect.dispatch(OpExtended63, index, 0, nullptr, 0.0f), -1);
    }
    for (const char* capability : {"", "receiveEvents", "anything at all"}) {
        // The cast only satisfies the non-const parameter. These are string literals, so the query
        // may read the text but must not write to it.
        EXPECT_EQ(effect.dispatch(OpQueryCapability, 0, 0, const_cast<char*>(capability), 0.0f), 0);
    }
    EXPECT_EQ(effect.dispatch(OpQueryCapability, 0, 0, nullptr, 0.0f), 0);
}

TEST(ExtendedDispatchTest, VendorText) {
    BareEffect effect;
    char buffer[64];
    // The marker makes stray writes visible: nine letters fill indexes 0 to 8, the terminator
    // takes 9, and index 10 must still hold '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(effect.dispatch(OpGetVendorText, 0, 0, buffer, 0.0f), 1);
    EXPECT_STREQ(buffer, "Tessaloom");
    EXPECT_EQ(buffer[10], '#') << "writes nothing past the terminator";
    EXPECT_EQ(effect.dispatch(OpGetVendorText, 0, 0, nullptr, 0.0f), 0);
}

TEST(ExtendedDispatchTest, CategoryFollowsTheCategoryHintFlag) {
    BareEffect effect;
    EXPECT_EQ(effect.dispatch(OpGetCategory, 0, 0, nullptr, 0.0f), 0);
    // The flag is changed in the record after construction, so the category has to be worked out
    // at the call and not remembered from earlier.
    effect.record()->flags |= FlagCategoryHint;
    EXPECT_EQ(effect.dispatch(OpGetCategory, 0, 0, nullptr, 0.0f), 2);
}

TEST(ExtendedDispatchTest, BlockSizeAndSampleRateAreStoredWithoutTheirSetters) {
    ProbeEffect effect;
    // Sent separately, the two values go through setBlockSize and setSampleRate. This opcode
    // bypasses both, so an effect that recomputes inside those setters is not told of the change.
    EXPECT_EQ(effect.dispatch(OpSetBlockSizeAndSampleRate, 0, 256, nullptr, 22050.0f), 1);
    EXPECT_EQ(effect.blockSize(), 256);
    EXPECT_EQ(effect.sampleRate(), 22050.0f);
    EXPECT_TRUE(effect.log().empty()) << "no setBlockSize/setSampleRate, so no rebuild";
}

TEST(ExtendedDispatchTest, OverriddenOperationsReceiveTheirArguments) {
    ProbeEffect effect;
    char text[] = "-6.5";
    int arrangement[2] = {0, 2};
    EXPECT_EQ(effect.dispatch(OpSetParameterFromText, 4, 0, text, 0.0f), 1);
    EXPECT_EQ(effect.dispatch(OpSetArrangement, 0, 77, arrangement, 0.0f), 1);
    EXPECT_EQ(effect.log(),
              (std::vector<std::string>{"setParameterFromText 4 -6.5", "setArrangement 77 ptr"}));
}

TEST(ExtendedDispatchTest, OpcodesOutsideTheExtendedRangeReachTheBase) {
    ProbeEffect effect;
    EXPECT_EQ(effect.dispatch(OpIdentify, 0, 0, nullptr, 0.0f), 0x4E764566);
    EXPECT_EQ(effect.dispatch(OpSetActive, 0, 1, nullptr, 0.0f), 0);
    // 69 is one past the last extended opcode and -25 mirrors the first, so a range check that
    // missed the upper end or the sign would fail. Neither logs anything; the one resume comes
    // from OpSetActive.
    EXPECT_EQ(effect.dispatch(69, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(-25, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.log(), std::vector<std::string>{"resume"});
}

} // namespace
} // namespace gravelmor::host
