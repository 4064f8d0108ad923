// The layout-driven module's effect built through a module entry in this process, with its
// encrypted layout document and the panel bitmaps embedded as the module carries them, driven
// through its record on the headless display.
#include "LayoutModuleFixture.h"
#include "gui/controls/Knob.h"
#include "gui/controls/MeterAnalog.h"
#include "gui/controls/MeterLED.h"
#include "gui/controls/MovieBitmap.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"
#include "layout/ControlFactory.h"

#include <set>
#include <string>
#include <vector>

namespace gravelmor {
namespace {

class LayoutPanelTest : public testing::LayoutModuleFixture {
protected:
    void drag(gui::Point from, const std::vector<gui::Point>& path) {
        std::vector<platform::headless::InputStep> steps;
        auto step = [&](bool left, gui::Point p) {
            platform::headless::InputStep s;
            s.state.left = left;
            s.cursor = {ScreenX + p.h, ScreenY + p.v};
            steps.push_back(s);
        };
        step(true, from);
        for (gui::Point p : path) {
            step(true, p);
        }
        step(false, path.empty() ? from : path.back());
        screen->setInput(steps.back());
        screen->scriptInput(steps);
        screen->postButtonPress(frame()->getWindow()->handle(), {from.h, from.v});
        screen->pump();
    }
    std::vector<std::string> edits() const {
        std::vector<std::string> out;
        for (const auto& call : host.calls()) {
            if (call.opcode == host::HostOpBeginEdit) {
                out.push_back("begin " + std::to_string(call.index));
            } else if (call.opcode == host::HostOpEndEdit) {
                out.push_back("end " + std::to_string(call.index));
            }
        }
        return out;
    }
    std::set<int> changedIndices() const {
        std::set<int> out;
        for (const auto& call : host.callsOf(host::HostOpParameterChanged)) {
            out.insert(call.index);
        }
        return out;
    }
};

TEST_F(LayoutPanelTest, TheDocumentDefinesTheEffectsParametersAndBuildsEveryKind) {
    ASSERT_NE(record, nullptr);
    const char* names[] = {"Bass", "Mid", "Hi", "Drive", "Input", "Output", "Speaker", "Style"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(store().name(i), names[i]);
        EXPECT_EQ(store().style(i), 0) << "the host hears normalised values";
    }
    EXPECT_FLOAT_EQ(store().value(GravelmorParameters::Drive), 50.0f);

    open();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(screen->shownMessageBoxes().empty()) << screen->shownMessageBoxes().front().text;
    host::Rect16* rect = nullptr;
    dispatch(host::OpEditorGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 311);
    EXPECT_EQ(rect->bottom, 214);
    // One control per record and one view per control: a record that yields no control breaks the
    // equality.
    EXPECT_EQ(editor()->controlsMade(), editor()->recordCount());
    EXPECT_EQ(frame()->getViewCount(), editor()->recordCount());

    // Every kind of the factory, by its keyword.
    std::set<std::string> kinds;
    for (int i = 0; i < editor()->recordCount(); ++i) {
        std::string kind = editor()->record(i)->kind;
        for (char& c : kind) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        kinds.insert(kind);
    }
    // Set equality works both ways: a keyword absent from the document fails, and so does one in
    // the document that is not listed here.
    const std::set<std::string> all = {"animknob",   "vslider",    "verticalslider", "edit",
                                       "button_old", "optionmenu", "kickbutton_old", "aboutbox",
                                       "display",    "meterled",   "meteranalog",    "moviebitmap",
                                       "knob",       "dial",       "knob_log",       "hslider",
                                       "button",     "led",        "kickbutton"};
    EXPECT_EQ(kinds, all);

    auto* menu = dynamic_cast<gui::OptionMenu*>(controlNamed("StyleMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getNbEntries(), 6);
    EXPECT_NE(editor()->aboutBox(), nullptr);
}

TEST_F(LayoutPanelTest, ADragOnAKnobIsOneEditOfItsParameter) {
    dispatch(host::OpEditorSetKnobMode, 0, 2); // linear: up raises
    open();
    const float before = store().normalised(GravelmorParameters::Drive);
    // Drops the calls made while opening, so that the checks below see the drag alone.
    host.clear();
    drag({185, 178}, {{185, 170}, {185, 160}, {185, 150}});
    EXPECT_GT(store().normalised(GravelmorParameters::Drive), before);
    // Three moves still give a single begin and end pair; 3 is the index of Drive.
    EXPECT_EQ(edits(), (std::vector<std::string>{"begin 3", "end 3"}));
    EXPECT_EQ(changedIndices(), std::set<int>{GravelmorParameters::Drive});
    // The field follows the knob.
    dispatch(host::OpEditorIdle);
    // The field holds the normalised value, not the 0 to 100 figure that value() returns for
    // Drive.
    EXPECT_NEAR(controlNamed("DriveField")->getValue(),
                store().normalised(GravelmorParameters::Drive), 1e-5f);
}

TEST_F(LayoutPanelTest, TheStyleButtonsWorkAsASelector) {
    open();
    host.clear();
    // Style3 at (118, 94).
    drag({123, 99}, {});
    EXPECT_FLOAT_EQ(store().value(GravelmorParameters::Style), 3.0f);
    EXPECT_EQ(changedIndices(), std::set<int>{GravelmorParameters::Style});
    const char* buttons[] = {"Style0", "Style1", "Style2", "Style3", "Style4", "Style5"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(controlNamed(buttons[i])->getValue(), i == 3 ? 1.0f : 0.0f) << i;
    }
    // The host moves Style: the group follows.
    record->setParameter(record, GravelmorParameters::Style, 0.2f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(controlNamed(buttons[i])->getValue(), i == 1 ? 1.0f : 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(controlNamed("StyleMenu")->getValue(), 1.0f) << "the menu shows Style too";
}

// The fields' texts, with a decimal point whatever the process's locale (this program also runs
// under a German one).
TEST_F(LayoutPanelTest, TheFieldsShowTheirValuesWithUnits) {
    open();
    struct Case {
        const char* field;
        float value;
        const char* text;
    };
    for (const Case& c : {Case{"BassField", -3.5f, "-3.5dB"}, Case{"InputField", -20.0f, "-20.0dB"},
                          Case{"DriveField", 49.6f, "50%"}}) {
        char text[256] = {};
        editor()->valueToText(c.value, text, recordNamed(c.field));
        EXPECT_STREQ(text, c.text) << c.field;
    }
}

TEST_F(LayoutPanelTest, OpenedTwiceWithoutACloseItKeepsOneWindowAndCloseTakesIt) {
    const auto before = screen->children().size();
    open();
    gui::Frame* first = frame();
    EXPECT_EQ(dispatch(host::OpEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow)), 1);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(screen->children().size(), before + 1);
    dispatch(host::OpEditorClose);
    EXPECT_EQ(screen->children().size(), before);
}

// Both kick buttons bound to no parameter, the main one and the bay's, open the style menu when
// let go over themselves; the entry chosen is the style, and the host hears no edit of the
// buttons themselves.
TEST_F(LayoutPanelTest, TheMenuButtonsOpenTheStyleMenu) {
    open();
    struct Press {
        const char* button;
        gui::Point at;
        int choice;
    };
    for (const Press& p : {Press{"MenuButton", {197, 121}, 4}, Press{"MenuKick", {191, 77}, 2}}) {
        SCOPED_TRACE(p.button);
        host.clear();
        const std::size_t shown = screen->shownMenus().size();
        screen->scriptMenuChoice(p.choice);
        drag(p.at, {});
        ASSERT_EQ(screen->shownMenus().size(), shown + 1);
        EXPECT_EQ(screen->shownMenus().back().items.size(), 6u);
        EXPECT_FLOAT_EQ(store().value(GravelmorParameters::Style), float(p.choice));
        EXPECT_EQ(changedIndices(), std::set<int>{GravelmorParameters::Style});
        EXPECT_FLOAT_EQ(controlNamed(p.button)->getValue(), 0.0f) << "back to off";
    }
    // Pressed, then dragged off the button, held there a while and let go: no menu.
    const std::size_t shown = screen->shownMenus().size();
    drag({191, 77}, {{170, 60}, {150, 50}, {150, 50}, {150, 50}, {150, 50}});
    EXPECT_EQ(screen->shownMenus().size(), shown);
}

// The bay's kinds, each driven as a user does, reach the host as their parameter.
TEST_F(LayoutPanelTest, TheBaysControlsEditTheirParameters) {
    dispatch(host::OpEditorSetKnobMode, 0, 2); // linear: up raises
    open();
    struct Gesture {
        const char* control;
        gui::Point from;
        std::vector<gui::Point> path;
        int parameter;
        bool raises; // or: sets the switch on
    };
    const Gesture gestures[] = {
        {"InputKnob", {32, 46}, {{32, 40}, {32, 34}}, GravelmorParameters::Input, true},
        {"OutputDial", {60, 46}, {{60, 40}, {60, 34}}, GravelmorParameters::Output, true},
        {"BassLogKnob", {88, 46}, {{88, 40}, {88, 34}}, GravelmorParameters::Bass, true},
        {"MidSlider", {55, 73}, {{65, 73}, {80, 73}}, GravelmorParameters::Mid, true},
        {"SpeakerButton", {111, 78}, {}, GravelmorParameters::Speaker, true},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.control);
        host.clear();
        const float before = store().normalised(g.parameter);
        drag(g.from, g.path);
        EXPECT_GT(store().normalised(g.parameter), before);
        EXPECT_EQ(changedIndices(), std::set<int>{g.parameter});
    }
    // The lamp shows Speaker and takes no clicks.
    dispatch(host::OpEditorIdle);
    EXPECT_FLOAT_EQ(controlNamed("SpeakerLamp")->getValue(), 1.0f);
    host.clear();
    drag({124, 78}, {});
    EXPECT_FLOAT_EQ(store().value(GravelmorParameters::Speaker), 1.0f);
    EXPECT_TRUE(changedIndices().empty());
}

// Closing must drop the frame, and a second opening must build the full set of controls again
// without a message box.
TEST_F(LayoutPanelTest, ThePanelClosesAndOpensAgain) {
    open();
    dispatch(host::OpEditorClose);
    EXPECT_EQ(frame(), nullptr);
    open();
    EXPECT_EQ(editor()->controlsMade(), editor()->recordCount());
    EXPECT_TRUE(screen->shownMessageBoxes().empty());
#ifdef GRAVELMOR_ACTUAL_DIR
    // The painted panel, for a look after a change of the document.
    if (platform::raster::Image* image = screen->image(frame()->getWindow()->handle())) {
        // The macro has to be a string literal, since it is joined to the file name at compile
        // time.
        platform::headless::writePng(*image, GRAVELMOR_ACTUAL_DIR "/layout-panel.png");
    }
#endif
}

} // namespace
} // namespace gravelmor
