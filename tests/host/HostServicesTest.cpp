/*
 * Covers both directions of the boundary between an effect and its host. Going out, the effect's
 * wrapper methods call the host callback, and recordingHost stores each call so that its arguments
 * can be compared and its answer chosen. Coming in, the function pointers of the record are called
 * as a host would call them; they must forward to the effect, ignore a null record and let no
 * exception escape. The stored calls and the answer are globals, which the fixture resets before
 * each of its tests.
 */
#include "ProbeEffect.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace gravelmor::host {
namespace {

using testing::ProbeEffect;

struct HostCall {
    EffectRecord* record;
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    void* ptr;
    float opt;
};

// Global because the callback is a plain function and its arguments offer no place for a test
// object.
std::vector<HostCall> hostCalls;
std::intptr_t hostAnswer = 0;

std::intptr_t recordingHost(EffectRecord* record, std::int32_t opcode, std::int32_t index,
                            std::intptr_t value, void* ptr, float opt) {
    hostCalls.push_back({record, opcode, index, value, ptr, opt});
    return hostAnswer;
}

class HostServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostCalls.clear();
        hostAnswer = 0;
    }
};

TEST_F(HostServicesTest, SetParameterAndReportAppliesThenTellsTheHost) {
    std::vector<std::string> log;
    ProbeEffect effect(&recordingHost, &log);
    effect.setParameterAndReport(3, 0.75f);
    EXPECT_EQ(log, std::vector<std::string>{"setParameter 3 0.750000"});
    ASSERT_EQ(hostCalls.size(), 1u);
    const HostCall& call = hostCalls[0];
    EXPECT_EQ(call.record, effect.record());
    EXPECT_EQ(call.opcode, HostOpParameterChanged);
    EXPECT_EQ(call.index, 3);
    EXPECT_EQ(call.value, 0);
    EXPECT_EQ(call.ptr, nullptr);
    // The new value travels in opt while value stays 0. Exact comparison works because 0.75 has an
    // exact binary form.
    EXPECT_EQ(call.opt, 0.75f);
}

TEST_F(HostServicesTest, WrappersSendTheirOpcodes) {
    ProbeEffect effect(&recordingHost);
    effect.hostIdle();
    effect.isInputConnected(1);
    effect.isOutputConnected(0);
    effect.beginEdit(5);
    effect.endEdit(5);
    struct Expected {
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t value;
    };
    // Both pin queries share one opcode: index is the pin number, and value tells inputs from
    // outputs.
    const Expected expected[] = {{HostOpIdle, 0, 0},
                                 {HostOpPinStatus, 1, PinInput},
                                 {HostOpPinStatus, 0, PinOutput},
                                 {HostOpBeginEdit, 5, 0},
                                 {HostOpEndEdit, 5, 0}};
    // Stops the test before the loop could read past the recorded calls. Since recording began
    // before the effect was built, the exact count also shows that construction makes no host
    // call.
    ASSERT_EQ(hostCalls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(hostCalls[i].record, effect.record()) << i;
        EXPECT_EQ(hostCalls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(hostCalls[i].index, expected[i].index) << i;
        EXPECT_EQ(hostCalls[i].value, expected[i].value) << i;
        EXPECT_EQ(hostCalls[i].ptr, nullptr) << i;
        EXPECT_EQ(hostCalls[i].opt, 0.0f) << i;
    }
}

TEST_F(HostServicesTest, PinIsConnectedWhenTheHostAnswersZero) {
    ProbeEffect effect(&recordingHost);
    // The meaning is inverted: 0 stands for connected, and a positive or negative answer stands
    // for not connected.
    for (std::intptr_t answer : {0, 1, -1}) {
        hostAnswer = answer;
        EXPECT_EQ(effect.isInputConnected(0), answer == 0) << answer;
        EXPECT_EQ(effect.isOutputConnected(0), answer == 0) << answer;
    }
}

TEST_F(HostServicesTest, EditGestureAnswersAreBooleans) {
    ProbeEffect effect(&recordingHost);
    hostAnswer = 0;
    EXPECT_FALSE(effect.beginEdit(0));
    EXPECT_FALSE(effect.endEdit(0));
    // A non-zero answer other than 1 must still become true.
    hostAnswer = 42;
    EXPECT_TRUE(effect.beginEdit(0));
    EXPECT_TRUE(effect.endEdit(0));
}

TEST_F(HostServicesTest, WithoutCallbackWrappersAnswerTheirDefaults) {
    std::vector<std::string> log;
    ProbeEffect effect(nullptr, &log);
    effect.hostIdle();
    // Without a callback the wrappers behave as if the host had answered 0: pins count as
    // connected and edit gestures as declined. The parameter is still set on the effect.
    EXPECT_TRUE(effect.isInputConnected(0));
    EXPECT_TRUE(effect.isOutputConnected(1));
    EXPECT_FALSE(effect.beginEdit(0));
    EXPECT_FALSE(effect.endEdit(0));
    effect.setParameterAndReport(1, 0.5f);
    EXPECT_EQ(log, std::vector<std::string>{"setParameter 1 0.500000"});
    EXPECT_TRUE(hostCalls.empty());
}

TEST(RecordFunctionsTest, ForwardToTheEffect) {
    std::vector<std::string> log;
    // On the heap because OpClose deletes the effect through its record; an object on the stack
    // would be destroyed twice.
    auto* effect = new ProbeEffect(nullptr, &log);
    EffectRecord* record = effect->record();
    float left[4] = {};
    float* channels[1] = {left};
    record->setParameter(record, 2, 0.5f);
    // ProbeEffect answers a quarter of the index, so 3 gives 0.75 and shows that the index
    // arrived. It logs nothing, hence no entry for it below.
    EXPECT_EQ(record->getParameter(record, 3), 0.75f);
    record->processAccumulate(record, channels, channels, 4);
    record->processReplace(record, channels, channels, 3);
    // The sample array doubles as the text buffer here; the probe writes only two bytes, "x" and
    // the terminator.
    EXPECT_EQ(record->dispatcher(record, OpGetParameterName, 6, 0, left, 0.0f), 0);
    EXPECT_EQ(record->dispatcher(record, OpIdentify, 0, 0, nullptr, 0.0f), 0x4E764566);
    // Effect and record are gone after this call, so only the log, which belongs to the test, may
    // be read.
    EXPECT_EQ(record->dispatcher(record, OpClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"setParameter 2 0.500000", "processAccumulate 4",
                                             "processReplace 3", "getParameterName 6", "close",
                                             "~ProbeEffect"}));
}

TEST(RecordFunctionsTest, NullRecordIsIgnored) {
    ProbeEffect effect;
    EffectRecord* record = effect.record();
    // The functions find the effect through the record argument, not through the pointer they were
    // called from, so null leaves nothing to forward to and yields 0.
    EXPECT_EQ(record->dispatcher(nullptr, OpIdentify, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(record->getParameter(nullptr, 0), 0.0f);
    record->setParameter(nullptr, 0, 1.0f);
    record->processReplace(nullptr, nullptr, nullptr, 16);
    record->processAccumulate(nullptr, nullptr, nullptr, 16);
    EXPECT_TRUE(effect.log().empty());
}

// An effect whose every operation throws: nothing may cross the record functions.
class ThrowingEffect : public AudioEffectExt {
public:
    explicit ThrowingEffect(int* destroyed)
        : AudioEffectExt(nullptr, 1, 1), destroyed_(destroyed) {}
    ~ThrowingEffect() override { ++*destroyed_; }
    void setParameter(std::int32_t, float) override { throw std::runtime_error("set"); }
    float getParameter(std::int32_t) override { throw std::runtime_error("get"); }
    // Throws an int, which does not derive from std::exception, so a boundary that caught only
    // that type would let it through.
    void processAccumulate(float**, float**, std::int32_t) override { throw 1; }
    void processReplace(float**, float**, std::int32_t) override { throw 2; }
    std::intptr_t dispatch(std::int32_t, std::int32_t, std::intptr_t, void*, float) override {
        throw std::logic_error("dispatch");
    }

private:
    // Points to a counter owned by the test, which can still be read after the effect has been
    // destroyed.
    int* destroyed_;
};

TEST(RecordFunctionsTest, NoExceptionCrossesTheBoundary) {
    int destroyed = 0;
    auto* effect = new ThrowingEffect(&destroyed);
    EffectRecord* record = effect->record();
    EXPECT_NO_THROW(record->setParameter(record, 0, 0.5f));
    EXPECT_EQ(record->getParameter(record, 0), 0.0f);
    EXPECT_NO_THROW(record->processAccumulate(record, nullptr, nullptr, 1));
    EXPECT_NO_THROW(record->processReplace(record, nullptr, nullptr, 1));
    EXPECT_EQ(record->dispatcher(record, OpGetProgram, 0, 0, nullptr, 0.0f), 0);
    // The swallowed exceptions leave the effect alive; only OpClose ends it.
    EXPECT_EQ(destroyed, 0);
    // Close still destroys the instance when the effect's close handling throws.
    EXPECT_EQ(record->dispatcher(record, OpClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace gravelmor::host
