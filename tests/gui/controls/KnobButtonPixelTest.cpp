// Knobs and buttons drawn on every backend's device, checked at the pixels that show the value:
// the pointer's tip, the handle's position, the film-strip frame, the button image chosen.
#include "TestWindow.h"
#include "gui/Bitmap.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"

#include <gtest/gtest.h>
#include <string>

namespace gravelmor::gui {
namespace {

using platform::ColorRef;
using platform::makeColorRef;
using test::PaintTarget;

// Compiled into the test as bitmap resources (see the test list): a 32 x 32 knob face of one
// colour; a 5 x 5 red handle with white (transparent) corners; a strip of 63 frames of 32 rows,
// 8 pixels wide, frame i in (4i, 252 - 4i, 0x80); a 20 x 40 toggle, green above and dark red
// below; a 20 x 44 kick image, two grey rows, blue off, orange on, two grey rows; 20 x 20 off
// and on images of one colour each.
constexpr int FaceId = 3101;
constexpr int HandleId = 3102;
constexpr int StripId = 3103;
constexpr int OnOffId = 3104;
constexpr int KickId = 3105;
constexpr int OffId = 3106;
constexpr int OnId = 3107;

constexpr ColorRef Face = makeColorRef(0x20, 0x30, 0x40);
constexpr ColorRef HandleRed = makeColorRef(0xE0, 0x10, 0x10);
constexpr ColorRef ToggleOff = makeColorRef(0x00, 0x80, 0x00);
constexpr ColorRef ToggleOn = makeColorRef(0x80, 0x00, 0x00);
constexpr ColorRef KickOff = makeColorRef(0x10, 0x60, 0xA0);
constexpr ColorRef KickOn = makeColorRef(0xA0, 0x60, 0x10);
constexpr ColorRef HandleOff = makeColorRef(0x30, 0x30, 0x90);
constexpr ColorRef HandleOn = makeColorRef(0xF0, 0xC0, 0x20);
constexpr ColorRef Grey = makeColorRef(127, 127, 127);
constexpr ColorRef White = makeColorRef(255, 255, 255);

ColorRef stripFrame(int i) {
    return makeColorRef(std::uint8_t(i * 4), std::uint8_t(252 - i * 4), 0x80);
}

// The controls stand at (10, 10) of a 64 x 64 window of blue.
constexpr int X = 10;
constexpr int Y = 10;

class Bitmaps {
public:
    Bitmaps(std::initializer_list<int> ids) {
        for (int id : ids) {
            bitmaps_.push_back(new Bitmap(id));
        }
    }
    ~Bitmaps() {
        for (Bitmap* b : bitmaps_) {
            b->forget();
        }
    }
    Bitmap* operator[](std::size_t i) { return bitmaps_[i]; }

private:
    std::vector<Bitmap*> bitmaps_;
};

struct PointerCase {
    float value;
    Point tip; // knob coordinates of the pointer's tip pixel
};

TEST(KnobPixels, ThePointerIsAShadowLineWithALightLineAboveIt) {
    Bitmaps art{FaceId};
    ASSERT_EQ(art[0]->getWidth(), 32) << "the test bitmaps are compiled in";
    // The tip pixel of the shadow line is one left of the pointer point.
    const PointerCase cases[] = {{0.0f, {6, 25}}, {0.5f, {15, 3}}, {1.0f, {24, 25}}};
    for (const PointerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* knob = new Knob({X, Y, X + 32, Y + 32}, nullptr, 0, art[0], nullptr, {0, 0});
        knob->setValue(c.value);
        knob->draw(&context);
        EXPECT_FALSE(knob->isDirty());
        EXPECT_EQ(target.pixel(X + c.tip.h, Y + c.tip.v), Grey);
        EXPECT_EQ(target.pixel(X + c.tip.h + 1, Y + c.tip.v - 1), White);
        // The face everywhere else, inside the knob only.
        EXPECT_EQ(target.pixel(X, Y + 12), Face);
        EXPECT_EQ(target.pixel(X + 31, Y + 12), Face);
        EXPECT_EQ(target.paintedBox().left, X);
        EXPECT_EQ(target.paintedBox().bottom, Y + 32);
        knob->forget();
    }
}

TEST(KnobPixels, TheHandleBitmapIsCentredOnThePointerPoint) {
    Bitmaps art{FaceId, HandleId};
    // With the 5-pixel handle the inset is 5: value 0 points at (8, 24), 1 at (24, 24).
    const PointerCase cases[] = {{0.0f, {8, 24}}, {0.5f, {16, 5}}, {1.0f, {24, 24}}};
    for (const PointerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* knob = new Knob({X, Y, X + 32, Y + 32}, nullptr, 0, art[0], art[1], {0, 0});
        EXPECT_EQ(knob->getInsetValue(), 5);
        knob->setValue(c.value);
        knob->draw(&context);
        const int cx = X + c.tip.h;
        const int cy = Y + c.tip.v;
        EXPECT_EQ(target.pixel(cx, cy), HandleRed);
        EXPECT_EQ(target.pixel(cx - 2, cy), HandleRed);
        EXPECT_EQ(target.pixel(cx + 2, cy + 1), HandleRed);
        EXPECT_EQ(target.pixel(cx - 3, cy), Face);
        EXPECT_EQ(target.pixel(cx + 3, cy), Face);
        EXPECT_EQ(target.pixel(cx - 2, cy - 2), Face) << "the corners are transparent";
        knob->forget();
    }
}

TEST(KnobPixels, TheBackgroundComesFromItsOffsetAndHonoursTheTransparencyFlag) {
    Bitmaps art{StripId, HandleId};
    {
        // The strip's third frame as a plain knob's face.
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* knob = new Knob({X, Y, X + 8, Y + 32}, nullptr, 0, art[0], nullptr, {0, 64});
        knob->setValue(0.5f);
        knob->draw(&context);
        EXPECT_EQ(target.pixel(X, Y + 31), stripFrame(2));
        knob->forget();
    }
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        // The handle image as a 5 x 5 face: its corners are white.
        auto* knob = new Knob({X, Y, X + 5, Y + 5}, nullptr, 0, art[1], nullptr, {0, 0});
        knob->setColorHandle({0, 255, 0, 0});
        knob->setColorShadowHandle({0, 255, 0, 0});
        knob->setTransparency(transparent);
        knob->draw(&context);
        EXPECT_EQ(target.isBackground(X + 4, Y), transparent);
        EXPECT_EQ(target.pixel(X + 2, Y + 4), HandleRed);
        knob->forget();
    }
}

TEST(KnobPixels, TheFilmStripShowsTheFrameOfTheValue) {
    Bitmaps art{StripId};
    const std::pair<float, int> cases[] = {
        {0.0f, 0}, {0.5f, 31}, {0.999f, 61}, {1.0f, 62}, {0.25f, 15}};
    for (const auto& [value, frame] : cases) {
        SCOPED_TRACE(std::to_string(value));
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* knob = new AnimKnob({X, Y, X + 8, Y + 32}, nullptr, 0, 63, 32, art[0], {0, 0});
        knob->setValue(value);
        knob->draw(&context);
        // The whole frame, top row to bottom row: no part of a neighbour.
        EXPECT_EQ(target.pixel(X, Y), stripFrame(frame));
        EXPECT_EQ(target.pixel(X + 7, Y + 31), stripFrame(frame));
        EXPECT_TRUE(target.isBackground(X + 8, Y + 16)) << "no pointer, nothing outside";
        knob->forget();
    }
}

TEST(ButtonPixels, OnOffButtonShowsTheLowerHalfWhenOn) {
    Bitmaps art{OnOffId};
    const std::pair<float, ColorRef> cases[] = {
        {0.0f, ToggleOff}, {1.0f, ToggleOn}, {0.5f, ToggleOn}, {-1.0f, ToggleOn}};
    for (const auto& [value, colour] : cases) {
        SCOPED_TRACE(std::to_string(value));
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* button = new OnOffButton({X, Y, X + 20, Y + 20}, nullptr, 0, art[0]);
        button->setValue(value);
        button->draw(&context);
        EXPECT_EQ(target.pixel(X, Y), colour);
        EXPECT_EQ(target.pixel(X + 19, Y + 19), colour);
        EXPECT_TRUE(target.isBackground(X + 10, Y + 20));
        button->forget();
    }
}

TEST(ButtonPixels, KickButtonShowsTheOnImageOneImageHeightBelow) {
    Bitmaps art{KickId};
    // Value 2 is held to the maximum first.
    const std::pair<float, ColorRef> cases[] = {
        {0.0f, KickOff}, {1.0f, KickOn}, {2.0f, KickOn}, {-3.0f, KickOff}};
    for (const auto& [value, colour] : cases) {
        SCOPED_TRACE(std::to_string(value));
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* button = new KickButton({X, Y, X + 20, Y + 20}, nullptr, 0, 20, art[0], {0, 2});
        button->setValue(value);
        button->draw(&context);
        EXPECT_EQ(target.pixel(X, Y), colour);
        EXPECT_EQ(target.pixel(X + 19, Y + 19), colour);
        EXPECT_LE(button->getValue(), 1.0f);
        EXPECT_GE(button->getValue(), 0.0f);
        button->forget();
    }
}

TEST(ButtonPixels, HandleButtonDrawsTheHandleWhenOnAndNothingWithoutBothBitmaps) {
    Bitmaps art{OffId, OnId};
    for (const auto& [value, colour] :
         {std::pair{0.0f, HandleOff}, std::pair{1.0f, HandleOn}, std::pair{0.2f, HandleOn}}) {
        SCOPED_TRACE(std::to_string(value));
        PaintTarget target(64, 64);
        DrawContext context(nullptr, target.device(), target.window());
        auto* button = new HandleButton({X, Y, X + 20, Y + 20}, nullptr, 0, art[0], art[1], {0, 0});
        button->setValue(value);
        button->draw(&context);
        EXPECT_EQ(target.pixel(X + 5, Y + 5), colour);
        EXPECT_FALSE(button->isDirty());
        button->forget();
    }
    PaintTarget target(64, 64);
    DrawContext context(nullptr, target.device(), target.window());
    auto* bare = new HandleButton({X, Y, X + 20, Y + 20}, nullptr, 0, art[0], nullptr, {0, 0});
    bare->draw(&context);
    EXPECT_EQ(target.paintedCount(), 0);
    EXPECT_TRUE(bare->isDirty()) << "a button that drew nothing stays dirty";
    bare->forget();
}

} // namespace
} // namespace gravelmor::gui
