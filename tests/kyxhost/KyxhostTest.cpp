/*
 * Loads small fixture modules into the test process and follows them from load errors and
 * handshake to calls, host callbacks and teardown. A Module makes an Instance bound to a host; the
 * test drives the instance, and what the module asks of its host comes back through one shared
 * callback that finds the host by the effect's record. Recorders keep those calls for comparison,
 * while a plain host just answers them. Many expected texts and numbers are the probe fixture's
 * own behaviour, so they must change together with it.
 */
#include "AllocationCounter.h"
#include "ProbeModule.h"
#include "kyxhost/Errors.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"
#include "kyxhost/Session.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using namespace gravelmor::host;
using kyxhost::HostCall;
using kyxhost::HostCallbackRecorder;
using kyxhost::Instance;
using kyxhost::LoadError;
using kyxhost::Module;

// Runs f and answers the LoadError it threw.
template <class F> std::optional<LoadError> loadErrorOf(F f) {
    // Just LoadError is caught; another exception passes through and fails the test. The error is
    // returned as a copy that outlives the handler, and an empty result means f finished without
    // throwing.
    try {
        f();
    } catch (const LoadError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(ModuleLoadTest, LoadFailuresSayWhatAndWhich) {
    const std::string notAModule = std::string(KYX_FIXTURE_DIR) + "/NotAModule.so";
    // The temporary stream closes at the end of this statement, so the text is on disk before load
    // tries the file.
    std::ofstream(notAModule) << "this is text, not a library\n";
    struct Case {
        std::string path;
        LoadError::Kind kind;
        std::string text;
    };
    // The kind is what code can branch on, the text what a person reads; the path is looked for in
    // each message too, whichever side of the text it stands on.
    const Case cases[] = {
        {std::string(KYX_FIXTURE_DIR) + "/DoesNotExist.so", LoadError::Kind::MissingFile,
         "module file not found: "},
        {KYX_FIXTURE_DIR, LoadError::Kind::NotAFile, " is a directory, not a module file"},
        {notAModule, LoadError::Kind::NotLoadable, "cannot load module "},
        {KYX_FIXTURE_NO_ENTRY, LoadError::Kind::NoEntry, "has no entry function 'main'"},
    };
    for (const Case& c : cases) {
        auto error = loadErrorOf([&] { Module::load(c.path); });
        ASSERT_TRUE(error.has_value()) << c.path;
        EXPECT_EQ(error->kind(), c.kind) << c.path;
        const std::string message = error->what();
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
    }
}

TEST(ModuleLoadTest, WrongMagicIsRefused) {
    // Loading succeeds, because the library is sound and has an entry. The magic stands in the
    // record the entry returns, so the refusal comes from instantiate, outside of load.
    Module module = Module::load(KYX_FIXTURE_WRONG_MAGIC);
    auto error = loadErrorOf([&] { module.instantiate(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), LoadError::Kind::WrongMagic);
    EXPECT_NE(std::string(error->what()).find("wrong magic 0x12345678, expected 0x4B797850"),
              std::string::npos)
        << error->what();
}

// Whether the address lies inside a library that is loaded.
bool loadedAt(const void* address) {
#if defined(_WIN32)
    // The flags make the second argument an address instead of a name and leave the reference
    // count alone; otherwise the question itself would keep the library loaded.
    HMODULE library = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &library) != 0;
#else
    Dl_info info;
    // Nonzero when the address falls within a loaded object; the query takes no reference to it.
    return dladdr(address, &info) != 0;
#endif
}

// The module goes with its last Module and instance, unless it is kept for the process.
TEST(ModuleLoadTest, AKeptModuleOutlivesItsLastInstance) {
    // The pass without keepLoaded must come first: a kept library stays for the rest of the
    // process, so in the other order it would still be loaded when this pass expects it gone.
    for (const bool kept : {false, true}) {
        const void* entry = nullptr;
        {
            const Module module = Module::load(KYX_FIXTURE_PROBE);
            if (kept) {
                module.keepLoaded();
            }
            // The temporary instance is destroyed at the end of this statement, which leaves the
            // Module as the last holder in this block.
            module.instantiate()->close();
            // Taken while the library is loaded and afterwards used just as a number to look up;
            // it must not be called or read once the block has ended.
            entry = reinterpret_cast<const void*>(module.entry());
            ASSERT_TRUE(loadedAt(entry));
        }
        EXPECT_EQ(loadedAt(entry), kept) << (kept ? "kept" : "not kept");
    }
}

TEST(ModuleLoadTest, RefusedHandshakeAfterTheVersionQuery) {
    struct Case {
        const char* path;
        // Nonzero for the refusing fixture, so its refusal cannot be put down to the 0 that the
        // probe module declines.
        std::intptr_t versionAnswer;
    };
    // The refusing fixture declines whatever the host says; the probe module declines a host
    // that answers 0 to the version query.
    const Case cases[] = {{KYX_FIXTURE_REFUSING, 2400}, {KYX_FIXTURE_PROBE, 0}};
    for (const Case& c : cases) {
        Module module = Module::load(c.path);
        auto host = std::make_shared<HostCallbackRecorder>();
        host->setVersionAnswer(c.versionAnswer);
        auto error = loadErrorOf([&] { module.instantiate(host); });
        ASSERT_TRUE(error.has_value()) << c.path;
        EXPECT_EQ(error->kind(), LoadError::Kind::HandshakeRefused);
        EXPECT_NE(std::string(error->what()).find("main returned null"), std::string::npos);
        const std::vector<HostCall> calls = host->calls();
        // The version query is the single call made before the refusal. It comes from inside the
        // entry function, when no record exists yet, hence the null record.
        ASSERT_EQ(calls.size(), 1u) << c.path;
        EXPECT_EQ(calls[0].opcode, HostOpVersion);
        EXPECT_EQ(calls[0].record, nullptr);
    }
}

class ProbeInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<HostCallbackRecorder>();
        // The Module is a temporary and gone after this line; the instance alone keeps the library
        // loaded during the test.
        instance = Module::load(KYX_FIXTURE_PROBE).instantiate(host);
    }

    // Declared before the instance and so destroyed after it: closing the instance still makes a
    // call to the host.
    std::shared_ptr<HostCallbackRecorder> host;
    std::unique_ptr<Instance> instance;
};

TEST_F(ProbeInstanceTest, HandshakeComesFirstAndTheRecordIsLive) {
    const std::vector<HostCall> calls = host->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].opcode, HostOpVersion);
    EXPECT_EQ(calls[0].record, nullptr);
    const EffectRecord& record = instance->record();
    EXPECT_EQ(record.magic, EffectMagic);
    EXPECT_EQ(record.effectId, kyxfixture::ProbeEffectId);
    EXPECT_EQ(record.programCount, kyxfixture::ProgramCount);
    EXPECT_EQ(record.parameterCount, kyxfixture::ParameterCount);
    // Compared whole and not bit by bit, so an unexpected extra flag fails as a missing one does.
    EXPECT_EQ(record.flags, FlagHasEditor | FlagReplacing | FlagChunkState);
}

TEST_F(ProbeInstanceTest, TextsProgramsAndFixedAnswers) {
    EXPECT_EQ(instance->getParameterName(0), "Gain");
    EXPECT_EQ(instance->getParameterName(1), "Pan");
    EXPECT_EQ(instance->getParameterLabel(0), "dB");
    // 0.75 is exact in a float, so the value can be compared with plain equality after the round
    // trip.
    instance->setParameter(0, 0.75f);
    EXPECT_EQ(instance->getParameter(0), 0.75f);
    EXPECT_EQ(instance->getParameterDisplay(0), "0.75");

    EXPECT_EQ(instance->getProgramName(), "Init");
    EXPECT_EQ(instance->setProgram(2), 0);
    EXPECT_EQ(instance->getProgram(), 2);
    EXPECT_EQ(instance->getProgramName(), "Dark");
    instance->setProgram(3); // beyond the count: ignored by the dispatcher
    EXPECT_EQ(instance->getProgram(), 2);
    instance->setProgramName("A name much longer than the module keeps");
    // 23 characters are kept, which with the terminator fill 24 bytes; the cut falls just before
    // the space that follows "than".
    EXPECT_EQ(instance->getProgramName(), "A name much longer than");

    EXPECT_EQ(instance->identify(), IdentifyAnswer);
    EXPECT_EQ(instance->getVendorText(), std::optional<std::string>("Tessaloom"));
    EXPECT_EQ(instance->getInterfaceVersion(), 2200);
    EXPECT_EQ(instance->queryCapability("anything"), 0);
    EXPECT_EQ(instance->getCategory(), 0);
    EXPECT_EQ(instance->getMeter(), 0);
    EXPECT_EQ(instance->extended(OpExtended63), -1);
    EXPECT_EQ(instance->extended(OpExtended57), 1);
    EXPECT_EQ(instance->setArrangement(2), 0);
    EXPECT_EQ(instance->setBlockSizeAndSampleRate(128, 32000.0f), 1);
}

TEST_F(ProbeInstanceTest, EditorCalls) {
    const std::optional<Rect16> rect = instance->editorRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->right, kyxfixture::EditorWidth);
    EXPECT_EQ(rect->bottom, kyxfixture::EditorHeight);
    int window = 0;
    EXPECT_EQ(instance->editorOpen(&window), 1);
    EXPECT_EQ(instance->editorIdle(), 0);
    // The probe adds up what it was given: 97 + 2 + 3 = 102, with 3.7 cut to 3, so a lost argument
    // changes the sum. The negative answer of keyUp tells the two calls apart.
    EXPECT_EQ(instance->keyDown('a', 2, 3.7f), 'a' + 2 + 3);
    EXPECT_EQ(instance->keyUp('a', 0, 0.0f), -'a');
    EXPECT_EQ(instance->setKnobMode(2), 1);
    // The probe's answer depends on the direction, which shows that the sign of the distance
    // arrives.
    EXPECT_EQ(instance->wheel(1.0f), 1);
    EXPECT_EQ(instance->wheel(-1.0f), 0);
    EXPECT_EQ(instance->vendorMessage(WheelMessageValue, WheelMessageIndex, nullptr, 1.0f), 0);
    EXPECT_EQ(instance->editorClose(), 0);
}

TEST_F(ProbeInstanceTest, ChunksAreCopiedOutAndBackIn) {
    instance->setParameter(0, 0.5f);
    instance->setParameter(1, 0.125f);
    // A copy of the module's bytes, so the change to parameter 0 below cannot alter it.
    std::vector<std::uint8_t> preset = instance->getChunk(true);
    EXPECT_EQ(preset.size(), std::size_t(kyxfixture::PresetChunkBytes));
    EXPECT_EQ(instance->getChunk(false).size(), std::size_t(kyxfixture::BankChunkBytes));

    // Moves parameter 0 away from the saved 0.5 so that the restore shows. Parameter 1 keeps its
    // 0.125 throughout and shows that the chunk carries the right value for it.
    instance->setParameter(0, 1.0f);
    EXPECT_EQ(instance->setChunk(preset, true), kyxfixture::PresetChunkBytes);
    EXPECT_EQ(instance->getParameter(0), 0.5f);
    EXPECT_EQ(instance->getParameter(1), 0.125f);
    // The answer is the number of bytes taken, so an empty chunk gives 0.
    EXPECT_EQ(instance->setChunk(std::vector<std::uint8_t>{}, true), 0);
}

TEST_F(ProbeInstanceTest, ProcessCallsReachTheModule) {
    instance->setParameter(0, 0.5f);
    float left[3] = {1.0f, -2.0f, 4.0f};
    float right[3] = {0.5f, 0.25f, 0.0f};
    // Starting from 10 tells adding from replacing. With a gain of 0.5, accumulating gives 10 +
    // 0.5 = 10.5, 10 - 1 = 9 and, on the right, 10 + 0.125 = 10.125.
    float outLeft[3] = {10.0f, 10.0f, 10.0f};
    float outRight[3] = {10.0f, 10.0f, 10.0f};
    float* in[2] = {left, right};
    float* out[2] = {outLeft, outRight};
    instance->processAccumulate(in, out, 3);
    EXPECT_EQ(outLeft[0], 10.5f);
    EXPECT_EQ(outLeft[1], 9.0f);
    EXPECT_EQ(outRight[1], 10.125f);
    // One frame fewer than before: the first two are overwritten with 0.5 and -1, while the third
    // keeps its accumulated 10 + 0.5 * 4 = 12.
    instance->processReplace(in, out, 2);
    EXPECT_EQ(outLeft[0], 0.5f);
    EXPECT_EQ(outLeft[1], -1.0f);
    EXPECT_EQ(outLeft[2], 12.0f) << "the third frame was not part of the block";
}

TEST_F(ProbeInstanceTest, RecordsTheHostOpcodesOfAGesture) {
    // Drops the calls of the handshake, so that the gesture starts at position 0.
    host->clear();
    instance->open();
    const std::vector<HostCall> calls = host->calls();
    // Must stop the test on a mismatch: the loop below runs over calls and indexes expected, which
    // has four entries.
    ASSERT_EQ(calls.size(), 4u);
    struct Expected {
        std::int32_t opcode;
        std::int32_t index;
        float opt;
    };
    // The change has to lie between the begin and end of the edit of the same parameter.
    const Expected expected[] = {{HostOpBeginEdit, 1, 0.0f},
                                 {HostOpParameterChanged, 1, 0.25f},
                                 {HostOpEndEdit, 1, 0.0f},
                                 {HostOpIdle, 0, 0.0f}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].record, &instance->record()) << i;
        EXPECT_EQ(calls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(calls[i].index, expected[i].index) << i;
        EXPECT_EQ(calls[i].value, 0) << i;
        EXPECT_EQ(calls[i].opt, expected[i].opt) << i;
    }
    // The gesture also set the parameter in the module; it did not just report the change.
    EXPECT_EQ(instance->getParameter(1), 0.25f);

    host->clear();
    // The probe reads the number from the text and reports it to the host once; 0.625 is five
    // eighths and exact in a float.
    EXPECT_EQ(instance->setParameterFromText(0, "0.625"), 1);
    ASSERT_EQ(host->count(HostOpParameterChanged), 1u);
    EXPECT_EQ(host->callsOf(HostOpParameterChanged)[0].opt, 0.625f);
}

TEST_F(ProbeInstanceTest, PinAnswersAreConfigurablePerPin) {
    struct Case {
        bool in0, in1, out0, out1;
        std::int32_t latency; // inputs x 10 + outputs, as the probe reports them
    };
    // In the second row input 1 and output 0 are connected: 1 x 10 + 1 = 11. The last row gives 11
    // with the opposite pins, so both pins of each side are seen to be switched separately.
    const Case cases[] = {{true, true, true, true, 22},
                          {false, true, true, false, 11},
                          {false, false, false, false, 0},
                          {true, false, false, true, 11}};
    for (const Case& c : cases) {
        host->setInputConnected(0, c.in0);
        host->setInputConnected(1, c.in1);
        host->setOutputConnected(0, c.out0);
        host->setOutputConnected(1, c.out1);
        // Removes the calls of the rounds before, so the four queries counted below are those of
        // this resume.
        host->clear();
        instance->resume();
        EXPECT_EQ(instance->record().latency, c.latency);
        const std::vector<HostCall> pins = host->callsOf(HostOpPinStatus);
        ASSERT_EQ(pins.size(), 4u);
        // The queries go pin by pin, input before output, so position 1 is an output and position
        // 3 belongs to pin 1.
        EXPECT_EQ(pins[0].index, 0);
        EXPECT_EQ(pins[0].value, PinInput);
        EXPECT_EQ(pins[1].value, PinOutput);
        EXPECT_EQ(pins[3].index, 1);
    }
}

TEST_F(ProbeInstanceTest, CloseDestroysTheEffectAndEndsTheRecord) {
    EXPECT_EQ(instance->close(), 1);
    EXPECT_FALSE(instance->isOpen());
    // The probe announces its destruction through a host opcode of its own, so this count proves
    // that the effect is gone and not merely detached. The recorder outlives it and can still be
    // read.
    EXPECT_EQ(host->count(kyxfixture::DestroyedHostOpcode), 1u);
    // The record ended with the effect, so the closed instance throws instead of handing out a
    // reference to it.
    EXPECT_THROW(instance->record(), std::logic_error);
    EXPECT_THROW(instance->getProgram(), std::logic_error);
}

TEST(ProbeInstancesTest, InstancesAreIndependentAndOutliveTheirModule) {
    auto firstHost = std::make_shared<HostCallbackRecorder>();
    auto secondHost = std::make_shared<HostCallbackRecorder>();
    std::unique_ptr<Instance> first;
    std::unique_ptr<Instance> second;
    {
        // The Module leaves scope at the end of this block; from then on the two instances hold
        // the library.
        Module module = Module::load(KYX_FIXTURE_PROBE);
        first = module.instantiate(firstHost);
        second = module.instantiate(secondHost);
    }
    EXPECT_NE(&first->record(), &second->record());
    EXPECT_NE(first->record().effectObject, second->record().effectObject);
    first->setProgram(1);
    first->setParameter(0, 0.25f);
    // Program 0 and a gain of 1 are the probe's starting values, so nothing set on the first
    // instance has leaked into the second.
    EXPECT_EQ(second->getProgram(), 0);
    EXPECT_EQ(second->getParameter(0), 1.0f);

    firstHost->clear();
    secondHost->clear();
    // The probe's open makes its four gesture calls, and they must reach the host of this instance
    // alone.
    second->open();
    EXPECT_TRUE(firstHost->calls().empty());
    EXPECT_EQ(secondHost->calls().size(), 4u);

    first.reset(); // the destructor closes
    EXPECT_EQ(firstHost->count(kyxfixture::DestroyedHostOpcode), 1u);
    EXPECT_EQ(secondHost->count(kyxfixture::DestroyedHostOpcode), 0u);
    // Closing the first instance must not unload the library under the second, which still answers
    // from it.
    EXPECT_EQ(second->getProgramName(), "Init");
}

// A plain Host answers as a host application does, from the audio thread as well: finding a
// record's host and answering it take no lock and allocate nothing.
TEST(PlainHostTest, AnswersBoundRecordsWithoutLockingOrAllocating) {
    Module module = Module::load(KYX_FIXTURE_PROBE);
    auto host = std::make_shared<kyxhost::Host>();
    auto instance = module.instantiate(host);
    host->setInputConnected(1, false);
    host->setOutputConnected(0, false);
    host->setOutputConnected(kyxhost::Host::TrackedPins, false); // beyond them: connected
    // Input 0 and output 1 remain connected, so the probe counts 1 x 10 + 1 = 11.
    instance->resume();
    EXPECT_EQ(instance->record().latency, 11) << "inputs x 10 + outputs, as the probe counts";

    const gravelmor::host::HostCallback call = kyxhost::Host::callback();
    EffectRecord* record = &instance->record();
    struct Case {
        std::int32_t opcode, index;
        std::intptr_t value, answer;
    };
    // A pin query answers 0 for connected and 1 for not: input 1 and output 0 were switched off
    // above and give 1. An index outside the tracked pins, -1 included, counts as connected.
    const Case cases[] = {{HostOpVersion, 0, 0, kyxhost::Host::DefaultVersion},
                          {HostOpPinStatus, 0, PinInput, 0},
                          {HostOpPinStatus, 1, PinInput, 1},
                          {HostOpPinStatus, 0, PinOutput, 1},
                          {HostOpPinStatus, kyxhost::Host::TrackedPins, PinOutput, 0},
                          {HostOpPinStatus, -1, PinInput, 0},
                          {HostOpParameterChanged, 0, 0, 0}};
    // Sized before counting starts, because growing the vector would itself allocate.
    std::vector<std::intptr_t> answers(std::size(cases));
    testsupport::resetCounts();
    {
        // Counting lasts until the end of this block. The loop just stores the answers; comparing
        // them waits until afterwards, since test assertions may allocate.
        testsupport::CountingAllocations counting;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            answers[i] =
                call(record, cases[i].opcode, cases[i].index, cases[i].value, nullptr, 0.0f);
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(answers[i], cases[i].answer) << "case " << i;
    }
    // The answers have been checked by now, so a build without the hooks skips just the two
    // counts.
    if (!testsupport::allocationsAreCounted()) {
        GTEST_SKIP() << "allocation and lock hooks are built only on glibc and without sanitizers";
    }
    EXPECT_EQ(testsupport::allocationCount(), 0);
    EXPECT_EQ(testsupport::lockCount(), 0);
}

// Records are bound to their hosts as instances come and go; a place freed by one is taken by
// the next, whose calls reach its own host.
TEST(PlainHostTest, EachRecordReachesItsOwnHostAsInstancesComeAndGo) {
    Module module = Module::load(KYX_FIXTURE_PROBE);
    std::vector<std::shared_ptr<HostCallbackRecorder>> hosts;
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 3; ++i) {
        hosts.push_back(std::make_shared<HostCallbackRecorder>());
        instances.push_back(module.instantiate(hosts.back()));
    }
    // Frees the place in the middle while its neighbours stay bound; the instance made next can
    // take it over.
    instances[1].reset();
    hosts.push_back(std::make_shared<HostCallbackRecorder>());
    instances.push_back(module.instantiate(hosts.back()));
    // Leaves out the handshake calls and those of the closed instance, so just the changes made
    // below are counted.
    for (auto& h : hosts) {
        h->clear();
    }
    // Index 1 is left out because its pointer is empty since the reset.
    for (std::size_t i : {0u, 2u, 3u}) {
        instances[i]->setParameterFromText(0, "0.5");
    }
    // By host: the 0 belongs to the closed instance, whose old host must not receive the calls of
    // the one that came after it.
    const std::size_t expected[] = {1, 0, 1, 1};
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(hosts[i]->count(HostOpParameterChanged), expected[i]) << "host " << i;
    }
    // A record no host knows is answered as an empty host answers.
    EffectRecord stranger{};
    EXPECT_EQ(kyxhost::Host::callback()(&stranger, HostOpVersion, 0, 0, nullptr, 0.0f),
              kyxhost::Host::DefaultVersion);
    EXPECT_EQ(kyxhost::Host::callback()(&stranger, HostOpPinStatus, 0, PinInput, nullptr, 0.0f), 0);
}

// A program by its number from 0 or by its name (exactly, else ignoring case); anything else,
// an empty word among them, names no program.
TEST(SessionTest, FindsProgramsByNumberOrName) {
    kyxhost::Session session(KYX_FIXTURE_PROBE);
    // The number 2 and the name Dark lead to the same program, and "init" finds Init by ignoring
    // case.
    EXPECT_EQ(session.findProgram("2"), 2);
    EXPECT_EQ(session.findProgram("Dark"), 2);
    EXPECT_EQ(session.findProgram("init"), 0);
    // The probe's programs are numbered 0 to 2, so 3 is the first number past the end.
    for (const char* wanted : {"", "3", "Blue", "-1"}) {
        EXPECT_THROW(session.findProgram(wanted), kyxhost::ToolError) << "'" << wanted << "'";
    }
}

} // namespace
