// The layout editor's operations that every panel uses, on the headless display: the
// control-making operations, the text hooks, the about texts, idle, close and keys.
#include "layout/LayoutEditor.h"

#include "framework/ParameterStore.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"
#include "host/ProbeEffect.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Image.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace gravelmor::layout {
namespace {

using platform::raster::Image;

// 1000 a 100 x 80 panel, 1001 an 11 x 22 button, 1002 a 13 x 27 handle, 1003 a 20 x 60 track,
// 1004 a 32 x 320 strip of ten frames.
class LayoutEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        using platform::headless::registerBitmap;
        registerBitmap(1000, Image(100, 80, 0x203040));
        registerBitmap(1001, Image(11, 22, 0x808080));
        registerBitmap(1002, Image(13, 27, 0xC0C0C0));
        registerBitmap(1003, Image(20, 60, 0x101010));
        registerBitmap(1004, Image(32, 320, 0x404040));
    }
    static void TearDownTestSuite() {
        // LayoutLoadTest registers 1001 with another size, so the ids are given back when this
        // suite ends.
        for (int id = 1000; id <= 1004; ++id) {
            platform::headless::unregisterBitmap(id);
        }
    }

    LayoutEditorTest() {
        // No layout ids are passed, so the panel is built without documents and the tests add
        // controls by calling the editor.
        editor = new LayoutEditor(&effect, &store, nullptr); // the effect owns it
        // With no document to name the bitmaps, they have to be loaded by hand before open() and
        // before the controls that take their sizes from them.
        editor->bitmaps().loadRange(1000, 5, 1000);
    }
    void open() { editor->open(reinterpret_cast<void*>(parent)); }

    // The display is declared before the parent window because members are initialised in this
    // order and the window is created on it.
    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow parent = screen->addHostWindow({0, 0, 200, 200});
    host::testing::ProbeEffect effect;
    ParameterStore store{4};
    LayoutEditor* editor = nullptr;
};

bool sameRect(const gui::Rect& a, const gui::Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(LayoutEditorTest, ABuiltInCodePanelHasNoRecords) {
    EXPECT_FALSE(editor->hasLayoutResources());
    // Opening reports success with 1 even though there is nothing to build. The frame then has
    // bitmap 1000 as its background and no views.
    EXPECT_EQ(editor->open(reinterpret_cast<void*>(parent)), 1);
    EXPECT_TRUE(editor->isPanelBuilt());
    EXPECT_EQ(editor->recordCount(), 0);
    EXPECT_EQ(editor->controlsMade(), 0);
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getFrame()->getBackground(), editor->bitmaps().get(1000));
    EXPECT_EQ(editor->getFrame()->getViewCount(), 0);
}

TEST_F(LayoutEditorTest, ControlMakingOperationsSizeTheControlsFromTheirBitmaps) {
    open();
    gui::Control* button = nullptr;
    editor->addOnOffButton(&button, 16, 118, 13, 1001);
    ASSERT_NE(button, nullptr);
    EXPECT_NE(dynamic_cast<gui::OnOffButton*>(button), nullptr);
    // The 11 x 22 bitmap holds two states one above the other, so the button is half as high: 16 +
    // 11 = 27 and 118 + 11 = 129.
    EXPECT_TRUE(sameRect(button->getViewSize(), {16, 118, 27, 129}));
    EXPECT_EQ(button->getTag(), 13);
    EXPECT_EQ(button->getListener(), editor);

    gui::Control* viaButton = nullptr;
    editor->addButton(&viaButton, 0, 0, 2, 1001);
    EXPECT_NE(dynamic_cast<gui::OnOffButton*>(viaButton), nullptr);

    gui::Control* knob = nullptr;
    editor->addAnimKnob(&knob, {40, 50, 8, 18}, 3, editor->bitmaps().get(1004), {0, 0});
    auto* anim = dynamic_cast<gui::AnimKnob*>(knob);
    ASSERT_NE(anim, nullptr);
    // Given the wrong way round, the rectangle is put right.
    EXPECT_TRUE(sameRect(knob->getViewSize(), {8, 18, 40, 50}));
    // The strip is 320 high and a frame is 32, which gives 10 frames.
    EXPECT_EQ(anim->getFrameCount(), 10);
    EXPECT_EQ(anim->getFrameHeight(), 32);
    EXPECT_TRUE(anim->getTransparency());

    gui::Control* vertical = nullptr;
    editor->addVerticalSlider(&vertical, 50, 10, 4, 1002, 1003, true);
    ASSERT_NE(vertical, nullptr);
    // A vertical slider is as wide as its handle and as high as its track: 50 + 13 = 63 and 10 +
    // 60 = 70. The handle is 27 high, so it can travel 60 - 27 = 33.
    EXPECT_TRUE(sameRect(vertical->getViewSize(), {50, 10, 63, 70}));
    EXPECT_EQ(static_cast<gui::Slider*>(vertical)->getTrackLength(), 60 - 27);
    EXPECT_FALSE(static_cast<gui::Slider*>(vertical)->getFreeClick());

    gui::Control* horizontal = nullptr;
    editor->addHorizontalSlider(&horizontal, 0, 70, 5, 1002, 1003, false);
    ASSERT_NE(horizontal, nullptr);
    // Here the roles are swapped: the width is the track's, 20, and the height the handle's, 70 +
    // 27 = 97.
    EXPECT_TRUE(sameRect(horizontal->getViewSize(), {0, 70, 20, 97}));
    EXPECT_FALSE(editor->getFrame()->isChild(horizontal)) << "not added when not asked";
    // The frame never took this control, so the test still holds the reference and has to release
    // it. The others are left to the frame.
    horizontal->forget();

    gui::Control* knobInRect = nullptr;
    editor->addKnobInRect(&knobInRect, {10, 10, 42, 42}, 6, 1002, 0);
    auto* plain = dynamic_cast<gui::Knob*>(knobInRect);
    ASSERT_NE(plain, nullptr);
    // Background id 0 selects the default bitmap of the editor's set. The offset of 10 checked
    // below matches the corner of the knob's rectangle.
    EXPECT_EQ(plain->getBackground(), editor->bitmaps().getDefault());
    EXPECT_EQ(plain->getHandleBitmap(), editor->bitmaps().get(1002));
    EXPECT_EQ(plain->getBackgroundOffset().h, 10);

    // Five added; the horizontal slider was not.
    EXPECT_EQ(editor->getFrame()->getViewCount(), 5);
}

TEST_F(LayoutEditorTest, TextControlsAskTheEditorThroughTheirHooks) {
    open();
    gui::Control* display = nullptr;
    editor->addParamDisplay(&display, {0, 0, 40, 11}, 7, true);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getTag(), 7);
    char text[256] = "unchanged";
    // The hook is static and gets just the control, so it has to find the editor through the
    // control's frame. One decimal is written, and 2.25, exactly halfway, becomes "2.2".
    LayoutEditor::valueToTextHook(2.25f, text, display);
    EXPECT_STREQ(text, "2.2");

    gui::Control* edit = nullptr;
    editor->addTextEdit(&edit, {0, 20, 40, 31}, 8);
    ASSERT_NE(dynamic_cast<gui::TextEdit*>(edit), nullptr);
    char input[256] = "1,5";
    char output[256] = {};
    // Both buffers are rewritten: the input is replaced by the normalised text as well, so it must
    // be writable and have room for it.
    LayoutEditor::textToValueHook(input, output, edit);
    EXPECT_STREQ(input, "1.50");
    EXPECT_STREQ(output, "1.50");

    gui::Control* numeric = nullptr;
    editor->addNumericEdit(&numeric, {0, 40, 40, 51}, 9);
    EXPECT_NE(dynamic_cast<gui::NumericEdit*>(numeric), nullptr);

    // A control outside any frame has no editor to ask: nothing is written.
    auto* loose = new gui::ParamDisplay({0, 0, 10, 10});
    std::strcpy(text, "unchanged");
    LayoutEditor::valueToTextHook(1.0f, text, loose);
    EXPECT_STREQ(text, "unchanged");
    // The control was never added to a frame, so the test releases it.
    loose->forget();
}

TEST_F(LayoutEditorTest, TextToValueCases) {
    struct Case {
        const char* input;
        const char* written;
    };
    // A comma counts as a decimal point, the result has two decimals, and reading stops at the
    // first character that does not fit, as in "2,5dB". Text without a leading number, or no text
    // at all, gives zero.
    const Case cases[] = {{"1,5", "1.50"}, {"-3.456", "-3.46"}, {"12", "12.00"},
                          {"abc", "0.00"}, {"", "0.00"},        {"2,5dB", "2.50"}};
    for (const Case& c : cases) {
        char input[256];
        std::strcpy(input, c.input);
        char output[256] = {};
        editor->textToValue(input, output, 0);
        EXPECT_STREQ(input, c.written) << c.input;
        EXPECT_STREQ(output, c.written) << c.input;
    }
    char text[256];
    editor->valueToText(-0.25f, text, 0);
    // -0.25 is exactly representable and lies halfway, so it becomes "-0.2", just as 2.25 becomes
    // "2.2" above.
    EXPECT_STREQ(text, "-0.2");
}

TEST_F(LayoutEditorTest, AboutTextsNeedAnAboutBoxAndAnArea) {
    open();
    // Without an about box nothing happens.
    editor->setAboutTexts({1, 2, 3, 4}, {5, 6, 7, 8}, gui::WhiteColor, gui::AlignLeft);
    EXPECT_EQ(editor->aboutBox(), nullptr);

    editor->addAboutBox({0, 0, 20, 10}, 1000, {10, 50, 90, 60}, {0, 0, 0, 0}, gui::RedColor,
                        gui::AlignRight);
    gui::AboutBox* about = editor->aboutBox();
    ASSERT_NE(about, nullptr);
    // The box covers the size of its bitmap, 100 x 80, not the small rectangle passed first.
    EXPECT_TRUE(sameRect(about->getDisplayRect(), {0, 0, 100, 80}));
    EXPECT_TRUE(editor->getFrame()->isChild(about));
    // This program carries no version information: "Version: " and nothing after it.
    EXPECT_STREQ(about->firstLine().text, "Version: ");
    EXPECT_TRUE(sameRect(about->firstLine().rect, {10, 50, 90, 60}));
    EXPECT_EQ(about->firstLine().alignment, gui::AlignRight);
    EXPECT_FALSE(about->secondLine().present) << "an area of width and height 0 shows nothing";

    editor->setAboutTexts({0, 0, 0, 0}, {10, 62, 90, 72}, gui::WhiteColor, gui::AlignLeft);
    // Whether a line is present depends on its area and not on its text, which is empty here.
    EXPECT_TRUE(about->secondLine().present);
    EXPECT_STREQ(about->secondLine().text, "");
}

TEST_F(LayoutEditorTest, CloseReleasesTheBitmapsUnlessKept) {
    open();
    editor->close();
    EXPECT_FALSE(editor->isPanelBuilt());
    EXPECT_EQ(editor->getFrame(), nullptr);
    // The fixture loaded five bitmaps. Closing drops them, so a control made afterwards would need
    // them loaded again.
    EXPECT_EQ(editor->bitmaps().count(), 0);
}

TEST_F(LayoutEditorTest, IdleTouchesTheStoreOnlyWhileThePanelIsBuilt) {
    // The flag is cleared first so that the later check can tell that idle() raised it.
    store.setRefreshPending(false);
    editor->idle();
    EXPECT_FALSE(store.refreshPending());
    EXPECT_EQ(store.readGuard(), 0);
    open();
    store.raiseReadGuard(); // someone else's guard stays raised
    editor->idle();
    EXPECT_TRUE(store.refreshPending());
    // The guard is a count. It was 1 before idle() and is 1 after, so idle() undoes whatever it
    // raises itself and leaves the other holder's share alone.
    EXPECT_EQ(store.readGuard(), 1);
    store.lowerReadGuard();
}

TEST_F(LayoutEditorTest, DetachAndAttachOnlyTouchMadeControls) {
    open();
    // No records: no index is in range, and nothing happens.
    editor->detachControl(0);
    editor->attachControl(0);
    // Both ends of the range are tried: index 0 with no records is already too high, and -1 is too
    // low.
    editor->detachControl(-1);
    EXPECT_EQ(editor->getFrame()->getViewCount(), 0);
}

} // namespace
} // namespace gravelmor::layout
