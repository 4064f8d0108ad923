/*
 * Windows, input, menus, drops and edit fields are played through an in-memory display, and the
 * tests check what it delivers and records. Most tests acquire a display, add a host window and
 * create a child whose events land in a sink's text log. Posted events wait until the test pumps,
 * so the log is compared only after that step. Menu choices and edit field endings are scripted
 * before the call that uses them. A display lasts as long as someone holds it, which gives each
 * test a fresh one once the previous holders are gone.
 */
#include "platform/MessageBox.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::platform {
namespace {

using headless::HeadlessDisplay;

// Records every event a child window hears.
struct Sink : WindowEvents {
    std::vector<std::string> log;
    // The answer given to the next drop; the display records it, so a test can switch it between
    // drops.
    bool acceptDrop = true;
    std::optional<EditFieldColors> colors;

    // Logs the right and bottom edges, which equal the size only when the dirty rectangle starts
    // at 0,0. The solid blue fill leaves a pixel value that a test can look for in the window's
    // image.
    void paint(Device& device, const DeviceRect& dirty) override {
        log.push_back("paint " + std::to_string(dirty.right) + "x" + std::to_string(dirty.bottom));
        Brush brush = createSolidBrush(makeColorRef(0, 0, 255));
        device.fillRect(dirty, brush);
        deleteBrush(brush);
    }
    void buttonPressed(Device&, DevicePoint where) override {
        log.push_back("press " + std::to_string(where.x) + "," + std::to_string(where.y));
    }
    bool dropped(const DropData& data, DevicePoint) override {
        // Needs at least one item, since front() on an empty list is undefined.
        log.push_back("drop " + data.items.front());
        return acceptDrop;
    }
    std::optional<EditFieldColors> editFieldColors() override { return colors; }
    void destroyed() override { log.push_back("destroyed"); }
};

TEST(HeadlessDisplay, IsSharedWhileHeldAndFreshAfterwards) {
    // A weak pointer watches the display without keeping it alive, so the end of the inner block
    // can release it.
    std::weak_ptr<HeadlessDisplay> first;
    {
        auto display = headless::acquireHeadlessDisplay();
        first = display;
        EXPECT_EQ(acquireDisplay().get(), display.get());
        display->setTickCount(77);
    }
    EXPECT_TRUE(first.expired());
    // A tick count of 0 instead of 77 shows that this is a new display, not the old one revived.
    EXPECT_EQ(headless::acquireHeadlessDisplay()->tickCount(), 0u);
}

// The clock only moves when told to or when someone sleeps, and wraps like the 32-bit tick
// count.
TEST(HeadlessDisplay, ClockMovesOnlyBySettingAndSleepingAndWraps) {
    auto display = headless::acquireHeadlessDisplay();
    display->setTickCount(1000);
    EXPECT_EQ(display->tickCount(), 1000u);
    display->sleep(4);
    EXPECT_EQ(display->tickCount(), 1004u);
    // Setting the clock to 1000 does not count as sleep; only the 4 slept milliseconds do.
    EXPECT_EQ(display->sleptMilliseconds(), 4u);
    display->setTickCount(0xFFFFFFFEu);
    display->sleep(5);
    // 0xFFFFFFFE plus 5 passes 2^32 and leaves 3.
    EXPECT_EQ(display->tickCount(), 3u);
    EXPECT_EQ(display->sleeps(), 2);
}

// Code without a display of its own reaches the one a holder keeps open.
TEST(HeadlessDisplay, RecordsMessageBoxesInOrder) {
    auto display = headless::acquireHeadlessDisplay();
    showMessageBox("first text", "Assertion");
    // Null text and caption are recorded as empty strings, so the list can be read without null
    // checks.
    display->showMessageBox(nullptr, nullptr);
    const auto& shown = display->shownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "first text");
    EXPECT_EQ(shown[0].caption, "Assertion");
    EXPECT_EQ(shown[1].text, "");
    EXPECT_EQ(shown[1].caption, "");
}

// The child's rectangle is relative to its parent: 10,20 inside a host at 100,50 gives 110,70 on
// the screen, and the width of 60 - 10 = 50 becomes the width of its image.
TEST(HeadlessDisplay, ChildWindowSitsInsideItsParent) {
    auto display = headless::acquireHeadlessDisplay();
    const NativeWindow host = display->addHostWindow({100, 50, 500, 450}, 0, "HostFrame");
    Sink sink;
    auto child = display->createChild(host, {10, 20, 60, 50}, sink);
    ASSERT_NE(child, nullptr);
    const DeviceRect r = child->screenRect();
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.right, 160);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(display->parentOf(child->handle()), host);
    EXPECT_EQ(display->className(host), "HostFrame");
    EXPECT_EQ(display->image(child->handle())->width, 50);

    // Not a window: no child.
    EXPECT_EQ(display->createChild(0, {0, 0, 5, 5}, sink), nullptr);
    EXPECT_EQ(display->createChild(0xDEAD, {0, 0, 5, 5}, sink), nullptr);

    const NativeWindow handle = child->handle();
    // The child object owns its window, so letting go of it removes the handle from the display.
    // The destroyed event is kept for windows that go away without their owner asking.
    child.reset();
    EXPECT_FALSE(display->exists(handle));
    EXPECT_TRUE(sink.log.empty()) << "deleting the window is not reported to it";
}

TEST(HeadlessDisplay, PumpDeliversQueuedEventsInOrderAndPaintsInvalidatedWindows) {
    auto display = headless::acquireHeadlessDisplay();
    const NativeWindow host = display->addHostWindow({0, 0, 100, 100});
    Sink sink;
    auto child = display->createChild(host, {0, 0, 30, 20}, sink);
    display->postButtonPress(child->handle(), {3, 4});
    display->postPaint(child->handle());
    child->invalidate({0, 0, 5, 5});
    // Only the press and the posted paint are counted; an invalidation is kept apart from the
    // queue.
    EXPECT_EQ(display->pendingEvents(), 2u);
    display->pump();
    // The queued paint covers the invalidated rectangle too.
    EXPECT_EQ(sink.log, (std::vector<std::string>{"press 3,4", "paint 30x20"}));
    EXPECT_TRUE(display->pendingInvalidations(child->handle()).empty());
    // With no paint posted, the invalidation alone must cause one at the next pump.
    child->invalidate({0, 0, 5, 5});
    display->pump();
    EXPECT_EQ(sink.log.size(), 3u);
    // The last pixel of the 30 by 20 image, far outside the small rectangle just invalidated,
    // still holds the blue of the full paint.
    EXPECT_EQ(display->image(child->handle())->at(29, 19), 0x0000FFu);
    sink.log.clear();
    // Painting used up the invalidation, so a further pump has nothing to deliver.
    display->pump();
    EXPECT_TRUE(sink.log.empty());
}

TEST(HeadlessDisplay, DeliverOnePaintTakesOnlyTheFirstPaint) {
    auto display = headless::acquireHeadlessDisplay();
    const NativeWindow host = display->addHostWindow({0, 0, 100, 100});
    Sink sink;
    auto child = display->createChild(host, {0, 0, 30, 20}, sink);
    display->postButtonPress(child->handle(), {1, 1});
    display->postPaint(child->handle());
    display->postPaint(child->handle());
    // The press was posted first, yet it is passed over and stays queued. That leaves the press
    // and one paint, so a second call succeeds and a third finds no paint.
    EXPECT_TRUE(display->deliverOnePaint());
    EXPECT_EQ(sink.log, (std::vector<std::string>{"paint 30x20"}));
    EXPECT_EQ(display->pendingEvents(), 2u) << "the press and the second paint wait";
    EXPECT_TRUE(display->deliverOnePaint());
    EXPECT_FALSE(display->deliverOnePaint());
}

TEST(HeadlessDisplay, DestroyingTheHostReachesTheChildOnce) {
    auto display = headless::acquireHeadlessDisplay();
    const NativeWindow outer = display->addHostWindow({0, 0, 100, 100});
    const NativeWindow host = display->addHostWindow({0, 0, 90, 90}, outer);
    Sink sink;
    auto child = display->createChild(host, {0, 0, 30, 20}, sink);
    // The destroy is posted for the grandparent and ahead of the paint. It must travel down
    // through host to the child, and the paint that follows is dropped because its window no
    // longer exists.
    display->postDestroy(outer);
    display->postPaint(child->handle());
    display->pump();
    EXPECT_EQ(sink.log, (std::vector<std::string>{"destroyed"}));
    // The child object outlives its window here: its handle can still be asked about, but it has
    // no parent and gives out no device.
    EXPECT_FALSE(display->exists(child->handle()));
    EXPECT_EQ(display->parentOf(child->handle()), 0u);
    EXPECT_EQ(child->acquireDevice(), nullptr);
    child.reset(); // the owner lets go of a window the system already destroyed
    EXPECT_EQ(sink.log.size(), 1u);
}

TEST(HeadlessDisplay, DropsReachOnlyRegisteredWindows) {
    auto display = headless::acquireHeadlessDisplay();
    const NativeWindow host = display->addHostWindow({0, 0, 100, 100});
    Sink sink;
    auto child = display->createChild(host, {0, 0, 30, 20}, sink);
    const DropData text{DropData::Kind::Text, {"hello"}, false};
    // The child has not registered yet, so this drop is answered false without reaching the sink.
    // That is why three answers stand against two log entries.
    display->postDrop(child->handle(), text, {1, 1});
    display->pump();
    EXPECT_TRUE(child->acceptDrops(true));
    display->postDrop(child->handle(), text, {1, 1});
    display->pump();
    // The window is still registered, so the sink hears this drop and the false answer is its own.
    sink.acceptDrop = false;
    display->postDrop(child->handle(), text, {1, 1});
    display->pump();
    EXPECT_EQ(display->dropAnswers(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(sink.log.size(), 2u);

    EXPECT_TRUE(child->acceptDrops(false));
    // From here registration itself fails, and the window stays unregistered.
    display->refuseDrops(true);
    EXPECT_FALSE(child->acceptDrops(true));
    EXPECT_FALSE(display->acceptsDrops(child->handle()));
}

TEST(HeadlessDisplay, ResizeChangesTheRectangleAndTheChildsPixels) {
    auto display = headless::acquireHeadlessDisplay();
    const NativeWindow host = display->addHostWindow({10, 10, 110, 110});
    Sink sink;
    auto child = display->createChild(host, {0, 0, 30, 20}, sink);
    // The image follows the new size of the child, while resizing the host leaves the child's
    // image alone.
    child->setSize(40, 25);
    display->resize(host, 200, 150);
    EXPECT_EQ(display->image(child->handle())->width, 40);
    EXPECT_EQ(display->image(child->handle())->height, 25);
    const DeviceRect r = display->screenRect(host);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_EQ(r.left, 10) << "resizing does not move";
}

TEST(HeadlessDisplay, PopupMenuAnswersTheScriptAndRecordsTheTree) {
    auto display = headless::acquireHeadlessDisplay();
    // The submenu must be complete before items is built, because the list takes a copy of it.
    MenuItem sub{MenuItem::Kind::Submenu, "More", 0};
    sub.children.push_back({MenuItem::Kind::Normal, "Deep", 7});
    const std::vector<MenuItem> items{
        {MenuItem::Kind::Normal, "One", 1}, {MenuItem::Kind::Separator, "", 0}, sub};
    // Without a scripted choice the menu counts as dismissed and gives no id, but it is still
    // recorded as shown.
    EXPECT_EQ(display->popupMenu(items, {5, 6}, MenuButton::Left), std::nullopt);
    display->scriptMenuChoice(7);
    // The id 7 belongs to an entry inside the submenu, so a choice is not limited to the top
    // level.
    EXPECT_EQ(display->popupMenu(items, {8, 9}, MenuButton::Right), 7);
    ASSERT_EQ(display->shownMenus().size(), 2u);
    EXPECT_EQ(display->shownMenus()[0].tracking, MenuButton::Left);
    EXPECT_EQ(display->shownMenus()[1].tracking, MenuButton::Right);
    EXPECT_EQ(display->shownMenus()[1].screen.x, 8);
    EXPECT_EQ(display->shownMenus()[1].items[2].children[0].text, "Deep");
}

// Both endings share one log, so a comparison with a single entry also rules out a commit followed
// by a cancel.
struct FieldSink : EditFieldEvents {
    std::vector<std::string> log;
    void committed(const std::string& text) override { log.push_back("commit " + text); }
    void cancelled() override { log.push_back("cancel"); }
};

TEST(HeadlessDisplay, EditFieldsEndAsScriptedAtTheNextPump) {
    struct Case {
        headless::EditEnd end;
        const char* expected;
    };
    // Losing the focus commits the text just as Return does; only Escape discards it. Each round
    // takes its own display, so the counts and the first recorded field belong to that round.
    for (const Case& c : {Case{headless::EditEnd::Return, "commit 12.5"},
                          Case{headless::EditEnd::FocusLoss, "commit 12.5"},
                          Case{headless::EditEnd::Escape, "cancel"}}) {
        auto display = headless::acquireHeadlessDisplay();
        const NativeWindow host = display->addHostWindow({0, 0, 100, 100});
        Sink sink;
        auto child = display->createChild(host, {0, 0, 30, 20}, sink);
        FieldSink events;
        // The script is set before the field opens but takes effect at the pump. Until then the
        // field shows the 3.0 of its spec and reports nothing.
        display->scriptEditField("12.5", c.end);
        EditFieldSpec spec;
        spec.text = "3.0";
        spec.rect = {1, 2, 20, 12};
        auto field = display->openEditField(*child, spec, events);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "3.0");
        EXPECT_TRUE(events.log.empty());
        display->pump();
        EXPECT_EQ(events.log, std::vector<std::string>{c.expected});
        EXPECT_EQ(display->openedEditFields()[0].spec.rect.right, 20);
        // A field that has ended still counts as open until its owner releases it.
        EXPECT_EQ(display->openEditFieldCount(), 1);
        field.reset();
        EXPECT_EQ(display->openEditFieldCount(), 0);
    }
}

} // namespace
} // namespace gravelmor::platform
