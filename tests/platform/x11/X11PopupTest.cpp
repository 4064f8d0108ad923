// The popup menu of the X11 backend, driven with XTest like a user would: it runs its modal loop
// on a thread of its own while the test moves, clicks and types from its own connection.
#include "X11Fixture.h"
#include "XvfbServer.h"
#include "platform/x11/X11Backend.h"

#include <X11/keysym.h>
#include <atomic>
#include <cstdlib>
#include <future>

namespace gravelmor::testing {
namespace {

using platform::acquireDisplay;
using platform::MenuItem;
namespace x11 = platform::x11;

// The number is what popupMenu answers when the item is chosen, so the tests compare result() with
// it and not with the item's index.
MenuItem item(const char* text, int number) {
    MenuItem i;
    i.text = text;
    i.number = number;
    return i;
}
// A separator carries a number as well, although a click on it chooses nothing.
MenuItem separator(int number) {
    MenuItem i;
    i.kind = MenuItem::Kind::Separator;
    i.number = number;
    return i;
}
// No number is set here: a click on an entry of the submenu answers the number of that child.
MenuItem submenu(const char* text, std::vector<MenuItem> children) {
    MenuItem i;
    i.kind = MenuItem::Kind::Submenu;
    i.text = text;
    i.children = std::move(children);
    return i;
}

// Two threads take part. open() runs popupMenu on a second thread through display_, while the test
// thread sends input and inspects windows over host_. result() collects the answer and ends the
// round; finish() does so for a test that stopped early. One menu is open at a time, as there is
// one items_ and one shown_.
class Popup : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        display_ = acquireDisplay();
        ASSERT_NE(display_, nullptr);
        // Away from every item, so that a menu does not open under the pointer.
        moveTo(5, 5);
    }
    // The order matters: the menu's thread uses display_ and items_, so it has to end before
    // display_ is dropped. The base class comes last, so that its check of the error handler also
    // covers what dropping the display does.
    void TearDown() override {
        finish();
        display_.reset();
        X11Test::TearDown();
    }

    void open(std::vector<MenuItem> items, DevicePoint at,
              platform::MenuButton tracking = platform::MenuButton::Left) {
        // The menu's thread reads items_ without a lock, so it is filled before the thread starts
        // and must stay unchanged until the menu has answered. The parameter is a copy, which
        // makes open(items_, ...) fine for showing the same menu again.
        items_ = std::move(items);
        // The async policy is needed: a deferred call would not start until get() or wait(), and
        // waitForMenus() would wait for a menu that nobody opens.
        shown_ = std::async(std::launch::async, [this, at, tracking] {
            return display_->popupMenu(items_, at, tracking);
        });
    }

    // The menu's windows, bottom first (the top menu, then its open submenus).
    std::vector<::Window> menus() {
        std::vector<::Window> found;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        // Stacking order puts a submenu after its parent, which is why the tests take menus()[0]
        // as the top menu and menus()[1] as its submenu.
        if (XQueryTree(host_, DefaultRootWindow(host_), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a{};
                XClassHint hint{};
                // A window may go away between XQueryTree and these calls. They then return zero
                // and the window is skipped; the error arrives on the test's own connection, which
                // countingHandler does not count. Windows that exist but are not viewable are left
                // out too.
                if (XGetWindowAttributes(host_, children[i], &a) && a.map_state == IsViewable &&
                    XGetClassHint(host_, children[i], &hint)) {
                    if (hint.res_class && std::string(hint.res_class) == x11::MenuWindowClass) {
                        found.push_back(children[i]);
                    }
                    // XGetClassHint allocates both strings, and the caller has to free them
                    // whether or not the class matched.
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            XFree(children);
        }
        return found;
    }
    // The count must match exactly, so the same call waits for a submenu to open (1 to 2), for it
    // to close (2 to 1) and for the whole menu to go (0).
    bool waitForMenus(std::size_t count) {
        return waitUntil([&] { return menus().size() == count; });
    }
    // The position is relative to the parent window. Menus are found as children of the root, so
    // for them these are root coordinates, as XTest motion needs.
    Box geometry(::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(host_, w, &a);
        return {a.x, a.y, a.x + a.width, a.y + a.height};
    }
    // The root point at the middle of an item of the menu window.
    DevicePoint centre(::Window menu, const std::vector<MenuItem>& items, std::size_t index) {
        // The layout is computed again from the items, not read from the window, so the list must
        // be the one this window shows: items_ for the top menu, the entry's children for a
        // submenu.
        const x11::MenuLayout layout = x11::layOutMenu(items);
        const Box g = geometry(menu);
        // Item rectangles are relative to the menu window. For a menu at x = 100 and an item
        // reaching from 2 to 62, the middle is 100 + (2 + 62) / 2 = 132.
        const DeviceRect& r = layout.items[index];
        return {g[0] + (r.left + r.right) / 2, g[1] + (r.top + r.bottom) / 2};
    }
    void clickAt(DevicePoint p) { click(p.x, p.y); }
    void tap(KeySym symbol) {
        key(symbol, true);
        key(symbol, false);
    }

    // The menu's answer; a menu still open after a few seconds is closed with Escape first.
    std::optional<int> result() {
        const bool done = shown_.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // An EXPECT, since a function that returns a value cannot use ASSERT, and since the Escape
        // below must still be sent for the thread to end.
        EXPECT_TRUE(done) << "the menu did not close";
        if (!done) {
            tap(XK_Escape);
        }
        // get() leaves shown_ invalid, so result() may be called once for each open(), and
        // finish() then has nothing left to do.
        return shown_.get();
    }
    // True only after the full 150 ms have passed without an answer, which gives the menu time to
    // react to the input just sent. The future stays valid, so result() can still follow.
    bool stillOpen() {
        return shown_.wait_for(std::chrono::milliseconds(150)) == std::future_status::timeout;
    }
    void finish() {
        // Not valid means that no menu was opened through open(), or that result() has already
        // taken its answer.
        if (shown_.valid()) {
            if (stillOpen()) {
                tap(XK_Escape);
            }
            // Waits without a limit: the thread works on this fixture's members, so the fixture
            // must not be destroyed before it ends.
            shown_.wait();
        }
    }

    std::uint32_t pixel(::Window w, int x, int y) { return pixelAt(w, x, y); }
    // Pixels of the rectangle of the menu window, darkest channel value first.
    std::vector<std::uint32_t> pixels(::Window w, const DeviceRect& r) {
        // The values come row by row from the top left. If the image cannot be read the vector is
        // empty, and a count of any colour in it is zero.
        std::vector<std::uint32_t> out;
        XImage* image = XGetImage(host_, w, r.left, r.top, unsigned(r.right - r.left),
                                  unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
        if (!image) {
            return out;
        }
        for (int y = 0; y < r.bottom - r.top; ++y) {
            for (int x = 0; x < r.right - r.left; ++x) {
                // Keeps the low 24 bits, 0x00RRGGBB, as pixelAt() does, so that values compare
                // with asPixel().
                out.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
            }
        }
        XDestroyImage(image);
        return out;
    }

    std::shared_ptr<platform::Display> display_;
    // Shared with the menu's thread while a menu is open. It stays filled afterwards, so that
    // centre() and a second open() can use it.
    std::vector<MenuItem> items_;
    // Valid from open() until result() takes the answer.
    std::future<std::optional<int>> shown_;
};

TEST_F(Popup, ClickOnAnItemAnswersItsNumberAndReleasesTheGrab) {
    open({item("Clean", 0), item("Crunch", 1), item("Lead", 2)}, {100, 80});
    ASSERT_TRUE(waitForMenus(1));
    const ::Window menu = menus()[0];
    EXPECT_EQ(geometry(menu)[0], 100);
    EXPECT_EQ(geometry(menu)[1], 80);
    // Opened with the pointer and keyboard grabbed: nobody else gets them meanwhile.
    EXPECT_EQ(XGrabPointer(host_, DefaultRootWindow(host_), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              AlreadyGrabbed);
    clickAt(centre(menu, items_, 1));
    EXPECT_EQ(result(), std::optional<int>(1));
    // Checked without waiting: the windows must be gone by the time popupMenu returns, not some
    // time later.
    EXPECT_TRUE(menus().empty());
    // The grabs are tested by taking them. Success right after the answer shows that the menu gave
    // up both pointer and keyboard before it returned.
    EXPECT_EQ(XGrabPointer(host_, DefaultRootWindow(host_), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XGrabKeyboard(host_, DefaultRootWindow(host_), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XUngrabPointer(host_, CurrentTime);
    XUngrabKeyboard(host_, CurrentTime);
}

TEST_F(Popup, ItemsAreChosenWithTheTrackedButton) {
    using platform::MenuButton;
    // Tracking the left button, a right click on an item chooses nothing; tracking the right
    // one, either button chooses.
    open({item("Clean", 0), item("Crunch", 1)}, {100, 80}, MenuButton::Left);
    ASSERT_TRUE(waitForMenus(1));
    DevicePoint crunch = centre(menus()[0], items_, 1);
    // Button 3 is the right one. The menu must survive this click, so that the left click at the
    // same point can choose.
    click(crunch.x, crunch.y, 3);
    EXPECT_TRUE(stillOpen());
    click(crunch.x, crunch.y, 1);
    EXPECT_EQ(result(), std::optional<int>(1));
    // Both rounds click the first item, so the expected answer is 0 although the variable is still
    // called crunch.
    for (unsigned number : {3u, 1u}) {
        open(items_, {100, 80}, MenuButton::Right);
        ASSERT_TRUE(waitForMenus(1));
        crunch = centre(menus()[0], items_, 0);
        click(crunch.x, crunch.y, number);
        EXPECT_EQ(result(), std::optional<int>(0)) << "button " << number;
    }
    // A right click outside cancels a menu that tracks the left button.
    open(items_, {100, 80}, MenuButton::Left);
    ASSERT_TRUE(waitForMenus(1));
    click(600, 500, 3);
    EXPECT_EQ(result(), std::nullopt);
}

TEST_F(Popup, EscapeAndAClickOutsideCancel) {
    enum class Cancel { Escape, ClickOutside };
    for (Cancel how : {Cancel::Escape, Cancel::ClickOutside}) {
        open({item("Clean", 0), item("Crunch", 1)}, {200, 200});
        ASSERT_TRUE(waitForMenus(1));
        // The pointer rests on an item first, so that cancelling has to answer nothing even with
        // an item under the pointer.
        moveTo(centre(menus()[0], items_, 0).x, centre(menus()[0], items_, 0).y);
        if (how == Cancel::Escape) {
            tap(XK_Escape);
        } else {
            click(600, 500);
        }
        EXPECT_EQ(result(), std::nullopt) << int(how);
        EXPECT_TRUE(waitForMenus(0));
    }
}

TEST_F(Popup, ReleaseOfTheOpeningClickChoosesNothing) {
    // The press that opened the menu ends over an item only if the menu opened under it.
    const std::vector<MenuItem> items{item("Clean", 0), item("Crunch", 1)};
    // Ten pixels right of and below the corner where the menu opens, {100, 80}, which puts the
    // pointer over the first item as the menu appears.
    const DevicePoint firstItem = {110, 90};
    moveTo(firstItem.x, firstItem.y);
    button(1, true);
    open(items, {100, 80});
    ASSERT_TRUE(waitForMenus(1));
    // The press came before the menu existed, so the menu sees a release alone. Only the complete
    // click further down may choose the item.
    button(1, false);
    EXPECT_TRUE(stillOpen());
    clickAt(centre(menus()[0], items_, 0));
    EXPECT_EQ(result(), std::optional<int>(0));
}

TEST_F(Popup, SubmenuOpensOnHoverAndItsItemIsChosen) {
    open({item("Clean", 0), submenu("More", {item("Fuzz", 3), item("Octave", 4)}), item("Lead", 2)},
         {100, 100});
    ASSERT_TRUE(waitForMenus(1));
    const ::Window top = menus()[0];
    const DevicePoint more = centre(top, items_, 1);
    moveTo(more.x, more.y);
    ASSERT_TRUE(waitForMenus(2)) << "hovering opens the submenu";
    const ::Window sub = menus()[1];
    const Box t = geometry(top);
    const Box s = geometry(sub);
    // The submenu may overlap its parent's edge by up to two border widths, so its left side need
    // not lie fully beyond the parent's right side.
    EXPECT_GE(s[0], t[2] - 2 * x11::MenuBorder) << "to the right of its parent";
    // Along the item into the submenu, then down to its second item.
    moveTo(s[0] + 10, more.y);
    // Going sideways along the row of "More" first keeps the pointer off the neighbouring items.
    // Hovering one of those would close the submenu, as the second half of this test shows.
    const DevicePoint octave = centre(sub, items_[1].children, 1);
    moveTo(octave.x, octave.y);
    EXPECT_EQ(menus().size(), 2u);
    clickAt(octave);
    EXPECT_EQ(result(), std::optional<int>(4));

    // Hovering another item of the parent closes the submenu again.
    open(items_, {100, 100});
    ASSERT_TRUE(waitForMenus(1));
    // The point from the first round still holds, as the same items opened at the same place give
    // the same layout.
    moveTo(more.x, more.y);
    ASSERT_TRUE(waitForMenus(2));
    const DevicePoint lead = centre(menus()[0], items_, 2);
    moveTo(lead.x, lead.y);
    EXPECT_TRUE(waitForMenus(1));
    clickAt(lead);
    EXPECT_EQ(result(), std::optional<int>(2));
}

TEST_F(Popup, KeyboardMovesOpensAndChooses) {
    MenuItem greyed = item("Off", 1);
    greyed.greyed = true;
    open({item("Clean", 0), greyed, submenu("More", {item("Fuzz", 4), item("Octave", 5)}),
          item("Lead", 3)},
         {100, 100});
    ASSERT_TRUE(waitForMenus(1));
    // Down: Clean; Down: More (the greyed item is passed over); Right opens it on Fuzz; Down and
    // Return choose Octave.
    tap(XK_Down);
    // No wait is needed between these keys, since they reach the menu in order. Waits are needed
    // only where the number of windows is checked.
    tap(XK_Down);
    tap(XK_Right);
    ASSERT_TRUE(waitForMenus(2));
    tap(XK_Left);
    ASSERT_TRUE(waitForMenus(1)) << "Left closes the submenu";
    // Left closed the submenu but kept "More" selected, so Return opens it again without another
    // Down.
    tap(XK_Return);
    ASSERT_TRUE(waitForMenus(2)) << "Return opens it too";
    // The reopened submenu starts on Fuzz again, so one Down reaches Octave, whose number is 5.
    tap(XK_Down);
    tap(XK_Return);
    EXPECT_EQ(result(), std::optional<int>(5));
}

TEST_F(Popup, StaysOnScreenAtTheBottomRightCorner) {
    std::vector<MenuItem> many;
    for (int i = 0; i < 8; ++i) {
        many.push_back(item("A rather long entry", i));
    }
    // Numbers 20 and 21 lie apart from the 0 to 7 of the entries above, so an answer from the
    // submenu cannot be mistaken for one of the top menu.
    many.push_back(submenu("More", {item("Fuzz", 20), item("Octave", 21)}));
    open(many, {795, 595});
    ASSERT_TRUE(waitForMenus(1));
    const ::Window top = menus()[0];
    const Box g = geometry(top);
    EXPECT_GE(g[0], 0);
    EXPECT_GE(g[1], 0);
    EXPECT_LE(g[2], 795) << "opens to the left of the point";
    EXPECT_LE(g[3], 595) << "opens above the point";
    const DevicePoint more = centre(top, items_, 8);
    moveTo(more.x, more.y);
    ASSERT_TRUE(waitForMenus(2));
    const Box s = geometry(menus()[1]);
    // The mirror image of the usual placement: the submenu's right side may reach over the
    // parent's left side by at most two border widths.
    EXPECT_LE(s[2], g[0] + 2 * x11::MenuBorder) << "a submenu without room opens on the left";
    EXPECT_LE(s[3], 600);
    EXPECT_GE(s[0], 0);
    const DevicePoint fuzz = centre(menus()[1], items_[8].children, 0);
    // Moves sideways along the row of "More" into the submenu's column before going up or down, so
    // that no other item of the parent is hovered on the way.
    moveTo(fuzz.x, more.y);
    clickAt(fuzz);
    EXPECT_EQ(result(), std::optional<int>(20));
}

TEST_F(Popup, CheckedGreyedTitleSeparatorAndHighlightAreDrawnAndOnlyItemsAreChosen) {
    MenuItem checked = item("Checked", 0);
    checked.checked = true;
    MenuItem greyed = item("Greyed", 1);
    greyed.greyed = true;
    MenuItem title = item("Title", 2);
    title.disabled = true;
    open({checked, greyed, title, separator(3), item("Plain", 4)}, {100, 100});
    ASSERT_TRUE(waitForMenus(1));
    const ::Window menu = menus()[0];
    const x11::MenuLayout layout = x11::layOutMenu(items_);
    // A window can be viewable before it is painted, so the test waits for the face colour before
    // it reads other pixels.
    ASSERT_TRUE(waitUntil([&] { return pixel(menu, 1, 1) == asPixel(x11::MenuFace); }));
    EXPECT_EQ(pixel(menu, 0, 0), asPixel(x11::MenuFrame));

    // checkColumn and textArea split an item's row at MenuCheckWidth without overlap, so a check
    // mark is not counted as text, nor text as a check mark.
    auto checkColumn = [&](std::size_t i) {
        const DeviceRect& r = layout.items[i];
        return pixels(menu, {r.left, r.top, r.left + x11::MenuCheckWidth, r.bottom});
    };
    auto textArea = [&](std::size_t i) {
        const DeviceRect& r = layout.items[i];
        return pixels(menu, {r.left + x11::MenuCheckWidth, r.top, r.right, r.bottom});
    };
    auto count = [](const std::vector<std::uint32_t>& p, std::uint32_t value) {
        return std::count(p.begin(), p.end(), value);
    };
    // Only pixels of exactly this colour count, so the test asks for a few of them and not for a
    // particular shape.
    EXPECT_GT(count(checkColumn(0), asPixel(x11::MenuText)), 6) << "a check mark";
    EXPECT_EQ(count(checkColumn(4), asPixel(x11::MenuText)), 0) << "no check mark";
    const auto greyText = textArea(1);
    EXPECT_GT(count(greyText, asPixel(x11::MenuGreyText)), 5);
    EXPECT_EQ(count(greyText, asPixel(x11::MenuText)), 0) << "greyed text is not black";
    // A disabled title keeps the normal text colour, unlike a greyed item, yet it cannot be chosen
    // either.
    EXPECT_GT(count(textArea(2), asPixel(x11::MenuText)), 5) << "a title is drawn as an item";
    const DeviceRect& line = layout.items[3];
    // Samples one pixel above the middle of the row: for a row from 60 to 68 that is y = 63.
    // Anything but the face colour counts as the line.
    EXPECT_NE(pixel(menu, (line.left + line.right) / 2, (line.top + line.bottom) / 2 - 1),
              asPixel(x11::MenuFace))
        << "the separator's line";

    // The highlight follows the pointer over items that can be chosen, and only those.
    const DevicePoint plain = centre(menu, items_, 4);
    moveTo(plain.x, plain.y);
    const DeviceRect& p = layout.items[4];
    // Two pixels in from the item's corner lies in the check column. This item has no check mark,
    // so the pixel shows the background colour.
    EXPECT_TRUE(waitUntil(
        [&] { return pixel(menu, p.left + 2, p.top + 2) == asPixel(x11::MenuHighlight); }));
    const DevicePoint grey = centre(menu, items_, 1);
    moveTo(grey.x, grey.y);
    EXPECT_TRUE(
        waitUntil([&] { return pixel(menu, p.left + 2, p.top + 2) == asPixel(x11::MenuFace); }));
    // Needs no wait of its own: the highlight has just left "Plain", so the menu has already
    // handled the move onto the greyed item.
    EXPECT_EQ(pixel(menu, layout.items[1].left + 2, layout.items[1].top + 2),
              asPixel(x11::MenuFace));

    // Greyed item, title and separator in turn. The menu has to outlast all three clicks, as the
    // last click still expects an answer from it.
    for (std::size_t notChoosable : {1u, 2u, 3u}) {
        clickAt(centre(menu, items_, notChoosable));
        EXPECT_TRUE(stillOpen()) << "item " << notChoosable;
    }
    clickAt(centre(menu, items_, 0));
    EXPECT_EQ(result(), std::optional<int>(0));
}

TEST_F(Popup, ColumnBreaksStartNewColumnsThatCanBeChosenFrom) {
    std::vector<MenuItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(item(i < 3 ? "Left" : "Right", i));
    }
    // The break belongs to the item that starts the new column: items 0 to 2 stand in the first,
    // items 3 to 5 in the second.
    items[3].columnBreak = true;
    open(items, {50, 50});
    ASSERT_TRUE(waitForMenus(1));
    const x11::MenuLayout layout = x11::layOutMenu(items_);
    EXPECT_EQ(layout.items[3].top, layout.items[0].top);
    EXPECT_GE(layout.items[3].left, layout.items[0].right);
    // The menu opens at x = 50, so its right side minus 50 is the window's width, which must equal
    // the width of the layout.
    EXPECT_EQ(geometry(menus()[0])[2] - 50, layout.width);
    clickAt(centre(menus()[0], items_, 4));
    EXPECT_EQ(result(), std::optional<int>(4));
}

TEST_F(Popup, WaitsForAGrabThatAnotherClientHoldsBriefly) {
    // The test's connection plays the other client: while it holds the pointer, the menu cannot
    // get its own grab.
    ASSERT_EQ(XGrabPointer(host_, DefaultRootWindow(host_), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(host_, False);
    open({item("Clean", 0), item("Crunch", 1)}, {100, 100});
    // The menu shows once it has the pointer; until then it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(menus().empty());
    XUngrabPointer(host_, CurrentTime);
    // Xlib only queues the ungrab; the sync makes the server carry it out now.
    XSync(host_, False);
    ASSERT_TRUE(waitForMenus(1));
    clickAt(centre(menus()[0], items_, 1));
    EXPECT_EQ(result(), std::optional<int>(1));
}

TEST_F(Popup, AGrabThatIsNeverReleasedGivesNoMenuAndOneLine) {
    ASSERT_EQ(XGrabPointer(host_, DefaultRootWindow(host_), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(host_, False);
    ::testing::internal::CaptureStderr();
    // Called on the test's own thread, since the call has to give up by itself. Both the answer
    // and the text on stderr are complete when it returns.
    EXPECT_EQ(display_->popupMenu({item("Clean", 0)}, {100, 100}, platform::MenuButton::Left),
              std::nullopt);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(menus().empty());
    XUngrabPointer(host_, CurrentTime);
    // The keyboard was not kept either.
    EXPECT_EQ(XGrabKeyboard(host_, DefaultRootWindow(host_), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(host_, CurrentTime);
}

// Counts paints from the menu's thread.
struct CountingSink : RecordingSink {
    // Atomic because the menu's thread paints while the test's thread reads, which the plain
    // counter of the base does not allow. It is raised after the base has painted, so a counted
    // paint is a finished one.
    std::atomic<int> served{0};
    void paint(platform::Device& device, const DeviceRect& dirty) override {
        RecordingSink::paint(device, dirty);
        ++served;
    }
};

TEST_F(Popup, TheFrameKeepsPaintingWhileTheMenuIsOpen) {
    const ::Window host = topLevel(0, 0, 300, 200);
    CountingSink sink;
    // The sink is declared before the frame and so outlives it; the frame keeps delivering events
    // to it until it is destroyed.
    auto frame = display_->createChild(host, {0, 0, 300, 200}, sink);
    ASSERT_NE(frame, nullptr);
    // The first paint is pumped by the test's thread. Once open() has been called the test no
    // longer pumps, so a later paint can come only from the menu's loop.
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.served > 0; }));
    open({item("Clean", 0)}, {400, 300});
    ASSERT_TRUE(waitForMenus(1));
    const int before = sink.served;
    // The host exposes the frame's window: the menu's loop paints it.
    XClearArea(host_, ::Window(frame->handle()), 0, 0, 0, 0, True);
    XSync(host_, False);
    // waitUntil and not pumpUntil: pumping here would paint the frame from this thread and prove
    // nothing about the menu.
    EXPECT_TRUE(waitUntil([&] { return sink.served > before; }));
    tap(XK_Escape);
    EXPECT_EQ(result(), std::nullopt);
    EXPECT_TRUE(sink.presses.empty());
}

// Opens the menu from the press, as the option menu does inside the display's pump.
struct MenuOnPress : RecordingSink {
    platform::Display* display = nullptr;
    std::vector<MenuItem> items;
    std::atomic<bool> opening{false};
    std::vector<std::optional<int>> answers;
    void buttonPressed(platform::Device& device, DevicePoint where) override {
        RecordingSink::buttonPressed(device, where);
        // Set before the nested call, which blocks until the menu is closed; answers is filled
        // only after that.
        opening = true;
        // The offsets are the host window's place on the root, {200, 100}. A press at root {220,
        // 110} arrives as {20, 10}, and the menu opens at {220, 110} again, right under the
        // pointer.
        answers.push_back(
            display->popupMenu(items, {200 + where.x, 100 + where.y}, platform::MenuButton::Left));
        // What the tracking loop of the control that opened the menu sees next: the menu took
        // the release.
        display->cursorPosition();
        leftHeldAfterMenu = display->inputState().left;
    }
    // Starts as true, so that the false the test expects can come only from inputState() after the
    // menu.
    bool leftHeldAfterMenu = true;
};

TEST_F(Popup, OpenedByAPressOnTheFramesWindowWhileTheButtonIsHeld) {
    const ::Window host = topLevel(200, 100, 200, 100);
    MenuOnPress sink;
    sink.display = display_.get();
    sink.items = {item("Clean", 0), item("Crunch", 1)};
    auto frame = display_->createChild(host, {0, 0, 200, 100}, sink);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(pumpUntil(*display_, [&] { return sink.paints > 0; }));
    // The display's pump runs where the host's loop would; the press arrives through it.
    auto pumping = std::async(std::launch::async, [&] {
        // The deadline ends the loop if no press arrives. Once one does, pump() stays inside
        // buttonPressed() until the menu answers.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sink.answers.empty() && std::chrono::steady_clock::now() < end) {
            display_->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    moveTo(220, 110);
    button(1, true);
    ASSERT_TRUE(waitForMenus(1));
    // The frame's own grab of the press gave way to the menu's.
    button(1, false);
    EXPECT_TRUE(waitUntil([&] { return sink.opening.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(menus().size(), 1u) << "the release where the press was chooses nothing";
    // This menu was not opened through open(), so items_ is filled by hand for centre(), and
    // shown_ stays invalid.
    items_ = sink.items;
    clickAt(centre(menus()[0], items_, 1));
    // The sink's plain members are written by the pumping thread, so the test reads them only
    // after that thread has finished.
    ASSERT_EQ(pumping.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(sink.answers.size(), 1u);
    EXPECT_EQ(sink.answers[0], std::optional<int>(1));
    EXPECT_EQ(sink.presses.size(), 1u) << "the menu's clicks do not reach the frame";
    EXPECT_FALSE(sink.leftHeldAfterMenu) << "a press whose release the menu took is over";
    // One more pump would deliver a click that was still queued for the frame; the number of
    // presses must not change.
    display_->pump();
    EXPECT_EQ(sink.presses.size(), 1u);
}

TEST_F(Popup, ServerGoingAwayEndsTheMenuWithNothing) {
    // A server of this test's own, so that the others keep theirs.
    display_.reset();
    // Kept so that DISPLAY can be put back once the connection to the separate server is made;
    // later tests then find the shared one.
    const std::string shared = std::getenv("DISPLAY");
    XvfbServer doomed;
    std::string error;
    ASSERT_TRUE(doomed.start(error)) << error;
    auto display = acquireDisplay();
    setenv("DISPLAY", shared.c_str(), 1);
    ASSERT_NE(display, nullptr);
    // The thread that finds the connection broken closes it too, as the editor's thread does in
    // a host (closing it from another thread waits for Xlib's lock of the broken connection).
    auto shown = std::async(std::launch::async, [display = std::move(display)]() mutable {
        auto answer = display->popupMenu({item("Clean", 0), item("Crunch", 1)}, {10, 10},
                                         platform::MenuButton::Right);
        display.reset();
        return answer;
    });
    // The timeout shows that popupMenu is still running while the server lives, so the answer
    // further down is caused by the stop.
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    doomed.stop();
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(shown.get(), std::nullopt);
}

TEST_F(Popup, AnEmptyMenuAnswersNothingAtOnce) {
    // Called directly, with no input to follow: a menu that opened here would leave the test
    // blocked in this call.
    EXPECT_EQ(display_->popupMenu({}, {10, 10}, platform::MenuButton::Left), std::nullopt);
    EXPECT_TRUE(menus().empty());
}

} // namespace
} // namespace gravelmor::testing
