// A host that automates every parameter from its own thread while the window thread idles and
// paints the layout-driven panel: the handover of the values is the only thing the two threads
// share. Built for the ThreadSanitizer preset too.
#include "LayoutModuleFixture.h"

#include <atomic>
#include <thread>

namespace gravelmor {
namespace {

using LayoutConcurrency = testing::LayoutModuleFixture;

TEST_F(LayoutConcurrency, AutomationFromAnotherThreadWhileThePanelDraws) {
    ASSERT_NE(record, nullptr);
    open();
    // The whole panel, not an empty frame, is there to paint.
    ASSERT_EQ(frame()->getViewSize().right - frame()->getViewSize().left, 311);
    ASSERT_EQ(frame()->getViewSize().bottom - frame()->getViewSize().top, 214);
    std::atomic<bool> done{false};
    constexpr int Rounds = 400;
    std::thread automation([&] {
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < 8; ++i) {
                record->setParameter(record, i, float((round * 8 + i) % 101) / 100.0f);
            }
            if (round % 50 == 0) {
                dispatch(host::OpSetProgram, 0, (round / 50) % 8);
            }
        }
        // The last word on each parameter.
        for (int i = 0; i < 8; ++i) {
            record->setParameter(record, i, 0.25f);
        }
        done.store(true);
    });
    int passes = 0;
    while (!done.load() || passes < 10) {
        dispatch(host::OpEditorIdle);
        editor()->getFrame()->setDirty(true);
        dispatch(host::OpEditorIdle);
        ++passes;
    }
    automation.join();
    dispatch(host::OpEditorIdle);
    // Every control bound to Drive shows the last value the host set.
    ParameterStore& store = *editor()->parameterStore();
    for (const char* name : {"DriveKnob", "DriveField"}) {
        gui::Control* c = controlNamed(name);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->getValue(), store.normalised(GravelmorParameters::Drive), 1e-5f) << name;
    }
    EXPECT_NEAR(store.normalised(GravelmorParameters::Drive), 0.25f, 1e-5f);
    dispatch(host::OpEditorClose);
}

// The window thread's own change is stored, then the host's thread stores a newer value and hands
// it over before the window thread's notification of its own change arrives: every control
// bound to the parameter ends at the newer value, which the store holds.
TEST_F(LayoutConcurrency, AValueHandedOverAfterTheWindowThreadsOwnChangeWasStoredWins) {
    ASSERT_NE(record, nullptr);
    open();
    ParameterStore& store = *editor()->parameterStore();
    const int drive = GravelmorParameters::Drive;
    store.setNormalised(drive, 0.2f);
    std::thread([&] { record->setParameter(record, drive, 0.9f); }).join();
    editor()->parameterChanged(drive, 0.2f);
    dispatch(host::OpEditorIdle);
    EXPECT_NEAR(store.normalised(drive), 0.9f, 1e-5f);
    for (const char* name : {"DriveKnob", "DriveField"}) {
        gui::Control* c = controlNamed(name);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->getValue(), 0.9f, 1e-5f) << name;
    }
    dispatch(host::OpEditorClose);
}

} // namespace
} // namespace gravelmor
