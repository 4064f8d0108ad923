// The control factory on the headless display: one record per kind in, the control out, with its
// class, rectangle, tag, bitmaps, range, style, default and the record's flags.
#include "layout/ControlFactory.h"

#include "framework/ParameterStore.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/MeterAnalog.h"
#include "gui/controls/MeterLED.h"
#include "gui/controls/MovieBitmap.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"
#include "host/ProbeEffect.h"
#include "layout/LayoutEditor.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Image.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::layout {
namespace {

using platform::raster::Image;

// Reads the protected background offsets of the button and slider families, which keep no
// accessor of their own.
struct ButtonOffset : gui::HandleButton {
    // Naming the member through the derived struct satisfies the protected access rule, while the
    // resulting pointer belongs to the class that declares the member. It can therefore be applied
    // to a plain HandleButton without casting the object to ButtonOffset.
    static gui::Point of(gui::HandleButton* b) { return b->*(&ButtonOffset::backgroundOffset_); }
};
struct KickOffset : gui::KickButton {
    static gui::Point of(gui::KickButton* b) { return b->*(&KickOffset::backgroundOffset_); }
};
struct SliderOffset : gui::Slider {
    static gui::Point of(gui::Slider* s) { return s->*(&SliderOffset::backgroundOffset_); }
};
struct MeterPicture : gui::MeterAnalog {
    // Takes the same route to the bitmap the meter draws, which lets the analog meter case see
    // whether the handle bitmap took the background's place.
    static gui::Bitmap* of(gui::MeterAnalog* m) { return m->*(&MeterPicture::meterBackground_); }
};
struct MovieOffset : gui::MovieBitmap {
    static gui::Point of(gui::MovieBitmap* m) { return m->*(&MovieOffset::backgroundOffset_); }
};

// The editor with its panel background at 1000, as a layout load leaves it.
class FactoryEditor : public LayoutEditor {
public:
    using LayoutEditor::LayoutEditor;
    // The fixture sets this before opening the editor. Cases whose record names no background then
    // expect this bitmap and an offset equal to their own position.
    void setBackgroundId(int id) { backgroundId_ = id; }
};

// The ids must stay consecutive: the fixture loads six from Panel on, and the teardown walks from
// Panel to LedStrip. A new bitmap needs a new last id in that loop and a higher count in the load.
constexpr int Panel = 1000;    // 100 x 80
constexpr int Square = 1001;   // 40 x 40
constexpr int Handle = 1002;   // 13 x 27
constexpr int Switch = 1003;   // 30 x 40
constexpr int Strip = 1004;    // 32 x 320, ten frames
constexpr int LedStrip = 1005; // 41 x 11

class ControlFactoryTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture is constructed, so the images are already registered
    // when the constructor loads them into the editor.
    static void SetUpTestSuite() {
        using platform::headless::registerBitmap;
        registerBitmap(Panel, Image(100, 80, 0x203040));
        registerBitmap(Square, Image(40, 40, 0x808080));
        registerBitmap(Handle, Image(13, 27, 0xC0C0C0));
        registerBitmap(Switch, Image(30, 40, 0x101010));
        registerBitmap(Strip, Image(32, 320, 0x404040));
        registerBitmap(LedStrip, Image(41, 11, 0x00FF00));
    }
    static void TearDownTestSuite() {
        for (int id = Panel; id <= LedStrip; ++id) {
            platform::headless::unregisterBitmap(id);
        }
    }

public:
    ControlFactoryTest() {
        // Parameter 0: -15..15, default 5, step 0.1 (300 steps).
        store.defineParameter(0, 5.0f, -15.0f, 15.0f, 0.1f, "dB", "Gain", 0, 1, 4);
        editor = new FactoryEditor(&effect, &store, nullptr); // the effect owns it
        // The load comes after the suite's registration and before make(), which fetches its
        // bitmaps from this editor by id.
        editor->bitmaps().loadRange(Panel, 6, Panel);
        editor->setBackgroundId(Panel);
        // Opened last, once the parameter, the bitmaps and the background id are in place. make()
        // adds each control to the editor's frame.
        editor->open(reinterpret_cast<void*>(parent));
    }

    // The rectangle carries left, top, width and height, not four edges: {10, 20, 32, 32} is a
    // control 32 wide and 32 high at 10, 20. A width or height of -1 leaves that extent to be
    // found from a bitmap.
    static ControlRecord record(const char* kind, gui::Rect size, int background = -1,
                                int handle = -1, const char* style = "") {
        ControlRecord r;
        // The copy stops one short of the array's size, so a longer text is cut rather than
        // written past the end.
        std::strncpy(r.kind, kind, sizeof r.kind - 1);
        std::strncpy(r.name, "Control", sizeof r.name - 1);
        std::strncpy(r.style, style, sizeof r.style - 1);
        r.left = size.left;
        r.top = size.top;
        r.width = size.right;
        r.height = size.bottom;
        r.backgroundId = background;
        r.handleId = handle;
        // Parameter 0 is the gain defined in the constructor. Tests that need another parameter,
        // or none, overwrite this field afterwards.
        r.parameter = 0;
        return r;
    }

    // Builds the one record into a control through the editor's table; answers it (null when
    // the factory made none).
    gui::Control* make(const ControlRecord& r) {
        // The table receives a single record, so index 0 names the same entry in createControl,
        // control and record. It must be set before createControl, which is told only the index.
        editor->setControlRecords(&r, 1);
        gui::Bitmap* back = editor->bitmaps().get(r.backgroundId);
        gui::Bitmap* handle = editor->bitmaps().get(r.handleId);
        // The returned flag is kept apart from the control pointer so that a test can check that
        // the two agree.
        made =
            editor->createControl(r.left, r.top, r.width, r.height, 0, r.parameter, back, handle);
        gui::Control* c = editor->control(0);
        if (c) {
            // The frame takes it, as the panel build does.
            editor->getFrame()->addView(c);
        }
        return c;
    }
    gui::Bitmap* bitmap(int id) { return editor->bitmaps().get(id); }
    // Flattens each box to "text / caption" in the order shown. The answer covers all boxes the
    // display holds, so a test that makes several controls has to skip those it has already seen.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& m : screen->shownMessageBoxes()) {
            out.push_back(m.text + " / " + m.caption);
        }
        return out;
    }

    // Must be declared before parent, whose initialiser calls it. Members are destroyed in reverse
    // order, so the fixture's hold on the display is released after the effect and the editor it
    // owns.
    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow parent = screen->addHostWindow({0, 0, 200, 200});
    host::testing::ProbeEffect effect;
    ParameterStore store{4};
    FactoryEditor* editor = nullptr;
    bool made = false;
};

using Box = std::array<int, 4>;
// Gives a rectangle's edges as an array, which can be compared in one expectation and is printed
// by value on failure.
Box box(const gui::Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The default as a fraction of the range: 5 lies 20 above -15, and the range spans 30, so 20 / 30
// or about 0.667.
constexpr float GainDefault = 20.0f / 30.0f;

TEST_F(ControlFactoryTest, EveryKindMakesItsControl) {
    // The two rectangles differ in form: in gives extents, size gives the edges expected. A record
    // at 10, 20 with extents 32, 32 must come out as 10, 20, 42, 52. direct and polled are flags
    // read back from the editor's record after the control is built.
    struct Case {
        const char* what;
        ControlRecord in;
        Box size;
        int tag;
        bool direct;
        bool polled;
        // Holds the checks peculiar to one kind. A failed ASSERT inside it leaves just the lambda,
        // so the loop goes on to the next case.
        std::function<void(gui::Control*, ControlFactoryTest&)> check;
    };
    const std::vector<Case> cases = {
        {"knob, own background",
         record("knob", {10, 20, -1, -1}, Square, Handle),
         {10, 20, 50, 60},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             // Both extents are -1, so the 40 x 40 background supplies them: right is 10 + 40 = 50
             // and bottom 20 + 40 = 60.
             auto* k = dynamic_cast<gui::Knob*>(c);
             // A cast to Knob also accepts derived classes, so the second cast is needed to rule
             // out the logarithmic knob.
             ASSERT_TRUE(k && !dynamic_cast<gui::LogKnob*>(c));
             EXPECT_EQ(k->getBackground(), t.bitmap(Square));
             EXPECT_EQ(k->getHandleBitmap(), t.bitmap(Handle));
             // A control with its own bitmap draws it from the corner, so the offset stays 0
             // although the control sits at 10, 20.
             EXPECT_EQ(k->getBackgroundOffset().h, 0);
             EXPECT_TRUE(k->getTransparency());
             EXPECT_FLOAT_EQ(k->getDefaultValue(), GainDefault);
         }},
        {"dial over the panel",
         record("dial", {10, 20, 32, 32}, -1, Handle),
         {10, 20, 42, 52},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* k = dynamic_cast<gui::Knob*>(c);
             ASSERT_TRUE(k);
             // With no background in the record the panel's bitmap is used. The offset is then the
             // control's position, which picks out the part of the panel lying under it, and
             // transparency stays off.
             EXPECT_EQ(k->getBackground(), t.bitmap(Panel));
             EXPECT_EQ(k->getBackgroundOffset().h, 10);
             EXPECT_EQ(k->getBackgroundOffset().v, 20);
             EXPECT_FALSE(k->getTransparency());
         }},
        {"log knob",
         record("knob_log", {0, 0, 32, 32}, Square, Handle),
         {0, 0, 32, 32},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* k = dynamic_cast<gui::LogKnob*>(c);
             ASSERT_TRUE(k);
             EXPECT_FLOAT_EQ(k->getBase(), 2.0f);
             // The tolerance is wider than in the plain knob's check of the same default.
             EXPECT_NEAR(k->getDefaultValue(), GainDefault, 1e-5);
         }},
        {"button over the panel",
         record("button", {5, 6, 13, 27}, -1, Handle),
         {5, 6, 18, 33},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* b = dynamic_cast<gui::HandleButton*>(c);
             // The kick variant is excluded explicitly, since a cast to HandleButton would let a
             // derived class through.
             ASSERT_TRUE(b && !dynamic_cast<gui::HandleKickButton*>(c));
             EXPECT_EQ(b->getBackground(), t.bitmap(Panel));
             EXPECT_EQ(b->getHandle(), t.bitmap(Handle));
             EXPECT_EQ(ButtonOffset::of(b).h, 5);
             EXPECT_EQ(ButtonOffset::of(b).v, 6);
             EXPECT_FALSE(b->getTransparency());
         }},
        {"button with its own background",
         record("button", {5, 6, 13, 27}, Square, Handle),
         {5, 6, 18, 33},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* b = dynamic_cast<gui::HandleButton*>(c);
             ASSERT_TRUE(b);
             EXPECT_EQ(b->getBackground(), t.bitmap(Square));
             // Same rectangle as the case before, but the record names a bitmap: the offset drops
             // from 5 to 0 and transparency goes on.
             EXPECT_EQ(ButtonOffset::of(b).h, 0);
             EXPECT_TRUE(b->getTransparency());
         }},
        {"old button, half the bitmap high",
         record("button_old", {16, 118, -1, -1}, Switch),
         {16, 118, 46, 138},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             // The bitmap is 30 x 40 and the control takes half its height: right is 16 + 30 = 46
             // and bottom 118 + 20 = 138.
             ASSERT_TRUE(dynamic_cast<gui::OnOffButton*>(c));
             EXPECT_EQ(c->getBackground(), t.bitmap(Switch));
         }},
        {"old button from its handle",
         record("button_old", {0, 0, 30, -1}, -1, Switch),
         {0, 0, 30, 20},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             // Only the handle is given, so it serves as the background too, and the missing
             // height comes from it: 40 / 2 = 20.
             EXPECT_EQ(c->getBackground(), t.bitmap(Switch));
         }},
        {"LED",
         record("LED", {0, 0, 13, 27}, -1, Handle),
         {0, 0, 13, 27},
         0,
         true,
         true,
         [](gui::Control* c, ControlFactoryTest&) {
             ASSERT_TRUE(dynamic_cast<gui::HandleButton*>(c));
             // An LED is the same class as a button. What sets it apart is that it takes no mouse
             // input and that its record is marked polled.
             EXPECT_FALSE(c->getMouseEnabled());
         }},
        {"old kick button",
         record("kickButton_old", {3, 4, 30, -1}, Switch),
         {3, 4, 33, 24},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* k = dynamic_cast<gui::KickButton*>(c);
             ASSERT_TRUE(k);
             // One image is half of the 40-high bitmap, which also fixes the control's bottom at 4
             // + 20 = 24.
             EXPECT_EQ(k->getImageHeight(), 20);
             EXPECT_EQ(KickOffset::of(k).h, 0);
         }},
        {"kick button",
         record("kickbutton", {3, 4, 13, 27}, -1, Handle),
         {3, 4, 16, 31},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             ASSERT_TRUE(dynamic_cast<gui::HandleKickButton*>(c));
         }},
        {"display over the panel background",
         record("display", {20, 30, 40, 11}, Panel),
         {20, 30, 60, 41},
         0,
         false,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* d = dynamic_cast<gui::ParamDisplay*>(c);
             // Text edits have to be ruled out, because a cast to ParamDisplay would accept a
             // class derived from it.
             ASSERT_TRUE(d && !dynamic_cast<gui::TextEdit*>(c));
             // A display has no listener, which is why the loop's common listener check leaves
             // this class out.
             EXPECT_EQ(d->getListener(), nullptr);
             EXPECT_EQ(d->getFont(), gui::FontSmall);
             // Red comes from the colour text "255,0,0,0" that the loop writes into records of
             // this kind.
             EXPECT_TRUE(d->getFontColor().sameRgb(gui::RedColor));
             EXPECT_TRUE(d->getBackColor().sameRgb(gui::BlackColor)) << "the editor's default";
             // The record names the panel's bitmap by its id, and that counts as lying over the
             // panel: the offset is the left edge, 20, and not 0 as with a bitmap of its own.
             EXPECT_EQ(d->getBackOffset().h, 20);
             EXPECT_EQ(d->getBackground(), t.bitmap(Panel));
         }},
        {"numeric edit",
         record("edit", {0, 0, 40, 11}, Square),
         {0, 0, 40, 11},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* e = dynamic_cast<gui::NumericEdit*>(c);
             ASSERT_TRUE(e);
             // The limits are in the parameter's own units, whereas the default two lines down is
             // a fraction of the range.
             EXPECT_FLOAT_EQ(e->getMin(), -15.0f);
             EXPECT_FLOAT_EQ(e->getMax(), 15.0f);
             EXPECT_FLOAT_EQ(e->getDefaultValue(), GainDefault);
             // One drag unit is one parameter step: 30 / 0.1 gives 300 steps, hence 1 / 300. The
             // fine rate is a tenth of that.
             EXPECT_FLOAT_EQ(e->getDragRate(), 1.0f / 300.0f);
             EXPECT_FLOAT_EQ(e->getFineDragRate(), 0.1f / 300.0f);
             // The loop sets this size in the record before the control is made.
             EXPECT_EQ(e->getFontSize(), 9);
             EXPECT_EQ(e->getBackOffset().h, 0) << "its own background";
         }},
        {"option menu",
         record("OptionMenu", {0, 0, 75, 10}, Square, Handle),
         {0, 0, 75, 10},
         0,
         false,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* m = dynamic_cast<gui::OptionMenu*>(c);
             ASSERT_TRUE(m);
             EXPECT_EQ(m->getStyle(), gui::CheckCurrentStyle);
             // A menu has no handle to draw, so the record's handle bitmap becomes its background
             // while pressed.
             EXPECT_EQ(m->getPressedBackground(), t.bitmap(Handle));
             EXPECT_EQ(m->getFont(), gui::FontVerySmall);
             EXPECT_TRUE(m->getFontColor().sameRgb(gui::WhiteColor)) << "colour texts unused";
         }},
        {"horizontal slider",
         record("HSlider", {10, 50, 80, 27}, -1, Handle, "right"),
         {10, 50, 90, 77},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* s = dynamic_cast<gui::HorizontalSlider*>(c);
             ASSERT_TRUE(s);
             // The track runs from the control's left edge to its right less the handle.
             EXPECT_EQ(s->getMinPosition(), 0);
             // The handle is 13 wide, so the track is 80 - 13 = 67. Positions count from the
             // control's own edge, so the left of 10 does not enter.
             EXPECT_EQ(s->getTrackLength(), 80 - 13);
             EXPECT_EQ(s->getStyle() & gui::RightStyle, gui::RightStyle);
             // Without a bitmap of its own the slider draws the panel from its left edge, 10.
             EXPECT_EQ(SliderOffset::of(s).h, 10);
             EXPECT_FALSE(s->getTransparency()) << "sliders are never made transparent";
         }},
        {"vertical slider",
         record("verticalslider", {44, 44, 13, 146}, Square, Handle),
         {44, 44, 57, 190},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* s = dynamic_cast<gui::VerticalSlider*>(c);
             ASSERT_TRUE(s);
             // Positions 44 to 163 in the window.
             EXPECT_EQ(s->getMinPosition(), 0);
             // The height of 146 less the 27-high handle leaves 119, the same as 163 - 44.
             EXPECT_EQ(s->getTrackLength(), 163 - 44);
             // The record names no style word, and a vertical slider then gets the bottom style.
             EXPECT_EQ(s->getStyle() & gui::BottomStyle, gui::BottomStyle);
             EXPECT_EQ(SliderOffset::of(s).h, 0);
             EXPECT_FALSE(s->getTransparency());
         }},
        {"about box",
         record("AboutBox", {11, 7, 92, 17}, Square),
         {11, 7, 103, 24},
         -1,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* a = dynamic_cast<gui::AboutBox*>(c);
             ASSERT_TRUE(a);
             // The editor keeps its own pointer to the box. The box is bound to no parameter: its
             // expected tag is -1 although the record carries parameter 0.
             EXPECT_EQ(t.editor->aboutBox(), a);
             // The picture's area matches the 100 x 80 panel, not the 92 x 17 rectangle of the
             // control.
             EXPECT_EQ(box(a->getDisplayRect()), (Box{0, 0, 100, 80}));
         }},
        {"LED meter",
         record("MeterLED", {0, 0, 41, 11}, LedStrip, Square, "Horizontal"),
         {0, 0, 41, 11},
         0,
         true,
         true,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* m = dynamic_cast<gui::MeterLED*>(c);
             ASSERT_TRUE(m);
             // One LED per pixel along the meter's direction: 41 wide gives 41 here, and the next
             // case, vertical for want of a style word, gives 11 from the height.
             EXPECT_EQ(m->getLedCount(), 41) << "horizontal counts the width";
             EXPECT_EQ(m->getListener(), nullptr);
         }},
        {"vertical LED meter",
         record("meterled", {0, 0, 41, 11}, LedStrip, Square),
         {0, 0, 41, 11},
         0,
         true,
         true,
         [](gui::Control* c, ControlFactoryTest&) {
             EXPECT_EQ(dynamic_cast<gui::MeterLED*>(c)->getLedCount(), 11);
         }},
        {"analog meter",
         record("MeterAnalog", {0, 0, 40, 40}, -1, Square),
         {0, 0, 40, 40},
         0,
         true,
         true,
         [](gui::Control* c, ControlFactoryTest& t) {
             auto* m = dynamic_cast<gui::MeterAnalog*>(c);
             ASSERT_TRUE(m);
             // The record has no background, and the panel is not used in its place as it is for
             // knobs and buttons.
             EXPECT_EQ(MeterPicture::of(m), t.bitmap(Square)) << "the handle stands in";
         }},
        {"movie",
         record("MovieBitmap", {0, 0, 32, 32}, Strip),
         {0, 0, 32, 32},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* m = dynamic_cast<gui::MovieBitmap*>(c);
             ASSERT_TRUE(m);
             // The strip is 320 high and the control 32, so 320 / 32 = 10 frames. The frame height
             // follows the control's height.
             EXPECT_EQ(m->getFrameCount(), 10);
             EXPECT_EQ(m->getFrameHeight(), 32);
             EXPECT_EQ(MovieOffset::of(m).h, 0);
         }},
        {"animated knob",
         record("AnimKnob", {10, 10, 32, 32}, Strip),
         {10, 10, 42, 42},
         0,
         true,
         false,
         [](gui::Control* c, ControlFactoryTest&) {
             auto* k = dynamic_cast<gui::AnimKnob*>(c);
             ASSERT_TRUE(k);
             // Frames are counted as for the movie, from strip height and control height. Unlike
             // the movie, this control is also checked for the parameter's default.
             EXPECT_EQ(k->getFrameCount(), 10);
             EXPECT_TRUE(k->getTransparency());
             EXPECT_FLOAT_EQ(k->getDefaultValue(), GainDefault);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, and two kinds need fields that record() does not fill, so the loop
        // works on a copy.
        ControlRecord in = c.in;
        if (std::strcmp(in.kind, "display") == 0) {
            std::strcpy(in.foregroundColor, "255,0,0,0");
        }
        if (std::strcmp(in.kind, "edit") == 0) {
            in.fontSize = 9;
        }
        gui::Control* control = make(in);
        // A failure here ends the whole test, since the checks that follow dereference the
        // control.
        ASSERT_TRUE(made);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(box(control->getViewSize()), c.size);
        EXPECT_EQ(control->getTag(), c.tag);
        // The flags are read from the editor's table and not from the local copy in, which was
        // filled before the control existed.
        const ControlRecord* out = editor->record(0);
        EXPECT_EQ(out->direct, c.direct);
        EXPECT_EQ(out->polled, c.polled);
        // Displays and both meters are left out because they have no listener to report to, and
        // the about box because its tag is -1.
        if (c.tag >= 0 && !dynamic_cast<gui::ParamDisplay*>(control) &&
            !dynamic_cast<gui::MeterLED*>(control) && !dynamic_cast<gui::MeterAnalog*>(control)) {
            EXPECT_EQ(control->getListener(), editor);
        }
        c.check(control, *this);
        // front() is evaluated only when the expectation fails, that is when there is at least one
        // message, so it never reads an empty list.
        EXPECT_TRUE(messages().empty()) << messages().front();
    }
}

TEST_F(ControlFactoryTest, KindsAndStyleWordsIgnoreLetterCase) {
    const char* knobs[] = {"KNOB", "Knob", "kNoB", "DIAL"};
    for (const char* kind : knobs) {
        EXPECT_NE(dynamic_cast<gui::Knob*>(make(record(kind, {0, 0, 32, 32}, Square))), nullptr)
            << kind;
    }
    const char* verticals[] = {"VSlider", "vslider", "VERTICALSLIDER", "VerticalSlider"};
    for (const char* kind : verticals) {
        // Sliders are built here with neither background nor handle. The last line of the test
        // requires that this raises no message.
        EXPECT_NE(dynamic_cast<gui::VerticalSlider*>(make(record(kind, {0, 0, 13, 60}))), nullptr)
            << kind;
    }
    auto* top = static_cast<gui::Slider*>(make(record("vslider", {0, 0, 13, 60}, -1, -1, "TOP")));
    EXPECT_EQ(top->getStyle() & gui::TopStyle, gui::TopStyle);
    // The whole word has to match: a common beginning is not enough, and an empty text matches no
    // kind.
    EXPECT_FALSE(sameWord("knob", "knobs"));
    EXPECT_FALSE(sameWord("", "knob"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(ControlFactoryTest, MessagesNameTheRecordOrTheKindAndTheControlIsStillMade) {
    // made is expected of both the returned flag and the pointer. shown lists only the boxes this
    // one record adds, in order.
    struct Case {
        ControlRecord in;
        bool made;
        std::vector<std::string> shown;
    };
    ControlRecord unknown = record("Fader", {0, 0, 10, 10});
    // Captions differ by kind: the record's name for knobs and buttons, "Assertion" for the about
    // box and meters, and the kind itself when it is unknown. A missing bitmap still yields a
    // control. User records yield none, and without a message, in either spelling.
    const std::vector<Case> cases = {
        {record("knob", {0, 0, -1, -1}), true, {"BackgroundBitmap Invalid / Control"}},
        {record("button", {0, 0, 10, 10}), true, {"Button has no handle bitmap / Control"}},
        {record("LED", {0, 0, 10, 10}), true, {"Button has no handle bitmap / Control"}},
        {record("kickbutton", {0, 0, 10, 10}), true, {"Button has no handle bitmap / Control"}},
        {record("button_old", {0, 0, 10, 10}), true, {"Button has no BackgroundBitmap / Control"}},
        {record("AboutBox", {0, 0, 10, 10}), true, {"AboutBox has no Bitmap / Assertion"}},
        {record("MeterLED", {0, 0, 10, 10}),
         true,
         {"MeterLED has no BackgroundBitmap / Assertion",
          "MeterLED has no HandleBitmap / Assertion"}},
        {record("MeterAnalog", {0, 0, 10, 10}),
         true,
         {"MeterAnalog has no BackgroundBitmap / Assertion"}},
        {unknown, false, {"No standard control found / Fader"}},
        {record("User", {0, 0, 10, 10}), false, {}},
        {record("user", {0, 0, 10, 10}), false, {}},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.kind);
        gui::Control* control = make(c.in);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(control != nullptr, c.made);
        const std::vector<std::string> all = messages();
        // Skips the boxes of earlier cases. After the knob seen is 1, so the button is compared
        // from index 1 on; an LED meter adds two boxes and moves seen by two.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), c.shown);
        seen = all.size();
    }
}

TEST_F(ControlFactoryTest, AnEditWithoutParameterOrStepsKeepsTheControlsRates) {
    ControlRecord unbound = record("edit", {0, 0, 40, 11});
    // With no parameter there is no range to copy, so the edit has to keep 0 to 1 and its drag
    // rate of 0.01.
    unbound.parameter = -1;
    auto* e = static_cast<gui::NumericEdit*>(make(unbound));
    EXPECT_FLOAT_EQ(e->getMin(), 0.0f);
    EXPECT_FLOAT_EQ(e->getMax(), 1.0f);
    EXPECT_FLOAT_EQ(e->getDragRate(), 0.01f);

    // A step of 0 gives no step count to divide by. The range of 10 must still be taken over,
    // while the drag rate stays at 0.01.
    store.defineParameter(1, 0.0f, 0.0f, 10.0f, 0.0f, "", "Continuous", 0, 1, 4);
    ControlRecord continuous = record("edit", {0, 0, 40, 11});
    continuous.parameter = 1;
    e = static_cast<gui::NumericEdit*>(make(continuous));
    EXPECT_FLOAT_EQ(e->getMax(), 10.0f);
    EXPECT_FLOAT_EQ(e->getDragRate(), 0.01f);
}

TEST(ColourText, ChannelsAreTakenModulo256AndMissingOnesAreZero) {
    struct Case {
        const char* text;
        std::array<int, 4> rgba;
    };
    // Each channel keeps the low byte: 256 becomes 0 and -1 becomes 255. The number too long for
    // an integer must give 255 as well, a fifth number is ignored, and text without digits reads
    // as zeros.
    const Case cases[] = {
        {"255,0,0,0", {255, 0, 0, 0}}, {"256,1,2,3", {0, 1, 2, 3}},
        {"-1,0,0,0", {255, 0, 0, 0}},  {"10,20", {10, 20, 0, 0}},
        {"1,2,3,4,5", {1, 2, 3, 4}},   {"99999999999999999999,0,0,0", {255, 0, 0, 0}},
        {"nonsense", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Blue is the fallback. None of the table's texts may return it, not even "nonsense",
        // which has to give zeros.
        const gui::Color colour = colorFromText(c.text, gui::BlueColor);
        EXPECT_EQ((std::array<int, 4>{colour.red, colour.green, colour.blue, colour.reserved}),
                  c.rgba)
            << c.text;
    }
    EXPECT_TRUE(colorFromText("", gui::BlueColor).sameRgb(gui::BlueColor));
}

} // namespace
} // namespace gravelmor::layout
