// The frame and a small on-screen editor on real X windows, under a virtual X server of the test
// process's own: what the host sees of paints, presses, tracking, resizing and the connection.
// The toolkit's headers before Xlib's: X.h's macros (LineSolid, None, ...) would break them.
// clang-format off
#include "editor/GuiEditor.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "host/ProbeEffect.h"
#include "platform/raster/Raster.h"
#include "X11Fixture.h"
#include "XvfbEnvironment.h"
#include "platform/x11/X11Backend.h"
#include <X11/keysym.h>
// clang-format on

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gravelmor::testing {
namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

using gui::Point;
using gui::Rect;
using host::testing::ProbeEffect;

constexpr int PanelWidth = 311;
constexpr int PanelHeight = 214;
constexpr int PanelArt = 4100;

// Every pixel of the panel's art tells where it is.
std::uint32_t artPixel(int x, int y) {
    return std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 | 0x30;
}

void registerPanelArt() {
    platform::raster::Image image(PanelWidth, PanelHeight);
    for (int y = 0; y < PanelHeight; ++y) {
        for (int x = 0; x < PanelWidth; ++x) {
            image.at(x, y) = artPixel(x, y);
        }
    }
    platform::raster::registerBitmapImage(PanelArt, std::move(image));
}

std::uint32_t pixelOf(gui::Color c) {
    return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
}

// Fills itself with one colour (or draws nothing) and records the presses it gets.
class PlainView : public gui::View {
public:
    PlainView(const Rect& size, std::optional<gui::Color> colour) : View(size), colour(colour) {}
    void draw(gui::DrawContext* context) override {
        if (colour) {
            context->setFillColor(*colour);
            context->fillRect(size_);
        }
        ++draws;
        setDirty(false);
    }
    void mouse(gui::DrawContext*, Point& where) override { presses.push_back(where); }

    std::optional<gui::Color> colour;
    int draws = 0;
    std::vector<Point> presses;
};

// What a control's tracking loop reads on each turn.
struct Sample {
    int buttons = 0;
    Point where;
};

// Tracks the mouse as a control does: reads the buttons, the modifiers and the location until
// the left button is up, and lets the editor idle on every turn. The test acts between turns.
class TrackingView : public PlainView {
public:
    using PlainView::PlainView;
    void mouse(gui::DrawContext* context, Point& where) override {
        PlainView::mouse(context, where);
        // A bound for a loop that would never see the release.
        for (int turn = 0; turn < 20000; ++turn) {
            Sample s;
            s.buttons = context->getMouseButtons();
            context->getMouseLocation(s.where);
            samples.push_back(s);
            if ((s.buttons & gui::MouseLeft) == 0) {
                break;
            }
            if (betweenTurns) {
                betweenTurns(s);
            }
            getFrame()->getEditor()->idleStep();
        }
    }

    std::vector<Sample> samples;
    std::function<void(const Sample&)> betweenTurns;
};

// The smallest on-screen editor: a frame of the panel's size with the panel's art, and the
// views the test asks for, made on open.
class PanelEditor : public editor::GuiEditor {
public:
    explicit PanelEditor(host::AudioEffectBase* effect) : GuiEditor(effect) {
        rect_ = host::Rect16{0, 0, PanelHeight, PanelWidth};
    }
    int open(void* parent) override {
        GuiEditor::open(parent);
        frame_ = new gui::Frame({0, 0, PanelWidth, PanelHeight},
                                reinterpret_cast<platform::NativeWindow>(parent), this);
        auto* art = new gui::Bitmap(PanelArt);
        frame_->setBackground(art);
        art->forget();
        if (build) {
            build(*frame_);
        }
        return frame_->getWindow() ? 1 : 0;
    }
    void close() override { destroyFrame(); }

    std::function<void(gui::Frame&)> build;
};

class EditorX11 : public X11Test {
protected:
    static void SetUpTestSuite() { registerPanelArt(); }

    void* handle(::Window w) { return reinterpret_cast<void*>(std::uintptr_t(w)); }

    ::Window frameWindow(editor::GuiEditor& e) {
        return ::Window(e.getFrame()->getWindow()->handle());
    }

    // The host's idle until the condition holds; false after five seconds.
    template <class Condition> bool idleUntil(editor::GuiEditor& e, Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            e.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Opens the editor inside the window and idles until its first paint shows and nothing is
    // left dirty, so that whatever paints later was asked for by the test.
    bool openAndPaint(editor::GuiEditor& e, ::Window parent) {
        if (e.open(handle(parent)) != 1) {
            return false;
        }
        const ::Window w = frameWindow(e);
        if (!idleUntil(e, [&] { return pixelAt(w, 1, 1) == artPixel(1, 1); })) {
            return false;
        }
        e.idle();
        return !e.getFrame()->isDirty();
    }

    // What the module's connection has sent has been handled by the server.
    void syncModule(editor::GuiEditor& e) {
        auto* display = dynamic_cast<platform::x11::X11Display*>(e.getFrame()->getDisplay());
        ASSERT_NE(display, nullptr);
        XSync(display->connection(), False);
    }

    // Draws over the window from the host's side and asks for it to be exposed again.
    void damage(::Window w, unsigned long colour) {
        GC gc = XCreateGC(host_, w, 0, nullptr);
        XSetForeground(host_, gc, colour);
        XFillRectangle(host_, w, gc, 0, 0, PanelWidth, PanelHeight);
        XFreeGC(host_, gc);
        XClearArea(host_, w, 0, 0, 0, 0, True);
        XSync(host_, False);
    }

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };
    Size sizeOf(::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(host_, w, &a);
        return {a.width, a.height};
    }

    ProbeEffect effect;
    // The effect owns its editor.
    PanelEditor* editor = new PanelEditor(&effect);
};

// Painting -----------------------------------------------------------------------------------

TEST_F(EditorX11, FrameInsideTheHostsWindowPaintsTheArtAndItsViews) {
    const ::Window top = topLevel(30, 40, 400, 300, 0x808080);
    const ::Window parent = window(top, 20, 10, 360, 260, 0x404040);
    const gui::Color red{0xE0, 0x20, 0x10};
    editor->build = [&](gui::Frame& f) { f.addView(new PlainView({100, 50, 140, 80}, red)); };
    ASSERT_TRUE(openAndPaint(*editor, parent));
    const ::Window w = frameWindow(*editor);

    for (auto [x, y] : {std::pair{0, 0}, {310, 0}, {0, 213}, {310, 213}, {155, 107}, {100, 50}}) {
        EXPECT_EQ(pixelAt(w, x, y), artPixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(pixelAt(w, 101, 51), pixelOf(red)) << "views are drawn over the art";
    EXPECT_EQ(pixelAt(w, 139, 79), pixelOf(red));
    // At the top-left corner of the host's window, which shows around it.
    EXPECT_EQ(pixelAt(parent, 0, 0), artPixel(0, 0));
    EXPECT_EQ(pixelAt(parent, PanelWidth, 0), 0x404040u);
    EXPECT_EQ(pixelAt(parent, 0, PanelHeight), 0x404040u);
    EXPECT_EQ(box(editor->getFrame()->getWindow()->screenRect()),
              (Box{50, 50, 50 + PanelWidth, 50 + PanelHeight}));
}

TEST_F(EditorX11, HostIdleServesExposuresAndUpdatesDirtyViews) {
    const ::Window parent = topLevel(0, 0, 400, 300);
    PlainView* view = nullptr;
    editor->build = [&](gui::Frame& f) {
        view = new PlainView({20, 20, 60, 60}, gui::Color{0x10, 0x80, 0x10});
        f.addView(view);
    };
    ASSERT_TRUE(openAndPaint(*editor, parent));
    const ::Window w = frameWindow(*editor);

    // Exposed again: the next idles paint everything back.
    damage(w, 0x000000);
    ASSERT_EQ(pixelAt(w, 200, 150), 0u);
    EXPECT_TRUE(idleUntil(*editor, [&] {
        return pixelAt(w, 200, 150) == artPixel(200, 150) && pixelAt(w, 30, 30) == 0x108010u;
    }));

    // A dirty view: nothing shows until the host's idle, which redraws it.
    view->colour = gui::Color{0x20, 0x30, 0xF0};
    view->setDirty(true);
    syncModule(*editor);
    EXPECT_EQ(pixelAt(w, 30, 30), 0x108010u);
    const int draws = view->draws;
    editor->idle();
    syncModule(*editor);
    EXPECT_EQ(pixelAt(w, 30, 30), 0x2030F0u);
    EXPECT_EQ(pixelAt(w, 100, 100), artPixel(100, 100)) << "only the view is drawn";
    EXPECT_EQ(view->draws, draws + 1);
    editor->idle();
    EXPECT_EQ(view->draws, draws + 1) << "drawn once: it is clean now";
}

// Input --------------------------------------------------------------------------------------

TEST_F(EditorX11, ClickReachesTheTopmostViewAtFrameCoordinates) {
    const ::Window top = topLevel(40, 30, 400, 300);
    const ::Window parent = window(top, 10, 20, 340, 240);
    const int originX = 50, originY = 50; // the frame's window on the screen
    PlainView* floor = nullptr;
    PlainView* lower = nullptr;
    PlainView* upper = nullptr;
    PlainView* disabled = nullptr;
    editor->build = [&](gui::Frame& f) {
        floor = new PlainView({0, 0, PanelWidth, PanelHeight}, std::nullopt);
        lower = new PlainView({10, 10, 110, 80}, gui::Color{0x80, 0, 0});
        upper = new PlainView({60, 40, 160, 120}, gui::Color{0, 0x80, 0});
        disabled = new PlainView({100, 100, 200, 150}, gui::Color{0, 0, 0x80});
        disabled->setMouseEnabled(false);
        for (gui::View* v : {floor, lower, upper, disabled}) {
            f.addView(v);
        }
    };
    ASSERT_TRUE(openAndPaint(*editor, parent));
    ASSERT_EQ(box(editor->getFrame()->getWindow()->screenRect()),
              (Box{originX, originY, originX + PanelWidth, originY + PanelHeight}));

    struct Case {
        Point where; // frame coordinates
        PlainView** view;
    };
    const Case cases[] = {
        {{20, 20}, &lower},   {{70, 50}, &upper},   {{110, 80}, &upper}, {{60, 40}, &upper},
        {{59, 39}, &lower},   {{150, 115}, &upper}, {{5, 5}, &floor},    {{150, 130}, &floor},
        {{310, 213}, &floor}, {{120, 110}, &upper}, // under the view that takes no presses
    };
    for (const Case& c : cases) {
        for (PlainView* v : {floor, lower, upper, disabled}) {
            v->presses.clear();
        }
        click(originX + c.where.h, originY + c.where.v);
        PlainView* const expected = *c.view;
        ASSERT_TRUE(idleUntil(*editor, [&] { return !expected->presses.empty(); }))
            << c.where.h << "," << c.where.v;
        editor->idle();
        for (PlainView* v : {floor, lower, upper, disabled}) {
            EXPECT_EQ(v->presses.size(), v == expected ? 1u : 0u) << c.where.h << "," << c.where.v;
        }
        EXPECT_EQ(expected->presses[0].h, c.where.h);
        EXPECT_EQ(expected->presses[0].v, c.where.v);
    }
}

// The host hands the wheel to the editor; it goes to the view under the pointer, with the
// pointer's place in the frame.
TEST_F(EditorX11, WheelGoesToTheViewUnderThePointer) {
    struct WheelView : PlainView {
        using PlainView::PlainView;
        bool onWheel(gui::DrawContext* context, const Point& where, float distance) override {
            turns.push_back({where, distance, context != nullptr});
            return true;
        }
        struct Turn {
            Point where;
            float distance;
            bool withContext;
        };
        std::vector<Turn> turns;
    };
    const ::Window top = topLevel(40, 30, 400, 300);
    const ::Window parent = window(top, 10, 20, 340, 240);
    WheelView* lower = nullptr;
    WheelView* upper = nullptr;
    editor->build = [&](gui::Frame& f) {
        lower = new WheelView({10, 10, 110, 80}, gui::Color{0x80, 0, 0});
        upper = new WheelView({60, 40, 160, 120}, gui::Color{0, 0x80, 0});
        f.addView(lower);
        f.addView(upper);
    };
    ASSERT_TRUE(openAndPaint(*editor, parent));
    struct Case {
        Point where;
        WheelView** view; // null: none is there
    };
    const Case cases[] = {{{20, 20}, &lower}, {{70, 50}, &upper}, {{200, 150}, nullptr}};
    for (const Case& c : cases) {
        lower->turns.clear();
        upper->turns.clear();
        moveTo(50 + c.where.h, 50 + c.where.v);
        EXPECT_EQ(editor->wheel(-2.0f), c.view != nullptr) << c.where.h << "," << c.where.v;
        for (WheelView* v : {lower, upper}) {
            EXPECT_EQ(v->turns.size(), c.view && v == *c.view ? 1u : 0u);
        }
        if (c.view && !(*c.view)->turns.empty()) {
            const WheelView::Turn& t = (*c.view)->turns[0];
            EXPECT_EQ(t.where.h, c.where.h);
            EXPECT_EQ(t.where.v, c.where.v);
            EXPECT_EQ(t.distance, -2.0f);
            EXPECT_TRUE(t.withContext) << "a context over the window";
        }
    }
}

// One step of the user's hand while a control tracks the mouse, and what the control then reads.
struct Gesture {
    const char* name;
    std::vector<KeySym> release, press;
    std::optional<Point> moveTo; // frame coordinates
    bool releaseButton = false;
    int buttons; // what the loop reads afterwards
    Point where;
};

TEST_F(EditorX11, TrackingLoopFollowsButtonAndModifiersUntilTheRelease) {
    const ::Window parent = topLevel(60, 50, 400, 300);
    TrackingView* control = nullptr;
    editor->build = [&](gui::Frame& f) {
        control = new TrackingView({60, 40, 200, 140}, gui::Color{0x50, 0x50, 0x90});
        f.addView(control);
    };
    ASSERT_TRUE(openAndPaint(*editor, parent));
    using gui::ModAlt, gui::ModControl, gui::ModShift, gui::MouseLeft;
    const Gesture gestures[] = {
        {"shift", {}, {XK_Shift_L}, {}, false, MouseLeft | ModShift, {80, 60}},
        {"control",
         {XK_Shift_L},
         {XK_Control_L},
         Point{150, 120},
         false,
         MouseLeft | ModControl,
         {150, 120}},
        {"alt, outside the window",
         {XK_Control_L},
         {XK_Alt_L},
         Point{-25, 230},
         false,
         MouseLeft | ModAlt,
         {-25, 230}},
        {"alt and shift", {}, {XK_Shift_L}, {}, false, MouseLeft | ModAlt | ModShift, {-25, 230}},
        {"release", {XK_Shift_L, XK_Alt_L}, {}, Point{90, 70}, true, 0, {90, 70}},
    };

    // Each gesture follows once the loop has read the state of the one before; a state that
    // does not arrive within five seconds ends the test's part.
    std::size_t next = 0;
    int expected = MouseLeft;
    Point expectedWhere{80, 60};
    auto since = std::chrono::steady_clock::now();
    bool timedOut = false;
    control->betweenTurns = [&](const Sample& s) {
        const bool reached =
            s.buttons == expected && s.where.h == expectedWhere.h && s.where.v == expectedWhere.v;
        if (!reached && std::chrono::steady_clock::now() - since < std::chrono::seconds(5)) {
            return;
        }
        if (!reached && !timedOut) {
            timedOut = true;
            ADD_FAILURE() << "the loop never read the state after "
                          << (next == 0 ? "the press" : gestures[next - 1].name);
            next = std::size(gestures) - 1; // go straight to the release
        }
        if (next == std::size(gestures)) {
            return;
        }
        const Gesture& g = gestures[next++];
        for (KeySym k : g.release) {
            key(k, false);
        }
        for (KeySym k : g.press) {
            key(k, true);
        }
        if (g.moveTo) {
            moveTo(60 + g.moveTo->h, 50 + g.moveTo->v);
        }
        if (g.releaseButton) {
            button(1, false);
        }
        expected = g.buttons;
        expectedWhere = g.where;
        since = std::chrono::steady_clock::now();
    };

    moveTo(60 + 80, 50 + 60);
    button(1, true);
    ASSERT_TRUE(idleUntil(*editor, [&] { return !control->presses.empty(); }));
    control->betweenTurns = nullptr;
    if (next < std::size(gestures) || timedOut) {
        button(1, false);
    }

    ASSERT_EQ(control->presses.size(), 1u) << "the whole gesture is one press";
    EXPECT_EQ(control->presses[0].h, 80);
    EXPECT_EQ(control->presses[0].v, 60);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(next, std::size(gestures));
    // Every state was read in its turn, and the loop ended on the release.
    const std::vector<Sample>& read = control->samples;
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front().buttons, MouseLeft);
    std::size_t seen = 0;
    for (const Sample& s : read) {
        if (seen < std::size(gestures) && s.buttons == gestures[seen].buttons &&
            s.where.h == gestures[seen].where.h && s.where.v == gestures[seen].where.v) {
            ++seen;
        }
    }
    EXPECT_EQ(seen, std::size(gestures));
    EXPECT_EQ(read.back().buttons, 0);
    EXPECT_EQ(read.back().where.h, 90);
    EXPECT_EQ(read.back().where.v, 70);
    for (std::size_t i = 0; i + 1 < read.size(); ++i) {
        EXPECT_NE(read[i].buttons & MouseLeft, 0) << "the loop went on after the release";
    }
}

TEST_F(EditorX11, IdleStepInsideAHeldButtonLoopKeepsTheWindowPainting) {
    const ::Window parent = topLevel(0, 0, 400, 300);
    TrackingView* control = nullptr;
    editor->build = [&](gui::Frame& f) {
        control = new TrackingView({60, 40, 200, 140}, gui::Color{0x50, 0x50, 0x90});
        f.addView(control);
    };
    ASSERT_TRUE(openAndPaint(*editor, parent));
    const ::Window w = frameWindow(*editor);

    // The host's window is covered and uncovered while the button is held: the exposure is
    // served from inside the loop, where the host's own idle does not run.
    bool damaged = false;
    bool repaired = false;
    int drawsInLoop = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    control->betweenTurns = [&](const Sample&) {
        if (!damaged) {
            damaged = true;
            drawsInLoop = control->draws;
            damage(w, 0x000000);
            EXPECT_EQ(pixelAt(w, 250, 180), 0u);
            return;
        }
        if (!repaired) {
            repaired = pixelAt(w, 250, 180) == artPixel(250, 180) &&
                       pixelAt(w, 100, 100) == 0x505090u && pixelAt(w, 5, 200) == artPixel(5, 200);
        }
        if (repaired || std::chrono::steady_clock::now() > end) {
            button(1, false);
        }
    };
    moveTo(120, 90);
    button(1, true);
    ASSERT_TRUE(idleUntil(*editor, [&] { return !control->presses.empty(); }));
    control->betweenTurns = nullptr;
    button(1, false);
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(repaired) << "no paint inside the loop";
    EXPECT_GT(control->draws, drawsInLoop);
    EXPECT_EQ(control->presses.size(), 1u);
}

// Resizing -----------------------------------------------------------------------------------

TEST_F(EditorX11, SetSizeGrowsTightlyWrappingHostWindowsAndLeavesLooseOnesAlone) {
    // The host's window around the frame, and the host's window around that; margins are the
    // width and height each adds to what it holds.
    struct Case {
        const char* name;
        Size parentMargin, outerMargin;
        bool parentGrows, outerGrows;
    };
    const int dialog = 2 * platform::x11::DialogFrameHeight;
    const Case cases[] = {
        {"tight parent in a loose window", {20, 30}, {300, 40}, true, false},
        {"loose parent", {300, 40}, {10, 10}, false, false},
        {"loose on one axis only", {10, 120}, {10, 10}, false, false},
        {"a margin of 80 still wraps", {80, 80}, {200, 200}, true, false},
        {"one more does not", {81, 10}, {10, 10}, false, false},
        {"a dialog frame ends the walk", {dialog, dialog}, {10, 10}, true, false},
        {"two tight windows up to the screen", {10, 12}, {20, 20}, true, true},
    };
    const int width = PanelWidth + 40;
    const int height = PanelHeight + 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size parentSize{PanelWidth + c.parentMargin.width,
                              PanelHeight + c.parentMargin.height};
        const Size outerSize{parentSize.width + c.outerMargin.width,
                             parentSize.height + c.outerMargin.height};
        const ::Window outer = topLevel(5, 5, outerSize.width, outerSize.height);
        const ::Window parent = window(outer, 3, 4, parentSize.width, parentSize.height);
        ASSERT_TRUE(openAndPaint(*editor, parent));
        const ::Window w = frameWindow(*editor);

        EXPECT_TRUE(editor->getFrame()->setSize(width, height));
        syncModule(*editor);
        EXPECT_EQ(editor->getFrame()->getViewSize().width(), width);
        EXPECT_EQ(sizeOf(w), (Size{width, height}));
        const auto grown = [](Size s) { return Size{s.width + 40, s.height + 30}; };
        EXPECT_EQ(sizeOf(parent), c.parentGrows ? grown(parentSize) : parentSize);
        EXPECT_EQ(sizeOf(outer), c.outerGrows ? grown(outerSize) : outerSize);
        editor->close();
        XDestroyWindow(host_, outer);
    }
}

// Connection and lifecycle -------------------------------------------------------------------

TEST_F(EditorX11, TwoFramesShareOneConnectionAndTheLastCloseReleasesIt) {
    const std::size_t before = clients().size();
    ProbeEffect otherEffect;
    auto* other = new PanelEditor(&otherEffect);
    PlainView* view = nullptr;
    other->build = [&](gui::Frame& f) {
        view = new PlainView({20, 20, 60, 60}, gui::Color{0x10, 0x80, 0x10});
        f.addView(view);
    };
    // Making an editor may open and close a connection of its own for the clock.
    ASSERT_TRUE(waitUntil([&] { return clients().size() == before; }));
    const ::Window first = topLevel(0, 0, 400, 300);
    const ::Window second = topLevel(400, 0, 400, 300);
    ASSERT_TRUE(openAndPaint(*editor, first));
    ASSERT_TRUE(openAndPaint(*other, second));
    EXPECT_EQ(editor->getFrame()->getDisplay(), other->getFrame()->getDisplay());
    XSync(host_, False);
    EXPECT_EQ(clients().size(), before + 1);
    EXPECT_EQ(clientOf(frameWindow(*editor)), clientOf(frameWindow(*other)));

    editor->close();
    XSync(host_, False);
    EXPECT_EQ(clients().size(), before + 1) << "closed while a frame remained";
    // The remaining frame still works over it.
    view->colour = gui::Color{0xF0, 0xF0, 0x10};
    view->setDirty(true);
    other->idle();
    syncModule(*other);
    EXPECT_EQ(pixelAt(frameWindow(*other), 30, 30), 0xF0F010u);

    other->close();
    EXPECT_TRUE(waitUntil([&] { return clients().size() == before; }));
    EXPECT_EQ(childCount(first) + childCount(second), 0);

    ASSERT_TRUE(openAndPaint(*editor, first)) << "a released connection opens again";
    XSync(host_, False);
    EXPECT_EQ(clients().size(), before + 1);
}

// Another instance's editor stays open meanwhile, so that the module's connection (and whatever
// a cycle left on it) lasts.
TEST_F(EditorX11, TwoHundredOpenCloseCyclesLeakNoServerResources) {
    ProbeEffect keeperEffect;
    auto* keeper = new PanelEditor(&keeperEffect);
    const ::Window parent = topLevel(0, 0, 400, 300);
    ASSERT_TRUE(openAndPaint(*keeper, topLevel(400, 0, 400, 300)));
    const XID client = clientOf(frameWindow(*keeper));
    ASSERT_NE(client, 0u);
    editor->build = [](gui::Frame& f) {
        f.addView(new PlainView({10, 10, 50, 50}, gui::Color{0x90, 0x20, 0x20}));
    };

    std::map<std::string, int> baseline;
    std::size_t connections = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_TRUE(openAndPaint(*editor, parent)) << cycle;
        gui::Frame* frame = editor->getFrame();
        for (int shape = 1; shape <= 6; ++shape) {
            frame->setCursor(shape);
        }
        frame->setCursor(0);
        editor->drawAll(nullptr);
        editor->close();
        editor->idle();
        if (cycle == 0) {
            syncModule(*keeper);
            baseline = resourcesOf(client);
            connections = clients().size();
            ASSERT_GT(baseline["WINDOW"], 0);
        }
    }
    syncModule(*keeper);
    EXPECT_EQ(resourcesOf(client), baseline);
    EXPECT_EQ(clients().size(), connections);
    EXPECT_TRUE(waitUntil([&] { return childCount(parent) == 0; }));
    keeper->close();
}

// A module makes its editor with the effect, long before (and often without) any window: that
// must neither talk to the window system nor say anything. Opening without a reachable server
// says why in one line.
TEST_F(EditorX11, WithoutAServerMakingAnEditorIsSilentAndOpeningSaysOneLine) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":64999", 1);
    ::testing::internal::CaptureStderr();
    ProbeEffect otherEffect;
    auto* other = new PanelEditor(&otherEffect);
    const std::string made = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    const int opened = other->open(handle(topLevel(0, 0, 400, 300)));
    other->idle();
    const std::string said = ::testing::internal::GetCapturedStderr();
    other->close();
    setenv("DISPLAY", display.c_str(), 1);

    EXPECT_EQ(made, "");
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(EditorX11, HostWindowDestroyedBeforeTheCloseIsSurvived) {
    // The host destroys its window, and the editor hears of it in an idle before the close, or
    // is closed before it has heard.
    for (bool heardFirst : {true, false}) {
        SCOPED_TRACE(heardFirst ? "heard before the close" : "closed before hearing");
        const ::Window top = topLevel(0, 0, 400, 300);
        const ::Window parent = window(top, 5, 5, 330, 230);
        ASSERT_TRUE(openAndPaint(*editor, parent));
        gui::Frame* frame = editor->getFrame();
        XDestroyWindow(host_, parent);
        XSync(host_, False);
        if (heardFirst) {
            EXPECT_TRUE(idleUntil(*editor, [&] { return !frame->isOpen(); }));
            EXPECT_EQ(frame->getParentWindow(), 0u);
            EXPECT_FALSE(frame->setSize(400, 300));
            EXPECT_FALSE(frame->idle());
            frame->setDirty(true);
            frame->redraw(nullptr);
            frame->setCursor(1);
            editor->drawAll(nullptr);
            editor->idleStep();
            editor->idle();
        }
        editor->close();
        EXPECT_EQ(editor->getFrame(), nullptr);
        editor->idle();
        editor->idleStep();
        EXPECT_FALSE(editor->wheel(1.0f));
        XDestroyWindow(host_, top);
    }
    // And the next open in a window that exists works as ever.
    ASSERT_TRUE(openAndPaint(*editor, topLevel(0, 0, 400, 300)));
}

} // namespace
} // namespace gravelmor::testing
