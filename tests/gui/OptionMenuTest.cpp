// The option menu: its entry list, the item tree it shows (kinds, numbers across submenus,
// column breaks, check marks), where the popup opens, and what a choice or a cancel does.
#include "gui/controls/OptionMenu.h"

#include "TextControlsFixture.h"
#include "gui/Bitmap.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace gravelmor::gui {
namespace {

using platform::MenuItem;
using test::TextControlsTest;

// Puts a menu into the frame, scripts the answer its popup will get and clicks on it. The display
// records each popup it shows, so a test can check the item tree and position as well as what the
// menu and the listener hold afterwards.
class OptionMenuTest : public TextControlsTest {
protected:
    // 80 wide and 20 high. The clicks at (30, 40) fall inside it, and popups open at its bottom
    // edge 50 or, with the top style, at 30.
    static constexpr Rect Place{20, 30, 100, 50};

    // With any entries given, entry 0 is current afterwards, because the first entry added becomes
    // current. With an empty list the current index stays -1.
    OptionMenu* addMenu(std::initializer_list<const char*> entries, int style = 0,
                        Bitmap* pressed = nullptr) {
        auto* menu = add(new OptionMenu(Place, &listener, 9, nullptr, pressed, style));
        for (const char* e : entries) {
            menu->addEntry(e);
        }
        return menu;
    }
    // Makes a menu with no listener that is not in the frame. The caller holds its only reference
    // and must either pass it on with attach() or call forget().
    static OptionMenu* subMenu(std::initializer_list<const char*> entries, int style = 0) {
        auto* menu = new OptionMenu({0, 0, 10, 10}, nullptr, 0, nullptr, nullptr, style);
        for (const char* e : entries) {
            menu->addEntry(e);
        }
        return menu;
    }
    // Adds the submenu and hands the caller's reference to the menu.
    static void attach(OptionMenu* menu, OptionMenu* sub, const char* title) {
        EXPECT_TRUE(menu->addSubMenu(sub, title));
        sub->forget();
    }
    // Opens the popup with a click and answers the items shown.
    const std::vector<MenuItem>& popUp(std::optional<int> choice,
                                       platform::InputState buttons = {.left = true}) {
        // The answer has to be scripted before the click, since the popup opens and ends within
        // press(). An empty choice stands for a cancel. The returned items belong to the display's
        // record of the latest popup, so read them before opening another.
        display->scriptMenuChoice(choice);
        press(30, 40, buttons);
        return display->shownMenus().back().items;
    }
    // An index out of range fails the test and gives an empty string, as the buffer starts zeroed.
    static std::string entry(OptionMenu* menu, int index) {
        char text[TextBufferSize] = {};
        EXPECT_TRUE(menu->getEntry(index, text));
        return text;
    }
};

TEST_F(OptionMenuTest, EntriesInsertAndTheCurrentOneFollows) {
    OptionMenu* menu = addMenu({});
    EXPECT_EQ(menu->getCurrent(), -1);
    EXPECT_TRUE(menu->addEntry("a"));
    // Index -1 appends, the same as giving no index.
    EXPECT_TRUE(menu->addEntry("b", -1));
    EXPECT_EQ(menu->getCurrent(), 0) << "the first entry added becomes current";
    EXPECT_EQ(menu->getNbEntries(), 2);
    menu->checkEntry(0, true);
    // Inserting at 0 pushes "a" to index 1 and the current index goes with it, so the same entry
    // stays current. Marks belong to positions, so the one set at 0 now applies to "x".
    EXPECT_TRUE(menu->addEntry("x", 0));
    EXPECT_EQ(entry(menu, 0), "x");
    EXPECT_EQ(entry(menu, 1), "a");
    EXPECT_EQ(entry(menu, 2), "b");
    EXPECT_EQ(menu->getCurrent(), 1);
    EXPECT_TRUE(menu->isCheckEntry(0)) << "check marks stay where they are";
    // An index past the end appends: 99 with three entries lands at 3.
    EXPECT_TRUE(menu->addEntry("end", 99));
    EXPECT_EQ(entry(menu, 3), "end");
    EXPECT_EQ(menu->getCurrent(), 1);
    EXPECT_TRUE(menu->addEntry(nullptr));
    EXPECT_EQ(entry(menu, 4), "");
    // The search compares whole texts and case, and answers -1 when nothing matches.
    EXPECT_EQ(menu->getIndex("b"), 2);
    EXPECT_EQ(menu->getIndex("B"), -1);
    EXPECT_EQ(menu->getIndex(nullptr), -1);
}

TEST_F(OptionMenuTest, CurrentCountsSeparatorsAndTitlesOnlyWhenAsked) {
    OptionMenu* menu = addMenu({"a", "-", "-TTitle", "b"});
    // With false, only choosable entries are counted: "a" is 0 and "b" is 1, so this selects "b",
    // which is entry 3 in the full list.
    EXPECT_TRUE(menu->setCurrent(1, false));
    char text[TextBufferSize] = {};
    EXPECT_EQ(menu->getCurrent(text, true), 3);
    EXPECT_STREQ(text, "b");
    EXPECT_EQ(menu->getCurrent(nullptr, false), 1);
    EXPECT_FALSE(menu->setCurrent(1)) << "a separator cannot be current";
    EXPECT_TRUE(menu->setCurrent(2)) << "a title can";
    EXPECT_FALSE(menu->setCurrent(2, false)) << "there are only two choosable entries";
    EXPECT_FALSE(menu->setCurrent(4));
    EXPECT_FALSE(menu->setCurrent(-1));
}

TEST_F(OptionMenuTest, RemovingEntriesMovesTextsMarksAndTheCurrentOne) {
    OptionMenu* menu = addMenu({"a", "b", "c"});
    // The mark must move with its text: once "b" is gone, "c" and its mark are both at index 1.
    menu->checkEntry(2, true);
    EXPECT_TRUE(menu->removeEntry(1));
    EXPECT_EQ(entry(menu, 1), "c");
    EXPECT_TRUE(menu->isCheckEntry(1));
    EXPECT_FALSE(menu->isCheckEntry(2)) << "out of range now";
    EXPECT_FALSE(menu->removeEntry(2));
    // Removing the current entry 0 leaves no current entry, and nothing is drawn.
    EXPECT_TRUE(menu->removeEntry(0));
    EXPECT_EQ(menu->getCurrent(), -1);
    EXPECT_EQ(menu->getNbEntries(), 1);
    // Fills the screen with a colour the menu does not use, so an untouched corner pixel proves
    // that the redraw painted nothing there.
    std::fill(image().pixels.begin(), image().pixels.end(), 0x123456u);
    frame->redraw(menu);
    EXPECT_EQ(pixel(Place.left, Place.top), 0x123456u);
    // Without a current entry the redraw leaves the menu dirty, so it is still due to be drawn
    // once an entry is selected.
    EXPECT_TRUE(menu->isDirty());
    EXPECT_TRUE(menu->setCurrent(0));
    frame->redraw(menu);
    EXPECT_EQ(pixel(Place.left, Place.top), 0u) << "the flat frame in black";
    EXPECT_FALSE(menu->isDirty());
    EXPECT_TRUE(menu->removeEntry(0));
    EXPECT_EQ(menu->getCurrent(), -1);
}

TEST_F(OptionMenuTest, TextsAreBoundedAndRangesChecked) {
    OptionMenu* menu = addMenu({});
    const std::string longText(400, 'q');
    menu->addEntry(longText.c_str());
    EXPECT_EQ(entry(menu, 0).size(), 255u);
    EXPECT_TRUE(menu->setEntry(0, "short"));
    EXPECT_EQ(entry(menu, 0), "short");
    // A null text is accepted but keeps the old one, unlike addEntry(), where null makes an empty
    // entry.
    EXPECT_TRUE(menu->setEntry(0, nullptr));
    EXPECT_EQ(entry(menu, 0), "short");
    EXPECT_FALSE(menu->setEntry(1, "x"));
    EXPECT_FALSE(menu->getEntry(-1, nullptr));
    // A null buffer is allowed, and the call then only tells whether the index exists.
    EXPECT_TRUE(menu->getEntry(0, nullptr));
    EXPECT_FALSE(menu->checkEntry(3, true));
    EXPECT_FALSE(menu->checkEntryAlone(-2));
    EXPECT_FALSE(menu->isCheckEntry(1));
    menu->addEntry("two");
    menu->checkEntry(0, true);
    EXPECT_TRUE(menu->checkEntryAlone(1));
    EXPECT_FALSE(menu->isCheckEntry(0));
    EXPECT_TRUE(menu->isCheckEntry(1));
}

TEST_F(OptionMenuTest, AtMost1024EntriesAndSubmenus) {
    OptionMenu* menu = addMenu({});
    for (int i = 0; i < OptionMenu::MaxEntries; ++i) {
        ASSERT_TRUE(menu->addEntry(std::to_string(i).c_str()));
    }
    // The bound holds for appending and for inserting alike.
    EXPECT_FALSE(menu->addEntry("one too many"));
    EXPECT_FALSE(menu->addEntry("one too many", 0));
    OptionMenu* sub = subMenu({"s"});
    EXPECT_FALSE(menu->addSubMenu(sub, "full"));
    // A refused submenu gains no reference, so the caller's is still the only one.
    EXPECT_EQ(sub->getReferenceCount(), 1);
    menu->removeAllEntries();
    EXPECT_EQ(menu->getNbEntries(), 0);
    EXPECT_EQ(menu->getCurrent(), -1);
    EXPECT_FALSE(menu->addSubMenu(nullptr, "t"));
    EXPECT_FALSE(menu->addSubMenu(sub, nullptr));

    // Removing a submenu's entry keeps the submenu listed; the list has its own bound.
    for (int i = 0; i < OptionMenu::MaxSubMenus; ++i) {
        // Each pass lists the same submenu again and takes one more reference. Removing its entry
        // at once keeps the entry count low, so the bound reached here is that of the submenu list
        // and not that of the entries.
        ASSERT_TRUE(menu->addSubMenu(sub, "t"));
        menu->removeEntry(0);
    }
    EXPECT_EQ(menu->getSubMenuCount(), OptionMenu::MaxSubMenus);
    EXPECT_FALSE(menu->addSubMenu(sub, "t"));
    EXPECT_EQ(sub->getReferenceCount(), 1 + OptionMenu::MaxSubMenus);
    // Clearing the entries also empties the submenu list, which gives back every reference the
    // menu took.
    menu->removeAllEntries();
    EXPECT_EQ(sub->getReferenceCount(), 1);
    sub->forget();
}

TEST_F(OptionMenuTest, SubmenusAndThePressedBackgroundAreReferencedUntilTheMenuGoes) {
    platform::raster::Image art(80, 20, 0x00FF00);
    platform::headless::registerBitmap(4711, art);
    Bitmap* pressed = new Bitmap(4711);
    OptionMenu* sub = subMenu({"s"});
    {
        auto* menu = new OptionMenu(Place, nullptr, 0, nullptr, pressed, 0);
        // One reference is the test's and one the menu's.
        EXPECT_EQ(pressed->getReferenceCount(), 2);
        menu->addSubMenu(sub, "More");
        EXPECT_EQ(sub->getReferenceCount(), 2);
        // A submenu's entry is stored as its title behind the prefix "-M", and that is the text
        // getEntry() returns.
        EXPECT_EQ(entry(menu, 0), "-MMore");
        menu->forget();
    }
    EXPECT_EQ(pressed->getReferenceCount(), 1);
    EXPECT_EQ(sub->getReferenceCount(), 1);
    sub->forget();
    pressed->forget();
    platform::headless::unregisterBitmap(4711);
}

TEST_F(OptionMenuTest, ValuesNameEntriesByTruncation) {
    OptionMenu* menu = addMenu({"a", "b", "c"});
    struct Case {
        float value;
        int current;
    };
    // The order matters. 2.0 selects entry 2, and the values after it are outside the three
    // entries, so they must leave 2 in place. -0.5 truncates towards zero and so still names entry
    // 0, while -1.0 is out of range.
    for (const Case& c : {Case{1.7f, 1}, Case{-0.5f, 0}, Case{2.0f, 2}, Case{3.0f, 2},
                          Case{-1.0f, 2}, Case{NAN, 2}, Case{1e9f, 2}}) {
        menu->setValue(c.value);
        EXPECT_EQ(menu->getCurrent(), c.current) << c.value;
    }
    // Cleared first, so that a dirty flag afterwards could only come from the refused value.
    menu->setDirty(false);
    menu->setValue(7.0f);
    EXPECT_FALSE(menu->isDirty()) << "out of range changes nothing";
    EXPECT_EQ(menu->getValue(), 2.0f);
}

TEST_F(OptionMenuTest, ThePopupShowsEveryKindOfItemBelowTheControl) {
    OptionMenu* menu = addMenu({"One", "-", "-Ggrey", "-TTitle", "-X"});
    OptionMenu* sub = subMenu({"A", "B"});
    attach(menu, sub, "More");
    // A cancel is enough here, as the item tree is built before the answer is given.
    const std::vector<MenuItem>& items = popUp(std::nullopt);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].kind, MenuItem::Kind::Normal);
    EXPECT_EQ(items[0].text, "One");
    EXPECT_EQ(items[1].kind, MenuItem::Kind::Separator);
    EXPECT_EQ(items[2].text, "grey");
    EXPECT_TRUE(items[2].greyed);
    EXPECT_FALSE(items[2].disabled);
    EXPECT_EQ(items[3].text, "Title");
    EXPECT_TRUE(items[3].disabled);
    EXPECT_FALSE(items[3].greyed);
    EXPECT_EQ(items[4].text, "-X") << "any other text is a plain item";
    EXPECT_EQ(items[5].kind, MenuItem::Kind::Submenu);
    EXPECT_EQ(items[5].text, "More");
    ASSERT_EQ(items[5].children.size(), 2u);
    // Each entry of the top menu uses up a number, separators and the submenu's own entry
    // included. The top menu therefore takes 0 to 5, and the submenu's two items follow with 6 and
    // 7.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i].number, i);
    }
    EXPECT_EQ(items[5].children[0].number, 6);
    EXPECT_EQ(items[5].children[1].number, 7);

    // Screen position: the window's origin plus the control's left and bottom edges.
    const platform::headless::ShownMenu& shown = display->shownMenus().back();
    EXPECT_EQ(shown.screen.x, ScreenX + Place.left);
    EXPECT_EQ(shown.screen.y, ScreenY + Place.bottom);
    EXPECT_EQ(shown.tracking, platform::MenuButton::Left);
    EXPECT_EQ(menu->getLastButtons(), MouseLeft);
    EXPECT_EQ(frame->getFocusView(), nullptr) << "the popup has ended";
    EXPECT_EQ(menu->getPopupMenu(), nullptr);
}

TEST_F(OptionMenuTest, PlacementAndTrackingFollowStyleAndButton) {
    OptionMenu* menu = addMenu({"a"}, PopupTopStyle);
    popUp(std::nullopt, {.right = true});
    const platform::headless::ShownMenu& shown = display->shownMenus().back();
    // With PopupTopStyle the popup starts at the control's top edge instead of its bottom edge.
    EXPECT_EQ(shown.screen.y, ScreenY + Place.top);
    EXPECT_EQ(shown.tracking, platform::MenuButton::Right);
    EXPECT_EQ(menu->getLastButtons(), MouseRight);
    // The middle button opens nothing.
    const std::size_t count = display->shownMenus().size();
    press(30, 40, {.middle = true});
    EXPECT_EQ(display->shownMenus().size(), count);
    // Nor does a disabled control.
    menu->setMouseEnabled(false);
    press(30, 40);
    EXPECT_EQ(display->shownMenus().size(), count);
}

TEST_F(OptionMenuTest, ChoosingInASubmenuTellsTheListenerWithTheSubmenuOnce) {
    OptionMenu* menu = addMenu({"a"});
    OptionMenu* sub = subMenu({"x", "y"});
    attach(menu, sub, "Sub");
    menu->addEntry("c");
    // The top menu is numbered in full before its submenu, even though "c" was added last: "a" 0,
    // "Sub" 1, "c" 2, then "x" 3 and "y" 4. Choice 4 is thus entry 1 of the submenu.
    const std::vector<MenuItem>& items = popUp(4);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].number, 2);
    EXPECT_EQ(items[1].children[0].number, 3);
    EXPECT_EQ(items[1].children[1].number, 4);
    ASSERT_EQ(listener.heard.size(), 1u);
    // The submenu was made without a listener, so this call reaches the one given to the top menu,
    // with the submenu as the control and its entry index as the value.
    EXPECT_EQ(listener.heard[0].control, sub);
    EXPECT_EQ(listener.heard[0].value, 1.0f);
    EXPECT_EQ(sub->getCurrent(), 1);
    EXPECT_EQ(menu->getCurrent(), 0) << "the top menu keeps its entry";
    EXPECT_FALSE(menu->isDirty());
}

TEST_F(OptionMenuTest, NumbersRunDepthFirstAndSkippedSubmenusLeaveTheirNumbersUnused) {
    OptionMenu* menu = addMenu({"a"});
    OptionMenu* s1 = subMenu({"x"});
    OptionMenu* s11 = subMenu({"p"});
    attach(s1, s11, "deeper");
    OptionMenu* s2 = subMenu({"q"});
    attach(menu, s1, "one");
    attach(menu, s2, "two");
    // Entries with "-M" are paired with the submenus in order. This is the third such entry and
    // there are only two submenus, so the popup leaves it out. It still uses number 3, which is
    // why "last" is the fourth item shown but has number 4.
    menu->addEntry("-Mnobody"); // no submenu left for it
    menu->addEntry("last");
    const std::vector<MenuItem>& items = popUp(7);
    // Top 0..4, s1 5..6, s11 7, s2 8.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].children[0].number, 5);
    EXPECT_EQ(items[1].children[1].children[0].number, 7);
    EXPECT_EQ(items[2].children[0].number, 8);
    EXPECT_EQ(items[3].text, "last");
    EXPECT_EQ(items[3].number, 4);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].control, s11);

    // The same numbers looked up directly, without a popup. The index found counts within the
    // chosen menu, so 7 gives s11 and 0. The counter and the path start afresh for each search.
    for (const auto& [number, chosen, index] : std::vector<std::tuple<int, OptionMenu*, int>>{
             {4, menu, 4}, {7, s11, 0}, {8, s2, 0}, {0, menu, 0}}) {
        int found = -1;
        int counter = 0;
        std::vector<const OptionMenu*> path;
        EXPECT_EQ(menu->findMenu(number, found, counter, path), chosen) << number;
        EXPECT_EQ(found, index) << number;
    }
    int found = -1;
    int counter = 0;
    std::vector<const OptionMenu*> path;
    // The tree uses 0 to 8, so 9 is the first number that belongs to no menu.
    EXPECT_EQ(menu->findMenu(9, found, counter, path), nullptr);
}

TEST_F(OptionMenuTest, AMenuInsideItselfIsLeftOut) {
    OptionMenu* menu = addMenu({"a"});
    menu->addSubMenu(menu, "self");
    menu->addEntry("b");
    // The entry for the menu itself is not shown but keeps number 1, so "b" is the second item and
    // is chosen with 2.
    const std::vector<MenuItem>& items = popUp(2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].text, "b");
    EXPECT_EQ(menu->getCurrent(), 2);
    menu->removeAllEntries(); // lets go of its own reference
}

// One menu size and column height, with the item indexes at which a new column is expected.
struct ColumnCase {
    int entries;
    int perColumn;
    int separatorEvery; // entries at multiples of it (but not 0) are separators; 0: none
    std::vector<int> breaks;
};

TEST_F(OptionMenuTest, ColumnBreaksComeEveryNItemsInMenusBelow160Entries) {
    // With 100 entries and 20 per column, breaks come at 20, 40, 60 and 80, since 100 is past the
    // end. 159 entries still get columns and 160 do not. Separators at 3, 6 and 9 leave the breaks
    // at 4 and 8, but separators at 4 and 8 fall on both column starts, so no break remains.
    const std::vector<ColumnCase> cases = {
        {100, 20, 0, {20, 40, 60, 80}},
        {200, 20, 0, {}},
        {159, 50, 0, {50, 100, 150}},
        {160, 50, 0, {}},
        {30, 0, 0, {}},
        {30, -1, 0, {}},
        // Separators count as items but never start a column.
        {12, 4, 3, {4, 8}},
        {12, 4, 4, {}},
    };
    for (const ColumnCase& c : cases) {
        OptionMenu* menu = addMenu({});
        for (int i = 0; i < c.entries; ++i) {
            const bool separator = c.separatorEvery > 0 && i > 0 && i % c.separatorEvery == 0;
            menu->addEntry(separator ? "-" : std::to_string(i).c_str());
        }
        menu->setNbItemsPerColumn(c.perColumn);
        EXPECT_EQ(menu->getNbItemsPerColumn(), c.perColumn);
        const std::vector<MenuItem>& items = popUp(std::nullopt);
        std::vector<int> breaks;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].columnBreak) {
                breaks.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(breaks, c.breaks) << c.entries << " per " << c.perColumn;
        // Clears the frame, so that the next case's click at the same place reaches its own menu.
        frame->removeAll(true);
    }
}

struct CheckCase {
    const char* name;
    int style;
    std::vector<bool> checked; // of the items a, b, c, with b current and c marked
};

TEST_F(OptionMenuTest, CheckMarksFollowTheStyle) {
    const std::vector<CheckCase> cases = {
        {"none", 0, {false, false, false}},
        {"current", CheckCurrentStyle, {false, true, false}},
        {"toggle: the marks", ToggleCheckStyle, {false, false, true}},
        {"toggle wins", ToggleCheckStyle | CheckCurrentStyle, {false, false, true}},
    };
    for (const CheckCase& c : cases) {
        // The greyed fourth entry is marked below as well, to show that its look wins over its
        // mark even when the style shows marks.
        OptionMenu* menu = addMenu({"a", "b", "c", "-Gd"}, c.style);
        menu->setCurrent(1);
        menu->checkEntry(2, true);
        menu->checkEntry(3, true);
        const std::vector<MenuItem>& items = popUp(std::nullopt);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i].checked, c.checked[i]) << c.name << " " << i;
        }
        EXPECT_FALSE(items[3].checked) << "greyed items carry no mark";
        frame->removeAll(true);
    }
}

TEST_F(OptionMenuTest, WithToggleCheckChoosingTwiceUnchecks) {
    OptionMenu* menu = addMenu({"a", "b"}, ToggleCheckStyle);
    popUp(1);
    EXPECT_TRUE(menu->isCheckEntry(1));
    EXPECT_EQ(menu->getCurrent(), 1);
    // The second choice of the same entry clears its mark and leaves it current. The listener is
    // told again although the value is the same.
    popUp(1);
    EXPECT_FALSE(menu->isCheckEntry(1));
    EXPECT_EQ(listener.heard.size(), 2u);
}

TEST_F(OptionMenuTest, AChoiceIsDrawnAndACancelChangesNothing) {
    OptionMenu* menu = addMenu({"Clean", "Crunch"});
    // Drawn once beforehand, so the saved pixels hold the finished control and any later
    // difference comes from the popup.
    frame->redraw(menu);
    const std::vector<std::uint32_t> before = image().pixels;

    popUp(std::nullopt);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_EQ(image().pixels, before) << "nothing drawn";

    popUp(1);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].control, menu);
    EXPECT_EQ(menu->getValue(), 1.0f);
    EXPECT_FALSE(menu->isDirty());
    EXPECT_NE(image().pixels, before) << "the new entry is on screen";
    // A choice of a number the tree does not hold changes nothing either.
    popUp(77);
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(menu->getCurrent(), 1);
}

TEST_F(OptionMenuTest, ThePressedLookGivesWayAfterACancel) {
    // One pixel more each way than the 80 by 20 control, in a colour unlike the blue background
    // set below, so the pixel read at the end tells the two looks apart.
    platform::raster::Image art(81, 21, 0xFF00FF);
    platform::headless::registerBitmap(4712, art);
    Bitmap* pressed = new Bitmap(4712);
    // Without text, the pixel at (50, 40) cannot be hit by a letter and shows only the background.
    OptionMenu* menu = addMenu({"Clean"}, NoTextStyle, pressed);
    pressed->forget();
    menu->setBackColor(BlueColor);
    popUp(std::nullopt);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_FALSE(menu->isDirty()) << "clean afterwards";
    EXPECT_EQ(pixel(50, 40), rgb(BlueColor)) << "its own look, not the pressed bitmap";
    EXPECT_EQ(menu->getCurrent(), 0);
    platform::headless::unregisterBitmap(4712);
}

TEST_F(OptionMenuTest, APopupWithoutAContextStillPlacesAndApplies) {
    OptionMenu* menu = addMenu({"a", "b"});
    display->scriptMenuChoice(1);
    // Called directly, with no click before it, so no button has been recorded and the menu's
    // initial value decides the tracking button.
    menu->takeFocus(nullptr);
    const platform::headless::ShownMenu& shown = display->shownMenus().back();
    EXPECT_EQ(shown.screen.x, ScreenX + Place.left);
    EXPECT_EQ(shown.tracking, platform::MenuButton::Right) << "the last buttons start as right";
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(listener.heard[0].withContext) << "a context over the frame's window";
    EXPECT_EQ(menu->getCurrent(), 1);
    // Without a frame nothing shows.
    OptionMenu loose(Place, &listener, 0);
    loose.addEntry("x");
    loose.takeFocus(nullptr);
    EXPECT_EQ(display->shownMenus().size(), 1u);
}

} // namespace
} // namespace gravelmor::gui
