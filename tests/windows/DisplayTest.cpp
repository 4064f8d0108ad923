// The window services of the Windows backend on real windows: the frame's child window inside a
// top-level window of the test, its class, its window procedure and the display's primitives.
#include "platform/Display.h"

#include "platform/win32/ChildWindow.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>
#include <windows.h>

namespace gravelmor::platform {
namespace {

using win32::windowClassName;
using win32::windowClassUseCount;

constexpr ColorRef firstFill = makeColorRef(200, 30, 40);
constexpr ColorRef secondFill = makeColorRef(20, 160, 90);
constexpr ColorRef pressColor = makeColorRef(10, 20, 250);

// Records every event; paints fill the whole window (the backend clips to the dirty part), and
// a press marks its point.
struct Sink : WindowEvents {
    // child() has already dispatched the first paint when it returns, so a test that counts paints
    // sets this back to zero just before the step it measures.
    int paints = 0;
    DeviceRect lastDirty;
    ColorRef fill = firstFill;
    std::vector<DevicePoint> presses;
    int colorRequests = 0;
    std::optional<EditFieldColors> colors;
    int destroyedCount = 0;

    // The brush is built from fill on each call, so after a test changes fill, the new colour
    // shows only where a later paint reached. The rectangle is larger than the windows of these
    // tests.
    void paint(Device& device, const DeviceRect& dirty) override {
        ++paints;
        lastDirty = dirty;
        Brush brush = createSolidBrush(fill);
        device.fillRect({0, 0, 2000, 2000}, brush);
        deleteBrush(brush);
    }
    // The mark is one pixel, since right and bottom are exclusive: a press at (30, 40) fills {30,
    // 40, 31, 41}. It stays until the next paint covers it.
    void buttonPressed(Device& device, DevicePoint where) override {
        presses.push_back(where);
        Brush brush = createSolidBrush(pressColor);
        device.fillRect({where.x, where.y, where.x + 1, where.y + 1}, brush);
        deleteBrush(brush);
    }
    bool dropped(const DropData&, DevicePoint) override { return false; }
    std::optional<EditFieldColors> editFieldColors() override {
        ++colorRequests;
        return colors;
    }
    void destroyed() override { ++destroyedCount; }
};

constexpr const char* testClass = "GravelmorTestHost";

HWND makeHostWindow(DWORD style, HWND parent, int x, int y, int width, int height) {
    // The static registers the class on the first call only, as a second RegisterClassA for the
    // same name would fail. Later calls reuse the stored result.
    static const bool registered = [] {
        WNDCLASSA description{};
        description.lpfnWndProc = DefWindowProcA;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = testClass;
        description.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        return RegisterClassA(&description) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, testClass, "Host", style | WS_VISIBLE, x, y, width, height, parent,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

HWND hwnd(const ChildWindow& window) {
    return reinterpret_cast<HWND>(window.handle());
}

RECT windowRect(HWND window) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(window, &r));
    return r;
}

bool classRegistered() {
    WNDCLASSA description{};
    return GetClassInfoA(GetModuleHandleA(nullptr),
                         windowClassName(GetModuleHandleA(nullptr)).c_str(), &description) != 0;
}

// Every message pending for the thread, as the host's loop would handle them.
void dispatchAll() {
    MSG message;
    // PeekMessageA does not take WM_PAINT off the queue while the window still has an invalid
    // part, so a window that does not validate itself would keep this loop running for good. The
    // limit of 1000 ends it.
    for (int k = 0; k < 1000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++k) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

ColorRef windowPixel(HWND window, int x, int y) {
    // Client coordinates. A point outside the clipping region gives CLR_INVALID, which matches
    // none of the expected colours, so the comparison fails there.
    HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

// A top-level window of the host with the display of the module.
class Win32Display : public testing::Test {
protected:
    // Checked before a display or a window exists: a window left by an earlier test would spoil
    // the class counts. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(windowClassUseCount(), 0) << "a window of an earlier test is left over";
        display = acquireDisplay();
        ASSERT_NE(display, nullptr);
        // A popup without further styles has no border or caption, so its client area starts at
        // screen point (100, 100) and a child at {10, 20} appears at (110, 120).
        host = makeHostWindow(WS_POPUP, nullptr, 100, 100, 400, 300);
        ASSERT_NE(host, nullptr);
        dispatchAll();
    }
    void TearDown() override {
        if (IsWindow(host)) {
            DestroyWindow(host);
        }
        dispatchAll();
    }

    // Uses host when no parent is given, and dispatches the pending messages so that the first
    // paint is over on return. The sink is called while the window lives, so declare it before the
    // window.
    std::unique_ptr<ChildWindow> child(const DeviceRect& rect, Sink& sink, HWND parent = nullptr) {
        auto window = display->createChild(
            reinterpret_cast<NativeWindow>(parent != nullptr ? parent : host), rect, sink);
        EXPECT_NE(window, nullptr);
        dispatchAll();
        return window;
    }

    std::shared_ptr<Display> display;
    HWND host = nullptr;
};

TEST(Win32WindowClass, NameIsPluginAndEightLowerCaseHexDigitsOfTheInstance) {
    struct Case {
        std::uintptr_t instance;
        const char* name;
    };
    // The second value needs its leading zero kept. The third has its top bit set, which must not
    // add digits, and its letters must come out in lower case.
    std::vector<Case> cases = {
        {0x00400000, "Plugin00400000"},
        {0x0abc0000, "Plugin0abc0000"},
        {0xfedc0000, "Pluginfedc0000"},
    };
    // For 0x7ff6123a0000 the digits 7ff6 drop out and 123a0000 remains. The size check and the
    // cast let the same source build where a pointer has 32 bits and no such instance exists.
    if (sizeof(void*) == 8) {
        // Above 4 GB only the low 32 bits fit the eight digits.
        cases.push_back({static_cast<std::uintptr_t>(0x7ff6123a0000ull), "Plugin123a0000"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(windowClassName(reinterpret_cast<HINSTANCE>(c.instance)), c.name);
    }
}

TEST_F(Win32Display, ClassIsRegisteredOnceForTwoWindowsAndUnregisteredAfterTheLast) {
    const std::string name = windowClassName(GetModuleHandleA(nullptr));
    EXPECT_FALSE(classRegistered());
    Sink sink;
    auto first = child({0, 0, 50, 40}, sink);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windowClassUseCount(), 1);

    WNDCLASSA description{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), name.c_str(), &description));
    EXPECT_NE(description.style & CS_GLOBALCLASS, 0u);
    EXPECT_EQ(description.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(description.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));
    char className[64] = {};
    GetClassNameA(hwnd(*first), className, sizeof className);
    EXPECT_EQ(std::string(className), name);
    char title[64] = {};
    GetWindowTextA(hwnd(*first), title, sizeof title);
    EXPECT_STREQ(title, "Window");

    auto second = child({60, 0, 110, 40}, sink);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(windowClassUseCount(), 2);
    // The count goes from 2 to 1 here, and the class has to outlast that for the window still
    // open. The next reset brings it to 0 and unregisters the class.
    first.reset();
    EXPECT_TRUE(classRegistered());
    second.reset();
    EXPECT_EQ(windowClassUseCount(), 0);
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(sink.destroyedCount, 0) << "deleting the window object reports no destroy";
}

TEST_F(Win32Display, ParentThatIsNotAWindowGivesNoChild) {
    Sink sink;
    // Creating and destroying a window gives a handle value that no longer names a window, a
    // different case from null. After each attempt the count and the class must show that nothing
    // stayed registered.
    HWND gone = makeHostWindow(WS_POPUP, nullptr, 0, 0, 10, 10);
    DestroyWindow(gone);
    for (NativeWindow parent : {NativeWindow(0), reinterpret_cast<NativeWindow>(gone)}) {
        EXPECT_EQ(display->createChild(parent, {0, 0, 10, 10}, sink), nullptr) << parent;
        EXPECT_EQ(windowClassUseCount(), 0);
        EXPECT_FALSE(classRegistered());
    }
}

TEST_F(Win32Display, ChildSitsAtItsRectangleInsideTheParent) {
    Sink sink;
    auto window = child({10, 20, 110, 80}, sink);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(hwnd(*window)), host);
    EXPECT_NE(GetWindowLongA(hwnd(*window), GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd(*window)));
    // The host's origin (100, 100) plus {10, 20, 110, 80} gives {110, 120, 210, 180}.
    const DeviceRect r = window->screenRect();
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right, 210);
    EXPECT_EQ(r.bottom, 180);
}

TEST_F(Win32Display, PaintDrawsTheDirtyPartThroughTheSink) {
    Sink sink;
    auto window = child({10, 20, 110, 80}, sink);
    ASSERT_NE(window, nullptr);
    ASSERT_GE(sink.paints, 1) << "a new visible window is painted";
    EXPECT_EQ(windowPixel(hwnd(*window), 50, 30), firstFill);

    sink.paints = 0;
    sink.fill = secondFill;
    window->invalidate({5, 6, 25, 16});
    // UpdateWindow sends WM_PAINT straight to the window procedure, so the paint is over when it
    // returns and no other posted message is handled in between.
    UpdateWindow(hwnd(*window));
    EXPECT_EQ(sink.paints, 1);
    EXPECT_EQ(sink.lastDirty.left, 5);
    EXPECT_EQ(sink.lastDirty.top, 6);
    EXPECT_EQ(sink.lastDirty.right, 25);
    EXPECT_EQ(sink.lastDirty.bottom, 16);
    EXPECT_EQ(windowPixel(hwnd(*window), 5, 6), secondFill);
    // Right and bottom are exclusive: (24, 15) is the last pixel inside {5, 6, 25, 16}, and (25,
    // 16) is the first one diagonally outside.
    EXPECT_EQ(windowPixel(hwnd(*window), 24, 15), secondFill);
    EXPECT_EQ(windowPixel(hwnd(*window), 25, 16), firstFill) << "outside the dirty part";
    EXPECT_EQ(windowPixel(hwnd(*window), 50, 30), firstFill);

    // Nothing left to paint: a paint message then only reaches the default procedure.
    SendMessageA(hwnd(*window), WM_PAINT, 0, 0);
    EXPECT_EQ(sink.paints, 1);
}

TEST_F(Win32Display, DeviceOfTheWindowDrawsOnIt) {
    Sink sink;
    auto window = child({0, 0, 40, 30}, sink);
    ASSERT_NE(window, nullptr);
    Device* device = window->acquireDevice();
    ASSERT_NE(device, nullptr);
    Brush brush = createSolidBrush(secondFill);
    device->fillRect({3, 4, 5, 6}, brush);
    deleteBrush(brush);
    // (4, 5) is the last pixel of {3, 4, 5, 6}. It is read through the device first and, after the
    // release, through a separate device context, which shows that the drawing reached the window.
    EXPECT_EQ(device->pixel(4, 5), secondFill);
    window->releaseDevice(device);
    EXPECT_EQ(windowPixel(hwnd(*window), 4, 5), secondFill);
}

TEST_F(Win32Display, ButtonPressReachesTheSinkWithItsPoint) {
    struct Case {
        UINT message;
        WORD x;
        WORD y;
        bool inside; // the press mark can be read back
    };
    // The child is 100 by 60, so (99, 59) is its last pixel. The points with a high bit set lie
    // far outside, where no mark can be read back.
    const Case cases[] = {
        {WM_LBUTTONDOWN, 30, 40, true},     {WM_RBUTTONDOWN, 0, 0, true},
        {WM_MBUTTONDOWN, 99, 59, true},     {WM_LBUTTONDOWN, 0xffff, 0x8000, false},
        {WM_RBUTTONDOWN, 0x8001, 7, false},
    };
    Sink sink;
    auto window = child({10, 20, 110, 80}, sink);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        sink.presses.clear();
        PostMessageA(hwnd(*window), c.message, 0, MAKELPARAM(c.x, c.y));
        dispatchAll();
        ASSERT_EQ(sink.presses.size(), 1u) << c.message;
        // Unsigned halves: a position word of 0xffff is 65535, not -1.
        EXPECT_EQ(sink.presses[0].x, c.x);
        EXPECT_EQ(sink.presses[0].y, c.y);
        if (c.inside) {
            EXPECT_EQ(windowPixel(hwnd(*window), c.x, c.y), pressColor);
        }
    }
    for (UINT message : {WM_LBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONUP, WM_LBUTTONDBLCLK}) {
        PostMessageA(hwnd(*window), message, 0, MAKELPARAM(3, 3));
    }
    // Posting delivers nothing yet, so the list can be cleared between the posts and the dispatch.
    // Whatever it holds afterwards came from the messages just posted.
    sink.presses.clear();
    dispatchAll();
    EXPECT_TRUE(sink.presses.empty()) << "releases and moves are the controls' own business";
}

TEST_F(Win32Display, DeliverOnePaintTakesExactlyOne) {
    Sink sink;
    auto a = child({0, 0, 50, 50}, sink);
    auto b = child({60, 0, 110, 50}, sink);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Uses up paints still pending, so that the two invalidations below are the only ones left.
    // The limit of 100 ends the loop if a window stays invalid.
    for (int k = 0; k < 100 && display->deliverOnePaint(); ++k) {
    }
    sink.paints = 0;
    a->invalidate({0, 0, 10, 10});
    b->invalidate({0, 0, 10, 10});
    EXPECT_TRUE(display->deliverOnePaint());
    EXPECT_EQ(sink.paints, 1);
    EXPECT_TRUE(display->deliverOnePaint());
    EXPECT_EQ(sink.paints, 2);
    EXPECT_FALSE(display->deliverOnePaint());
    EXPECT_EQ(sink.paints, 2);
}

TEST_F(Win32Display, PumpPaintsOurWindowsAndLeavesTheRestOfTheQueueToTheHost) {
    Sink sink;
    auto window = child({0, 0, 50, 50}, sink);
    ASSERT_NE(window, nullptr);
    sink.paints = 0;
    // Three things wait for the pump: the host's paint, the child's paint and a press on the
    // child. Only the child's paint may be taken; the press has to wait for dispatchAll.
    InvalidateRect(host, nullptr, FALSE);
    window->invalidate({0, 0, 50, 50});
    PostMessageA(hwnd(*window), WM_LBUTTONDOWN, 0, MAKELPARAM(4, 5));
    display->pump();
    EXPECT_EQ(sink.paints, 1);
    EXPECT_TRUE(sink.presses.empty());
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, hwnd(*window), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageA(&message, host, WM_PAINT, WM_PAINT, PM_NOREMOVE))
        << "the host's own window paints in the host's loop";
    dispatchAll();
    EXPECT_EQ(sink.presses.size(), 1u);
}

TEST_F(Win32Display, SetSizeResizesWithoutMoving) {
    Sink sink;
    auto window = child({10, 20, 110, 80}, sink);
    ASSERT_NE(window, nullptr);
    window->setSize(150, 90);
    const RECT r = windowRect(hwnd(*window));
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 90);
}

// The host's window (loose: far wider than what it holds) holds a container that wraps the
// frame's window tightly; the walk of the frame reads and resizes them through the display.
TEST_F(Win32Display, ParentWalkPrimitivesFollowTheRealWindows) {
    // 120 by 80 around a frame window of 100 by 60 leaves a margin of 20 on each axis, while the
    // host of 400 by 300 exceeds the container by 280 and 220.
    HWND container = makeHostWindow(WS_CHILD, host, 5, 5, 120, 80);
    ASSERT_NE(container, nullptr);
    Sink sink;
    auto window = child({10, 10, 110, 70}, sink, container);
    ASSERT_NE(window, nullptr);
    const auto native = [](HWND w) { return reinterpret_cast<NativeWindow>(w); };

    EXPECT_EQ(display->parentOf(window->handle()), native(container));
    EXPECT_EQ(display->parentOf(native(container)), native(host));
    EXPECT_EQ(display->parentOf(native(host)), 0u);
    EXPECT_EQ(display->className(native(container)), testClass);
    EXPECT_EQ(display->className(window->handle()), windowClassName(GetModuleHandleA(nullptr)));
    EXPECT_EQ(display->className(0), "");
    EXPECT_EQ(display->dialogFrameHeight(), GetSystemMetrics(SM_CYDLGFRAME));
    EXPECT_GT(display->dialogFrameHeight(), 0) << "a zero frame height skips the whole walk";

    const DeviceRect frame = display->screenRect(window->handle());
    const DeviceRect tight = display->screenRect(native(container));
    const DeviceRect loose = display->screenRect(native(host));
    EXPECT_EQ((tight.right - tight.left) - (frame.right - frame.left), 20);
    EXPECT_EQ((tight.bottom - tight.top) - (frame.bottom - frame.top), 20);
    EXPECT_GT((loose.right - loose.left) - (tight.right - tight.left), 80);

    struct Case {
        HWND window;
        int width;
        int height;
    };
    // One growth, one shrink below the size of the window inside, and the top-level host itself.
    // The corner must stay each time, and the system and the display must report the same
    // rectangle.
    for (const Case& c :
         {Case{container, 140, 95}, Case{container, 60, 30}, Case{host, 500, 350}}) {
        const RECT before = windowRect(c.window);
        display->resize(native(c.window), c.width, c.height);
        const RECT after = windowRect(c.window);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.right - after.left, c.width);
        EXPECT_EQ(after.bottom - after.top, c.height);
        const DeviceRect seen = display->screenRect(native(c.window));
        EXPECT_EQ(seen.left, after.left);
        EXPECT_EQ(seen.top, after.top);
        EXPECT_EQ(seen.right, after.right);
        EXPECT_EQ(seen.bottom, after.bottom);
    }
}

TEST_F(Win32Display, EditFieldColoursComeFromTheSinkWithABrushOfTheBackground) {
    Sink sink;
    auto window = child({0, 0, 100, 40}, sink);
    ASSERT_NE(window, nullptr);
    // Created without WS_VISIBLE, so the edit field does not paint and sends no colour requests of
    // its own. The count of three at the end depends on that.
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 2, 2, 80, 20, hwnd(*window), nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    // The handler sets the text and background colours on the device context it is handed. A
    // memory context serves for this and can be read back afterwards.
    HDC dc = CreateCompatibleDC(nullptr);
    const auto request = [&] {
        return reinterpret_cast<HBRUSH>(SendMessageA(hwnd(*window), WM_CTLCOLOREDIT,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(edit)));
    };
    const auto brushColor = [](HBRUSH brush) {
        LOGBRUSH description{};
        EXPECT_EQ(GetObjectA(brush, sizeof description, &description), int(sizeof description));
        return description.lbColor;
    };

    sink.colors = EditFieldColors{makeColorRef(255, 0, 0), makeColorRef(0, 0, 255)};
    HBRUSH first = request();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(brushColor(first), makeColorRef(0, 0, 255));
    EXPECT_EQ(GetTextColor(dc), makeColorRef(255, 0, 0));
    EXPECT_EQ(GetBkColor(dc), makeColorRef(0, 0, 255));

    sink.colors = EditFieldColors{makeColorRef(1, 2, 3), makeColorRef(0, 128, 0)};
    HBRUSH second = request();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(brushColor(second), makeColorRef(0, 128, 0));
    EXPECT_EQ(GetTextColor(dc), makeColorRef(1, 2, 3));
    // GetObjectType gives 0 for a handle that no longer names an object. A returned brush is
    // therefore usable only until the next request.
    EXPECT_EQ(GetObjectType(first), 0u) << "the brush of the previous request is deleted";

    sink.colors.reset();
    // The expected value comes from the default procedure called directly, which bypasses the sink
    // and so does not add to the request count.
    const LRESULT standard =
        DefWindowProcA(hwnd(*window), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(reinterpret_cast<LRESULT>(request()), standard) << "the system's colours";
    EXPECT_EQ(sink.colorRequests, 3);
    DeleteDC(dc);
}

TEST_F(Win32Display, ParentDestroyedFirstReachesTheSinkAndTheObjectStaysHarmless) {
    Sink sink;
    auto window = child({0, 0, 50, 50}, sink);
    ASSERT_NE(window, nullptr);
    const HWND handle = hwnd(*window);
    // Destroying a window destroys its children too, so the child's window ends here while its
    // ChildWindow object lives on. The calls after this must cope with an object that has no
    // window.
    DestroyWindow(host);
    EXPECT_EQ(sink.destroyedCount, 1);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window->acquireDevice(), nullptr);
    window->invalidate({0, 0, 5, 5});
    window->setSize(20, 20);
    EXPECT_FALSE(display->deliverOnePaint());
    display->pump();
    // Deleting the object now must not report a second destroy, and its use of the class must be
    // given back, leaving the count at 0.
    window.reset();
    EXPECT_EQ(sink.destroyedCount, 1);
    EXPECT_EQ(windowClassUseCount(), 0);
    EXPECT_FALSE(classRegistered());
}

TEST_F(Win32Display, CursorShapesAreTheSystemCursorsAndSavedPutsTheFirstBack) {
    Sink sink;
    auto window = child({0, 0, 50, 50}, sink);
    ASSERT_NE(window, nullptr);
    // The I-beam is none of the shapes in the table, so finding it again after Saved proves a
    // restore and not a shape left from the case.
    HCURSOR before = LoadCursorA(nullptr, IDC_IBEAM);
    SetCursor(before);
    struct Case {
        CursorShape shape;
        LPCSTR id;
    };
    const Case cases[] = {
        {CursorShape::Wait, IDC_WAIT},
        {CursorShape::ResizeWestEast, IDC_SIZEWE},
        {CursorShape::ResizeNorthSouth, IDC_SIZENS},
        {CursorShape::Move, IDC_SIZEALL},
        {CursorShape::ResizeNorthEastSouthWest, IDC_SIZENESW},
        {CursorShape::ResizeNorthWestSouthEast, IDC_SIZENWSE},
    };
    for (const Case& c : cases) {
        window->setCursor(c.shape);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, c.id)) << static_cast<int>(c.shape);
        window->setCursor(CursorShape::Saved);
        EXPECT_EQ(GetCursor(), before) << "after " << static_cast<int>(c.shape);
    }
}

// ASSERT returns only from this function, not from the test that called it: the failure is
// recorded and the test goes on.
void send(INPUT input) {
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u) << "error " << GetLastError();
}

void mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    send(input);
}

void key(WORD virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    send(input);
}

bool operator==(const InputState& a, const InputState& b) {
    return a.left == b.left && a.middle == b.middle && a.right == b.right && a.shift == b.shift &&
           a.control == b.control && a.alt == b.alt;
}

TEST_F(Win32Display, InputStateFollowsHeldButtonsAndKeys) {
    const InputState cases[] = {
        {},
        {.left = true},
        {.left = true, .control = true},
        {.middle = true, .shift = true},
        {.right = true, .alt = true},
        {true, true, true, true, true, true},
    };
    for (const InputState& c : cases) {
        const auto apply = [&](bool down) {
            if (c.left) {
                mouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
            }
            if (c.middle) {
                mouse(down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP);
            }
            if (c.right) {
                mouse(down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
            }
            if (c.shift) {
                key(VK_SHIFT, down);
            }
            if (c.control) {
                key(VK_CONTROL, down);
            }
            if (c.alt) {
                key(VK_MENU, down);
            }
        };
        apply(true);
        // EXPECT and not ASSERT: after a mismatch the release below still has to run, or the
        // buttons and keys would stay held for the cases and tests that follow.
        EXPECT_TRUE(display->inputState() == c);
        apply(false);
        EXPECT_TRUE(display->inputState() == InputState{});
    }
}

TEST_F(Win32Display, AClickOverBeforeItsMessageIsHandledCountsAsHeldUntilTheCursorIsAsked) {
    // What a control's tracking loop reads while the press is handled: the buttons first, then
    // the cursor, then the buttons again.
    struct ReadingSink : Sink {
        Display* display = nullptr;
        std::vector<InputState> read;
        // The base records the press first. The value cursorPosition returns is not needed; the
        // call itself ends the state taken from the message, and the reads on either side of it
        // show the change.
        void buttonPressed(Device& device, DevicePoint where) override {
            Sink::buttonPressed(device, where);
            read.push_back(display->inputState());
            display->cursorPosition();
            read.push_back(display->inputState());
        }
    } sink;
    sink.display = display.get();
    auto window = child({0, 0, 200, 100}, sink);
    ASSERT_NE(window, nullptr);
    // The child covers the screen from (100, 100) to (300, 200), so (150, 130) is inside it. The
    // dispatch that follows handles the messages of the move before the click is injected.
    ASSERT_TRUE(SetCursorPos(150, 130));
    dispatchAll();
    // The whole click, Shift held, is over before the window procedure sees the press.
    key(VK_SHIFT, true);
    mouse(MOUSEEVENTF_LEFTDOWN);
    mouse(MOUSEEVENTF_LEFTUP);
    key(VK_SHIFT, false);
    dispatchAll();
    ASSERT_EQ(sink.presses.size(), 1u) << "the system delivered no press";
    ASSERT_EQ(sink.read.size(), 2u);
    EXPECT_TRUE(sink.read[0] == (InputState{.left = true, .shift = true}))
        << "the press as its message tells it";
    EXPECT_TRUE(sink.read[1] == InputState{}) << "after that, as the buttons are now";
}

// For the other hand the buttons swap roles: the physical right button is the primary one.
TEST_F(Win32Display, SwappedButtonsReportThePrimaryButtonAsLeft) {
    ASSERT_TRUE(SwapMouseButton(TRUE) == FALSE) << "buttons were swapped before the test";
    // The swap is a system setting that outlives the test, so a destructor puts it back even when
    // a failed assertion leaves the test early.
    struct Restore {
        ~Restore() { SwapMouseButton(FALSE); }
    } restore;
    mouse(MOUSEEVENTF_RIGHTDOWN);
    EXPECT_TRUE(display->inputState() == InputState{.left = true});
    mouse(MOUSEEVENTF_RIGHTUP);
    mouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(display->inputState() == InputState{.right = true});
    mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(display->inputState() == InputState{});
}

TEST_F(Win32Display, CursorPositionIsOnTheScreen) {
    ASSERT_TRUE(SetCursorPos(123, 45));
    const DevicePoint p = display->cursorPosition();
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 45);
}

TEST(Win32DisplaySharing, OneDisplayForEveryHolderReleasedWithTheLast) {
    std::shared_ptr<Display> first = acquireDisplay();
    std::shared_ptr<Display> second = acquireDisplay();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // A weak pointer does not keep the display alive, so it shows when the last holder has let go
    // and that acquireDisplay holds no owning reference of its own.
    std::weak_ptr<Display> seen = first;
    first.reset();
    EXPECT_FALSE(seen.expired());
    second.reset();
    EXPECT_TRUE(seen.expired());
}

// Whether the thread is still in a single-threaded apartment, probed on the thread itself.
HRESULT probeMultiThreaded() {
    // On a thread in a single-threaded apartment this fails with RPC_E_CHANGED_MODE and changes
    // nothing; on an uninitialised thread it returns S_OK. A success needs its CoUninitialize, or
    // the next probe would get S_FALSE instead of S_OK.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result)) {
        CoUninitialize();
    }
    return result;
}

TEST(Win32WindowThread, InitialisationsNestAndTheLastReleaseEndsThem) {
    std::vector<HRESULT> probes;
    std::thread([&] {
        initialiseWindowThread();
        initialiseWindowThread();
        uninitialiseWindowThread();
        probes.push_back(probeMultiThreaded());
        uninitialiseWindowThread();
        probes.push_back(probeMultiThreaded());
        // A release without an initialisation releases nothing.
        uninitialiseWindowThread();
        probes.push_back(probeMultiThreaded());
    }).join();
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0], RPC_E_CHANGED_MODE) << "still initialised for windows";
    EXPECT_EQ(probes[1], S_OK) << "nothing left";
    EXPECT_EQ(probes[2], S_OK);
}

} // namespace
} // namespace gravelmor::platform
