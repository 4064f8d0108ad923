// The frame on the headless display: its window inside a host window, events through the
// display's queue, and the routing rules of the view tree.
#include "gui/Frame.h"

#include "gui/Bitmap.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Raster.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::gui {
namespace {

using platform::DropData;
using platform::NativeWindow;
using platform::headless::HeadlessDisplay;

// A view that writes what happens to it into a log shared by all views of a test.
class LogView : public View {
public:
    // The log is held by reference and written to even by the destructor, so it has to outlive the
    // view. The fixture sees to that by forgetting the frame in TearDown, before its members are
    // destroyed.
    LogView(std::string name, const Rect& size, std::vector<std::string>& log)
        : View(size), name_(std::move(name)), log_(log) {}
    // Shows the moment the last reference to a view goes, which tells removal from destruction.
    ~LogView() override { log_.push_back(name_ + " gone"); }

    void draw(DrawContext*) override { log_.push_back(name_ + " draw"); }
    // A missing context is written into the entry, so a test that expects the plain text also
    // checks that a context was passed.
    void mouse(DrawContext* context, Point& where) override {
        log_.push_back(name_ + " mouse " + std::to_string(where.h) + "," + std::to_string(where.v) +
                       (context ? "" : " no context"));
    }
    // For type 1, a text, count is the length in bytes with its terminator and items holds a
    // single pointer. For files it is the number of paths. Looping up to count for a text would
    // read past the array.
    bool onDrop(void** items, int count, int type, Point& where) override {
        std::string entry = name_ + " drop type " + std::to_string(type) + " count " +
                            std::to_string(count) + " at " + std::to_string(where.h) + "," +
                            std::to_string(where.v);
        for (int i = 0; i < (type == 1 ? 1 : count); ++i) {
            entry += std::string(" ") + static_cast<const char*>(items[i]);
        }
        log_.push_back(entry);
        return acceptsDrops;
    }
    // Answers true, so the frame's own result shows whether a view was reached at all.
    bool onWheel(DrawContext* context, const Point& where, float distance) override {
        log_.push_back(name_ + " wheel " + std::to_string(where.h) + "," + std::to_string(where.v) +
                       " " + std::to_string(int(distance)) + (context ? "" : " no context"));
        return true;
    }
    void loseFocus(DrawContext*) override { log_.push_back(name_ + " loseFocus"); }
    bool removed(View*) override {
        log_.push_back(name_ + " removed");
        return true;
    }
    bool attached(View*) override {
        log_.push_back(name_ + " attached");
        return true;
    }

    // The answer onDrop gives. With false the frame offers the drop to the next view below.
    bool acceptsDrops = true;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class FrameTest : public ::testing::Test {
protected:
    // The host starts at (100, 50) on the screen, so a mix-up of screen and window coordinates
    // shows in the results.
    void SetUp() override { host = display->addHostWindow({100, 50, 500, 400}, 0, "Host"); }
    // A test that forgets the frame itself has to set the pointer to null, or the frame would be
    // forgotten twice here.
    void TearDown() override {
        if (frame) {
            frame->forget();
        }
    }

    // The null argument leaves the frame without an editor.
    Frame* open(int width = 200, int height = 150) {
        frame = new Frame({0, 0, width, height}, host, nullptr);
        return frame;
    }
    // The frame takes over the only reference to the new view, so tests neither delete it nor
    // forget it unless they have removed it first. Adding a view also writes to the log, hence the
    // clearLog calls after the setup.
    LogView* add(const std::string& name, const Rect& size) {
        auto* view = new LogView(name, size, log);
        frame->addView(view);
        return view;
    }
    NativeWindow window() { return frame->getWindow()->handle(); }
    // The display's cursor is in screen coordinates, so the window's origin is added: (30, 20) in
    // a frame at (100, 50) becomes (130, 70).
    void cursorAt(int frameX, int frameY) {
        const platform::DeviceRect r = frame->getWindow()->screenRect();
        display->setInput({{}, {r.left + frameX, r.top + frameY}});
    }
    void clearLog() { log.clear(); }

    std::shared_ptr<HeadlessDisplay> display = platform::headless::acquireHeadlessDisplay();
    NativeWindow host = 0;
    Frame* frame = nullptr;
    std::vector<std::string> log;
};

TEST_F(FrameTest, OpensItsWindowAtTheTopLeftOfTheParentWithDropsOn) {
    open(200, 150);
    ASSERT_NE(frame->getWindow(), nullptr);
    EXPECT_EQ(display->parentOf(window()), host);
    const platform::DeviceRect r = display->screenRect(window());
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    // 100 + 200 across and 50 + 150 down, from the host's origin and the frame's size.
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_TRUE(frame->isDropActive());
    EXPECT_TRUE(display->acceptsDrops(window()));
    EXPECT_TRUE(frame->isOpen());

    frame->forget();
    // Keeps TearDown from forgetting the frame a second time.
    frame = nullptr;
    EXPECT_TRUE(display->children().empty()) << "the window goes with the frame";
}

TEST_F(FrameTest, WithoutAParentThereIsNoWindowToWorkOn) {
    frame = new Frame({0, 0, 50, 50}, 0, nullptr);
    add("a", {0, 0, 10, 10});
    EXPECT_EQ(frame->getWindow(), nullptr);
    EXPECT_FALSE(frame->isDropActive());
    EXPECT_FALSE(frame->setDropActive(true));
    EXPECT_TRUE(frame->setDropActive(false)) << "deactivating what is inactive succeeds";
    clearLog();
    frame->redraw(nullptr);
    EXPECT_FALSE(frame->idle());
    EXPECT_FALSE(frame->onWheel(nullptr, {0, 0}, 1.0f));
    // Without a window there is nothing to resize on the display, yet the call succeeds and the
    // view size follows.
    EXPECT_TRUE(frame->setSize(60, 60));
    EXPECT_EQ(frame->getViewSize().right, 60);
    EXPECT_TRUE(log.empty());
    // A parent that is not a window of the display: no window either.
    Frame* stray = new Frame({0, 0, 50, 50}, 0xBAD, nullptr);
    EXPECT_EQ(stray->getWindow(), nullptr);
    // TearDown knows only the frame member, so this one is released by hand.
    stray->forget();
}

TEST_F(FrameTest, PaintDrawsTheBackgroundThenEveryViewThenTheModalView) {
    platform::raster::Image art(40, 30, 0x102030);
    platform::headless::registerBitmap(4400, art);
    open(200, 150);
    Bitmap* background = new Bitmap(4400);
    frame->setBackground(background);
    background->forget(); // the frame holds it now
    add("a", {0, 0, 10, 10});
    add("b", {5, 5, 20, 20});
    // A modal view lives on the stack and is not in the frame's view list. It must be cleared
    // before it goes out of scope, or the frame would keep a pointer to a dead view.
    LogView modal("modal", {0, 0, 50, 50}, log);
    frame->setModalView(&modal);
    clearLog();

    // Posting only queues the event. Nothing is drawn until pump delivers it.
    display->postPaint(window());
    display->pump();
    EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw", "modal draw"}));
    const platform::raster::Image& pixels = *display->image(window());
    EXPECT_EQ(pixels.at(0, 0), 0x102030u);
    // The bitmap is 40 by 30, so (39, 29) is its last pixel and (40, 29) lies just outside.
    EXPECT_EQ(pixels.at(39, 29), 0x102030u);
    EXPECT_EQ(pixels.at(40, 29), 0u) << "the background is drawn at its own size";
    frame->setModalView(nullptr);
}

// The frame may hold the only reference to its background; setting the same bitmap again keeps
// it, and it is still the one painted.
TEST_F(FrameTest, SettingTheSameBackgroundAgainKeepsIt) {
    platform::raster::Image art(40, 30, 0x405060);
    platform::headless::registerBitmap(4401, art);
    open(200, 150);
    // Counted after the window is open and before the bitmap exists, so the comparison at the end
    // covers the bitmap alone.
    const int before = platform::raster::liveSurfaceCount();
    Bitmap* background = new Bitmap(4401);
    frame->setBackground(background);
    background->forget();
    // Releasing the old background before taking hold of the new one would destroy the bitmap
    // here, because both are the same object with a single reference.
    frame->setBackground(frame->getBackground());
    ASSERT_EQ(frame->getBackground(), background);
    EXPECT_EQ(background->getReferenceCount(), 1);
    display->postPaint(window());
    display->pump();
    EXPECT_EQ(display->image(window())->at(39, 29), 0x405060u);
    // Drops the last reference. The surface count returning to its earlier value shows that the
    // bitmap really went.
    frame->setBackground(nullptr);
    EXPECT_EQ(platform::raster::liveSurfaceCount(), before);
}

// Nothing is updated before the first paint; afterwards idle redraws only what is dirty, and a
// full draw leaves a dirty view dirty for the next update.
TEST_F(FrameTest, IdleWaitsForTheFirstPaintAndUpdatesOnlyDirtyViews) {
    open();
    LogView* a = add("a", {0, 0, 10, 10});
    LogView* b = add("b", {20, 0, 30, 10});
    // Clears the flag of the frame only. The views stay dirty, so the false from idle below comes
    // from the missing first paint.
    frame->setDirty(false);
    clearLog();
    EXPECT_FALSE(frame->idle()) << "before the first paint, though every view is dirty";
    EXPECT_TRUE(log.empty());

    display->postPaint(window());
    display->pump();
    EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw"}));
    EXPECT_TRUE(a->isDirty()) << "the full draw does not consume the update";
    clearLog();

    // Leaves a as the one dirty view, so the single draw entry shows that b was passed over.
    b->setDirty(false);
    EXPECT_TRUE(frame->idle());
    EXPECT_EQ(log, (std::vector<std::string>{"a draw"}));
    a->setDirty(false);
    clearLog();
    EXPECT_FALSE(frame->idle()) << "nothing dirty";
    EXPECT_TRUE(log.empty());

    frame->setDirty(true); // the frame itself dirty: one full draw
    // Both views are clean by now and are drawn all the same, since a dirty frame is drawn whole.
    // The frame's own flag is cleared by this, as the check below shows.
    EXPECT_TRUE(frame->idle());
    EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw"}));
    EXPECT_FALSE(frame->isDirty());
    // Any drawing device acquired for the updates has been given back.
    EXPECT_EQ(display->devicesInUse(), 0);
}

TEST_F(FrameTest, UpdateWithAModalViewUpdatesOnlyIt) {
    open();
    add("a", {0, 0, 10, 10});
    LogView modal("modal", {0, 0, 50, 50}, log);
    frame->setModalView(&modal);
    display->postPaint(window());
    display->pump();
    clearLog();
    // View a is still dirty after the paint, yet only the modal view is drawn while it is set.
    EXPECT_TRUE(frame->idle());
    EXPECT_EQ(log, (std::vector<std::string>{"modal draw"}));
    frame->setModalView(nullptr);
}

// Presses arrive from the display at window coordinates.
struct PressCase {
    const char* name;
    bool modal;      // a modal view over (100, 100)-(150, 150)
    bool focus;      // "a" holds the focus
    bool disableTop; // "top" is not mouse enabled
    int x;
    int y;
    // The log entries the press should leave, in order. Empty means no view hears of it.
    std::vector<std::string> expected;
};

class FramePress : public FrameTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(FramePress, GoesToTheRightView) {
    const PressCase& c = GetParam();
    open();
    LogView* a = add("a", {0, 0, 60, 60});
    // Overlaps a between (40, 40) and (60, 60), so a press at (50, 50) lies in both and tells
    // which of them is asked first.
    LogView* top = add("top", {40, 40, 90, 90});
    top->setMouseEnabled(!c.disableTop);
    // Built for all cases but handed to the frame only when the case asks for it. Otherwise it
    // leaves no entry before the comparison.
    LogView modal("modal", {100, 100, 150, 150}, log);
    if (c.modal) {
        frame->setModalView(&modal);
    }
    if (c.focus) {
        frame->setFocusView(a);
    }
    // Adding the views and setting the modal view have already written entries that are not part
    // of the expectation.
    clearLog();
    display->postButtonPress(window(), {c.x, c.y});
    display->pump();
    EXPECT_EQ(log, c.expected);
    // Holds in all cases: either there was no focus to begin with, or the press ended it.
    EXPECT_EQ(frame->getFocusView(), nullptr);
    frame->setModalView(nullptr);
}

// The press at (90, 90) hits the bottom right corner of top, so right and bottom edges belong to a
// view. (95, 10) lies outside both views. The names become parts of test names and may therefore
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramePress,
    ::testing::Values(
        PressCase{"OverlapGoesToTheLaterView", false, false, false, 50, 50, {"top mouse 50,50"}},
        PressCase{"EdgesCount", false, false, false, 90, 90, {"top mouse 90,90"}},
        PressCase{"DisabledViewsAreSkipped", false, false, true, 50, 50, {"a mouse 50,50"}},
        PressCase{"OutsideEveryView", false, false, false, 95, 10, {}},
        PressCase{
            "ModalGetsPressesInsideIt", true, false, false, 120, 130, {"modal mouse 120,130"}},
        PressCase{"ModalBlocksTheRest", true, false, false, 50, 50, {}},
        PressCase{"AClickEndsTextEditing", false, true, false, 95, 10, {"a loseFocus"}},
        PressCase{"FocusEndsThenTheViewGetsIt",
                  false,
                  true,
                  false,
                  10,
                  10,
                  {"a loseFocus", "a mouse 10,10"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FrameTest, ModalViewIsReplacedOnlyAfterItIsCleared) {
    open();
    LogView a("a", {0, 0, 5, 5}, log);
    LogView b("b", {0, 0, 5, 5}, log);
    EXPECT_TRUE(frame->setModalView(&a));
    // The refusal leaves a in place and does not tell b anything, which is why the log below holds
    // only the two entries of a.
    EXPECT_FALSE(frame->setModalView(&b));
    EXPECT_EQ(frame->getModalView(), &a);
    EXPECT_TRUE(frame->setModalView(nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"a attached", "a removed"}));
    EXPECT_TRUE(frame->setModalView(&b));
    EXPECT_TRUE(frame->setModalView(nullptr));
}

TEST_F(FrameTest, FocusMovesBeforeTheOldViewHearsItLostIt) {
    open();
    LogView* a = add("a", {0, 0, 5, 5});
    LogView* b = add("b", {0, 0, 5, 5});
    frame->setFocusView(a);
    clearLog();
    frame->setFocusView(b);
    // LogView records losing the focus but not gaining it, so b leaves no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"a loseFocus"}));
    EXPECT_EQ(frame->getFocusView(), b);
}

TEST_F(FrameTest, ViewListGrowsByTenAndKeepsItsOrder) {
    open();
    EXPECT_EQ(frame->getViewCapacity(), 0);
    std::vector<LogView*> views;
    for (int i = 0; i < 21; ++i) {
        views.push_back(add(std::to_string(i), {0, 0, 1, 1}));
        // The capacity is 10 for the first ten views, 20 from the eleventh (i = 10) and 30 from
        // the twenty-first (i = 20).
        EXPECT_EQ(frame->getViewCapacity(), (i / 10 + 1) * 10) << i;
    }
    EXPECT_EQ(frame->getViewCount(), 21);
    EXPECT_EQ(frame->getView(20), views[20]);
    EXPECT_EQ(views[3]->getFrame(), frame);
    EXPECT_EQ(views[3]->getReferenceCount(), 1) << "the frame took over the reference";
    EXPECT_TRUE(frame->isChild(views[7]));
}

TEST_F(FrameTest, RemoveViewShiftsTheRestAndForgetsOnlyWhenAsked) {
    open();
    LogView* a = add("a", {0, 0, 1, 1});
    LogView* b = add("b", {0, 0, 1, 1});
    LogView* c = add("c", {0, 0, 1, 1});
    // A second reference, so that b can be examined after the frame has let go of it.
    b->remember();
    clearLog();
    // With false the view is told that it was removed, but the frame's reference is not dropped.
    // It passes back to the test.
    EXPECT_TRUE(frame->removeView(b, false));
    EXPECT_EQ(log, (std::vector<std::string>{"b removed"}));
    EXPECT_EQ(frame->getViewCount(), 2);
    EXPECT_EQ(frame->getView(1), c);
    EXPECT_FALSE(frame->isChild(b));
    EXPECT_TRUE(frame->removeView(b, true)) << "no match is still true";
    EXPECT_EQ(frame->getViewCount(), 2);
    clearLog();
    EXPECT_TRUE(frame->removeView(a, true));
    // The frame held the only reference to a, so forgetting it destroys the view right after the
    // removed call.
    EXPECT_EQ(log, (std::vector<std::string>{"a removed", "a gone"}));
    // Two calls for two references: the one from remember and the one the frame left behind when
    // it removed b without forgetting it.
    b->forget();
    b->forget();
}

TEST_F(FrameTest, RemoveAllEndsFocusAndLeavesTheModalView) {
    open();
    LogView* a = add("a", {0, 0, 1, 1});
    add("b", {0, 0, 1, 1});
    LogView modal("modal", {0, 0, 5, 5}, log);
    frame->setModalView(&modal);
    frame->setFocusView(a);
    clearLog();
    // The focus has to end first, while the view holding it still exists. Each view is then
    // removed and destroyed before the next one's turn.
    EXPECT_TRUE(frame->removeAll(true));
    EXPECT_EQ(log, (std::vector<std::string>{"a loseFocus", "a removed", "a gone", "b removed",
                                             "b gone"}));
    EXPECT_EQ(frame->getViewCount(), 0);
    EXPECT_EQ(frame->getViewCapacity(), 0);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(frame->getModalView(), &modal);
    frame->setModalView(nullptr);
}

TEST_F(FrameTest, ViewAtCursorIsTheTopmostContainingItDisabledOrNot) {
    open();
    add("a", {0, 0, 60, 60});
    LogView* top = add("top", {40, 40, 90, 90});
    top->setMouseEnabled(false);
    // Lies on top of the list, so a search from the top meets the empty entry before any real
    // view.
    frame->addView(nullptr); // empty entries are skipped
    cursorAt(90, 90);
    // The disabled view is found all the same, unlike with presses and drops. The cursor is on its
    // bottom right corner, which counts as inside.
    EXPECT_EQ(frame->getViewAtCursor(), top);
    Point p;
    frame->getCurrentLocation(p);
    EXPECT_EQ(p.h, 90);
    EXPECT_EQ(p.v, 90);
    cursorAt(10, 10);
    EXPECT_EQ(frame->getViewAtCursor(), frame->getView(0));
    // Inside the frame, which is 200 wide, but over no view.
    cursorAt(150, 10);
    EXPECT_EQ(frame->getViewAtCursor(), nullptr);
}

TEST_F(FrameTest, WheelGoesToTheViewUnderTheCursorWithTheCurrentLocation) {
    open();
    add("a", {0, 0, 60, 60});
    cursorAt(30, 20);
    clearLog();
    // The point passed in is ignored. The view hears (30, 20), where the cursor is, and not (99,
    // 99).
    EXPECT_TRUE(frame->onWheel(nullptr, {99, 99}, 2.0f));
    EXPECT_EQ(log, (std::vector<std::string>{"a wheel 30,20 2"}));
    cursorAt(100, 100);
    clearLog();
    // The reverse: the point passed in lies inside a, but the cursor does not, so no view gets the
    // wheel.
    EXPECT_FALSE(frame->onWheel(nullptr, {10, 10}, 2.0f));
    EXPECT_TRUE(log.empty());
}

TEST_F(FrameTest, WheelReachesNoViewBeneathAModalView) {
    open();
    add("a", {0, 0, 60, 60});
    struct Case {
        const char* what;
        Rect modal;
        std::vector<std::string> heard;
    };
    // The cursor is over a both times. In the second case the modal view lies elsewhere, and a
    // still hears nothing.
    const Case cases[] = {
        {"the modal view covers the view", {0, 0, 150, 150}, {"modal wheel 30,20 1"}},
        {"the modal view lies elsewhere", {100, 100, 150, 150}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogView modal("modal", c.modal, log);
        frame->setModalView(&modal);
        cursorAt(30, 20);
        clearLog();
        // The frame reports the wheel as handled exactly when a view heard it.
        EXPECT_EQ(frame->onWheel(nullptr, {0, 0}, 1.0f), !c.heard.empty());
        EXPECT_EQ(log, c.heard);
        frame->setModalView(nullptr);
    }
}

TEST_F(FrameTest, DropsGoToTheFirstAcceptingViewFromTheTop) {
    open();
    LogView* a = add("a", {0, 0, 60, 60});
    LogView* b = add("b", {0, 0, 60, 60});
    LogView* off = add("off", {0, 0, 60, 60});
    // The topmost view is disabled and is not asked. Next comes b, which refuses, and then a,
    // which accepts, so each drop inside the views leaves two entries.
    off->setMouseEnabled(false);
    b->acceptsDrops = false;
    clearLog();
    display->postDrop(window(), {DropData::Kind::Files, {"/tmp/one.wav", "/tmp/two.wav"}, false},
                      {10, 12});
    // The count is 6 for the five letters and the terminator. (60, 60) is still inside the views,
    // while (61, 5) in the next drop is just past their right edge and reaches none.
    display->postDrop(window(), {DropData::Kind::Text, {"hello"}, false}, {60, 60});
    display->postDrop(window(), {DropData::Kind::Text, {"outside"}, false}, {61, 5});
    display->pump();
    EXPECT_EQ(log,
              (std::vector<std::string>{"b drop type 0 count 2 at 10,12 /tmp/one.wav /tmp/two.wav",
                                        "a drop type 0 count 2 at 10,12 /tmp/one.wav /tmp/two.wav",
                                        "b drop type 1 count 6 at 60,60 hello",
                                        "a drop type 1 count 6 at 60,60 hello"}));
    // One answer per drop in the order posted. The last is false because no view was there to take
    // it.
    EXPECT_EQ(display->dropAnswers(), (std::vector<bool>{true, true, false}));

    // Refused while a modal or a focus view is set.
    Point where{10, 10};
    void* items[] = {const_cast<char*>("x")};
    LogView modal("modal", {0, 0, 5, 5}, log);
    frame->setModalView(&modal);
    // Calls the frame directly, past the display's queue. The count of 2 covers the letter and its
    // terminator.
    EXPECT_FALSE(frame->onDrop(items, 2, 1, where));
    frame->setModalView(nullptr);
    frame->setFocusView(a);
    EXPECT_FALSE(frame->onDrop(items, 2, 1, where));
    frame->setFocusView(nullptr);
    EXPECT_TRUE(frame->onDrop(items, 2, 1, where));
}

TEST_F(FrameTest, ScriptedDropsReachNoViewWhileModalFocusedOrInactive) {
    open();
    LogView* a = add("a", {0, 0, 60, 60});
    LogView modal("modal", {0, 0, 60, 60}, log);
    const DropData text{DropData::Kind::Text, {"t"}, false};
    // Each step puts one obstacle in place, and after removes it again, so the steps do not
    // influence each other.
    struct Step {
        const char* name;
        std::function<void()> before;
        std::function<void()> after;
    };
    const Step steps[] = {
        {"a modal view", [&] { frame->setModalView(&modal); },
         [&] { frame->setModalView(nullptr); }},
        {"a focus view", [&] { frame->setFocusView(a); }, [&] { frame->setFocusView(nullptr); }},
        {"drops inactive", [&] { frame->setDropActive(false); },
         [&] { frame->setDropActive(true); }},
    };
    for (const Step& step : steps) {
        step.before();
        clearLog();
        display->postDrop(window(), text, {10, 10});
        display->pump();
        EXPECT_EQ(log, std::vector<std::string>{}) << step.name;
        step.after();
        // The refusal also travels back to the display, where the latest answer is the last in the
        // list.
        EXPECT_FALSE(display->dropAnswers().back()) << step.name;
    }
    // An empty list or no text reaches no view either.
    clearLog();
    display->postDrop(window(), {DropData::Kind::Files, {}, false}, {10, 10});
    display->postDrop(window(), {DropData::Kind::Text, {}, false}, {10, 10});
    // An ordinary drop after the two empty ones shows that drops work again and that the silence
    // before was due to the missing content.
    display->postDrop(window(), text, {10, 10});
    display->pump();
    EXPECT_EQ(log, std::vector<std::string>{"a drop type 1 count 2 at 10,10 t"});
    const std::vector<bool>& answers = display->dropAnswers();
    // Looks at the last three answers only, because the steps above have left theirs in the same
    // list.
    EXPECT_EQ(std::vector<bool>(answers.end() - 3, answers.end()),
              (std::vector<bool>{false, false, true}));
}

TEST_F(FrameTest, DropActivationFollowsTheDisplaysAnswer) {
    open();
    EXPECT_TRUE(frame->setDropActive(false));
    EXPECT_FALSE(display->acceptsDrops(window()));
    display->refuseDrops(true);
    // The frame asks the display and keeps its answer, so a refusal leaves drops inactive instead
    // of recording the wish.
    EXPECT_FALSE(frame->setDropActive(true));
    EXPECT_FALSE(frame->isDropActive());
    display->refuseDrops(false);
    EXPECT_TRUE(frame->setDropActive(true));
    EXPECT_TRUE(display->acceptsDrops(window()));
}

TEST_F(FrameTest, SevenCursorShapesAndNothingElse) {
    open();
    for (int type = 1; type <= 6; ++type) {
        frame->setCursor(type);
        // The types 1 to 6 have the same numbers as the display's cursor shapes. Renumbering
        // either side breaks this.
        EXPECT_EQ(static_cast<int>(display->cursor(window())), type);
    }
    // Numbers outside 0 to 6 are ignored, so the shape of type 6 from the end of the loop stays.
    frame->setCursor(7);
    frame->setCursor(-1);
    EXPECT_EQ(display->cursor(window()), platform::CursorShape::ResizeNorthWestSouthEast);
    // 0 is the seventh type and switches to the saved cursor.
    frame->setCursor(0);
    EXPECT_EQ(display->cursor(window()), platform::CursorShape::Saved);
}

TEST_F(FrameTest, AWindowDestroyedWithItsParentClosesTheFrame) {
    open();
    add("a", {0, 0, 10, 10});
    display->postPaint(window());
    display->pump();
    // Destroying the host takes the frame's window with it, and the frame has to notice by itself.
    // The frame object lives on until TearDown forgets it.
    display->postDestroy(host);
    display->pump();
    EXPECT_FALSE(frame->isOpen());
    EXPECT_EQ(frame->getParentWindow(), 0u);
    clearLog();
    EXPECT_FALSE(frame->idle());
    // False although the size is a new one. A frame that never had a window accepts a new size,
    // while one whose window is gone refuses it.
    EXPECT_FALSE(frame->setSize(10, 10));
    frame->update(nullptr);
    EXPECT_TRUE(log.empty());
}

// setSize over host windows around the frame's window. The frame starts at 200 x 150 and grows
// to 260 x 190; every window's new size is checked.
struct SizeCase {
    const char* name;
    int dialogFrame;            // the display's dialog-frame height (border = twice that)
    std::vector<int> margins;   // per enclosing window, its margin around the one inside, both axes
    const char* innerClass;     // class name of the innermost host window
    std::vector<int> expectedW; // width of the frame's window, then each host window
};

class FrameSetSize : public ::testing::TestWithParam<SizeCase> {};

// Acquires its own display and builds its own windows, so that the dialog frame height and the
// nesting can differ from case to case.
TEST_P(FrameSetSize, GrowsTightlyWrappingParents) {
    const SizeCase& c = GetParam();
    auto display = platform::headless::acquireHeadlessDisplay();
    display->setDialogFrameHeight(c.dialogFrame);
    // Build from the outside in; margins[0] belongs to the innermost host window.
    int total = 0;
    // The outermost window is wider than the frame by the sum of all margins.
    for (int m : c.margins) {
        total += m;
    }
    std::vector<NativeWindow> hosts(c.margins.size());
    NativeWindow parent = 0;
    int inset = 0;
    for (int i = int(c.margins.size()) - 1; i >= 0; --i) {
        // Each window is as wide as the frame plus the margins from itself inwards. Margins of 10,
        // 30 and 200 give 440, then 240, then 210 for the innermost. The height is 50 less, in
        // line with the frame's 150.
        const int w = 200 + total - inset;
        hosts[i] = display->addHostWindow({inset, inset, inset + w, inset + w - 50}, parent,
                                          i == 0 ? c.innerClass : "Wrapper");
        parent = hosts[i];
        inset += c.margins[i];
    }
    // hosts[0] is the innermost window, created last by the loop that runs backwards.
    Frame* frame = new Frame({0, 0, 200, 150}, hosts[0], nullptr);
    ASSERT_TRUE(frame->setSize(260, 190));
    std::vector<int> widths;
    // Only sizes are compared, so where the windows end up does not matter.
    widths.push_back(display->screenRect(frame->getWindow()->handle()).right -
                     display->screenRect(frame->getWindow()->handle()).left);
    for (NativeWindow h : hosts) {
        const platform::DeviceRect r = display->screenRect(h);
        widths.push_back(r.right - r.left);
    }
    EXPECT_EQ(widths, c.expectedW);
    EXPECT_EQ(frame->getViewSize().right, 260);
    EXPECT_EQ(frame->getViewSize().bottom, 190);
    frame->forget();
}

// With margins of 10, 6 and 20 the windows start at 210, 216 and 236. The first two grow by 60 to
// 270 and 276. The second has a margin of 6, twice the dialog frame of 3, so the walk stops there
// and the outermost keeps its 236.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSetSize,
    ::testing::Values(
        // The host window is 300 wider: only the frame's own window changes.
        SizeCase{"LooseParentIsLeftAlone", 3, {300}, "Host", {260, 500}},
        // Margins of 10 and 30 wrap tightly; the outer one of 200 does not.
        SizeCase{"TightParentsGrowUpToALooseOne", 3, {10, 30, 200}, "Host", {260, 270, 300, 440}},
        // A margin of exactly twice the dialog frame ends the walk after that window.
        SizeCase{"DialogFrameEndsTheWalk", 3, {10, 6, 20}, "Host", {260, 270, 276, 236}},
        SizeCase{"MdiClientIsNeverResized", 3, {10}, "MDIClient", {260, 210}},
        SizeCase{"NoDialogFrameResizesOnlyTheFrame", 0, {10}, "Host", {260, 210}},
        // The walk ends at the top: the outermost window is resized too.
        SizeCase{"TopLevelWrapperGrows", 3, {10, 30}, "Host", {260, 270, 300}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FrameTest, SetSizeToTheCurrentSizeDoesNothing) {
    open(200, 150);
    // False here means that nothing changed. The host keeps its width of 500 - 100 = 400.
    EXPECT_FALSE(frame->setSize(200, 150));
    const platform::DeviceRect r = display->screenRect(host);
    EXPECT_EQ(r.right - r.left, 400);
}

TEST_F(FrameTest, KnobModeIsProcessWide) {
    open();
    // Set without naming a frame and read back through one, so the mode does not belong to the
    // frame. Ending on 0 leaves that mode for tests that run later in the same process.
    setKnobMode(2);
    EXPECT_EQ(frame->getKnobMode(), 2);
    setKnobMode(0);
    EXPECT_EQ(frame->getKnobMode(), 0);
}

TEST_F(FrameTest, TicksNeedAnEditor) {
    open();
    // A number other than zero, so the 0 below cannot be the display's own tick count.
    display->setTickCount(1234);
    EXPECT_EQ(frame->getTicks(), 0);
}

} // namespace
} // namespace gravelmor::gui
