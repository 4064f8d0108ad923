// The system's popup menu and edit field behind the display, on real windows.
#include "platform/win32/Controls.h"

#include "platform/Display.h"
#include "platform/win32/ChildWindow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace gravelmor::platform {
namespace {

// Receives the frame's events and ignores them, except that it counts the requests for edit field
// colours and answers with what the test put in colors, which is nothing by default.
struct NoEvents : WindowEvents {
    std::optional<EditFieldColors> colors;
    int colorRequests = 0;
    void paint(Device&, const DeviceRect&) override {}
    void buttonPressed(Device&, DevicePoint) override {}
    bool dropped(const DropData&, DevicePoint) override { return false; }
    std::optional<EditFieldColors> editFieldColors() override {
        ++colorRequests;
        return colors;
    }
    void destroyed() override {}
};

// Records what the edit field reports. With owner set it also destroys the field from inside the
// field's own callback, the hardest moment for the field to survive; with owner null the field
// object lives on.
struct FieldSink : EditFieldEvents {
    std::vector<std::string> commits;
    int cancels = 0;
    std::unique_ptr<EditField>* owner = nullptr;
    void committed(const std::string& text) override {
        // Copied before the reset, because the reference may point into the field that the reset
        // destroys.
        commits.push_back(text);
        if (owner != nullptr) {
            owner->reset();
        }
    }
    void cancelled() override {
        ++cancels;
        if (owner != nullptr) {
            owner->reset();
        }
    }
};

// Empties this thread's message queue. The limit of 1000 keeps a window that asks to be painted
// again and again from holding the test for ever.
void dispatchAll() {
    MSG message;
    for (int k = 0; k < 1000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++k) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

MenuItem item(const char* text, int number) {
    MenuItem i;
    i.text = text;
    i.number = number;
    return i;
}

// The menu tree the option menu builds: numbers across submenus, every kind of item.
std::vector<MenuItem> sampleMenu() {
    MenuItem checked = item("Checked", 0);
    checked.checked = true;
    MenuItem separator;
    separator.kind = MenuItem::Kind::Separator;
    separator.number = 1;
    MenuItem greyed = item("Greyed", 2);
    greyed.greyed = true;
    MenuItem title = item("Title", 3);
    title.disabled = true;
    MenuItem sub;
    sub.kind = MenuItem::Kind::Submenu;
    sub.text = "More";
    sub.number = 4;
    // These numbers come after the 5 of the next top-level item although the submenu stands before
    // it, so a builder that merely counted items in order would be caught.
    sub.children = {item("Fuzz", 6), item("Octave", 7)};
    sub.children[1].columnBreak = true;
    MenuItem next = item("Next column", 5);
    next.columnBreak = true;
    return {checked, separator, greyed, title, sub, next};
}

// Checks the built menu against the tree row by row. A command is an index into built.numbers plus
// one, so even the item numbered 0 has a command other than 0, which Windows uses for "nothing
// chosen".
TEST(Win32PopupMenu, BuiltWithTheItemsKindsAndFlags) {
    const win32::BuiltMenu built = win32::buildPopupMenu(sampleMenu());
    ASSERT_NE(built.menu, nullptr);
    HMENU menu = built.menu;
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    // Bits in set must all be on and bits in clear all off; bits in neither are left open. For a
    // submenu GetMenuState also packs the item count into the high byte, so whole values could not
    // be compared.
    struct Expected {
        UINT set;
        UINT clear;
        const char* text;
        int number; // -1: no command
    };
    const Expected expected[] = {
        {MF_CHECKED, MF_GRAYED | MF_DISABLED | MF_MENUBREAK | MF_POPUP, "Checked", 0},
        {MF_SEPARATOR, MF_POPUP, "", -1},
        {MF_GRAYED, MF_CHECKED | MF_POPUP, "Greyed", 2},
        {MF_DISABLED, MF_GRAYED | MF_CHECKED, "Title", 3},
        {MF_POPUP, MF_GRAYED | MF_DISABLED | MF_CHECKED, "More", -1},
        {MF_MENUBREAK, MF_GRAYED | MF_DISABLED, "Next column", 5},
    };
    for (int i = 0; i < 6; ++i) {
        const Expected& e = expected[i];
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        EXPECT_EQ(state & e.set, e.set) << i;
        EXPECT_EQ(state & e.clear, 0u) << i;
        char text[64] = {};
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, e.text) << i;
        // The separator and the submenu carry -1 and are skipped, since they are not commands to
        // choose.
        if (e.number >= 0) {
            const UINT command = GetMenuItemID(menu, i);
            ASSERT_GE(command, 1u);
            ASSERT_LE(command, built.numbers.size());
            EXPECT_EQ(built.numbers[command - 1], e.number) << i;
        }
    }
    // Position 4, counted from 0, is "More"; its second item must map back to 7 through the same
    // table as the top level.
    HMENU sub = GetSubMenu(menu, 4);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(GetMenuItemCount(sub), 2);
    EXPECT_EQ(built.numbers[GetMenuItemID(sub, 1) - 1], 7);
    EXPECT_NE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_MENUBREAK, 0u);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &info));
    EXPECT_NE(info.fState & MFS_CHECKED, 0u);
    // The test destroys the menu itself, and DestroyMenu takes the submenu along.
    EXPECT_TRUE(DestroyMenu(menu));
}

// Closes the open menu from a timer: with keys that choose its second item, or with EndMenu.
bool chooseSecond = false;
void CALLBACK closeMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer without a window keeps firing until it is killed, and a second round would disturb
    // the next menu.
    KillTimer(nullptr, timer);
    // The system's window class for popup menus. When no such window is found the menu is ended,
    // even if a choice was asked for.
    HWND menuWindow = FindWindowA("#32768", nullptr);
    if (chooseSecond && menuWindow != nullptr) {
        // A menu opens with nothing selected, so the first Down selects item one and the second
        // item two. The keys are posted and handled by the menu's own loop after this callback
        // returns.
        for (WPARAM key : {WPARAM(VK_DOWN), WPARAM(VK_DOWN), WPARAM(VK_RETURN)}) {
            PostMessageA(menuWindow, WM_KEYDOWN, key, 0);
        }
    } else {
        EndMenu();
    }
}

TEST(Win32PopupMenu, TrackingAnswersTheChosenNumberOrNothing) {
    const HWND owner = CreateWindowExA(0, "STATIC", "Owner", WS_POPUP | WS_VISIBLE, 10, 10, 100,
                                       100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    for (bool choose : {false, true}) {
        chooseSecond = choose;
        const win32::BuiltMenu built = win32::buildPopupMenu({item("Clean", 10), item("Lead", 11)});
        // Set before tracking starts, because trackPopupMenu does not return while the menu is
        // open; the menu's message loop delivers the timer.
        SetTimer(nullptr, 0, 200, closeMenu);
        const std::optional<int> answer =
            win32::trackPopupMenu(built, {40, 40}, MenuButton::Left, owner);
        DestroyMenu(built.menu);
        if (choose) {
            EXPECT_EQ(answer, std::optional<int>(11));
        } else {
            EXPECT_EQ(answer, std::nullopt);
        }
    }
    DestroyWindow(owner);
    dispatchAll();
}

// Builds a plain host window, the frame as its child and, through open(), an edit field in the
// frame. The focus starts on the frame, so the tests can see whether it comes back there.
class Win32EditField : public testing::Test {
protected:
    void SetUp() override {
        display = acquireDisplay();
        ASSERT_NE(display, nullptr);
        host = CreateWindowExA(0, "STATIC", "Host", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        frame = display->createChild(reinterpret_cast<NativeWindow>(host), {0, 0, 300, 200}, sink);
        ASSERT_NE(frame, nullptr);
        frameWindow = reinterpret_cast<HWND>(frame->handle());
        SetFocus(frameWindow);
        dispatchAll();
    }
    void TearDown() override {
        // From the inside out: destroying the host first would take the child windows away under
        // the objects that own them.
        field.reset();
        frame.reset();
        DestroyWindow(host);
        dispatchAll();
    }

    // Opens a field with fresh records and a sink that closes it on its report. It returns null on
    // failure and leaves the stop to the caller, since ASSERT macros cannot be used in a function
    // that returns a value.
    HWND open(const std::string& text, EditFieldSpec::Align align) {
        EditFieldSpec spec;
        // Edges, not a size: 220 - 20 = 200 wide and 52 - 30 = 22 high.
        spec.rect = {20, 30, 220, 52};
        spec.text = text;
        spec.font.height = -13;
        spec.font.face = "Arial";
        spec.align = align;
        events = FieldSink{};
        events.owner = &field;
        field = display->openEditField(*frame, spec, events);
        EXPECT_NE(field, nullptr);
        return field ? win32::editFieldWindow(*field) : nullptr;
    }

    std::shared_ptr<Display> display;
    HWND host = nullptr;
    NoEvents sink;
    std::unique_ptr<ChildWindow> frame;
    HWND frameWindow = nullptr;
    std::unique_ptr<EditField> field;
    FieldSink events;
};

TEST_F(Win32EditField, SystemEditWindowWithTheStylesTextFontAndAllSelected) {
    struct Case {
        EditFieldSpec::Align align;
        LONG alignStyle;
    };
    for (const Case& c :
         {Case{EditFieldSpec::Align::Left, ES_LEFT}, Case{EditFieldSpec::Align::Center, ES_CENTER},
          Case{EditFieldSpec::Align::Right, ES_RIGHT}}) {
        HWND edit = open("Crunch", c.align);
        ASSERT_NE(edit, nullptr);
        char name[16] = {};
        GetClassNameA(edit, name, sizeof name);
        EXPECT_STREQ(name, "Edit") << "the system class";
        EXPECT_EQ(GetParent(edit), frameWindow);
        const LONG style = GetWindowLongA(edit, GWL_STYLE);
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL),
                  WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL);
        // ES_LEFT is 0 and has no bit of its own, so left alignment shows as both other bits being
        // off.
        EXPECT_EQ(style & (ES_CENTER | ES_RIGHT), c.alignStyle);
        EXPECT_EQ(GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
        RECT r{};
        GetWindowRect(edit, &r);
        // Treats the rectangle as two points and turns them from screen into frame coordinates.
        MapWindowPoints(nullptr, frameWindow, reinterpret_cast<POINT*>(&r), 2);
        // Checks both values in one number: left 20 and top 30 give 20030.
        EXPECT_EQ(r.left * 1000 + r.top, 20 * 1000 + 30);
        EXPECT_EQ(r.right - r.left, 200);
        EXPECT_EQ(field->text(), "Crunch");
        // Start begins at a wrong value, so a message that writes nothing cannot pass for a
        // selection from 0 to 6, the six letters of "Crunch".
        DWORD start = 1, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 6u);
        EXPECT_EQ(GetFocus(), edit);
        auto font = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTA description{};
        GetObjectA(font, sizeof description, &description);
        EXPECT_EQ(description.lfHeight, -13);
        // The left margin is in the low word and the right in the high word, so 0 means neither is
        // there.
        EXPECT_EQ(SendMessageA(edit, EM_GETMARGINS, 0, 0), 0);
        // Closing from outside is neither a commit nor a cancel, so the sink must stay empty.
        field.reset();
        EXPECT_FALSE(IsWindow(edit)) << "deleting the field closes it";
        EXPECT_EQ(events.commits.size() + std::size_t(events.cancels), 0u) << "without a report";
        EXPECT_EQ(GetFocus(), frameWindow) << "and gives the focus back";
    }
}

TEST_F(Win32EditField, ReturnCommitsOnceEscapeCancelsAndFocusLossCommits) {
    enum class End { Return, Escape, FocusLoss };
    for (End how : {End::Return, End::Escape, End::FocusLoss}) {
        HWND edit = open("old", EditFieldSpec::Align::Left);
        ASSERT_NE(edit, nullptr);
        // Typing replaces the selection.
        SendMessageA(edit, WM_CHAR, 'n', 0);
        SendMessageA(edit, WM_CHAR, 'e', 0);
        SendMessageA(edit, WM_CHAR, 'w', 0);
        switch (how) {
        case End::Return:
        case End::Escape: {
            const WPARAM key = how == End::Return ? VK_RETURN : VK_ESCAPE;
            // The key is followed by its character and a second press. They are still queued when
            // the first press ends the field, and must not lead to another report.
            PostMessageA(edit, WM_KEYDOWN, key, 0);
            PostMessageA(edit, WM_CHAR, key == VK_RETURN ? '\r' : 0x1B, 0);
            PostMessageA(edit, WM_KEYDOWN, key, 0);
            break;
        }
        case End::FocusLoss:
            // SetFocus tells the edit window at once that it lost the focus, so this report comes
            // before dispatchAll runs.
            SetFocus(host);
            break;
        }
        dispatchAll();
        EXPECT_EQ(field, nullptr) << "the sink closed it on the report";
        EXPECT_FALSE(IsWindow(edit));
        if (how == End::Escape) {
            EXPECT_EQ(events.cancels, 1);
            EXPECT_TRUE(events.commits.empty());
        } else {
            EXPECT_EQ(events.commits, std::vector<std::string>{"new"}) << int(how);
            EXPECT_EQ(events.cancels, 0);
        }
        // After a key the focus returns to the frame, but when another window took it, the closing
        // field must not pull it back.
        EXPECT_EQ(GetFocus(), how == End::FocusLoss ? host : frameWindow) << int(how);
        SetFocus(frameWindow);
    }
}

TEST_F(Win32EditField, ClosesItselfAfterTheReportWhenTheSinkKeepsIt) {
    HWND edit = open("abc", EditFieldSpec::Align::Left);
    ASSERT_NE(edit, nullptr);
    // Undoes what open() set: the sink now leaves the field object alone, so the window has to
    // close by itself while the object still answers text().
    events.owner = nullptr;
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(events.commits, std::vector<std::string>{"abc"});
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(field->text(), "abc");
    // Another focus change after the close must not commit the text a second time.
    SetFocus(host);
    dispatchAll();
    EXPECT_EQ(events.commits.size(), 1u);
}

TEST_F(Win32EditField, DisplaysMenuRunsOverTheFramesWindow) {
    EXPECT_EQ(win32::popupOwner(), frameWindow) << "the frame's window made last";
    chooseSecond = true;
    SetTimer(nullptr, 0, 200, closeMenu);
    EXPECT_EQ(
        display->popupMenu({item("Clean", 10), item("Lead", 11)}, {150, 150}, MenuButton::Right),
        std::optional<int>(11));
    // No timer is set here, so an empty menu has to return at once without opening.
    EXPECT_EQ(display->popupMenu({}, {150, 150}, MenuButton::Left), std::nullopt);
}

// Notes the open menu's size, then chooses its second item.
SIZE shownMenu{};
// Measures before choosing, since the menu window is gone afterwards. The size stays zero if no
// menu is found, and closeMenu gets the timer's id so that it can stop it.
void CALLBACK measureAndChoose(HWND, UINT, UINT_PTR timer, DWORD) {
    RECT r{};
    if (HWND menuWindow = FindWindowA("#32768", nullptr); menuWindow != nullptr) {
        GetWindowRect(menuWindow, &r);
    }
    shownMenu = {r.right - r.left, r.bottom - r.top};
    chooseSecond = true;
    closeMenu(nullptr, 0, timer, 0);
}

// Reports 192 dpi for any window, twice the usual 96.
UINT screenOf192(HWND) {
    return 192;
}

// The frame is at twice the screen's scale (its host told so): the menu's items draw themselves
// twice the system's size, and choosing works as in the system's menu. A frame below the
// screen's scale keeps the system's menu, which is already at the screen's resolution.
TEST_F(Win32EditField, AMenuAtTwiceTheScreensScaleIsTwiceTheSystemsSize) {
    MenuItem checked = item("Clean", 10);
    checked.checked = true;
    MenuItem separator;
    separator.kind = MenuItem::Kind::Separator;
    const std::vector<MenuItem> items = {checked, item("Lead", 11), separator, item("Fuzz", 12)};
    const auto shown = [&](double scale) {
        // Cleared for each run, so a size left from the run before cannot pass.
        shownMenu = {};
        SetTimer(nullptr, 0, 200, measureAndChoose);
        EXPECT_EQ(display->popupMenu(items, {150, 150}, MenuButton::Left, scale),
                  std::optional<int>(11));
        return shownMenu;
    };
    const SIZE system = shown(1.0);
    const SIZE twice = shown(2.0);
    ASSERT_GT(system.cy, 0);
    // The tolerance leaves room for borders and rounding that do not scale exactly: a system
    // height of 80 allows 140 to 180.
    EXPECT_NEAR(twice.cy, 2 * system.cy, system.cy / 4)
        << system.cx << "x" << system.cy << " and " << twice.cx << "x" << twice.cy;
    EXPECT_NEAR(twice.cx, 2 * system.cx, system.cx / 3);

    // The call hands back the previous lookup, which is restored right after the measurement so
    // that later tests see the real screen. In between, a frame at 1.0 stands on a screen at 192
    // dpi.
    const auto screen = win32::replaceWindowDpiLookup(screenOf192);
    const SIZE belowTheScreens = shown(1.0);
    win32::replaceWindowDpiLookup(screen);
    EXPECT_EQ(belowTheScreens.cx, system.cx);
    EXPECT_EQ(belowTheScreens.cy, system.cy);
}

TEST_F(Win32EditField, ColoursComeFromTheFramesAnswer) {
    sink.colors = EditFieldColors{makeColorRef(255, 255, 255), makeColorRef(0, 0, 200)};
    // Opened without text, so the pixel read below can only show the background.
    HWND edit = open("", EditFieldSpec::Align::Left);
    ASSERT_NE(edit, nullptr);
    InvalidateRect(edit, nullptr, TRUE);
    // Paints at once instead of waiting for the message loop, so the colours have been asked for
    // when the count is checked.
    UpdateWindow(edit);
    EXPECT_GT(sink.colorRequests, 0);
    HDC dc = GetDC(edit);
    // A point well inside the 200 by 22 field. It must show the second of the two colours given,
    // the background.
    const COLORREF inside = GetPixel(dc, 150, 10);
    ReleaseDC(edit, dc);
    EXPECT_EQ(inside, makeColorRef(0, 0, 200));
}

} // namespace
} // namespace gravelmor::platform
