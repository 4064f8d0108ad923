// The text edit and the numeric edit on the headless display: the edit field they open through
// the frame's display and how it ends (Return, focus loss, Escape, a click elsewhere), double
// clicks, the text rules, parsing, the font-size rule and the numeric edit's drag.
#include "gui/controls/TextEdit.h"

#include "TextControlsFixture.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gravelmor::gui {
namespace {

using platform::EditFieldSpec;
using platform::headless::EditEnd;
using platform::headless::InputStep;
using test::NotifiedView;
using test::TextControlsTest;

// Adds the text edits under test. With the default rectangle {20, 10, 120, 30}, the press at (30,
// 20) used throughout lands inside the control. The frame takes over the new view, so a test that
// reads an edit after its removal must first call remember().
class TextEditTest : public TextControlsTest {
protected:
    TextEdit* addEdit(const char* text = "old", int style = 0, Rect r = {20, 10, 120, 30}) {
        return add(new TextEdit(r, &listener, 7, text, nullptr, style));
    }
    // Counts the fields open now, whereas lastField() reads the display's record of openings,
    // which keeps its entries after a field has closed. Use this one to check closing.
    int fields() { return display->openEditFieldCount(); }
    // Needs at least one field to have been opened, since back() on an empty record is undefined.
    const EditFieldSpec& lastField() { return display->openedEditFields().back().spec; }
};

TEST_F(TextEditTest, AClickOpensTheFieldOverTheControlAndTakesTheFocus) {
    TextEdit* edit = addEdit("Crunch");
    edit->setFontStyle(StyleBold);
    edit->setFontColor(YellowColor);
    edit->setBackColor(BlueColor);
    // The styling is done before the press because the record describes the field as it was
    // opened.
    press(30, 20);
    ASSERT_EQ(fields(), 1);
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(frame->getFocusView(), edit);
    EXPECT_EQ(display->openedEditFields().back().window, window());
    const EditFieldSpec& field = lastField();
    // The field covers the outline as well: one pixel more each way than the width and height.
    EXPECT_EQ(field.rect.left, 20);
    // The spec repeats the control's left and top edges but adds one to the far ones: 120 becomes
    // 121 and 30 becomes 31.
    EXPECT_EQ(field.rect.top, 10);
    EXPECT_EQ(field.rect.right, 121);
    EXPECT_EQ(field.rect.bottom, 31);
    EXPECT_EQ(field.text, "Crunch");
    EXPECT_EQ(field.font.face, "Arial");
    EXPECT_EQ(field.font.height, -12);
    EXPECT_EQ(field.font.weight, 400) << "the field ignores the bold style";
    EXPECT_EQ(field.font.family, platform::FontFamily::Swiss);
    EXPECT_EQ(field.colors.text, toColorRef(YellowColor));
    EXPECT_EQ(field.colors.background, toColorRef(BlueColor));
    EXPECT_EQ(field.align, EditFieldSpec::Align::Center);
    // The same colours when the window system asks the frame.
    EXPECT_EQ(edit->editFieldColors().background, toColorRef(BlueColor));
}

TEST_F(TextEditTest, FieldFollowsTheAlignmentAndTheFont) {
    struct Case {
        int align;
        EditFieldSpec::Align expected;
    };
    TextEdit* edit = addEdit();
    // The last case passes 7, which is none of the three alignments, and expects the centred field
    // as the fallback.
    for (const Case& c :
         {Case{AlignLeft, EditFieldSpec::Align::Left},
          Case{AlignCenter, EditFieldSpec::Align::Center},
          Case{AlignRight, EditFieldSpec::Align::Right}, Case{7, EditFieldSpec::Align::Center}}) {
        edit->setHoriAlign(c.align);
        press(30, 20);
        EXPECT_EQ(lastField().align, c.expected) << c.align;
        // Taking the focus away closes the field. The next press then opens a new one, so
        // lastField() shows the new alignment and not the previous round's.
        frame->setFocusView(nullptr);
    }
    edit->setFont(FontSymbol);
    press(30, 20);
    EXPECT_EQ(lastField().font.face, "Symbol");
    EXPECT_EQ(lastField().font.height, -13);
    frame->setFocusView(nullptr);
    edit->setFont(42); // not a font id: the system font's face and size
    press(30, 20);
    EXPECT_EQ(lastField().font.height, -12);
}

TEST_F(TextEditTest, OnlyAnEnabledLeftPressOpensTheField) {
    TextEdit* edit = addEdit();
    // A right press over the enabled control comes first, then a left press with the mouse
    // disabled, so each condition is checked while the other one is met.
    press(30, 20, {.right = true});
    EXPECT_EQ(fields(), 0);
    edit->setMouseEnabled(false);
    press(30, 20);
    EXPECT_EQ(fields(), 0);
    // Without a frame there is no window to open a field in.
    TextEdit loose({0, 0, 10, 10}, &listener, 1, "x");
    // The display is passed in explicitly because there is no frame, device or window from which
    // the context could get it.
    DrawContext context(nullptr, nullptr, nullptr, display.get());
    // The left button reads as held, so it is the missing frame that keeps the field shut and not
    // a missing press.
    display->setInput({{.left = true}, {}});
    Point where{1, 1};
    loose.mouse(&context, where);
    EXPECT_FALSE(loose.isEditing());
}

// One way for a field to end. The listener hears of it only when the text really changed: Return
// on "old" over "old" tells nobody, and Escape throws the typed text away.
struct EndCase {
    const char* name;
    EditEnd end;
    const char* typed;
    const char* text; // the control's text afterwards
    bool listenerTold;
};

TEST_F(TextEditTest, TheFieldEndsAsTheUserEndsIt) {
    const std::vector<EndCase> cases = {
        {"Return with new text", EditEnd::Return, "Fuzz", "Fuzz", true},
        {"focus loss with new text", EditEnd::FocusLoss, "Fuzz", "Fuzz", true},
        {"Return, text unchanged", EditEnd::Return, "old", "old", false},
        {"Escape keeps the old text", EditEnd::Escape, "Fuzz", "old", false},
    };
    for (const EndCase& c : cases) {
        // The listener belongs to the fixture and outlives each round, so its record is emptied
        // before the next case counts calls.
        listener.heard.clear();
        NotifiedView* parent = add(new NotifiedView({0, 0, 200, 150}));
        TextEdit* edit = addEdit("old");
        edit->setParentView(parent);
        // The script must be in place before the press, because the field opens and ends within
        // the pump that press() runs.
        display->scriptEditField(c.typed, c.end);
        press(30, 20); // opens; the field ends at the same pump
        EXPECT_EQ(fields(), 0) << c.name;
        EXPECT_FALSE(edit->isEditing()) << c.name;
        EXPECT_EQ(frame->getFocusView(), nullptr) << c.name;
        EXPECT_STREQ(edit->text(), c.text) << c.name;
        ASSERT_EQ(listener.heard.size(), c.listenerTold ? 1u : 0u) << c.name;
        if (c.listenerTold) {
            EXPECT_EQ(listener.heard[0].control, edit);
            EXPECT_TRUE(listener.heard[0].withContext) << "a context over the frame's window";
        }
        // Drawn in every case, and the parent hears of the end.
        EXPECT_FALSE(edit->isDirty()) << c.name;
        // Exactly one message is expected per ending, including Escape and unchanged text, where
        // the listener stays silent.
        ASSERT_EQ(parent->messages.size(), 1u) << c.name;
        EXPECT_EQ(parent->messages[0].first, edit);
        EXPECT_EQ(parent->messages[0].second, "LooseFocus");
        // Drops the edit and its parent together, so the next case starts with an empty frame and
        // its press cannot reach an old control.
        frame->removeAll(true);
    }
}

TEST_F(TextEditTest, TheDrawnTextIsTheOneTyped) {
    TextEdit* edit = addEdit("a");
    edit->setBackColor(BlueColor);
    // The reference has the same size and colour but sits 30 pixels lower and gets its text from
    // the constructor, so it shows what the edited control should look like.
    TextEdit* reference = add(new TextEdit({20, 40, 120, 60}, nullptr, 0, "Ab 12"));
    reference->setBackColor(BlueColor);
    display->scriptEditField("Ab 12", EditEnd::Return);
    press(30, 20);
    // The test redraws only the reference. The edit must already have been drawn when its field
    // ended, so a missing draw there shows up as a pixel difference.
    frame->redraw(reference);
    // Both loops include their upper bound, comparing 21 rows of 101 pixels, because the outline
    // is drawn on the right and bottom edges too.
    for (int y = 0; y <= 20; ++y) {
        for (int x = 20; x <= 120; ++x) {
            ASSERT_EQ(pixel(x, 10 + y), pixel(x, 40 + y)) << x << "," << y;
        }
    }
}

TEST_F(TextEditTest, AClickElsewhereOrAnotherFocusViewClosesTheField) {
    TextEdit* edit = addEdit("old");
    press(30, 20);
    ASSERT_TRUE(edit->isEditing());
    press(150, 100); // outside every view: the frame ends the editing
    EXPECT_EQ(fields(), 0);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_TRUE(listener.heard.empty()) << "the field still holds the old text";

    // The focus moving to another view ends it too.
    press(30, 20);
    ASSERT_TRUE(edit->isEditing());
    // This view lives on the stack and is never added to the frame; it only serves as a focus
    // target.
    View other({0, 0, 5, 5});
    frame->setFocusView(&other);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(frame->getFocusView(), &other);
    // Clears the frame's pointer to the local view before that view goes out of scope.
    frame->setFocusView(nullptr);

    // And so does removing every view.
    press(30, 20);
    ASSERT_TRUE(edit->isEditing());
    // The extra reference keeps the edit alive through removeAll(true), so that isEditing() can
    // still be read. The forget() below gives it back and destroys the edit.
    edit->remember();
    frame->removeAll(true);
    EXPECT_EQ(fields(), 0);
    EXPECT_FALSE(edit->isEditing());
    edit->forget();
}

TEST_F(TextEditTest, AControlDestroyedWhileEditingLeavesNoFocusBehind) {
    TextEdit* edit = addEdit("old");
    press(30, 20);
    ASSERT_EQ(frame->getFocusView(), edit);
    // The frame holds the only reference, so this destroys the edit and leaves the pointer
    // dangling. From here on only the display and the frame may be asked.
    frame->removeView(edit, true); // the frame does not end the editing here
    EXPECT_EQ(fields(), 0);
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

struct DoubleClickCase {
    const char* name;
    std::uint32_t systemTime; // the display's double-click interval
    std::vector<std::uint32_t> clicks;
    int opensAt; // index of the click that opens the field; -1 none
};

// A click opens the field when it follows the last counted one by less than the interval: with 500
// ms, a gap of 400 opens and a gap of exactly 500 does not. A click that comes too late counts as
// a new first click, so 1000, 1600, 1700 opens at index 2. The interval never drops below 250 ms,
// which is why a gap of 200 still opens when the system says 100.
TEST_F(TextEditTest, WithTheDoubleClickStyleTwoQuickClicksOpenTheField) {
    const std::vector<DoubleClickCase> cases = {
        {"quick second click", 500, {1000, 1400}, 1},
        {"too slow", 500, {1000, 1500}, -1},
        {"slow, then quick", 500, {1000, 1600, 1700}, 2},
        {"a double click is used up", 500, {1000, 1100, 1200, 1300}, 1},
        {"at least 250 ms", 100, {1000, 1200}, 1},
        {"at tick 0 the first click does not count", 500, {0, 100, 200}, 2},
    };
    for (const DoubleClickCase& c : cases) {
        display->setDoubleClickTime(c.systemTime);
        TextEdit* edit = addEdit("old", DoubleClickStyle);
        int opened = -1;
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            // The clock is set before each press, since the control measures the gap between
            // clicks by the display's tick count.
            display->setTickCount(c.clicks[i]);
            press(30, 20);
            // Keeps the index of the first click that opened the field; later clicks do not
            // overwrite it.
            if (edit->isEditing() && opened < 0) {
                opened = static_cast<int>(i);
            }
        }
        EXPECT_EQ(opened, c.opensAt) << c.name;
        EXPECT_EQ(edit->getDoubleClickTime(), std::max<int>(250, int(c.systemTime))) << c.name;
        frame->removeAll(true);
    }
}

TEST_F(TextEditTest, TextIsBoundedAndMarksDirtyOnlyWhenItChanges) {
    // Longer than the control can hold: of the 300 characters given to the constructor, 255
    // remain.
    const std::string longText(300, 'x');
    TextEdit edit({0, 0, 10, 10}, nullptr, 0, longText.c_str());
    EXPECT_EQ(std::strlen(edit.text()), 255u);
    edit.setDirty(false);
    // Passes the control's own text back in. Equal text must leave the control clean, so no
    // needless redraw follows.
    edit.setText(edit.text());
    EXPECT_FALSE(edit.isDirty());
    // A null text is ignored: neither the text nor the dirty flag changes. Only the constructor
    // turns null into an empty text, as the end of this test shows.
    edit.setText(nullptr);
    EXPECT_FALSE(edit.isDirty());
    edit.setText("Drive");
    EXPECT_TRUE(edit.isDirty());
    char out[TextBufferSize];
    edit.getText(out);
    EXPECT_STREQ(out, "Drive");
    edit.getText(nullptr);

    TextEdit empty({0, 0, 10, 10}, nullptr, 0, nullptr);
    EXPECT_STREQ(empty.text(), "");
}

// Text typed into the field has a limit one below that of text set by the program: 400 typed
// characters leave 254, whereas the constructor keeps 255.
TEST_F(TextEditTest, TypedTextIsCutTo254Characters) {
    TextEdit* edit = addEdit("old");
    display->scriptEditField(std::string(400, 'y'), EditEnd::Return);
    press(30, 20);
    EXPECT_EQ(std::strlen(edit->text()), 254u);
}

// Shared by the two conversions below, which are plain functions and cannot capture a test's
// locals. It outlives a single test, so it is cleared before use.
std::vector<std::string> displayConversions;
// Records the text it was given and writes a fixed "P" whatever the input, so the record alone
// tells which conversion ran and on what text.
void upper(char* text, char* shown) {
    displayConversions.push_back(std::string("plain ") + text);
    std::strcpy(shown, "P");
}
// The data pointer must lead to a zero-terminated string, because it is appended to the record as
// text.
void withData(char* text, char* shown, void* data) {
    displayConversions.push_back(std::string("data ") + text + " " + static_cast<char*>(data));
    std::strcpy(shown, "D");
}

TEST_F(TextEditTest, TheShownTextGoesThroughTheDisplayConversion) {
    TextEdit* edit = addEdit("abc");
    displayConversions.clear();
    edit->setTextEditConvert(upper);
    frame->redraw(edit);
    // Outlives the frame, whose teardown still draws the field through the conversion.
    static char data[] = "extra";
    edit->setTextEditConvert(withData, data);
    frame->redraw(edit);
    // Comparing the whole list shows that each redraw called one conversion exactly once, and that
    // installing the second one replaced the first.
    EXPECT_EQ(displayConversions, (std::vector<std::string>{"plain abc", "data abc extra"}));
    // The field still shows the text itself.
    press(30, 20);
    EXPECT_EQ(lastField().text, "abc");
}

TEST_F(TextEditTest, TheFieldIsPlacedByTheContextsOffset) {
    TextEdit* edit = addEdit("abc");
    platform::Device* device = frame->getWindow()->acquireDevice();
    {
        // The inner block ends the context before releaseDevice() hands back the device it draws
        // on.
        DrawContext context(frame, device, frame->getWindow());
        // The offset is added to the control's corner, so the field's left edge becomes 20 + 5 =
        // 25 and its top 10 + 6 = 16.
        context.setOffset({5, 6});
        frame->setFocusView(edit);
        edit->takeFocus(&context);
    }
    frame->getWindow()->releaseDevice(device);
    EXPECT_EQ(lastField().rect.left, 25);
    EXPECT_EQ(lastField().rect.top, 16);
    EXPECT_TRUE(edit->isEditing());
    // A second open while the field is open does nothing.
    edit->takeFocus(nullptr);
    // The record counts every opening and not just the fields still open, so a size of one proves
    // that the second call added none.
    EXPECT_EQ(display->openedEditFields().size(), 1u);
}

// Numeric edit ------------------------------------------------------------------------------

class NumericEditTest : public TextEditTest {
protected:
    // The default range of 0 to 100 makes the normalised value the number divided by 100. The text
    // starts empty and stays so until something is typed or a string conversion is set.
    NumericEdit* addNumber(int style = 0, float min = 0.0f, float max = 100.0f) {
        auto* edit = add(new NumericEdit({20, 10, 120, 30}, &listener, 3, "", nullptr, style));
        edit->setMin(min);
        edit->setMax(max);
        return edit;
    }
};

struct TypedCase {
    const char* typed;
    float number;     // the number afterwards (clamped by the listener's getValue)
    float normalised; // what the listener reads
};

// A comma counts as the decimal point, so "1,5" gives 1.5 and the listener reads 0.015. Parsing
// stops at the first character that does not fit, so "4,5 dB" gives 4.5, and text without a number
// gives 0. Numbers outside the range are clamped: "150" ends at 100.
TEST_F(NumericEditTest, TypedTextBecomesTheNumberCommasIncluded) {
    const std::vector<TypedCase> cases = {
        {"1,5", 1.5f, 0.015f}, {"2.25", 2.25f, 0.0225f}, {" 7", 7.0f, 0.07f},   {"abc", 0.0f, 0.0f},
        {"-", 0.0f, 0.0f},     {"nan", 0.0f, 0.0f},      {"150", 100.0f, 1.0f}, {"-3", 0.0f, 0.0f},
        {"1e1", 10.0f, 0.1f},  {"4,5 dB", 4.5f, 0.045f},
    };
    for (const TypedCase& c : cases) {
        listener.heard.clear();
        NumericEdit* edit = addNumber();
        display->scriptEditField(c.typed, EditEnd::Return);
        press(30, 20);
        EXPECT_EQ(edit->getNumber(), c.number) << c.typed;
        // Expected for "abc" and "-" too, although the number stays 0: the listener is told
        // because the text changed, not because the number did.
        ASSERT_EQ(listener.heard.size(), 1u) << c.typed;
        EXPECT_FLOAT_EQ(listener.heard[0].value, c.normalised) << c.typed;
        EXPECT_FALSE(std::isnan(listener.heard[0].value));
        frame->removeAll(true);
    }
    // The commas are replaced in the text itself.
    NumericEdit* edit = addNumber();
    display->scriptEditField("0,25", EditEnd::Return);
    press(30, 20);
    EXPECT_STREQ(edit->text(), "0.25");
}

TEST_F(NumericEditTest, AnUnchangedOrCancelledEditLeavesTheNumber) {
    for (EditEnd end : {EditEnd::Return, EditEnd::Escape}) {
        NumericEdit* edit = addNumber();
        edit->setNumber(42.0f);
        // Without a string conversion the control's text is empty even at 42, so typing "" and
        // pressing Return counts as unchanged. The "7" is dropped by Escape.
        display->scriptEditField(end == EditEnd::Escape ? "7" : "", end);
        press(30, 20);
        EXPECT_EQ(edit->getNumber(), 42.0f);
        EXPECT_TRUE(listener.heard.empty());
        frame->removeAll(true);
    }
}

void twoDecimals(float value, char* text) {
    platform::formatFixed(text, TextBufferSize, value, 2);
}
// Writes 36 characters and ignores the value, to go past the 15 that the number's text may keep.
void tooLong(float, char* text) {
    std::strcpy(text, "0123456789abcdefghijklmnopqrstuvwxyz");
}

// Over the range -10 to 10, a normalised 0.75 becomes -10 + 0.75 * 20 = 5, and 0.25 becomes -5.
// Values beyond the range are clamped: 2.0 would give 30 and is held at 10.
TEST_F(NumericEditTest, ValuesAreNormalisedAndTheTextFollowsTheNumber) {
    NumericEdit edit({0, 0, 10, 10}, nullptr, 0, "");
    edit.setMin(-10.0f);
    edit.setMax(10.0f);
    edit.setValue(0.75f);
    EXPECT_EQ(edit.getNumber(), 5.0f);
    EXPECT_STREQ(edit.text(), "") << "without a conversion the text stays empty";
    edit.setStringConvert(twoDecimals);
    edit.setValue(0.25f);
    EXPECT_STREQ(edit.text(), "-5.00");
    EXPECT_EQ(edit.getValue(), 0.25f);
    edit.setNumber(30.0f);
    EXPECT_EQ(edit.getNumber(), 10.0f) << "clamped";
    EXPECT_EQ(edit.getValue(), 1.0f);
    edit.setValue(2.0f);
    EXPECT_EQ(edit.getNumber(), 10.0f);

    // The field's text keeps 15 characters whatever the conversion writes.
    edit.setStringConvert(tooLong);
    edit.setNumber(1.0f);
    EXPECT_STREQ(edit.text(), "0123456789abcde");

    // The typed text read back and clamped.
    edit.setText("55,5");
    EXPECT_EQ(edit.valueFromText(), 10.0f);
    edit.setText("-2,5");
    EXPECT_EQ(edit.valueFromText(), -2.5f);

    // An empty range has one normalised value.
    edit.setMin(3.0f);
    // With the minimum equal to the maximum, dividing by the range would divide by zero, so the
    // normalised value is fixed at 0.
    edit.setMax(3.0f);
    EXPECT_EQ(edit.getValue(), 0.0f);
}

TEST_F(NumericEditTest, TheFontSizeSelectsTheLastFontOfThatSize) {
    struct Case {
        int size;
        int font;
        int storedSize;
    };
    // A size of zero or less is stored as 10 and selects that size's font. Several fonts may share
    // a size, and the last one wins.
    for (const Case& c :
         {Case{12, FontNormal, 12}, Case{18, FontVeryBig, 18}, Case{13, FontSymbol, 13},
          Case{0, FontSmaller, 10}, Case{-4, FontSmaller, 10}, Case{20, FontBig, 20}}) {
        NumericEdit edit({0, 0, 10, 10}, nullptr, 0, "");
        edit.setFont(FontBig);
        edit.setFontSize(c.size);
        EXPECT_EQ(edit.getFont(), c.font) << c.size;
        EXPECT_EQ(edit.getFontSize(), c.storedSize) << c.size;
    }
}

// No string conversion is set, so the text itself stays empty, yet the control must draw 50 as
// "50.00", pixel for pixel like a plain edit holding that text.
TEST_F(NumericEditTest, DrawShowsTheNumberThroughItsOwnConversion) {
    auto* edit = addNumber();
    edit->setNumber(50.0f);
    auto* reference = add(new TextEdit({20, 40, 120, 60}, nullptr, 0, "50.00"));
    frame->redraw(edit);
    frame->redraw(reference);
    for (int y = 0; y <= 20; ++y) {
        for (int x = 20; x <= 120; ++x) {
            ASSERT_EQ(pixel(x, 10 + y), pixel(x, 40 + y)) << x << "," << y;
        }
    }
}

// A drag of the mouse, as the tracking loop reads it: the press, the moves, the release.
struct DragCase {
    const char* name;
    platform::InputState held; // buttons and keys during the moves
    std::vector<int> moves;    // vertical positions after the press at v = 20
    float start;               // the number before
    float expected;            // the number after
};

// One pixel up adds 0.01 of the range, so 10 pixels add 10 to a number between 0 and 100. With
// Shift the rate is 0.0015, and 100 pixels add 15. Positions are relative to the press at 20: the
// moves to 15 and 30 go up 5, then down 15, which takes 50 to 55 and then 40.
TEST_F(NumericEditTest, DraggingMovesTheValueAtTheDragRates) {
    const platform::InputState left{.left = true};
    const platform::InputState shift{.left = true, .shift = true};
    const platform::InputState control{.left = true, .control = true};
    const std::vector<DragCase> cases = {
        {"10 pixels up", left, {10}, 50.0f, 60.0f},
        {"10 pixels down in two steps", left, {15, 30}, 50.0f, 40.0f},
        {"100 pixels up covers the whole range", left, {-80}, 0.0f, 100.0f},
        {"beyond the top clamps", left, {-200}, 50.0f, 100.0f},
        {"fine with Shift", shift, {-80}, 50.0f, 65.0f},
        {"Control while dragging sets the default", control, {0}, 20.0f, 50.0f},
    };
    for (const DragCase& c : cases) {
        listener.heard.clear();
        editor.idleSteps = 0;
        NumericEdit* edit = addNumber(DragValueStyle);
        edit->setNumber(c.start);
        // The press itself carries the left button alone, and Shift or Control joins in with the
        // moves. Control held at the press would set the default straight away, which is a
        // different case.
        std::vector<InputStep> steps{{left, screen(30, 20)}};
        for (int v : c.moves) {
            steps.push_back({c.held, screen(30, v)});
        }
        // The release repeats the last position, so it adds no movement of its own.
        steps.push_back({{}, screen(30, c.moves.back())});
        pressThen(steps);
        EXPECT_NEAR(edit->getNumber(), c.expected, 1e-3) << c.name;
        EXPECT_TRUE(edit->wasDragged()) << c.name;
        EXPECT_FALSE(edit->isEditing()) << "a drag opens no field: " << c.name;
        // One pass per step until the release, each telling the listener and idling; then the
        // listener once more.
        const int passes = static_cast<int>(c.moves.size()) + 1;
        // For the moves 15 and 30 this means 3 idle steps and 4 calls to the listener.
        EXPECT_EQ(editor.idleSteps, passes) << c.name;
        EXPECT_EQ(listener.heard.size(), std::size_t(passes + 1)) << c.name;
        EXPECT_EQ(display->cursor(window()), platform::CursorShape::Saved) << c.name;
        frame->removeAll(true);
    }
}

TEST_F(NumericEditTest, CustomDragRatesApply) {
    NumericEdit* edit = addNumber(DragValueStyle);
    // The first rate applies without Shift: 10 pixels up at 0.001 are 0.01 of the range, so 50
    // becomes 51.
    edit->setDragRates(0.001f, 0.0001f);
    edit->setNumber(50.0f);
    pressThen(
        {{{.left = true}, screen(30, 20)}, {{.left = true}, screen(30, 10)}, {{}, screen(30, 10)}});
    EXPECT_NEAR(edit->getNumber(), 51.0f, 1e-3);
}

TEST_F(NumericEditTest, ControlClickSetsTheDefaultAndAStillClickOpensTheField) {
    NumericEdit* edit = addNumber(DragValueStyle);
    edit->setNumber(10.0f);
    platform::CursorShape during = platform::CursorShape::Saved;
    // The resize cursor is shown only while the tracking loop runs, so it is sampled from the idle
    // step inside that loop.
    editor.onIdle = [&] { during = display->cursor(window()); };
    pressThen({{{.left = true, .control = true}, screen(30, 20)}, {{}, screen(30, 20)}});
    EXPECT_EQ(edit->getNumber(), 50.0f) << "the default value, 0.5 of the range";
    EXPECT_EQ(during, platform::CursorShape::ResizeNorthSouth);
    EXPECT_EQ(display->cursor(window()), platform::CursorShape::Saved);
    EXPECT_FALSE(edit->wasDragged());
    EXPECT_TRUE(edit->isEditing()) << "released inside without a move";
    EXPECT_EQ(frame->getFocusView(), edit);
    frame->setFocusView(nullptr);

    // Released outside: no field.
    pressThen({{{.left = true}, screen(30, 20)}, {{}, screen(190, 140)}});
    EXPECT_FALSE(edit->isEditing());
}

TEST_F(NumericEditTest, WithoutTheDragStyleAClickOpensTheField) {
    NumericEdit* edit = addNumber();
    edit->setNumber(10.0f);
    press(30, 20);
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(editor.idleSteps, 0) << "no tracking loop";
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(NumericEditTest, TheDragEndsWhenTheWindowGoesAway) {
    NumericEdit* edit = addNumber(DragValueStyle);
    edit->setNumber(50.0f);
    // The button stays down for good; the host closes the editor's window during the drag.
    editor.onIdle = [&] {
        // Destroys the host in the third pass and pumps at once, so the window disappears while
        // the tracking loop is still on the stack.
        if (editor.idleSteps == 3) {
            display->postDestroy(host);
            display->pump();
        }
        if (editor.idleSteps > 50) {
            display->setInput({{}, screen(30, 20)}); // let a faulty loop end
        }
    };
    pressThen({{{.left = true}, screen(30, 20)}, {{.left = true}, screen(30, 10)}});
    EXPECT_FALSE(frame->isOpen());
    // The loop must notice the closed window before it idles again, although the button still
    // reads as held.
    EXPECT_EQ(editor.idleSteps, 3);
    EXPECT_FALSE(edit->isEditing());
    // The movement made before the window closed is kept: 10 pixels up from 50. The edit can still
    // be read because the frame object lives until TearDown() forgets it.
    EXPECT_NEAR(edit->getNumber(), 60.0f, 1e-3);
}

} // namespace
} // namespace gravelmor::gui
