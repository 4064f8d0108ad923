// The frame on real Win32 windows: its window class, its paint, posted presses and the resize
// walk over the host's windows. No input is injected, so these run beside the other processes;
// the windows stay clear of the points where those inject theirs (x below 200).
#include "gui/Frame.h"

#include "gui/Bitmap.h"
#include "gui/DrawContext.h"
#include "platform/win32/ChildWindow.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include <windows.h>

namespace gravelmor::gui {
namespace {

using platform::NativeWindow;

constexpr int PatternId = 3003; // 16 x 12, every pixel its own colour
constexpr int PatternWidth = 16;
constexpr int PatternHeight = 12;
constexpr const char* hostClass = "GravelmorFrameTestHost";

NativeWindow native(HWND w) {
    return reinterpret_cast<NativeWindow>(w);
}

// Takes other class names too, but registers only hostClass; a different name has to be a class
// the system already knows, such as MDICLIENT. The parameter reaches the new window as its
// creation data.
HWND makeHostWindow(const char* className, DWORD style, HWND parent, int x, int y, int width,
                    int height, void* parameter = nullptr) {
    static const bool registered = [] {
        WNDCLASSA description{};
        description.lpfnWndProc = DefWindowProcA;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = hostClass;
        description.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        return RegisterClassA(&description) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, className, "Host", style | WS_VISIBLE, x, y, width, height, parent,
                           nullptr, GetModuleHandleA(nullptr), parameter);
}

HWND makeHostWindow(DWORD style, HWND parent, int x, int y, int width, int height) {
    return makeHostWindow(hostClass, style, parent, x, y, width, height);
}

// Every message pending for the thread, as the host's loop would handle them.
void dispatchAll() {
    MSG message;
    for (int k = 0; k < 1000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++k) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

COLORREF windowPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

SIZE sizeOf(HWND window) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(window, &r));
    return {r.right - r.left, r.bottom - r.top};
}

bool classRegistered() {
    WNDCLASSA description{};
    return GetClassInfoA(GetModuleHandleA(nullptr),
                         platform::win32::windowClassName(GetModuleHandleA(nullptr)).c_str(),
                         &description) != 0;
}

HWND frameWindow(const Frame& frame) {
    return frame.getWindow() ? reinterpret_cast<HWND>(frame.getWindow()->handle()) : nullptr;
}

// Fills itself with one colour (or draws nothing) and records the presses it gets.
class PlainView : public View {
public:
    PlainView(const Rect& size, std::optional<Color> colour) : View(size), colour(colour) {}
    void draw(DrawContext* context) override {
        if (colour) {
            context->setFillColor(*colour);
            context->fillRect(size_);
        }
        // Cleared even when there is no colour, so a view that draws nothing does not stay marked
        // as needing a draw.
        setDirty(false);
    }
    // Records the point as received, in the frame's coordinates: a press at (70, 50) on a view
    // whose corner is (60, 40) is stored as (70, 50), not (10, 10).
    void mouse(DrawContext*, Point& where) override { presses.push_back(where); }

    std::optional<Color> colour;
    std::vector<Point> presses;
};

class Win32Frame : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::win32::windowClassUseCount(), 0)
            << "a frame of an earlier test is left";
        host = makeHostWindow(WS_POPUP, nullptr, 200, 150, 400, 300);
        ASSERT_NE(host, nullptr);
        dispatchAll();
    }
    void TearDown() override {
        // Frames go before the host. Their windows are children of it, so destroying the host
        // first would take the windows away from frames that still live. Frames closed by a test
        // are no longer in the list.
        for (Frame* frame : frames) {
            frame->forget();
        }
        if (IsWindow(host)) {
            DestroyWindow(host);
        }
        dispatchAll();
    }

    // The test owns the reference that new gives, and the list keeps the pointer until close or
    // TearDown forgets it.
    Frame* open(HWND parent, int width, int height) {
        frames.push_back(new Frame({0, 0, width, height}, native(parent), nullptr));
        return frames.back();
    }
    void close(Frame* frame) {
        // Removed from the list first, so TearDown does not forget the same frame twice. The
        // caller must not use the pointer after close.
        std::erase(frames, frame);
        frame->forget();
    }

    HWND host = nullptr;
    std::vector<Frame*> frames;
};

TEST_F(Win32Frame, TwoFramesRegisterTheClassOnceAndTheSecondToGoUnregistersIt) {
    EXPECT_FALSE(classRegistered());
    Frame* none = open(nullptr, 50, 40);
    EXPECT_EQ(none->getWindow(), nullptr);
    EXPECT_FALSE(classRegistered()) << "a frame without a window uses no class";

    Frame* first = open(host, 50, 40);
    ASSERT_NE(frameWindow(*first), nullptr);
    EXPECT_EQ(platform::win32::windowClassUseCount(), 1);
    EXPECT_TRUE(classRegistered());
    char name[64] = {};
    GetClassNameA(frameWindow(*first), name, sizeof name);
    EXPECT_EQ(std::string(name), platform::win32::windowClassName(GetModuleHandleA(nullptr)));
    EXPECT_EQ(GetParent(frameWindow(*first)), host);

    HWND other = makeHostWindow(WS_POPUP, nullptr, 200, 460, 100, 100);
    Frame* second = open(other, 60, 30);
    ASSERT_NE(frameWindow(*second), nullptr);
    EXPECT_EQ(platform::win32::windowClassUseCount(), 2);

    const HWND firstWindow = frameWindow(*first);
    close(first);
    EXPECT_FALSE(IsWindow(firstWindow));
    EXPECT_TRUE(classRegistered()) << "the second frame still uses it";
    EXPECT_TRUE(IsWindow(frameWindow(*second)));
    close(second);
    EXPECT_EQ(platform::win32::windowClassUseCount(), 0);
    EXPECT_FALSE(classRegistered());
    DestroyWindow(other);
}

TEST_F(Win32Frame, PaintDrawsTheBackgroundAndThenTheViews) {
    Frame* frame = open(host, 60, 40);
    auto* art = new Bitmap(PatternId);
    ASSERT_EQ(art->getWidth(), PatternWidth);
    // The frame keeps the art alive itself, so the test gives up its own reference at once. The
    // views below are handed over without a forget, since the frame takes over their reference.
    frame->setBackground(art);
    art->forget();
    const Color green{0x20, 0xB0, 0x40};
    frame->addView(new PlainView({20, 10, 50, 30}, green));
    frame->addView(new PlainView({0, 0, 60, 40}, std::nullopt)); // draws nothing
    dispatchAll();                                               // the window's first paint
    const HWND w = frameWindow(*frame);
    ASSERT_NE(w, nullptr);

    // The art as the system itself loads it.
    HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(PatternId));
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    int mismatches = 0;
    for (int y = 0; y < PatternHeight; ++y) {
        for (int x = 0; x < PatternWidth; ++x) {
            // A differing pixel adds 1, so the loop reports one total instead of up to 192
            // separate failures.
            mismatches += windowPixel(w, x, y) != GetPixel(memory, x, y);
        }
    }
    // With a pattern of one colour a wrong offset would go unnoticed, so two opposite corners must
    // differ.
    EXPECT_NE(GetPixel(memory, 0, 0), GetPixel(memory, 15, 11)) << "the pattern varies";
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    EXPECT_EQ(mismatches, 0);

    EXPECT_EQ(windowPixel(w, 30, 20), RGB(0x20, 0xB0, 0x40)) << "the view over the background";
    // (55, 35) lies beyond both the 16 by 12 art and the green view, which ends at (50, 30), so
    // only the brush of the window class can have coloured it.
    EXPECT_EQ(windowPixel(w, 55, 35), GetSysColor(COLOR_BTNFACE)) << "the class's background";
    EXPECT_TRUE(frame->idle()) << "updates run once the first full draw has happened";
}

TEST_F(Win32Frame, PostedPressReachesTheTopmostViewAtItsPoint) {
    Frame* frame = open(host, 311, 214);
    auto* floor = new PlainView({0, 0, 311, 214}, std::nullopt);
    auto* lower = new PlainView({10, 10, 110, 80}, Color{0x80, 0, 0});
    auto* upper = new PlainView({60, 40, 160, 120}, Color{0, 0x80, 0});
    auto* disabled = new PlainView({100, 100, 200, 150}, Color{0, 0, 0x80});
    disabled->setMouseEnabled(false);
    // The order of adding is the stacking order: a view added later lies above the earlier ones.
    for (View* v : {floor, lower, upper, disabled}) {
        frame->addView(v);
    }
    dispatchAll();
    const HWND w = frameWindow(*frame);
    ASSERT_NE(w, nullptr);

    struct Case {
        UINT message;
        Point where;
        PlainView* view;
    };
    // (70, 50) is in lower and upper, and upper wins; (59, 39) is just short of upper's corner
    // (60, 40) and falls to lower. (150, 130) is inside the disabled view but below upper's bottom
    // of 120, so it goes through to floor.
    const Case cases[] = {
        {WM_LBUTTONDOWN, {20, 20}, lower},   {WM_LBUTTONDOWN, {70, 50}, upper},
        {WM_RBUTTONDOWN, {110, 80}, upper},  {WM_MBUTTONDOWN, {59, 39}, lower},
        {WM_LBUTTONDOWN, {5, 5}, floor},     {WM_LBUTTONDOWN, {150, 130}, floor},
        {WM_LBUTTONDOWN, {120, 110}, upper}, // under the view that takes no presses
    };
    for (const Case& c : cases) {
        // The lists are emptied before each press, so a size of 1 or 0 belongs to this case alone,
        // and a press given to two views shows up.
        for (PlainView* v : {floor, lower, upper, disabled}) {
            v->presses.clear();
        }
        PostMessageA(w, c.message, 0, MAKELPARAM(c.where.h, c.where.v));
        dispatchAll();
        for (PlainView* v : {floor, lower, upper, disabled}) {
            EXPECT_EQ(v->presses.size(), v == c.view ? 1u : 0u) << c.where.h << "," << c.where.v;
        }
        ASSERT_FALSE(c.view->presses.empty());
        EXPECT_EQ(c.view->presses[0].h, c.where.h);
        EXPECT_EQ(c.view->presses[0].v, c.where.v);
    }
}

// Reads the buttons at the press, as every control does first.
class ButtonsView : public View {
public:
    explicit ButtonsView(const Rect& size) : View(size) {}
    void mouse(DrawContext* context, Point&) override {
        read.push_back(context->getMouseButtons());
    }
    std::vector<int> read;
};

TEST_F(Win32Frame, APressCountsWithTheButtonsItsMessageCarries) {
    // The buttons are up again by the time the window procedure runs (here they never went
    // down): the press still holds what its message says.
    Frame* frame = open(host, 311, 214);
    auto* view = new ButtonsView({0, 0, 311, 214});
    frame->addView(view);
    dispatchAll();
    const HWND w = frameWindow(*frame);
    ASSERT_NE(w, nullptr);
    struct Case {
        UINT message;
        WPARAM keys;
        int buttons;
    };
    // WM_RBUTTONDOWN with both button bits must report both buttons, not just the one that caused
    // the message.
    const Case cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MouseLeft},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MouseLeft | ModShift},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MouseLeft | ModControl},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MouseLeft | MouseRight},
        {WM_MBUTTONDOWN, MK_MBUTTON, MouseMiddle},
    };
    for (const Case& c : cases) {
        view->read.clear();
        PostMessageA(w, c.message, c.keys, MAKELPARAM(20, 30));
        dispatchAll();
        EXPECT_EQ(view->read, std::vector<int>{c.buttons}) << std::hex << c.keys;
    }
}

TEST_F(Win32Frame, SetSizeGrowsTightlyWrappingHostWindowsAndLeavesLooseOnesAlone) {
    struct Case {
        const char* name;
        // Extra size of the parent over the frame, and of the outer window over the parent, on
        // each axis.
        SIZE parentMargin, outerMargin;
        bool parentGrows, outerGrows;
        bool outerIsMdiClient = false; // then inside a loose top-level window
    };
    const int dialog = 2 * GetSystemMetrics(SM_CYDLGFRAME);
    ASSERT_GT(dialog, 0);
    // The walk goes outwards from the frame. A window wraps tightly when its margin is at most 80
    // on both axes. The first loose one stops the walk, so behind a loose parent the outer window
    // keeps its size although its own margin is only 10.
    const Case cases[] = {
        {"tight parent in a loose window", {20, 30}, {300, 40}, true, false},
        {"loose parent", {300, 40}, {10, 10}, false, false},
        {"loose on one axis only", {10, 120}, {10, 10}, false, false},
        {"a margin of 80 still wraps", {80, 80}, {200, 200}, true, false},
        {"one more does not", {81, 10}, {10, 10}, false, false},
        {"a dialog frame ends the walk", {dialog, dialog}, {10, 10}, true, false},
        {"two tight windows up to the screen", {10, 12}, {20, 20}, true, true},
        {"an MDI client area ends the walk", {10, 12}, {20, 20}, true, false, true},
    };
    const int width = 311, height = 214;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case the parent is 311 + 20 by 214 + 30, that is 331 by 244, and the outer
        // window is 631 by 284.
        const SIZE parentSize{width + c.parentMargin.cx, height + c.parentMargin.cy};
        const SIZE outerSize{parentSize.cx + c.outerMargin.cx, parentSize.cy + c.outerMargin.cy};
        HWND top = nullptr;
        HWND outer = nullptr;
        if (c.outerIsMdiClient) {
            top =
                makeHostWindow(WS_POPUP, nullptr, 200, 100, outerSize.cx + 300, outerSize.cy + 300);
            // The MDICLIENT class expects a CLIENTCREATESTRUCT as its creation data, which is why
            // makeHostWindow can pass a parameter on.
            CLIENTCREATESTRUCT client{nullptr, 1};
            outer = makeHostWindow("MDICLIENT", WS_CHILD, top, 0, 0, outerSize.cx, outerSize.cy,
                                   &client);
        } else {
            // Both names mean the same window here, so one DestroyWindow(top) clears up either
            // layout.
            top = outer = makeHostWindow(WS_POPUP, nullptr, 200, 100, outerSize.cx, outerSize.cy);
        }
        ASSERT_NE(outer, nullptr);
        HWND parent = makeHostWindow(WS_CHILD, outer, 3, 4, parentSize.cx, parentSize.cy);
        ASSERT_NE(parent, nullptr);
        Frame* frame = open(parent, width, height);
        ASSERT_NE(frameWindow(*frame), nullptr);
        dispatchAll();

        EXPECT_TRUE(frame->setSize(width + 40, height + 30));
        const SIZE now = sizeOf(frameWindow(*frame));
        EXPECT_EQ(now.cx, width + 40);
        EXPECT_EQ(now.cy, height + 30);
        const SIZE p = sizeOf(parent);
        // Tight windows grow by the frame's own change, which keeps their margin: 331 by 244
        // becomes 371 by 274 when the frame goes from 311 by 214 to 351 by 244.
        EXPECT_EQ(p.cx, parentSize.cx + (c.parentGrows ? 40 : 0));
        EXPECT_EQ(p.cy, parentSize.cy + (c.parentGrows ? 30 : 0));
        const SIZE o = sizeOf(outer);
        EXPECT_EQ(o.cx, outerSize.cx + (c.outerGrows ? 40 : 0));
        EXPECT_EQ(o.cy, outerSize.cy + (c.outerGrows ? 30 : 0));
        close(frame);
        DestroyWindow(top);
        dispatchAll();
    }
}

// An editor that takes the screen's scale, or keeps the frame's own.
class ScaleEditor : public FrameEditor {
public:
    explicit ScaleEditor(bool follows) : follows_(follows) {}
    void idleStep() override {}
    int parameterForTag(int) override { return -1; }
    void beginEdit(int) override {}
    void endEdit(int) override {}
    std::optional<double> scaleForScreen(double scale) override {
        // An empty result declines the screen's scale, and the frame then stays at the one it has.
        return follows_ ? std::optional(scale) : std::nullopt;
    }

private:
    bool follows_;
};

// The lookup is a plain function that cannot capture a local, so the test sets the value it
// answers with here.
UINT screenDpi = 96;
UINT screenDpiOf(HWND) {
    return screenDpi;
}

// The host's window moved to a screen of another resolution: the system resized it and tells the
// frame's window, which reads its screen's resolution again (the test answers it, since no
// screen here changes).
TEST_F(Win32Frame, AChangeOfTheScreensResolutionRedrawsTheFrameAtTheNewScale) {
    // The system sends this message to child windows after their top-level window has changed its
    // resolution. The frame's window is a child, so this is the one it gets.
    constexpr UINT DpiChangedAfterParent = 0x02E3;
    struct Case {
        const char* name;
        bool follows;
        UINT dpi;
        double scale;
    };
    // The scale is the resolution over 96: 192 / 96 = 2 and 144 / 96 = 1.5.
    const Case cases[] = {
        {"to 192 dots per inch", true, 192, 2.0},
        {"to 144", true, 144, 1.5},
        {"an editor that keeps its scale", false, 192, 1.0},
    };
    const int width = 120, height = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the size of the frame, a margin of 0, so the resize walk has to carry it along.
        HWND tight = makeHostWindow(WS_POPUP, nullptr, 200, 100, width, height);
        ASSERT_NE(tight, nullptr);
        // The frame is given the editor's address, so the close at the end of the loop body comes
        // before the editor goes out of scope.
        ScaleEditor editor(c.follows);
        frames.push_back(new Frame({0, 0, width, height}, native(tight), &editor));
        Frame* frame = frames.back();
        auto* view = new PlainView({0, 0, width, height}, Color{0x20, 0xB0, 0x40});
        frame->addView(view);
        dispatchAll();
        const HWND w = frameWindow(*frame);
        ASSERT_NE(w, nullptr);

        screenDpi = c.dpi;
        // The call returns the former lookup, which goes back right after the message.
        // SendMessageA returns only when the message has been handled, so the substitute covers
        // just that.
        const auto system = platform::win32::replaceWindowDpiLookup(screenDpiOf);
        SendMessageA(w, DpiChangedAfterParent, 0, 0);
        platform::win32::replaceWindowDpiLookup(system);

        EXPECT_EQ(frame->getScale(), c.scale);
        // At 1.5 the frame of 120 by 90 becomes 180 by 135.
        const SIZE expected{LONG(std::lround(width * c.scale)),
                            LONG(std::lround(height * c.scale))};
        EXPECT_EQ(sizeOf(w).cx, expected.cx);
        EXPECT_EQ(sizeOf(w).cy, expected.cy);
        EXPECT_EQ(sizeOf(tight).cx, expected.cx) << "the wrapping host window";
        EXPECT_EQ(sizeOf(tight).cy, expected.cy);
        dispatchAll(); // the paint at the new size
        // The last pixel of the new size: a view still drawn at a smaller scale would not reach
        // it.
        EXPECT_EQ(windowPixel(w, expected.cx - 1, expected.cy - 1), RGB(0x20, 0xB0, 0x40));
        // The press is posted in window pixels and must arrive in unscaled units. At 1.5, 100 *
        // 1.5 + 0.5 = 150.5 is cut to 150 and 70 becomes 105, and the view gets (100, 70).
        PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON,
                     MAKELPARAM(int(100 * c.scale + 0.5), int(70 * c.scale + 0.5)));
        dispatchAll();
        ASSERT_EQ(view->presses.size(), 1u);
        EXPECT_EQ(view->presses[0].h, 100);
        EXPECT_EQ(view->presses[0].v, 70);
        close(frame);
        DestroyWindow(tight);
        dispatchAll();
    }
}

} // namespace
} // namespace gravelmor::gui
