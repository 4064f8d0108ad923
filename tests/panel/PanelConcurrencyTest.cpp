// A host that automates every parameter from its own thread while the window thread idles and
// paints the panel: the handover of the values is the only thing the two threads share.
// Built for the ThreadSanitizer preset too.
#include "PanelHost.h"
#include "framework/ParameterStore.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/Slider.h"
#include "gui/controls/TextEdit.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace gravelmor::panel {
namespace {

TEST(PanelConcurrency, AutomationFromAnotherThreadWhileThePanelDraws) {
    test::PanelHost panel;
    panel.open();
    std::atomic<bool> done{false};
    constexpr int Rounds = 400;
    std::thread automation([&] {
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < 8; ++i) {
                const float v = float((round * 8 + i) % 101) / 100.0f;
                panel.record->setParameter(panel.record, i, v);
            }
            // A program change hands every value over as well.
            if (round % 50 == 0) {
                panel.dispatch(host::OpSetProgram, 0, (round / 50) % 8);
            }
        }
        // The last word on each parameter.
        for (int i = 0; i < 8; ++i) {
            panel.record->setParameter(panel.record, i, 0.25f);
        }
        done.store(true);
    });
    int passes = 0;
    while (!done.load() || passes < 10) {
        panel.idle();
        panel.frame()->setDirty(true);
        panel.idle();
        ++passes;
    }
    automation.join();
    panel.idle();
    GravelmorEditor* editor = panel.editor();
    ParameterStore& store = *panel.effect()->parameterStore();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(editor->knob(i)->getValue(), 0.25f) << i;
    }
    EXPECT_FLOAT_EQ(editor->slider(4)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(editor->slider(5)->getValue(), 0.25f);
    // A switch holds what the store made of 0.25: off.
    EXPECT_FLOAT_EQ(editor->speakerSwitch()->getValue(), store.normalised(6));
    EXPECT_EQ(editor->styleMenu() != nullptr, true);
    std::array<float, GravelmorEditor::PictureSize> expected{};
    GravelmorEditor::computeHarmonicPicture(store, expected.data());
    EXPECT_EQ(editor->harmonicPicture(), expected);
    panel.close();
}

// A value the host handed over from its thread, then a newer one set on the window thread, then
// idle: the panel shows the newer one, as the store holds it.
TEST(PanelConcurrency, TheNewestValueWinsOverAnOlderHandedOverOne) {
    test::PanelHost panel;
    panel.open();
    std::thread([&] { panel.record->setParameter(panel.record, 3, 0.9f); }).join();
    panel.record->setParameter(panel.record, 3, 0.2f);
    panel.idle();
    GravelmorEditor* editor = panel.editor();
    const float drive = panel.effect()->parameterStore()->normalised(3);
    EXPECT_FLOAT_EQ(drive, 0.2f);
    EXPECT_FLOAT_EQ(editor->knob(3)->getValue(), drive);
    EXPECT_FLOAT_EQ(editor->field(3)->getValue(), drive);
    panel.close();
}

// The window thread's own change is stored, then the host's thread stores a newer value and hands
// it over before the window thread's notification of its own change arrives: the panel ends at
// the newer value, which the store and the sound hold.
TEST(PanelConcurrency, AValueHandedOverAfterTheWindowThreadsOwnChangeWasStoredWins) {
    test::PanelHost panel;
    panel.open();
    ParameterStore& store = *panel.effect()->parameterStore();
    store.setNormalised(3, 0.2f);
    std::thread([&] { panel.record->setParameter(panel.record, 3, 0.9f); }).join();
    panel.editor()->parameterChanged(3, 0.2f);
    panel.idle();
    EXPECT_FLOAT_EQ(store.normalised(3), 0.9f);
    EXPECT_FLOAT_EQ(panel.editor()->knob(3)->getValue(), 0.9f);
    EXPECT_FLOAT_EQ(panel.editor()->field(3)->getValue(), 0.9f);
    panel.close();
}

} // namespace
} // namespace gravelmor::panel
