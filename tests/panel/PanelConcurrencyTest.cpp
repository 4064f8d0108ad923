// A host that automates every parameter from its own thread while the window thread idles and
// paints the panel: the handover of the values is the only thing the two threads share.
// Built for the ThreadSanitizer preset too.
#include "PanelHost.h"
#include "framework/ParameterStore.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/Slider.h"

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
    EXPECT_FLOAT_EQ(editor->speakerSwitch()->getValue(), 0.25f);
    EXPECT_EQ(editor->styleMenu() != nullptr, true);
    std::array<float, GravelmorEditor::PictureSize> expected{};
    GravelmorEditor::computeHarmonicPicture(store, expected.data());
    EXPECT_EQ(editor->harmonicPicture(), expected);
    panel.close();
}

} // namespace
} // namespace gravelmor::panel
