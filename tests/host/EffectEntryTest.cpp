/*
 * Checks how createEffectRecord turns a host callback and an effect type into a live record, or
 * null when a step fails. versionHost plays the host, and its answer to the version query decides
 * whether an effect is built at all. Counters at file level record queries, constructions and
 * destructions; all tests share them, so SetUp resets them each time. A record is released by
 * dispatching OpClose, which destroys the effect behind it. The last test covers the bounded copy
 * in copyText.
 */
#include "host/EffectEntry.h"

#include "ProbeEffect.h"
#include "host/Text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace gravelmor::host {
namespace {

using testing::ProbeEffect;

std::intptr_t versionAnswer = 0;
int versionQueries = 0;
// A non-null marker that is only compared. It lets a query made with a null record be told apart
// from no query at all.
EffectRecord* versionRecord = reinterpret_cast<EffectRecord*>(1);
int constructed = 0;
int destroyed = 0;
bool initialiseAnswer = true;

std::intptr_t versionHost(EffectRecord* record, std::int32_t opcode, std::int32_t index,
                          std::intptr_t value, void* ptr, float opt) {
    if (opcode == HostOpVersion) {
        ++versionQueries;
        versionRecord = record;
        EXPECT_EQ(index, 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(ptr, nullptr);
        EXPECT_EQ(opt, 0.0f);
    }
    return versionAnswer;
}

class CountedEffect : public ProbeEffect {
public:
    explicit CountedEffect(HostCallback callback) : ProbeEffect(callback) { ++constructed; }
    ~CountedEffect() override { ++destroyed; }
    // A false answer makes createEffectRecord destroy the finished effect and return null.
    bool initialise() { return initialiseAnswer; }
};

class ThrowingConstruction : public CountedEffect {
public:
    // The CountedEffect part is complete when this body throws, so its destructor runs and
    // destroyed becomes 1 although no ThrowingConstruction ever existed.
    explicit ThrowingConstruction(HostCallback callback) : CountedEffect(callback) {
        throw std::bad_alloc();
    }
};

class EffectEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        versionAnswer = 2400;
        versionQueries = 0;
        versionRecord = reinterpret_cast<EffectRecord*>(1);
        constructed = destroyed = 0;
        initialiseAnswer = true;
    }
    static void close(EffectRecord* record) {
        record->dispatcher(record, OpClose, 0, 0, nullptr, 0.0f);
    }
};

TEST_F(EffectEntryTest, AsksTheHostVersionWithoutRecordThenBuildsOneEffect) {
    EffectRecord* record = createEffectRecord<CountedEffect>(&versionHost);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(versionQueries, 1);
    // The version is asked before any effect exists, so there is no record to pass yet.
    EXPECT_EQ(versionRecord, nullptr);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(record->magic, EffectMagic);
    EXPECT_EQ(AudioEffectBase::fromRecord(record)->record(), record);
    close(record);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(EffectEntryTest, HostRefusingTheVersionGetsNullAndNothingIsBuilt) {
    versionAnswer = 0;
    EXPECT_EQ(createEffectRecord<CountedEffect>(&versionHost), nullptr);
    EXPECT_EQ(versionQueries, 1);
    EXPECT_EQ(constructed, 0);
}

TEST_F(EffectEntryTest, NullCallbackGetsNull) {
    EXPECT_EQ(createEffectRecord<CountedEffect>(nullptr), nullptr);
    EXPECT_EQ(constructed, 0);
}

TEST_F(EffectEntryTest, FailedInitialiseDestroysTheEffect) {
    initialiseAnswer = false;
    EXPECT_EQ(createEffectRecord<CountedEffect>(&versionHost), nullptr);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(EffectEntryTest, FailedConstructionAnswersNull) {
    EXPECT_EQ(createEffectRecord<ThrowingConstruction>(&versionHost), nullptr);
    EXPECT_EQ(destroyed, 1);
    // A missing factory and a factory that yields nothing both end in null, like a constructor
    // that throws.
    EXPECT_EQ(createEffectRecord(&versionHost, nullptr), nullptr);
    EXPECT_EQ(
        createEffectRecord(
            &versionHost, [](HostCallback) -> std::unique_ptr<AudioEffectBase> { return nullptr; }),
        nullptr);
}

TEST_F(EffectEntryTest, EveryCallYieldsAnIndependentInstance) {
    EffectRecord* first = createEffectRecord<CountedEffect>(&versionHost);
    EffectRecord* second = createEffectRecord<CountedEffect>(&versionHost);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->effectObject, second->effectObject);
    // Program 4 lies within the 8 that the probe declares, so the dispatcher accepts it; the
    // second instance must still report its own 0.
    first->dispatcher(first, OpSetProgram, 0, 4, nullptr, 0.0f);
    EXPECT_EQ(first->dispatcher(first, OpGetProgram, 0, 0, nullptr, 0.0f), 4);
    EXPECT_EQ(second->dispatcher(second, OpGetProgram, 0, 0, nullptr, 0.0f), 0);
    close(first);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(second->dispatcher(second, OpIdentify, 0, 0, nullptr, 0.0f), IdentifyAnswer);
    close(second);
    EXPECT_EQ(destroyed, 2);
}

TEST(TextCopyTest, CopiesAtMostTheLimitAndTerminates) {
    char out[8];
    std::memset(out, '#', sizeof out);
    // The limit does not count the terminator: "Grave" fills bytes 0 to 4, the zero goes to byte
    // 5, and byte 6 keeps its '#'. A buffer therefore needs one byte more than the limit.
    copyText(out, "Gravelmor", 5);
    EXPECT_STREQ(out, "Grave");
    EXPECT_EQ(out[6], '#');
    copyText(out, "ab", 5);
    EXPECT_STREQ(out, "ab");
    copyText(out, nullptr, 5);
    EXPECT_STREQ(out, "");
    copyText(nullptr, "ab", 5); // no buffer: nothing happens
}

} // namespace
} // namespace gravelmor::host
