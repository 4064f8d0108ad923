/*
 * Runs the X11 display backend against a virtual X server. Each test plays the host through the
 * fixture's own connection, host_, where it makes parent windows and sends clicks, keys and moves;
 * the display under test creates child windows inside them and reports paints and presses to a
 * RecordingSink. The two sides are separate clients, so the host's requests are pushed through
 * with XSync before the display is expected to notice them, and events reach a sink only when the
 * display is pumped or asked for one paint. Results are then read back from outside, as window
 * pixels, client counts or server resources.
 */
#include "X11Fixture.h"
#include "XvfbEnvironment.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/x11/X11Backend.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <future>

namespace gravelmor::testing {
namespace {

using platform::acquireDisplay;
using platform::CursorShape;
namespace x11 = platform::x11;

// A namespace-scope variable, so that its initializer registers the environment before main runs
// the tests. GoogleTest owns the object from then on and deletes it; nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Connection ---------------------------------------------------------------------------------

using Connection = X11Test;

// The server's client list tells one shared connection from two: with two holders the count must
// be one above its starting value, not two. All counts are compared with the one taken first,
// which leaves out whatever else is connected.
TEST_F(Connection, TwoHoldersShareOneConnectionAndTheLastReleaseClosesIt) {
    const std::size_t before = clients().size();
    auto first = acquireDisplay();
    ASSERT_NE(first, nullptr);
    auto second = acquireDisplay();
    EXPECT_EQ(first.get(), second.get());
    XSync(host_, False);
    EXPECT_EQ(clients().size(), before + 1);

    // The second holder is still there, so this release may change nothing. Only the reset of the
    // second one takes the count back to where it began.
    first.reset();
    XSync(host_, False);
    EXPECT_EQ(clients().size(), before + 1) << "closed while a holder remained";
    second.reset();
    // The server notices the closed socket on its own time.
    EXPECT_TRUE(waitUntil([&] { return clients().size() == before; }));

    // After the last release no trace of the closed display may be handed out: this call has to
    // open a new connection, which brings the count to one above the start once more.
    auto again = acquireDisplay();
    ASSERT_NE(again, nullptr) << "a released display must open again";
    EXPECT_TRUE(waitUntil([&] { return clients().size() == before + 1; }));
}

TEST_F(Connection, NoReachableServerAnswersNullWithOneLine) {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":64999", 1);
    ::testing::internal::CaptureStderr();
    auto none = acquireDisplay();
    const std::string opened = ::testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process and later tests find their server through it,
    // so it is put back before the results are looked at.
    setenv("DISPLAY", display.c_str(), 1);

    EXPECT_EQ(none, nullptr);
    // Counting line ends checks two things at once: that the failure is reported at all, and that
    // it is reported by a single finished line.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1) << opened;
}

TEST_F(Connection, ClockFollowsRealTimeAcrossASleep) {
    auto display = acquireDisplay();
    ASSERT_NE(display, nullptr);
    const std::uint32_t before = display->tickCount();
    display->sleep(20);
    // For example, a start of 0xFFFFFFFA and an end of 0x10 give 22, although the count passed
    // zero in between.
    const std::uint32_t slept = display->tickCount() - before; // unsigned: wraps correctly
    EXPECT_GE(slept, 20u);
    // The upper bound is wide enough for a busy machine but still catches a wrong unit: 20 ms
    // counted in microseconds would be at least 20000.
    EXPECT_LT(slept, 2000u);
}

// Painting -----------------------------------------------------------------------------------

// Every case runs over shared memory and over plain XPutImage.
class Painting : public X11Test, public ::testing::WithParamInterface<bool> {
protected:
    // The display is constructed directly instead of through acquireDisplay, because only the
    // constructor lets the test choose between shared memory and XPutImage. The second assertion
    // makes sure that the choice took effect; without it a silent fallback would run the same path
    // twice under two names.
    void SetUp() override {
        X11Test::SetUp();
        ::Display* connection = XOpenDisplay(nullptr);
        ASSERT_NE(connection, nullptr);
        display_ = std::make_shared<x11::X11Display>(connection, GetParam());
        ASSERT_EQ(display_->sharedMemory(), GetParam()) << "Xvfb offers MIT-SHM locally";
    }
    void TearDown() override {
        // The display goes before the base fixture is taken down, the reverse of SetUp. The child
        // windows are locals of the test bodies and are gone by now.
        display_.reset();
        X11Test::TearDown();
    }
    std::shared_ptr<x11::X11Display> display_;
};

// Rectangles are left, top, right, bottom with the last two exclusive: 10 to 321 by 20 to 234 is a
// window of 311 x 214. The first paint must cover all of it, in the child's own coordinates, so
// its dirty rectangle starts at 0, 0.
TEST_P(Painting, ChildInsideParentShowsWhatTheSinkPaints) {
    const ::Window parent = topLevel(30, 40, 400, 300, 0x808080);
    RecordingSink sink;
    auto child = display_->createChild(parent, {10, 20, 10 + 311, 20 + 214}, sink);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.paints > 0; }));
    EXPECT_EQ(box(sink.lastDirty), (Box{0, 0, 311, 214}));

    const ::Window w = ::Window(child->handle());
    // The four corners and the middle. The last column is 310 and the last row 213, so a picture
    // one pixel short on either side fails here.
    for (auto [x, y] : {std::pair{0, 0}, {310, 0}, {0, 213}, {310, 213}, {155, 107}}) {
        EXPECT_EQ(pixelAt(w, x, y), asPixel(sink.fill)) << x << "," << y;
    }
    // Placed at the rectangle's corner inside the parent, which shows around it.
    EXPECT_EQ(pixelAt(parent, 10, 20), asPixel(sink.fill));
    // One pixel left of the child and the one diagonally past its last pixel: (321, 234) belongs
    // to the parent because the right and bottom edges are exclusive.
    EXPECT_EQ(pixelAt(parent, 9, 20), 0x808080u);
    EXPECT_EQ(pixelAt(parent, 10 + 311, 20 + 214), 0x808080u);
    // Screen position is the parent's (30, 40) plus the child's (10, 20), which gives (40, 60).
    EXPECT_EQ(box(child->screenRect()), (Box{40, 60, 40 + 311, 60 + 214}));
}

TEST_P(Painting, InvalidatedAreaIsPaintedOnceAndShownOnlyThere) {
    const ::Window parent = topLevel(0, 0, 400, 300);
    RecordingSink a, b;
    auto first = display_->createChild(parent, {0, 0, 100, 100}, a);
    auto second = display_->createChild(parent, {150, 0, 250, 100}, b);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return a.paints == 1 && b.paints == 1; }));
    // Both first paints are used up by the wait above. The sum of 2 below then proves that a pump
    // without invalidation adds no paint to either window.
    EXPECT_FALSE(display_->deliverOnePaint()) << "nothing is pending";
    display_->pump();
    EXPECT_EQ(a.paints + b.paints, 2) << "an idle pump paints nothing";

    const platform::ColorRef old = a.fill;
    // A new colour for both sinks makes repainted pixels distinguishable from those that were left
    // alone, which still have the old one.
    a.fill = b.fill = platform::makeColorRef(0xE0, 0x10, 0x30);
    // The two areas do not touch, yet they end in one paint: left and top come from the first,
    // right and bottom from the second, giving (10, 10, 55, 70). The second window's area starts
    // at -20 and is cut to (0, 0, 5, 5).
    first->invalidate({10, 10, 30, 20});
    first->invalidate({50, 60, 55, 70});
    second->invalidate({-20, -20, 5, 5});
    // One paint per call, each window once, with the union of what was invalidated.
    EXPECT_TRUE(display_->deliverOnePaint());
    EXPECT_TRUE(display_->deliverOnePaint());
    // Two windows were waiting, so two calls succeed and the third finds nothing. Separate paints
    // for the two areas of the first window would make this call return true.
    EXPECT_FALSE(display_->deliverOnePaint());
    EXPECT_EQ(a.paints, 2);
    EXPECT_EQ(b.paints, 2);
    EXPECT_EQ(box(a.lastDirty), (Box{10, 10, 55, 70}));
    EXPECT_EQ(box(b.lastDirty), (Box{0, 0, 5, 5})) << "clipped to the window";

    const ::Window w = ::Window(first->handle());
    EXPECT_EQ(pixelAt(w, 10, 10), asPixel(a.fill));
    // (54, 69) is the last pixel inside the union and (55, 69) the first one past its right edge,
    // so the shown area is checked to the pixel.
    EXPECT_EQ(pixelAt(w, 54, 69), asPixel(a.fill));
    EXPECT_EQ(pixelAt(w, 9, 10), asPixel(old)) << "drawn outside the dirty area, not shown";
    EXPECT_EQ(pixelAt(w, 55, 69), asPixel(old));
}

TEST_P(Painting, DrawingOnTheDeviceShowsWhenItIsReleased) {
    const ::Window parent = topLevel(0, 0, 200, 200);
    RecordingSink sink;
    auto child = display_->createChild(parent, {0, 0, 120, 80}, sink);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.paints > 0; }));
    // A device taken outside any paint, as a view does when it draws at once. What is drawn on it
    // needs no invalidation to be seen: the release is what brings it to the window.
    platform::Device* device = child->acquireDevice();
    ASSERT_NE(device, nullptr);
    platform::Brush green = platform::createSolidBrush(platform::makeColorRef(0, 0xFF, 0));
    // Pixels 5 to 14 turn green in both directions. (15, 15), checked below, is the first one
    // outside and keeps the colour of the paint.
    device->fillRect({5, 5, 15, 15}, green);
    platform::deleteBrush(green);
    child->releaseDevice(device);
    XSync(host_, False);
    EXPECT_EQ(pixelAt(::Window(child->handle()), 5, 5), 0x00FF00u);
    EXPECT_EQ(pixelAt(::Window(child->handle()), 15, 15), asPixel(sink.fill));
}

TEST_P(Painting, ADeviceTakenInsideAPaintShowsTheWindowOnlyWhenThePaintIsDone) {
    // A frame's paint draws the background over everything, then each view; a view may make an
    // off-screen surface with the window's device on the way.
    const ::Window parent = topLevel(0, 0, 200, 200);
    struct LayeredSink : RecordingSink {
        platform::ChildWindow* window = nullptr;
        platform::ColorRef view = platform::makeColorRef(0xF0, 0xE0, 0x10);
        void paint(platform::Device& device, const DeviceRect& dirty) override {
            RecordingSink::paint(device, dirty);
            // The pointer is still null during the first paint, so the device is taken and
            // released only in the second one, the paint under test. At this moment the background
            // already covers the view's old picture and the view has not been drawn again.
            if (window) {
                window->releaseDevice(window->acquireDevice());
            }
            platform::Brush brush = platform::createSolidBrush(view);
            device.fillRect({60, 40, 100, 70}, brush);
            platform::deleteBrush(brush);
        }
    } sink;
    auto child = display_->createChild(parent, {0, 0, 120, 80}, sink);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.paints > 0; }));
    // Set only after a complete first paint, when the view is on the screen. The exposed area then
    // lies away from the view: if the inner release showed the window, the bare background would
    // appear at (70, 50), and the final showing of the 10 x 10 area would not cover it up again.
    sink.window = child.get();
    // A small part is exposed, away from the view.
    child->invalidate({0, 0, 10, 10});
    ASSERT_TRUE(display_->deliverOnePaint());
    XSync(host_, False);
    const ::Window w = ::Window(child->handle());
    EXPECT_EQ(pixelAt(w, 70, 50), asPixel(sink.view)) << "the window was shown half drawn";
    EXPECT_EQ(pixelAt(w, 5, 5), asPixel(sink.fill));
}

TEST_P(Painting, ResizedWindowPaintsItsNewArea) {
    const ::Window parent = topLevel(0, 0, 400, 300);
    RecordingSink sink;
    auto child = display_->createChild(parent, {0, 0, 100, 50}, sink);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.paints > 0; }));
    sink.fill = platform::makeColorRef(0x10, 0xA0, 0x10);
    const int before = sink.paints;
    child->setSize(300, 200);
    ASSERT_TRUE(pumpUntil(*display_, [&] {
        // The growth need not arrive as a single paint, so the wait looks for a dirty rectangle
        // that reaches the new bottom right corner and not merely for one more paint.
        return sink.paints > before && sink.lastDirty.right == 300 && sink.lastDirty.bottom == 200;
    }));
    EXPECT_EQ(pixelAt(::Window(child->handle()), 299, 199), asPixel(sink.fill));
    EXPECT_EQ(box(child->screenRect()), (Box{0, 0, 300, 200}));

    // Resized through the parent walk's primitive instead, and by another client.
    display_->resize(child->handle(), 150, 120);
    // Read without pumping first: after a resize made through the display itself the new size must
    // be known at once.
    EXPECT_EQ(box(child->screenRect()), (Box{0, 0, 150, 120}));
    // Here the host resizes the window, so the display learns of it only through an event. The
    // width grows from 150 to 250 while the height shrinks from 120 to 60; the wait below
    // therefore looks at the right edge, where new area appeared.
    XResizeWindow(host_, ::Window(child->handle()), 250, 60);
    XSync(host_, False);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.lastDirty.right == 250; }));
    EXPECT_EQ(pixelAt(::Window(child->handle()), 249, 59), asPixel(sink.fill));

    // The idle step inside a tracking loop, which paints and leaves other events queued, sees
    // the new size before it paints the area the growth exposed.
    XResizeWindow(host_, ::Window(child->handle()), 280, 90);
    XSync(host_, False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Only deliverOnePaint is called, never pump, so the new size has to be picked up by the paint
    // step itself. The deadline turns a size that never arrives into a failed comparison below
    // instead of an endless loop.
    while (sink.lastDirty.bottom != 90 && std::chrono::steady_clock::now() < end) {
        display_->deliverOnePaint();
    }
    EXPECT_EQ(box(sink.lastDirty), (Box{0, 0, 280, 90}));
    XSync(host_, False);
    EXPECT_EQ(pixelAt(::Window(child->handle()), 279, 89), asPixel(sink.fill));
}

// A 16-bit screen has no room for the raster image's words: each pixel is converted.
using OtherVisuals = X11Test;

TEST_F(OtherVisuals, SixteenBitScreenShowsConvertedColours) {
    const std::string shared = std::getenv("DISPLAY");
    // Starting the server points DISPLAY at it. Both connections must therefore be opened after
    // the start and before DISPLAY is set back to the shared server.
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.start(error, "320x240x16")) << error;
    ::Display* host = XOpenDisplay(nullptr);
    ::Display* connection = XOpenDisplay(nullptr);
    setenv("DISPLAY", shared.c_str(), 1);
    ASSERT_TRUE(host && connection);
    ASSERT_EQ(DefaultDepth(host, DefaultScreen(host)), 16);
    const ::Window parent =
        XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);
    {
        // The inner block ends the child and the display while the host's connection and the
        // 16-bit server still exist. The server object, declared earlier, is destroyed last.
        auto display = std::make_shared<x11::X11Display>(connection);
        RecordingSink sink;
        sink.fill = platform::makeColorRef(0xF8, 0x80, 0x08); // exact in 5-6-5
        auto child = display->createChild(parent, {0, 0, 40, 30}, sink);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));
        XImage* image =
            XGetImage(host, ::Window(child->handle()), 39, 29, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        // Each channel keeps its top 5, 6 or 5 bits: 0xF8 gives 31, 0x80 gives 32 and 0x08 gives
        // 1, which pack to 0xF800 + 0x0400 + 0x0001 = 0xFC01. The low bits dropped from this
        // colour are all zero, so rounding cannot matter. The pixel read is the last one of the 40
        // x 30 window.
        EXPECT_EQ(XGetPixel(image, 0, 0), (0xF8ul >> 3) << 11 | (0x80ul >> 2) << 5 | 0x08ul >> 3);
        XDestroyImage(image);
    }
    XCloseDisplay(host);
}

INSTANTIATE_TEST_SUITE_P(X11, Painting, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             // The name becomes part of the test's name, so a failure says which
                             // of the two transfer paths it happened on.
                             return p.param ? "SharedMemory" : "PutImage";
                         });

// Input --------------------------------------------------------------------------------------

using Input = X11Test;

TEST_F(Input, ButtonPressReachesTheSinkAtWindowCoordinates) {
    auto display = acquireDisplay();
    const ::Window parent = topLevel(50, 40, 400, 300);
    RecordingSink sink;
    auto child = display->createChild(parent, {10, 20, 210, 120}, sink);
    ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));

    // The points are the inside, the first pixel and the last pixel of the 200 x 100 window, each
    // with a different button, so that an offset and a mixed-up edge both show.
    struct Case {
        unsigned button;
        DevicePoint where; // window coordinates
    };
    const Case cases[] = {{1, {30, 25}}, {2, {0, 0}}, {3, {199, 99}}};
    for (const Case& c : cases) {
        sink.presses.clear();
        // Clicks are given in screen coordinates: the parent's origin, the child's place in it,
        // then the point. The sink must get the point alone; (30, 25) is clicked at (90, 85).
        click(50 + 10 + c.where.x, 40 + 20 + c.where.y, c.button);
        ASSERT_TRUE(pumpUntil(*display, [&] { return !sink.presses.empty(); }))
            << "button " << c.button;
        ASSERT_EQ(sink.presses.size(), 1u);
        EXPECT_EQ(sink.presses[0].x, c.where.x) << "button " << c.button;
        EXPECT_EQ(sink.presses[0].y, c.where.y) << "button " << c.button;
    }

    // The wheel's buttons are no presses: each step is a turn, away from the user and to the
    // right positive, with the modifiers it had. The click after them shows they were handled.
    sink.presses.clear();
    std::vector<bool> shifted;
    // Asked while the turn is being delivered. All the clicks and keys below are sent before the
    // display is pumped, so Shift is already up by then; the answer can be right only if it comes
    // from the event being handled and not from the keyboard as it is now.
    sink.whileTurned = [&] { shifted.push_back(display->inputState().shift); };
    click(100, 100, 4);
    key(XK_Shift_L, true);
    click(100, 100, 5);
    key(XK_Shift_L, false);
    click(100, 100, 6);
    click(103, 101, 7);
    click(101, 102, 1);
    ASSERT_TRUE(pumpUntil(*display, [&] { return !sink.presses.empty(); }));
    // One more pump after the awaited press: a wheel button wrongly taken for a press, or a turn
    // reported twice, would be in the lists before they are counted.
    display->pump();
    ASSERT_EQ(sink.presses.size(), 1u);
    EXPECT_EQ(sink.presses[0].x, 101 - 60);
    EXPECT_EQ(sink.presses[0].y, 102 - 60);
    ASSERT_EQ(sink.wheels.size(), 4u);
    // In the order sent: button 4 is away from the user, 5 towards, 6 left and 7 right.
    const float distances[] = {1.0f, -1.0f, -1.0f, 1.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sink.wheels[i].distance, distances[i]) << i;
    }
    // 60 is the window's screen origin on both axes, 50 + 10 and 40 + 20.
    EXPECT_EQ(sink.wheels[3].where.x, 103 - 60);
    EXPECT_EQ(sink.wheels[3].where.y, 101 - 60);
    EXPECT_EQ(shifted, (std::vector<bool>{false, true, false, false}));
}

TEST_F(Input, APressHandledLateIsFollowedThroughItsEventsInOrder) {
    auto display = acquireDisplay();
    const ::Window parent = topLevel(50, 40, 400, 300);
    RecordingSink sink;
    auto child = display->createChild(parent, {10, 20, 210, 120}, sink);
    ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));

    // What a tracking loop sees: the buttons at the press, then per pass the cursor and the
    // buttons there, until the left button is up.
    struct Seen {
        DevicePoint cursor;
        bool left;
        bool shift;
    };
    std::vector<Seen> seen;
    // Runs inside the delivery of the press and imitates a tracking loop. While it runs, the
    // queries must replay the queued events step by step and not jump to the present, where the
    // button is long up. Ten passes are the limit, so a release that is never seen ends in a wrong
    // count below instead of a hang.
    sink.whilePressed = [&] {
        platform::InputState state = display->inputState();
        // The press's own point, in screen coordinates.
        const DevicePoint press = sink.presses.back();
        seen.push_back({{press.x + 60, press.y + 60}, state.left, state.shift});
        for (int pass = 0; pass < 10 && state.left; ++pass) {
            const DevicePoint cursor = display->cursorPosition();
            state = display->inputState();
            seen.push_back({cursor, state.left, state.shift});
        }
    };
    // The whole gesture is over before the host's idle handles the press: two moves, Shift
    // pressed, a third move, the release there, Shift let go.
    moveTo(100, 100);
    button(1, true);
    moveTo(110, 104);
    moveTo(120, 108);
    key(XK_Shift_L, true);
    moveTo(130, 112);
    button(1, false);
    key(XK_Shift_L, false);
    // A move after the release, far from the gesture. It must not turn up among the recorded
    // steps, and it is the position the display reports once the press has been handled.
    moveTo(300, 250);
    ASSERT_TRUE(pumpUntil(*display, [&] { return !sink.presses.empty(); }));

    // One entry for the press and three for the passes. The moves to (110, 104) and (120, 108)
    // have equal buttons and keys and count as one step; Shift going down in between keeps the
    // move to (130, 112) separate.
    ASSERT_EQ(seen.size(), 4u);
    struct Expected {
        int x, y;
        bool left, shift;
    };
    const Expected expected[] = {
        {100, 100, true, false},  // the press itself, still held
        {120, 108, true, false},  // the moves with the same buttons and keys, as one step
        {130, 112, true, true},   // the move with Shift held
        {130, 112, false, false}, // the release where the last move ended; Shift is up by now
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].cursor.x, expected[i].x);
        EXPECT_EQ(seen[i].cursor.y, expected[i].y);
        EXPECT_EQ(seen[i].left, expected[i].left);
        EXPECT_EQ(seen[i].shift, expected[i].shift);
    }
    // Outside the delivery the queries answer the pointer as it is.
    EXPECT_EQ(display->cursorPosition().x, 300);
    // The state replayed for the loop must not linger after the delivery.
    EXPECT_FALSE(display->inputState().left);
}

TEST_F(Input, TrackingQueryFollowsButtonsAndModifiers) {
    auto display = acquireDisplay();
    ASSERT_NE(display, nullptr);
    moveTo(123, 45);
    EXPECT_EQ(display->cursorPosition().x, 123);
    EXPECT_EQ(display->cursorPosition().y, 45);

    // The baseline: with nothing held no flag may be set, otherwise a flag stuck at true could
    // pass its own case below.
    const platform::InputState none = display->inputState();
    EXPECT_FALSE(none.left || none.middle || none.right || none.shift || none.control || none.alt);

    using Field = bool platform::InputState::*;
    struct Case {
        const char* name;
        unsigned button; // 0: a key
        KeySym key;
        Field field;
    };
    const Case cases[] = {
        {"left", 1, 0, &platform::InputState::left},
        {"middle", 2, 0, &platform::InputState::middle},
        {"right", 3, 0, &platform::InputState::right},
        {"shift", 0, XK_Shift_L, &platform::InputState::shift},
        {"control", 0, XK_Control_L, &platform::InputState::control},
        {"alt", 0, XK_Alt_L, &platform::InputState::alt},
    };
    const Field all[] = {&platform::InputState::left,    &platform::InputState::middle,
                         &platform::InputState::right,   &platform::InputState::shift,
                         &platform::InputState::control, &platform::InputState::alt};
    for (const Case& c : cases) {
        // A button number of 0 marks a keyboard case. One input is held at a time and let go
        // before the next, so the cases do not influence each other.
        c.button ? button(c.button, true) : key(c.key, true);
        const platform::InputState down = display->inputState();
        for (Field f : all) {
            // Exactly one flag may be set, the case's own. This catches swapped modifier bits as
            // well as missing ones.
            EXPECT_EQ(down.*f, f == c.field) << c.name;
        }
        c.button ? button(c.button, false) : key(c.key, false);
        EXPECT_FALSE(display->inputState().*c.field) << c.name << " released";
    }
}

// The parent walk ----------------------------------------------------------------------------

using Walk = X11Test;

TEST_F(Walk, ParentChainGeometryAndClassOfTightAndLooseParents) {
    auto display = acquireDisplay();
    // A loose top-level (300 pixels wider than what it holds) around a tight dialog (a
    // dialog frame's border on each side) around the frame's window.
    const ::Window loose = topLevel(20, 10, 311 + 6 + 300, 214 + 6 + 40);
    const ::Window tight = window(loose, 5, 7, 311 + 6, 214 + 6);
    // The hint has an instance name and a class name; the walk must answer the second. The casts
    // are needed because the struct's fields are not const, while XSetClassHint only reads them.
    XClassHint hint{const_cast<char*>("kyx-view"), const_cast<char*>("KyxHost")};
    XSetClassHint(host_, tight, &hint);
    XSync(host_, False);
    RecordingSink sink;
    auto child = display->createChild(tight, {3, 3, 3 + 311, 3 + 214}, sink);
    ASSERT_NE(child, nullptr);
    const platform::NativeWindow frame = child->handle();

    EXPECT_EQ(display->parentOf(frame), tight);
    EXPECT_EQ(display->parentOf(tight), loose);
    EXPECT_EQ(display->parentOf(loose), 0u) << "the root counts as none";
    EXPECT_EQ(display->className(tight), "KyxHost");
    EXPECT_EQ(display->className(loose), "");
    EXPECT_EQ(display->className(frame), "");

    const DeviceRect f = display->screenRect(frame);
    const DeviceRect t = display->screenRect(tight);
    const DeviceRect l = display->screenRect(loose);
    EXPECT_EQ(box(f), (Box{28, 20, 28 + 311, 20 + 214}));
    EXPECT_EQ(box(t), (Box{25, 17, 25 + 317, 17 + 220}));
    EXPECT_EQ(box(l), (Box{20, 10, 20 + 617, 10 + 260}));
    // The margins the walk compares: the dialog frame's border, and far more than 80.
    EXPECT_EQ((t.right - t.left) - (f.right - f.left), 2 * display->dialogFrameHeight());
    // 617 - 317 leaves 300, well beyond the limit, while the tight parent is only 6 pixels wider
    // than the frame.
    EXPECT_GT((l.right - l.left) - (t.right - t.left), 80);

    display->resize(tight, 400, 300);
    EXPECT_EQ(box(display->screenRect(tight)), (Box{25, 17, 25 + 400, 17 + 300}));
    EXPECT_EQ(box(display->screenRect(loose)), box(l))
        << "resizing a window leaves its parent alone";

    // A border belongs to the window's size both ways.
    XSetWindowBorderWidth(host_, tight, 2);
    XSync(host_, False);
    const DeviceRect bordered = display->screenRect(tight);
    // The inside is still 400 wide and the border adds 2 on each side. The resize below takes the
    // outer size, so for 410 x 310 the inside has to become 406 x 306.
    EXPECT_EQ(bordered.right - bordered.left, 404);
    display->resize(tight, 410, 310);
    const DeviceRect resized = display->screenRect(tight);
    EXPECT_EQ(resized.right - resized.left, 410);
    EXPECT_EQ(resized.bottom - resized.top, 310);
}

TEST_F(Walk, IdsThatAreNoWindowsAnswerNothing) {
    auto display = acquireDisplay();
    const Pixmap pixmap = XCreatePixmap(host_, DefaultRootWindow(host_), 4, 4, 24);
    const ::Window gone = topLevel(0, 0, 10, 10);
    XDestroyWindow(host_, gone);
    XSync(host_, False);
    // Zero, a live id that names a pixmap, a window already destroyed, an id that no client has,
    // and a value wider than an X id whose low 32 bits are those of the destroyed window.
    const platform::NativeWindow ids[] = {0, pixmap, gone, 0x1FFFFFF0, 0x100000000u + gone};
    for (platform::NativeWindow id : ids) {
        EXPECT_EQ(display->parentOf(id), 0u) << id;
        EXPECT_EQ(display->className(id), "") << id;
        EXPECT_EQ(box(display->screenRect(id)), Box{}) << id;
        // There is no result to compare. A request for a missing window makes the server send an
        // error, and Xlib's default handler would end the process, so getting through the loop is
        // the check.
        display->resize(id, 50, 50);
    }
    XFreePixmap(host_, pixmap);
}

// Lifecycle ----------------------------------------------------------------------------------

using Lifecycle = X11Test;

TEST_F(Lifecycle, ParentThatIsNotAWindowAnswersNullWithOneLine) {
    auto display = acquireDisplay();
    const Pixmap pixmap = XCreatePixmap(host_, DefaultRootWindow(host_), 4, 4, 24);
    const ::Window gone = topLevel(0, 0, 10, 10);
    XDestroyWindow(host_, gone);
    XSync(host_, False);
    // Zero, a pixmap, a destroyed window, an id no client has, and one wider than an X id
    // whose low bits name a real window.
    const ::Window real = topLevel(0, 0, 10, 10);
    const platform::NativeWindow ids[] = {0, pixmap, gone, 0x1FFFFFF0, 0x100000000u + real};
    for (platform::NativeWindow id : ids) {
        RecordingSink sink;
        ::testing::internal::CaptureStderr();
        // Standard error is captured anew for each id, so every refused parent has to report
        // itself in exactly one line, not just the first.
        auto child = display->createChild(id, {0, 0, 50, 50}, sink);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(child, nullptr) << id;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << id << ": " << said;
    }
    XSync(host_, False);
    // If the last id had been cut to 32 bits, the child would have been created inside this real
    // window.
    EXPECT_EQ(childCount(real), 0);
    XFreePixmap(host_, pixmap);

    // The display is still good for a real parent.
    RecordingSink sink;
    auto child = display->createChild(real, {0, 0, 8, 8}, sink);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));
}

TEST_F(Lifecycle, ParentDestroyedBeforeTheChildIsDeletedIsSurvived) {
    auto display = acquireDisplay();
    const ::Window parent = topLevel(0, 0, 200, 200);
    RecordingSink sink;
    auto child = display->createChild(parent, {0, 0, 100, 100}, sink);
    ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));
    child->setCursor(CursorShape::Move);

    XDestroyWindow(host_, parent);
    XSync(host_, False);
    // Before the display has heard of it: every call reaches a window that is gone.
    child->invalidate({0, 0, 10, 10});
    // These calls go to a window that the server has already removed but the display still
    // believes in. Each may draw an error from the server, and none of them may end the process or
    // give back something the next call cannot use.
    child->setSize(120, 90);
    child->setCursor(CursorShape::Wait);
    platform::Device* device = child->acquireDevice();
    child->releaseDevice(device);
    display->resize(child->handle(), 80, 80);
    display->deliverOnePaint();

    ASSERT_TRUE(pumpUntil(*display, [&] { return sink.destroyedCalls > 0; }));
    // The sink hears once that its window was destroyed from outside. The count is checked again
    // at the end, because deleting the child object afterwards must not report it a second time.
    EXPECT_EQ(sink.destroyedCalls, 1);
    // And after: harmless, and nothing more reaches the sink.
    const int paints = sink.paints;
    child->invalidate({0, 0, 10, 10});
    child->setCursor(CursorShape::Saved);
    EXPECT_FALSE(display->deliverOnePaint());
    display->pump();
    EXPECT_EQ(sink.paints, paints);
    // A window known to be gone has an empty rectangle, not its last position.
    EXPECT_EQ(box(child->screenRect()), Box{});
    child.reset();
    display->pump();
    EXPECT_EQ(sink.destroyedCalls, 1) << "deleting the window reports nothing";

    // Losing one parent must leave the display itself working: a new window in another parent
    // still gets its paint.
    const ::Window next = topLevel(0, 0, 50, 50);
    RecordingSink again;
    auto other = display->createChild(next, {0, 0, 20, 20}, again);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(pumpUntil(*display, [&] { return again.paints > 0; }));
}

// The editor may close from inside a click or a paint: the sink deletes its window and lets
// go of the display while the display is still dispatching to it.
TEST_F(Lifecycle, SinkMayDeleteItsWindowAndDisplayFromACallback) {
    struct ClosingSink : RecordingSink {
        std::unique_ptr<platform::ChildWindow> window;
        std::shared_ptr<platform::Display> display;
        bool closeOnPaint = false;
        void paint(platform::Device& device, const DeviceRect& dirty) override {
            // The base records the call first, while the device is certain to exist. After the
            // resets the device must not be touched any more, so they come last.
            RecordingSink::paint(device, dirty);
            if (closeOnPaint) {
                window.reset();
                display.reset();
            }
        }
        void buttonPressed(platform::Device& device, DevicePoint where) override {
            RecordingSink::buttonPressed(device, where);
            // The window goes before the display that made it, the order any owner of both has to
            // keep.
            window.reset();
            display.reset();
        }
    };
    const ::Window parent = topLevel(0, 0, 200, 200);
    for (bool onPaint : {true, false}) {
        ClosingSink sink;
        sink.closeOnPaint = onPaint;
        sink.display = acquireDisplay();
        // Taken while the sink still holds the display. It dangles as soon as the sink lets go, so
        // it may be used only as long as sink.window is set; the loop below tests that before each
        // pump.
        platform::Display* display = sink.display.get();
        sink.window = display->createChild(parent, {0, 0, 100, 100}, sink);
        ASSERT_NE(sink.window, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // For the press case the first paint is waited out before clicking, so that the window is
        // there to receive the click. For the paint case the loop's own first paint does the
        // closing.
        if (!onPaint) {
            ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));
            click(50, 50);
        }
        // Pumped through a raw pointer: only the dispatch itself keeps the display alive.
        while (sink.window && std::chrono::steady_clock::now() < end) {
            display->pump();
        }
        EXPECT_EQ(sink.window, nullptr) << (onPaint ? "paint" : "press");
        EXPECT_TRUE(waitUntil([&] { return childCount(parent) == 0; }));
    }
}

TEST_F(Lifecycle, TwoHundredWindowCyclesLeakNoServerResources) {
    auto display = acquireDisplay();
    const ::Window parent = topLevel(0, 0, 400, 300);
    XID client = 0;
    std::map<std::string, int> baseline;
    for (int cycle = 0; cycle < 200; ++cycle) {
        RecordingSink sink;
        auto child = display->createChild(parent, {0, 0, 311, 214}, sink);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; })) << cycle;
        for (int shape = 1; shape <= 6; ++shape) {
            child->setCursor(CursorShape(shape));
        }
        child->setCursor(CursorShape::Saved);
        child->releaseDevice(child->acquireDevice());
        if (cycle == 0) {
            // The client is looked up from the child's handle, so this has to happen while the
            // window still exists.
            client = clientOf(child->handle());
            ASSERT_NE(client, 0u);
        }
        child.reset();
        display->pump();
        if (cycle == 0) {
            XSync(host_, False);
            // Taken after one whole cycle and not before it: whatever the display creates once and
            // keeps for later windows is then part of the baseline, and only growth per window can
            // make the final comparison fail.
            baseline = resourcesOf(client);
        }
    }
    EXPECT_TRUE(waitUntil([&] { return childCount(parent) == 0; }));
    EXPECT_EQ(resourcesOf(client), baseline);
}

TEST_F(Lifecycle, TwoHundredDisplayCyclesCloseEveryConnection) {
    const ::Window parent = topLevel(0, 0, 400, 300);
    const std::size_t before = clients().size();
    // Locals are destroyed in reverse order, so each turn deletes the child first, then the sink
    // it reported to, and last the display, which closes its connection as the only holder.
    for (int cycle = 0; cycle < 200; ++cycle) {
        auto display = acquireDisplay();
        ASSERT_NE(display, nullptr);
        RecordingSink sink;
        auto child = display->createChild(parent, {0, 0, 311, 214}, sink);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; })) << cycle;
        child->setCursor(CursorShape::Wait);
    }
    EXPECT_TRUE(waitUntil([&] { return clients().size() == before; }))
        << clients().size() - before << " connections left open";
    EXPECT_TRUE(waitUntil([&] { return childCount(parent) == 0; }));
}

TEST_F(Lifecycle, ServerGoingAwayDoesNotEndTheProcess) {
    // A server of this test's own, so that the others keep theirs.
    const std::string shared = std::getenv("DISPLAY");
    XvfbServer doomed;
    std::string error;
    ASSERT_TRUE(doomed.start(error)) << error;
    ::Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // The test's own connection to it must survive as well.
    XSetIOErrorExitHandler(
        other, [](::Display*, void*) {}, nullptr);
    const ::Window parent =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(other, parent);
    XSync(other, False);
    // Acquired while DISPLAY still names this test's own server; the next line sends later
    // openings back to the shared one.
    auto display = acquireDisplay();
    setenv("DISPLAY", shared.c_str(), 1);
    ASSERT_NE(display, nullptr);
    RecordingSink sink;
    auto child = display->createChild(parent, {0, 0, 50, 50}, sink);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pumpUntil(*display, [&] { return sink.paints > 0; }));

    doomed.stop();
    // Xlib's default would exit here; the display stops working instead.
    display->pump();
    child->invalidate({0, 0, 50, 50});
    EXPECT_FALSE(display->deliverOnePaint());
    // From here on the calls have no server to reach. They must return, with the answers of an
    // idle display: no paint pending, no button held, no parent.
    child->setSize(60, 60);
    child->setCursor(CursorShape::Wait);
    child->releaseDevice(child->acquireDevice());
    EXPECT_FALSE(display->inputState().left);
    EXPECT_EQ(display->parentOf(child->handle()), 0u);
    RecordingSink late;
    ::testing::internal::CaptureStderr();
    // Creating a window on the dead connection answers null. The message is captured only to keep
    // it out of the test's output; its text is not checked.
    EXPECT_EQ(display->createChild(parent, {0, 0, 10, 10}, late), nullptr);
    ::testing::internal::GetCapturedStderr();
    child.reset();
    display.reset();
    // The next holder gets a connection of its own (to the shared server) again.
    auto fresh = acquireDisplay();
    EXPECT_NE(fresh, nullptr);
    // Closing this connection still tries to talk to the stopped server, which calls the I/O error
    // handler. That handler is shared by the whole process, so a silent one is installed just for
    // the close and the previous one is put back.
    const XIOErrorHandler previous = XSetIOErrorHandler([](::Display*) { return 0; });
    XCloseDisplay(other);
    XSetIOErrorHandler(previous);
}

// The process-wide functions of the seam, for code without a display object at hand.
using ProcessWide = X11Test;

TEST_F(ProcessWide, ScreenDeviceAndMessageBoxWithoutADisplay) {
    platform::Device* screen = platform::acquireScreenDevice();
    ASSERT_NE(screen, nullptr);
    platform::Surface surface = platform::createSurface(screen, 8, 4);
    int w = 0, h = 0;
    platform::surfaceSize(surface, w, h);
    // Width and height in one number: 8 * 10 + 4. Swapped sizes would give 48.
    EXPECT_EQ(w * 10 + h, 84);
    platform::deleteSurface(surface);
    platform::releaseScreenDevice(screen);

    const std::string shared = std::getenv("DISPLAY");
    setenv("DISPLAY", ":64999", 1);
    ::testing::internal::CaptureStderr();
    platform::showMessageBox("Disk full", "Gravelmor");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Set back before the check, since the tests that follow open their displays through it.
    setenv("DISPLAY", shared.c_str(), 1);
    // The failed connection says why in a line of its own; the box's text follows it.
    EXPECT_NE(said.find("\nGravelmor: Disk full\n"), std::string::npos)
        << "no server: the box goes to standard error: " << said;
}

// Message box --------------------------------------------------------------------------------

using MessageBox = X11Test;

// The mapped top-level window with that name, or 0.
::Window findNamed(::Display* d, const char* name) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    // Only direct children of the root are searched, which is where top-level windows are as long
    // as no window manager puts them into frames of its own.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            char* title = nullptr;
            XWindowAttributes a{};
            // Hidden windows are passed over, so a box that has been created but not yet mapped
            // does not count as shown. The title is fetched last because a successful fetch
            // allocates it and it then has to be freed, whether it matches or not.
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(d, children[i], &title) && title) {
                if (std::string(title) == name) {
                    found = children[i];
                }
                XFree(title);
            }
        }
        XFree(children);
    }
    return found;
}

std::string utf8Property(::Display* d, ::Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    // Reads at most 1024 units of four bytes. A property that is absent or of another type yields
    // no items, so the result is an empty string. The length is taken from the item count and not
    // from a terminator.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        value.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return value;
}

TEST_F(MessageBox, ClosesOnReturnEscapeAndAClickOnOk) {
    // An editor is open: the box belongs to the host's top-level window around it.
    auto display = acquireDisplay();
    ASSERT_NE(display, nullptr);
    const ::Window host = topLevel(0, 0, 400, 300);
    // The frame's direct parent is not the top-level window. The box must climb past it, and its
    // owner is compared with the outer window below.
    const ::Window inner = window(host, 10, 10, 320, 220);
    RecordingSink sink;
    auto frame = display->createChild(inner, {0, 0, 311, 214}, sink);
    ASSERT_NE(frame, nullptr);

    enum class Close { Return, Escape, ClickOnOk };
    for (Close how : {Close::Return, Close::Escape, Close::ClickOnOk}) {
        const char* caption = "Gravelmor: message";
        // showMessageBox returns only when the box is closed, so it runs on a thread of its own.
        // The captured shared pointer keeps the display alive there, and this thread watches and
        // operates the box through host_ alone while it is open.
        auto shown = std::async(std::launch::async, [caption, display] {
            display->showMessageBox("The layout file could not be read; the built-in panel is "
                                    "shown instead. Check the file and open the editor again.",
                                    caption);
        });
        ::Window box = 0;
        // The assignment inside the condition keeps the id that was found, and the wait ends as
        // soon as it is not zero.
        ASSERT_TRUE(waitUntil([&] { return (box = findNamed(host_, caption)) != 0; }));
        EXPECT_EQ(utf8Property(host_, box, "_NET_WM_NAME"), caption);
        ::Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(host_, box, &owner));
        EXPECT_EQ(owner, host);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(host_, box, &a));
        EXPECT_LE(a.width, 360 + 2 * x11::MessageBoxMargin) << "the text is wrapped";
        // The button's place is computed from the box's actual size by the backend's own function,
        // so the test needs no copy of the layout.
        const DeviceRect ok = x11::messageBoxButton(a.width, a.height);
        // Drawn: the button's edge, and some dark text above it.
        EXPECT_TRUE(waitUntil([&] { return pixelAt(box, ok.left, ok.top) == 0x707070u; }));
        XImage* text =
            XGetImage(host_, box, 0, 0, unsigned(a.width), unsigned(ok.top), AllPlanes, ZPixmap);
        ASSERT_NE(text, nullptr);
        int dark = 0;
        for (int y = 0; y < ok.top; ++y) {
            for (int x = 0; x < a.width; ++x) {
                // A pixel counts as dark when its lowest byte, blue, is below 0x60. The count
                // covers the box above the button only, so the button's label cannot stand in for
                // missing text.
                dark += (XGetPixel(text, x, y) & 0xFF) < 0x60;
            }
        }
        XDestroyImage(text);
        EXPECT_GT(dark, 50);

        int x = 0, y = 0;
        ::Window ignored = 0;
        XTranslateCoordinates(host_, box, DefaultRootWindow(host_), 0, 0, &x, &y, &ignored);
        if (how == Close::ClickOnOk) {
            click(x + 5, y + 5); // on the text: nothing happens
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Still waiting after 100 ms: a click outside the button must leave the box open.
            // Without this check a box that closes on any click would pass.
            EXPECT_EQ(shown.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
            click(x + (ok.left + ok.right) / 2, y + (ok.top + ok.bottom) / 2);
        } else {
            // The box takes the keyboard focus when it appears.
            EXPECT_TRUE(waitUntil([&] {
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(host_, &focus, &revert);
                return focus == box;
            }));
            const KeySym symbol = how == Close::Return ? XK_Return : XK_Escape;
            // Key events go to the window that has the focus. Sent before the wait above had
            // succeeded, they could land elsewhere and the box would stay open.
            key(symbol, true);
            key(symbol, false);
        }
        // The outcome is stored and checked only after the thread has ended. Otherwise a box that
        // ignores its key would leave the wait below hanging.
        const bool closed = shown.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        if (!closed) {
            XDestroyWindow(host_, box); // ends the box's loop, so that the test can end
            XSync(host_, False);
        }
        shown.wait();
        EXPECT_TRUE(closed) << "case " << int(how);
        // The call having returned is not enough: the window must also be gone from the server, or
        // the next turn could find this box under the same caption.
        EXPECT_TRUE(waitUntil([&] { return findNamed(host_, caption) == 0; })) << "still shown";
    }
}

} // namespace
} // namespace gravelmor::testing
