// The effect's panel as a host opens and drives it: what open builds, both directions of
// parameter flow, the harmonic picture, the about box, the style menu and repeated open/close.
#include "PanelHost.h"
#include "PanelSnapshot.h"
#include "editor/BitmapTable.h"
#include "engine/StyleTable.h"
#include "framework/ParameterStore.h"
#include "gui/Bitmap.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"
#include "panel/CurveDisplay.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <typeinfo>

namespace gravelmor::panel {
namespace {

using test::PanelHost;

// Opens the effect's editor the way a host does, works its controls with scripted mouse, menu and
// text input on a headless screen, and checks the parameter store, the calls the host received and
// the controls themselves. Controls exist only while the panel is open, so the tests that touch
// them call open first. Many tests clear the host's recorded calls just before a gesture, so that
// only the calls of that gesture are judged. Parameters are addressed by index, controls by tag,
// and the editor maps one to the other. ScaledPanelTest repeats the main gestures at several
// screen scales.
class PanelTest : public ::testing::Test {
protected:
    PanelHost panel;
    ParameterStore& store() { return *panel.effect()->parameterStore(); }
};

bool sameRect(const gui::Rect& a, const gui::Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(PanelTest, TheEffectHasItsEditorAndTheRectangleOfThePanel) {
    ASSERT_NE(panel.record, nullptr);
    EXPECT_NE(panel.record->flags & host::FlagHasEditor, 0u);
    // The effect fills in this pointer and the test only reads through it. The panel has not been
    // opened here: a host needs the size before it makes the window.
    host::Rect16* rect = nullptr;
    EXPECT_EQ(panel.dispatch(host::OpEditorGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 214);
    EXPECT_EQ(rect->right, 311);
    // Every key goes to the effect's hook, which takes none.
    EXPECT_EQ(panel.dispatch(host::OpEditorKeyDown, 'a', 65, nullptr, 0.0f), 0);
}

struct Expected {
    // A reference is enough, since type_info objects live as long as the program.
    const std::type_info& type;
    gui::Rect rect;
    int tag;
};

TEST_F(PanelTest, OpenBuildsTheFrameTheAboutBoxAndTheControlsInOrder) {
    panel.open();
    gui::Frame* frame = panel.frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(sameRect(frame->getViewSize(), {0, 0, 311, 214}));
    ASSERT_NE(frame->getBackground(), nullptr);
    EXPECT_EQ(frame->getBackground()->getResourceId(), 1000);
    EXPECT_EQ(frame->getBackground()->getWidth(), 311);

    // The position in this list is the view's index in the frame, which does not follow the tags:
    // the knobs and sliders come first with odd tags, then their fields with even ones, and the
    // menu with tag 14 comes after the button with tag 15.
    const Expected expected[] = {
        {typeid(gui::AboutBox), {11, 7, 103, 24}, 0},
        {typeid(gui::AnimKnob), {19, 162, 51, 194}, 1},
        {typeid(gui::AnimKnob), {69, 162, 101, 194}, 3},
        {typeid(gui::AnimKnob), {119, 162, 151, 194}, 5},
        {typeid(gui::AnimKnob), {169, 162, 201, 194}, 7},
        {typeid(gui::VerticalSlider), {229, 44, 242, 190}, 9},
        {typeid(gui::VerticalSlider), {269, 44, 282, 190}, 11},
        {typeid(gui::NumericEdit), {13, 145, 53, 156}, 2},
        {typeid(gui::NumericEdit), {63, 145, 103, 156}, 4},
        {typeid(gui::NumericEdit), {113, 145, 153, 156}, 6},
        {typeid(gui::NumericEdit), {163, 145, 203, 156}, 8},
        {typeid(gui::NumericEdit), {219, 31, 253, 42}, 10},
        {typeid(gui::NumericEdit), {259, 31, 293, 42}, 12},
        {typeid(gui::OnOffButton), {16, 118, 26, 128}, 13},
        {typeid(gui::OnOffButton), {193, 117, 203, 127}, 15},
        {typeid(gui::OptionMenu), {113, 116, 188, 126}, 14},
        {typeid(CurveDisplay), {15, 31, 200, 106}, 16},
    };
    // Must stop the test on a mismatch, because the loop reads exactly 17 entries of the list.
    ASSERT_EQ(frame->getViewCount(), 17);
    for (int i = 0; i < 17; ++i) {
        gui::View* view = frame->getView(i);
        ASSERT_NE(view, nullptr) << i;
        // typeid compares the exact class of the object, so a control of a derived class would
        // fail here although a dynamic_cast would accept it.
        EXPECT_EQ(typeid(*view), expected[i].type) << i;
        EXPECT_TRUE(sameRect(view->getViewSize(), expected[i].rect)) << i;
        auto* control = dynamic_cast<gui::Control*>(view);
        ASSERT_NE(control, nullptr) << i;
        EXPECT_EQ(control->getTag(), expected[i].tag) << i;
        EXPECT_EQ(control->getListener(), panel.editor()) << i;
    }
}

TEST_F(PanelTest, ControlsHaveTheirBitmapsAndSettings) {
    panel.open();
    GravelmorEditor* editor = panel.editor();
    // The accessors take parameter indices: knobs answer for 0 to 3, sliders for 4 and 5, and
    // fields for all six.
    for (int i = 0; i < 4; ++i) {
        gui::AnimKnob* knob = editor->knob(i);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->getFrameCount(), 63);
        EXPECT_EQ(knob->getFrameHeight(), 32);
        EXPECT_TRUE(knob->getTransparency());
        EXPECT_EQ(knob->getBackground()->getResourceId(), 1005);
    }
    for (int i = 4; i < 6; ++i) {
        gui::VerticalSlider* slider = editor->slider(i);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getStyle() & gui::BottomStyle, gui::BottomStyle);
        // Handle positions 44 to 163 of the panel: 119 pixels of travel.
        EXPECT_EQ(slider->getTrackLength(), 163 - 44);
        EXPECT_EQ(slider->getHandle()->getResourceId(), 1002);
        // The slider uses the bitmap of the whole panel, the same one the frame has, as its
        // background.
        EXPECT_EQ(slider->getBackground()->getResourceId(), 1000);
    }
    for (int i = 0; i < 6; ++i) {
        gui::NumericEdit* field = editor->field(i);
        ASSERT_NE(field, nullptr);
        // The limits of a field are in the parameter's plain units, although its getValue answers
        // the normalised value.
        EXPECT_FLOAT_EQ(field->getMin(), store().minimum(i)) << i;
        EXPECT_FLOAT_EQ(field->getMax(), store().maximum(i)) << i;
        // The first four fields are 40 pixels wide and the two above the sliders 34, so they need
        // different backgrounds.
        EXPECT_EQ(field->getBackground()->getResourceId(), i < 4 ? 1006 : 1007) << i;
    }
    EXPECT_EQ(editor->speakerSwitch()->getBackground()->getResourceId(), 1003);
    EXPECT_EQ(editor->menuButton()->getBackground()->getResourceId(), 1004);
    gui::OptionMenu* menu = editor->styleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getBackground()->getResourceId(), 1008);
    EXPECT_TRUE(menu->getMouseEnabled());
    // Entries must stand in the order of StyleTable, because the index chosen in the menu is
    // stored as the style's number.
    for (int i = 0; i < engine::StyleTable::count; ++i) {
        char text[256] = {};
        ASSERT_TRUE(menu->getEntry(i, text));
        EXPECT_STREQ(text, engine::StyleTable::name(i));
    }
    CurveDisplay* display = editor->display();
    ASSERT_NE(display, nullptr);
    // Style 1 draws curve 0 only, without a zero line.
    EXPECT_EQ(display->getStyle(), 1);
    EXPECT_TRUE(display->getCurveColor(0).sameRgb({145, 227, 238, 0}));
    EXPECT_EQ(display->getBackground()->getResourceId(), 1009);
}

TEST_F(PanelTest, ControlsStartAtTheCurrentProgram) {
    // The program is chosen before the panel exists, so the controls can only have its values if
    // open reads them from the store.
    panel.dispatch(host::OpSetProgram, 0, 4); // "Come to Papa"
    panel.open();
    GravelmorEditor* editor = panel.editor();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(editor->knob(i)->getValue(), store().normalised(i)) << i;
        EXPECT_NEAR(editor->field(i)->getValue(), store().normalised(i), 1e-5f) << i;
    }
    for (int i = 4; i < 6; ++i) {
        EXPECT_FLOAT_EQ(editor->slider(i)->getValue(), store().normalised(i)) << i;
    }
    EXPECT_FLOAT_EQ(editor->speakerSwitch()->getValue(), 1.0f);
    // This button belongs to no parameter, so it starts at 0 whatever the program holds.
    EXPECT_FLOAT_EQ(editor->menuButton()->getValue(), 0.0f);
    // Parameter 7 is compared by its plain value, which is the index of the style; no text is
    // asked for, hence the null pointer.
    EXPECT_EQ(editor->styleMenu()->getCurrent(nullptr, true), int(store().value(7)));
    // The display's x stands for parameter 3, the same one as the Drive knob.
    EXPECT_FLOAT_EQ(editor->display()->getXValue(), store().normalised(3));
}

// Each control, moved, sets its own parameter through the effect and the host hears of it.
TEST_F(PanelTest, EveryControlEditsItsParameterThroughTheEffect) {
    panel.open();
    GravelmorEditor* editor = panel.editor();
    struct Case {
        gui::Control* control;
        int parameter;
        float value;
    };
    // A knob or slider and its field get different values for the same parameter, so the second
    // one has to make a change of its own and cannot pass on what the first left behind.
    const Case cases[] = {
        {editor->knob(0), 0, 0.25f},        {editor->field(0), 0, 0.75f},
        {editor->knob(1), 1, 0.3f},         {editor->field(1), 1, 0.6f},
        {editor->knob(2), 2, 0.2f},         {editor->field(2), 2, 0.9f},
        {editor->knob(3), 3, 0.8f},         {editor->field(3), 3, 0.1f},
        {editor->slider(4), 4, 0.35f},      {editor->field(4), 4, 0.65f},
        {editor->slider(5), 5, 0.45f},      {editor->field(5), 5, 0.55f},
        {editor->speakerSwitch(), 6, 1.0f},
    };
    for (const Case& c : cases) {
        panel.host.clear();
        c.control->setValue(c.value);
        // The editor is told by hand, as its controls do when they are moved, and needs a drawing
        // context for the call.
        panel.withContext(
            [&](gui::DrawContext* context) { editor->valueChanged(context, c.control); });
        // A parameter of few steps is reported with its previous value first (see
        // FrameworkEffect::setParameterAndReport); the last report carries the new one.
        const auto changes = panel.host.callsOf(host::HostOpParameterChanged);
        ASSERT_FALSE(changes.empty()) << "tag " << c.control->getTag();
        for (const auto& change : changes) {
            EXPECT_EQ(change.index, c.parameter) << "tag " << c.control->getTag();
        }
        EXPECT_NEAR(changes.back().opt, c.value, 1e-5f) << "tag " << c.control->getTag();
        // The store may round a value to the parameter's steps, so it gets a wider tolerance than
        // the value reported to the host.
        EXPECT_NEAR(store().normalised(c.parameter), c.value, 0.011f)
            << "tag " << c.control->getTag();
    }

    panel.host.clear();
    // The menu is handled outside the table because it is set by index and checked by plain value:
    // entry 3 must become style 3.
    editor->styleMenu()->setCurrent(3, true);
    panel.withContext(
        [&](gui::DrawContext* context) { editor->valueChanged(context, editor->styleMenu()); });
    EXPECT_EQ(panel.indicesOf(host::HostOpParameterChanged).back(), 7);
    EXPECT_EQ(int(store().value(7)), 3);

    panel.host.clear();
    editor->display()->setXValue(0.25f);
    panel.withContext(
        [&](gui::DrawContext* context) { editor->valueChanged(context, editor->display()); });
    // Here the whole list is compared: one move of the display makes one report, although the
    // Drive knob and field show the same parameter.
    EXPECT_EQ(panel.indicesOf(host::HostOpParameterChanged), std::vector<int>{3});
    EXPECT_FLOAT_EQ(store().normalised(3), 0.25f);
}

TEST_F(PanelTest, ADragOnTheDriveKnobIsOneEditOfDrive) {
    panel.dispatch(host::OpEditorSetKnobMode, 0, 2); // linear: up raises
    panel.open();
    const float before = store().normalised(3);
    panel.host.clear();
    // Starts at the middle of the knob (169, 162, 201, 194) and goes up 28 pixels in three moves.
    // The moves may cause several changes but only one begin and one end.
    panel.drag({185, 178}, {{185, 170}, {185, 160}, {185, 150}});
    EXPECT_GT(store().normalised(3), before);
    const auto edits = panel.edits();
    ASSERT_EQ(edits.size(), 2u) << ::testing::PrintToString(edits);
    EXPECT_EQ(edits.front(), "begin 3");
    EXPECT_EQ(edits.back(), "end 3");
    const auto changes = panel.indicesOf(host::HostOpParameterChanged);
    ASSERT_FALSE(changes.empty());
    for (int index : changes) {
        EXPECT_EQ(index, 3);
    }
    // The field and the display follow the knob.
    EXPECT_NEAR(panel.editor()->field(3)->getValue(), store().normalised(3), 1e-5f);
    EXPECT_FLOAT_EQ(panel.editor()->display()->getXValue(), store().normalised(3));
}

// A gesture on each control reaches the host with the control's parameter: its changes, and
// the begin and end of the edit around them for the controls that track the mouse.
TEST_F(PanelTest, GesturesReachTheHostWithTheParameterIndex) {
    // Sets how the knobs read the mouse before they are built, so that a vertical drag changes
    // them.
    panel.dispatch(host::OpEditorSetKnobMode, 0, 2);
    struct Case {
        const char* control;
        gui::Point from;
        gui::Point to;
        int parameter;
        bool edit;
    };
    // Each gesture starts inside its control's rectangle and runs along the direction that control
    // follows: vertical for knobs and sliders, horizontal for the display. Some go up and some
    // down, since only the parameter index is checked and not the new value.
    const Case cases[] = {
        {"bass knob", {35, 178}, {35, 160}, 0, true},
        {"mid knob", {85, 178}, {85, 190}, 1, true},
        {"high knob", {135, 178}, {135, 150}, 2, true},
        {"drive knob", {185, 178}, {185, 170}, 3, true},
        {"input slider", {235, 120}, {235, 80}, 4, true},
        {"output slider", {275, 120}, {275, 150}, 5, true},
        {"display", {60, 60}, {120, 60}, 3, true},
    };
    panel.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        panel.host.clear();
        panel.drag(c.from, {c.to});
        const auto changes = panel.indicesOf(host::HostOpParameterChanged);
        ASSERT_FALSE(changes.empty());
        // The number of reports is left open, but no report may name another parameter, even where
        // several controls show the same one.
        for (int index : changes) {
            EXPECT_EQ(index, c.parameter);
        }
        if (c.edit) {
            const std::string p = std::to_string(c.parameter);
            EXPECT_EQ(panel.edits(), (std::vector<std::string>{"begin " + p, "end " + p}));
        }
    }
}

// A click opens the field's text entry; the typed plain value sets the parameter.
TEST_F(PanelTest, TypingIntoAValueFieldSetsItsParameter) {
    panel.open();
    struct Case {
        gui::Point at;
        const char* typed;
        int parameter;
        float plain;
    };
    // The points lie in the fields of parameters 3, 0 and 5. The typed texts have no unit and
    // cover a whole number, a negative one and a fraction.
    const Case cases[] = {
        {{183, 150}, "75", 3, 75.0f}, {{33, 150}, "-6", 0, -6.0f}, {{276, 36}, "3.5", 5, 3.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        panel.host.clear();
        // The answer has to be scripted before the click, because the click opens the entry. pump
        // then lets the entry end and hand over its text.
        panel.screen->scriptEditField(c.typed, platform::headless::EditEnd::Return);
        panel.click(c.at);
        panel.screen->pump();
        // A little more than 0.05 leaves room for rounding to a tenth.
        EXPECT_NEAR(store().value(c.parameter), c.plain, 0.051f);
        const auto changes = panel.indicesOf(host::HostOpParameterChanged);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), c.parameter);
    }
    char text[256] = {};
    panel.editor()->field(3)->getText(text);
    // The field writes the unit itself, although only the number was typed.
    EXPECT_STREQ(text, "75%");
}

TEST_F(PanelTest, ADragAcrossTheDisplayMovesDriveFromItsValueAtThePress) {
    panel.open();
    const float before = store().normalised(3);
    panel.host.clear();
    panel.drag({100, 60}, {{137, 60}});
    // 37 of the display's 185 pixels add 0.2 to the value at the press; the place of the press
    // does not matter. This needs a starting value of at most 0.8, since x stops at 1.
    EXPECT_NEAR(store().normalised(3), before + 37.0f / 185.0f, 1e-5f);
    EXPECT_EQ(panel.edits(), (std::vector<std::string>{"begin 3", "end 3"}));
    EXPECT_FLOAT_EQ(panel.editor()->knob(3)->getValue(), store().normalised(3));
}

TEST_F(PanelTest, TheSpeakerSwitchTogglesOnAClick) {
    panel.open();
    panel.host.clear();
    // The point lies inside the switch (16, 118, 26, 128), which starts at off.
    panel.click({20, 122});
    EXPECT_EQ(int(store().value(6)), 1);
    const auto changes = panel.indicesOf(host::HostOpParameterChanged);
    ASSERT_FALSE(changes.empty());
    // A parameter of two steps may be reported more than once for one click, so the index of each
    // report is checked and not their number.
    for (int index : changes) {
        EXPECT_EQ(index, 6);
    }
}

TEST_F(PanelTest, TheMenuButtonOpensTheStyleListAndReturnsToOff) {
    panel.open();
    panel.host.clear();
    // The choice is scripted first, because the click on the button opens the list and needs its
    // answer.
    panel.screen->scriptMenuChoice(2);
    panel.click({197, 121});
    ASSERT_EQ(panel.screen->shownMenus().size(), 1u);
    EXPECT_EQ(panel.screen->shownMenus()[0].items.size(), 6u);
    EXPECT_EQ(int(store().value(7)), 2);
    // The button goes back to off by itself; if it stayed on it would look pressed after the list
    // has closed.
    EXPECT_FLOAT_EQ(panel.editor()->menuButton()->getValue(), 0.0f);
    // The button stands for no parameter: the host hears no edit of it.
    for (const std::string& edit : panel.edits()) {
        // The button's tag 15 maps to -1, so an edit wrongly announced for it would read "begin
        // -1" or "end -1".
        EXPECT_EQ(edit.find("-1"), std::string::npos);
    }
    for (int index : panel.indicesOf(host::HostOpParameterChanged)) {
        EXPECT_EQ(index, 7);
    }
}

TEST_F(PanelTest, TheTagTable) {
    GravelmorEditor* editor = panel.editor();
    // The position is the tag. Tags 1 to 12 come in pairs, a control and its field, so the
    // parameter is (tag - 1) / 2: tags 7 and 8 both give 3. Tag 16, the display, shares parameter
    // 3, and -1 marks a tag without a parameter.
    const int expected[] = {-1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, -1, 3, -1};
    for (int tag = 0; tag < 18; ++tag) {
        EXPECT_EQ(editor->parameterForTag(tag), expected[tag]) << tag;
    }
    // Tags outside the table, negative ones included, must answer -1 and not read beyond it.
    EXPECT_EQ(editor->parameterForTag(-5), -1);
}

TEST_F(PanelTest, HostChangesFromAnotherThreadMoveTheControlsAtTheNextIdle) {
    panel.open();
    GravelmorEditor* editor = panel.editor();
    // This has to be a copy: the editor's picture changes later and could not be compared with
    // itself.
    const auto pictureBefore = editor->harmonicPicture();
    std::thread automation([&] {
        panel.record->setParameter(panel.record, 5, 0.9f);
        panel.record->setParameter(panel.record, 0, 0.8f);
    });
    // Joining first makes sure that both changes have been handed over before the checks, and that
    // the other thread no longer runs while the controls are read.
    automation.join();
    // Handed over, not applied yet.
    EXPECT_NE(editor->slider(5)->getValue(), 0.9f);
    EXPECT_NE(editor->knob(0)->getValue(), 0.8f);
    panel.idle();
    EXPECT_FLOAT_EQ(editor->slider(5)->getValue(), 0.9f);
    EXPECT_NEAR(editor->field(5)->getValue(), 0.9f, 1e-5f);
    EXPECT_FLOAT_EQ(editor->knob(0)->getValue(), 0.8f);
    // It is parameter 0 that changes the picture; parameter 5, the output level, does not enter
    // into it.
    EXPECT_NE(editor->harmonicPicture(), pictureBefore);
}

TEST_F(PanelTest, OutputLevelLeavesThePictureAloneAndTheWindowThreadAppliesAtOnce) {
    panel.open();
    GravelmorEditor* editor = panel.editor();
    const auto pictureBefore = editor->harmonicPicture();
    panel.record->setParameter(panel.record, 5, 0.2f);
    // No idle in between: on the window's own thread the change has to reach the control within
    // the call.
    EXPECT_FLOAT_EQ(editor->slider(5)->getValue(), 0.2f);
    EXPECT_EQ(editor->harmonicPicture(), pictureBefore);
    panel.record->setParameter(panel.record, 6, 1.0f);
    EXPECT_FLOAT_EQ(editor->speakerSwitch()->getValue(), 1.0f);
    EXPECT_NE(editor->harmonicPicture(), pictureBefore);
}

TEST_F(PanelTest, ChangesWhileClosedChangeNothingAndOpenShowsTheStore) {
    GravelmorEditor* editor = panel.editor();
    panel.record->setParameter(panel.record, 3, 0.9f); // before the first open
    panel.open();
    EXPECT_FLOAT_EQ(editor->knob(3)->getValue(), store().normalised(3));
    panel.close();
    // close destroys the controls, so the accessors must answer null and not a pointer to a dead
    // knob.
    EXPECT_EQ(editor->knob(3), nullptr);
    // The temporary thread is joined in the same statement, so this change is complete before the
    // next one. One comes from another thread and one from this thread, both while no control
    // exists.
    std::thread([&] { panel.record->setParameter(panel.record, 3, 0.1f); }).join();
    panel.record->setParameter(panel.record, 2, 0.1f);
    // An idle call while the panel is closed must cope with the pending change without touching
    // any control.
    panel.idle();
    panel.open();
    EXPECT_FLOAT_EQ(editor->knob(3)->getValue(), store().normalised(3));
    EXPECT_FLOAT_EQ(editor->knob(2)->getValue(), store().normalised(2));
}

TEST_F(PanelTest, HarmonicPictureAtTheDefaults) {
    panel.open();
    // Column 10 holds the first harmonic and each further one stands 5 columns to the right: 15,
    // 20, 25 and so on up to 180.
    const auto& p = panel.editor()->harmonicPicture();
    EXPECT_FLOAT_EQ(p[10], 0.8f);
    EXPECT_NEAR(p[15], -0.15f, 1e-6f);
    EXPECT_NEAR(p[20], -0.9f, 1e-6f);
    EXPECT_NEAR(p[25], -1.65f, 1e-6f);
    // Tone controls at the middle tilt nothing: every harmonic is 0.6 - (k + 1) * 0.75.
    for (int k = 0; k <= 33; ++k) {
        // For k = 0 this is 0.6 - 0.75 = -0.15 in column 15. For k = 33 it is -24.9 in column 180,
        // so the picture is not limited to the range the display can show.
        EXPECT_NEAR(p[15 + 5 * k], 0.6f - (k + 1) * 0.75f, 1e-4f) << k;
    }
    // Columns between the harmonics, and those beyond them, hold -1, the bottom of the display.
    for (int column : {0, 9, 11, 16, 184}) {
        EXPECT_FLOAT_EQ(p[column], -1.0f) << column;
    }
}

TEST_F(PanelTest, HarmonicPictureAtFullDriveWithFatDrive) {
    panel.open();
    panel.record->setParameter(panel.record, 3, 1.0f);
    // setParameter takes a value from 0 to 1, so the plain style number 3 has to be normalised
    // first.
    panel.record->setParameter(panel.record, 7, store().normalise(7, 3.0f));
    // The numbers below hold for this style only, so the test stops if another one has taken its
    // place in the table.
    ASSERT_STREQ(engine::StyleTable::name(3), "fat drive");
    // A reference on purpose: p keeps showing the editor's current picture, so the checks after
    // the speaker is switched on read the new values.
    const auto& p = panel.editor()->harmonicPicture();
    EXPECT_NEAR(p[15], 0.59f, 1e-6f);
    // The harmonics fall by 0.01 each: 33 steps after column 15 this gives 0.59 - 0.33 = 0.26.
    EXPECT_NEAR(p[180], 0.26f, 1e-5f);
    // The speaker pulls the upper half down by 0.2 per harmonic from column 100.
    panel.record->setParameter(panel.record, 6, 1.0f);
    EXPECT_NEAR(p[105], p[100] - 0.2f, 1e-5f);
    // From column 100 to 180 there are 80 / 5 = 16 harmonics, which makes a drop of 3.2 in all.
    // The tolerance is wider because rounding adds up over the steps.
    EXPECT_NEAR(p[180], p[100] - 16 * 0.2f, 1e-4f);
}

TEST_F(PanelTest, ToneControlsTiltAndBumpThePicture) {
    panel.open();
    // flat, bass and mid are copies, since each is compared after the editor's picture has moved
    // on.
    const auto flat = panel.editor()->harmonicPicture();
    panel.record->setParameter(panel.record, 0, 1.0f); // Bass up: columns 10..60
    const auto bass = panel.editor()->harmonicPicture();
    EXPECT_NEAR(bass[60] - flat[60], 0.5f * 1.8f * 0.018181818f, 1e-5f);
    // 0.5 is the distance of the control from its middle. The tilt is one unit at column 60 and
    // grows by one per harmonic to the left, so column 10 gets 11 units, 0.18 in all. Column 65 is
    // already outside it.
    EXPECT_NEAR(bass[10] - flat[10], 11 * 0.5f * 1.8f * 0.018181818f, 1e-5f);
    EXPECT_FLOAT_EQ(bass[65], flat[65]);
    // Bass goes back to the middle first, so that the difference from flat comes from Mid alone.
    panel.record->setParameter(panel.record, 0, 0.5f);
    panel.record->setParameter(panel.record, 1, 0.0f); // Mid down: the bump sinks
    const auto mid = panel.editor()->harmonicPicture();
    // One unit is 0.5 * 1.8 * 0.025 = 0.0225. Column 75 sinks by 8 units, 0.18, and column 80 by
    // 9, 0.2025; column 120 lies beyond the bump.
    EXPECT_NEAR(mid[75] - flat[75], 8 * -0.5f * 1.8f * 0.025f, 1e-5f);
    EXPECT_NEAR(mid[80] - flat[80], 9 * -0.5f * 1.8f * 0.025f, 1e-5f);
    EXPECT_FLOAT_EQ(mid[120], flat[120]);
}

TEST_F(PanelTest, ValueFieldsWriteTheirUnits) {
    GravelmorEditor* editor = panel.editor();
    struct Case {
        int tag;
        float value;
        const char* text;
    };
    // The tag chooses the unit: decibels with one decimal, whole percent for tag 8, and a bare
    // number with two decimals for tags 1 and 16. 1.25 and 0.125 are exact in binary, so they are
    // true ties and go to the even digit: 1.2 and 0.12.
    const Case cases[] = {{2, -3.5f, "-3.5dB"},    {4, 0.0f, "0.0dB"},   {6, 12.0f, "12.0dB"},
                          {10, -20.0f, "-20.0dB"}, {12, 1.25f, "1.2dB"}, {8, 49.6f, "50%"},
                          {8, 0.0f, "0%"},         {8, 100.0f, "100%"},  {1, 0.5f, "0.50"},
                          {16, 0.125f, "0.12"}};
    for (const Case& c : cases) {
        char text[256] = {};
        editor->valueToText(c.value, text, c.tag);
        EXPECT_STREQ(text, c.text) << c.tag;
    }
}

TEST_F(PanelTest, TheAboutBoxShowsTheVersionAndHidesOnTheNextClick) {
    panel.open();
    gui::AboutBox* about = panel.editor()->aboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->firstLine().text, "Version: " GRAVELMOR_VERSION_TEXT);
    EXPECT_TRUE(sameRect(about->firstLine().rect, {125, 150, 225, 165}));
    EXPECT_TRUE(about->firstLine().colour.sameRgb(gui::WhiteColor));
    EXPECT_FALSE(about->secondLine().present);
    // This click lies inside the box's own rectangle (11, 7, 103, 24) and makes it the modal view.
    // The next one lies far outside it and must still reach the box, because a modal view takes
    // the clicks of the whole frame.
    panel.click({50, 15});
    EXPECT_EQ(panel.frame()->getModalView(), about);
    panel.click({200, 100});
    EXPECT_EQ(panel.frame()->getModalView(), nullptr);
}

TEST_F(PanelTest, OpenAndCloseAHundredTimesKeepTheBitmaps) {
    GravelmorEditor* editor = panel.editor();
    gui::Bitmap* panelBitmap = editor->bitmaps().get(1000);
    // The pointer is kept to show at the end that the same bitmap object is still in the table
    // after a hundred rounds.
    ASSERT_NE(panelBitmap, nullptr);
    for (int i = 0; i < 100; ++i) {
        panel.open();
        ASSERT_EQ(panel.frame()->getViewCount(), 17);
        panel.idle();
        panel.close();
        // Both must hold after every close, or the next open would build upon what the last one
        // left.
        ASSERT_EQ(editor->getFrame(), nullptr);
        ASSERT_FALSE(editor->isPanelBuilt());
    }
    EXPECT_EQ(editor->bitmaps().get(1000), panelBitmap);
    EXPECT_EQ(editor->bitmaps().count(), 10);
    // Only the table holds the bitmaps again.
    for (int id = 1000; id < 1010; ++id) {
        // A higher count would mean that a view of a closed panel did not give back its reference;
        // with a hundred rounds even a rare loss shows.
        EXPECT_EQ(editor->bitmaps().get(id)->getReferenceCount(), 1) << id;
    }
    // No child window may be left on the screen once the panel is closed.
    EXPECT_EQ(panel.screen->children().size(), 0u);
}

TEST_F(PanelTest, IdleBeforeOpenLeavesTheStoreGuardsAlone) {
    // Cleared by hand, so that a change of the flag can only come from the idle calls below:
    // without a panel idle must leave it, with one it must set it. The read guard has to be back
    // at 0 either way.
    store().setRefreshPending(false);
    panel.idle();
    EXPECT_FALSE(store().refreshPending());
    EXPECT_EQ(store().readGuard(), 0);
    panel.open();
    panel.idle();
    EXPECT_TRUE(store().refreshPending());
    EXPECT_EQ(store().readGuard(), 0);
}

// The panel on a high-density screen: the host tells the scale first, the window and the
// rectangle the host reads grow by it, and every gesture, placed in the window's device pixels,
// reaches the same control as at scale 1.
class ScaledPanelTest : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override {
        // The scale is told before open, as a host does. If it is refused, the failure here keeps
        // the test's body from running.
        ASSERT_TRUE(panel.setScale(GetParam()));
        panel.open();
        // Drops the calls made while opening, so the tests see only those of their own gestures.
        panel.host.clear();
    }
    PanelHost panel;
    ParameterStore& store() { return *panel.effect()->parameterStore(); }
    // Rounds to the nearest pixel with halves going up for positive sizes: 311 at 1.5 is 466.5 and
    // becomes 467.
    int device(int panelPixels) const { return int(std::lround(panelPixels * GetParam())); }
};

TEST_F(PanelTest, TheHostTellsAScaleBeforeItAsksForTheRectangle) {
    struct Case {
        float scale;
        bool taken;
        // The cases build on each other, because one panel goes through them in order: 0.5 and the
        // NaN are refused and must leave the 933 x 642 of the scale 3 before them.
        int width, height;
    } cases[] = {{2.0f, true, 622, 428}, {1.5f, true, 467, 321},  {1.25f, true, 389, 268},
                 {3.0f, true, 933, 642}, {0.5f, false, 933, 642}, {std::nanf(""), false, 933, 642},
                 {1.0f, true, 311, 214}};
    for (const Case& c : cases) {
        EXPECT_EQ(panel.setScale(c.scale), c.taken) << c.scale;
        EXPECT_EQ(panel.rectSize(), std::pair(c.width, c.height)) << c.scale;
    }
}

// The screen's scale changes while the panel is open (its window moved to another screen): the
// panel follows it within the scales it draws at, unless the host told a scale, which then
// stays until the host tells another.
TEST(ScreenScaleChangeTest, AnOpenPanelFollowsTheScreenUnlessTheHostToldTheScale) {
    struct Case {
        std::optional<float> told;
        double screen;
        // The size shows the scale that was used. A screen at 0.5 gives the size of scale 1, and
        // one at 6.0 gives 1244 x 856, which is scale 4. A told scale wins even when it is 1.0.
        int width, height;
    } cases[] = {{std::nullopt, 2.0, 622, 428}, {std::nullopt, 1.5, 467, 321},
                 {std::nullopt, 0.5, 311, 214}, {std::nullopt, 6.0, 1244, 856},
                 {1.25f, 2.0, 389, 268},        {1.0f, 2.0, 311, 214}};
    for (const Case& c : cases) {
        // Each case needs a new panel, since a scale once told would hold for the cases after it.
        PanelHost panel;
        if (c.told) {
            ASSERT_TRUE(panel.setScale(*c.told));
        }
        panel.open();
        panel.screen->postScreenScale(panel.window(), c.screen);
        panel.screen->pump();
        const platform::raster::Image* image = panel.screen->image(panel.window());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width) << c.screen;
        EXPECT_EQ(image->height, c.height) << c.screen;
        EXPECT_EQ(panel.rectSize(), std::pair(c.width, c.height)) << c.screen;
    }
}

// A host that moves its window to a screen of another density tells the new scale while the
// panel is open: the window and the rectangle take the new size at once, the window shows
// exactly what a panel opened at that scale shows, and gestures land at the new places. A text
// being edited in a field made for the old size ends.
TEST_P(ScaledPanelTest, AScaleToldWhileOpenRedrawsThePanelAtIt) {
    // Picks a scale that differs from the one the panel was opened at, whatever the parameter is.
    const float next = GetParam() == 2.0f ? 1.5f : 2.0f;
    PanelHost fresh;
    // The reference picture comes from a second panel opened directly at the new scale.
    const platform::raster::Image expected = snapshot(fresh, 0, next);

    // Opens the Drive field's text entry. Nothing is scripted for it, so it is still open when the
    // scale changes.
    panel.click({183, 150});
    ASSERT_EQ(panel.screen->openEditFieldCount(), 1);
    const float drive = store().value(3);
    ASSERT_TRUE(panel.setScale(next));
    EXPECT_EQ(panel.screen->openEditFieldCount(), 0);
    // Ending the entry because of the scale must not write anything into the parameter.
    EXPECT_EQ(store().value(3), drive);

    const auto scaled = [&](int v) { return int(std::lround(v * next)); };
    EXPECT_EQ(panel.rectSize(), std::pair(scaled(311), scaled(214)));
    EXPECT_EQ(panel.frame()->getScale(), double(next));
    EXPECT_EQ(panel.frame()->getViewSize().width(), 311);
    // Lets the pending redraw happen before the image is compared.
    panel.screen->pump();
    panel.idle();
    const platform::raster::Image* image = panel.screen->image(panel.window());
    ASSERT_NE(image, nullptr);
    // The sizes come first and stop the test, so a wrong size is reported as such and not as a
    // difference in pixels.
    ASSERT_EQ(image->width, expected.width);
    ASSERT_EQ(image->height, expected.height);
    EXPECT_TRUE(image->pixels == expected.pixels);

    panel.click({20, 122});
    EXPECT_EQ(int(store().value(6)), 1);
    // Back at the scale it opened at, for a host that moves the window back.
    ASSERT_TRUE(panel.setScale(GetParam()));
    panel.click({20, 122});
    EXPECT_EQ(int(store().value(6)), 0);
}

TEST_P(ScaledPanelTest, TheWindowIsTheScaledSizeAndKeepsThePanelUnitsOfTheFrame) {
    const platform::raster::Image* image = panel.screen->image(panel.window());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, device(311));
    EXPECT_EQ(image->height, device(214));
    // The frame keeps its own units at each scale, so the controls' rectangles and the points used
    // in these tests stay the same.
    EXPECT_EQ(panel.frame()->getViewSize().width(), 311);
    EXPECT_EQ(panel.frame()->getViewSize().height(), 214);
}

TEST_P(ScaledPanelTest, ADragOnDriveIsOneEditOfDrive) {
    // SetUp has already opened the panel, so here the knob mode has to take effect on knobs that
    // exist.
    panel.dispatch(host::OpEditorSetKnobMode, 0, 2);
    const float before = store().normalised(3);
    panel.drag({185, 178}, {{185, 170}, {185, 160}, {185, 150}});
    EXPECT_GT(store().normalised(3), before);
    EXPECT_EQ(panel.edits(), (std::vector<std::string>{"begin 3", "end 3"}));
}

TEST_P(ScaledPanelTest, AClickOnTheSpeakerSwitchTogglesIt) {
    panel.click({20, 122});
    EXPECT_EQ(int(store().value(6)), 1);
}

TEST_P(ScaledPanelTest, TheStyleMenuOpensUnderItsFieldAtTheScale) {
    panel.screen->scriptMenuChoice(2);
    panel.click({197, 121});
    ASSERT_EQ(panel.screen->shownMenus().size(), 1u);
    const platform::headless::ShownMenu& menu = panel.screen->shownMenus()[0];
    EXPECT_EQ(menu.scale, GetParam());
    // At the top-left corner of the menu's field (113, 116, 188, 126), in the screen's pixels.
    EXPECT_EQ(menu.screen.x, PanelHost::ScreenX + device(113));
    EXPECT_EQ(menu.screen.y, PanelHost::ScreenY + device(116));
    EXPECT_EQ(int(store().value(7)), 2);
}

TEST_P(ScaledPanelTest, AValueFieldOpensItsEditFieldAtTheScaleAndTakesTheTypedValue) {
    panel.screen->scriptEditField("75", platform::headless::EditEnd::Return);
    panel.click({183, 150});
    ASSERT_EQ(panel.screen->openedEditFields().size(), 1u);
    const platform::EditFieldSpec& spec = panel.screen->openedEditFields()[0].spec;
    // The Drive field (163, 145, 203, 156) with its outline, and its 9-pixel font, scaled.
    EXPECT_EQ(spec.rect.left, device(163));
    EXPECT_EQ(spec.rect.top, device(145));
    // The outline adds one panel pixel on the right and at the bottom, 203 + 1 and 156 + 1, and it
    // is added before scaling: at 2 the right edge is 408.
    EXPECT_EQ(spec.rect.right, device(204));
    EXPECT_EQ(spec.rect.bottom, device(157));
    // The font height is negative, so its magnitude is scaled and the sign put back: -9 at 1.5
    // gives 13.5 and ends as -14.
    EXPECT_EQ(spec.font.height, -device(-panel.editor()->field(3)->editFont().height));
    panel.screen->pump();
    EXPECT_NEAR(store().value(3), 75.0f, 0.051f);
}

TEST_P(ScaledPanelTest, TheAboutBoxOpensAndClosesOnClicks) {
    panel.click({50, 15});
    EXPECT_EQ(panel.frame()->getModalView(), panel.editor()->aboutBox());
    panel.click({200, 100});
    EXPECT_EQ(panel.frame()->getModalView(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPanelTest, ::testing::Values(1.25f, 1.5f, 1.75f, 2.0f, 3.0f),
                         [](const auto& param) {
                             // A test name may hold only letters, digits and underscores, so the
                             // point has to go: 1.25 becomes x125. These scales are exact in
                             // binary, so the cast to int cuts nothing off.
                             return "x" + std::to_string(int(param.param * 100));
                         });

} // namespace
} // namespace gravelmor::panel
