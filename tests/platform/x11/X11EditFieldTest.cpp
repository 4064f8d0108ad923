// The edit field of the X11 backend: typed into with XTest, ended by keys and focus changes,
// with its text model checked on its own.
#include "X11Fixture.h"
#include "platform/x11/X11Backend.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace gravelmor::testing {
namespace {

using platform::acquireDisplay;
using platform::EditFieldSpec;
namespace x11 = platform::x11;
using Move = x11::EditBuffer::Move;

// The text model ---------------------------------------------------------------------------

TEST(EditBuffer, EditingKeysOnATable) {
    // Type reads text, Go and Extend read move, and Back and Delete use neither. The initialisers
    // are positional, so a Type row has to name some move before its text; the Move::Left written
    // there has no effect.
    struct Step {
        enum Kind { Type, Back, Delete, Go, Extend } kind;
        Move move = Move::Left;
        std::string text = {};
    };
    // caret and anchor are byte offsets into text and are equal when nothing is selected. The
    // caret can lie before the anchor: End and then an extending Home on "abc" leave caret 0 and
    // anchor 3.
    struct Case {
        const char* name;
        const char* start;
        std::vector<Step> steps;
        const char* text;
        std::size_t caret;
        std::size_t anchor;
    };
    // The first row fixes the starting state that the others build on: "hello" opens with anchor 0
    // and caret 5, all selected. For "hXlo", Home gives 0, Right gives 1, and two extending moves
    // take the caret to 3 with the anchor still at 1. Typing X then replaces "el" and leaves both
    // offsets at 2.
    const std::vector<Case> cases = {
        {"all selected at the start", "hello", {}, "hello", 5, 0},
        {"typing replaces the selection", "hello", {{Step::Type, Move::Left, "x"}}, "x", 1, 1},
        {"backspace removes the selection", "hello", {{Step::Back}}, "", 0, 0},
        {"left collapses to the selection's start",
         "hello",
         {{Step::Go, Move::Left}},
         "hello",
         0,
         0},
        {"right collapses to its end", "hello", {{Step::Go, Move::Right}}, "hello", 5, 5},
        {"backspace at the end", "hello", {{Step::Go, Move::End}, {Step::Back}}, "hell", 4, 4},
        {"backspace at the start does nothing",
         "ab",
         {{Step::Go, Move::Home}, {Step::Back}},
         "ab",
         0,
         0},
        {"delete at the start", "hello", {{Step::Go, Move::Home}, {Step::Delete}}, "ello", 0, 0},
        {"delete at the end does nothing",
         "ab",
         {{Step::Go, Move::End}, {Step::Delete}},
         "ab",
         2,
         2},
        {"shift-selection replaced by typing",
         "hello",
         {{Step::Go, Move::Home},
          {Step::Go, Move::Right},
          {Step::Extend, Move::Right},
          {Step::Extend, Move::Right},
          {Step::Type, Move::Left, "X"}},
         "hXlo",
         2,
         2},
        {"shift-home selects back to the start",
         "abc",
         {{Step::Go, Move::End}, {Step::Extend, Move::Home}},
         "abc",
         0,
         3},
        {"left at the start stays",
         "a",
         {{Step::Go, Move::Home}, {Step::Go, Move::Left}},
         "a",
         0,
         0},
        {"a pasted line break ends the text",
         "",
         {{Step::Type, Move::Left, "one\ntwo"}},
         "one",
         3,
         3},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each row, so no caret or selection carries over from the row before.
        x11::EditBuffer b(c.start);
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Type:
                b.insert(s.text);
                break;
            case Step::Back:
                b.backspace();
                break;
            case Step::Delete:
                b.erase();
                break;
            case Step::Go:
                // false drops the selection: the anchor follows the caret. With a selection
                // present, Left and Right go to its ends instead of stepping one character, so
                // Left on a fully selected "hello" gives 0 and not 4.
                b.move(s.move, false);
                break;
            case Step::Extend:
                // true leaves the anchor where it is, so repeated Extend steps grow or shrink one
                // selection.
                b.move(s.move, true);
                break;
            }
        }
        // All three values are compared because the text alone would not show a wrong caret or a
        // selection left behind. The name tells the rows apart, as they share these lines.
        EXPECT_EQ(b.text(), c.text) << c.name;
        EXPECT_EQ(b.caret(), c.caret) << c.name;
        EXPECT_EQ(b.anchor(), c.anchor) << c.name;
    }
}

TEST(EditBuffer, TextStaysWithinTheLimit) {
    // Ten characters too many are cut off by the constructor; the text is not refused.
    x11::EditBuffer b(std::string(x11::EditBuffer::Limit + 10, 'a'));
    EXPECT_EQ(b.text().size(), x11::EditBuffer::Limit);
    // End first drops the initial selection of everything. Without it the backspace would empty
    // the buffer, and "xyz" would fit whole.
    b.move(Move::End, false);
    b.backspace();
    // The backspace freed one place, so just the x of "xyz" fits. An insertion that is too long is
    // shortened, not rejected.
    b.insert("xyz");
    EXPECT_EQ(b.text().size(), x11::EditBuffer::Limit);
    EXPECT_EQ(b.text().back(), 'x');
}

TEST(EditBuffer, TextArrivesInTheToolkitsCharacterSet) {
    // é, €, a character Windows-1252 lacks (Greek alpha), a control character, a stray byte.
    EXPECT_EQ(x11::utf8ToWindows1252("caf\xC3\xA9 \xE2\x82\xAC\xCE\xB1\x01\xFFz"), "caf\xE9 \x80z");
    // In Latin-1 the byte 0x85 is a control character and is dropped, while in Windows-1252 the
    // same byte is an ellipsis. Copying the bytes through unchanged would therefore show a
    // character that the source did not contain.
    EXPECT_EQ(x11::latin1ToWindows1252("Gr\xFC\xDF\x85!"), "Gr\xFC\xDF!");
}

// The field on the server ------------------------------------------------------------------

struct FieldSink : platform::EditFieldEvents {
    // A list and not one string, so that a second commit of the same field would show.
    std::vector<std::string> commits;
    int cancels = 0;
    // The sink closes the field on the report, as the text edit does.
    std::unique_ptr<platform::EditField>* owner = nullptr;
    // The text is stored before the field is destroyed, so the copy does not depend on how long
    // the reference stays valid. The reset destroys the field inside its own callback, so the
    // field must be able to end while it is still reporting.
    void committed(const std::string& text) override {
        commits.push_back(text);
        if (owner) {
            owner->reset();
        }
    }
    void cancelled() override {
        ++cancels;
        if (owner) {
            owner->reset();
        }
    }
    int reports() const { return int(commits.size()) + cancels; }
};

class EditField : public X11Test {
protected:
    // Two connections are at work: host_ plays the host program and makes the outer windows,
    // display_ is the backend under test. topLevel() syncs, so the host's window exists on the
    // server before the backend creates a child in it.
    void SetUp() override {
        X11Test::SetUp();
        display_ = acquireDisplay();
        ASSERT_NE(display_, nullptr);
        host_window_ = topLevel(0, 0, 300, 120);
        other_ = topLevel(320, 0, 100, 100);
        frame_ = display_->createChild(host_window_, {0, 0, 300, 120}, sink_);
        ASSERT_NE(frame_, nullptr);
        // The host's window has the focus before the field opens.
        XSetInputFocus(host_, host_window_, RevertToParent, CurrentTime);
        // Requests on different connections have no order between them. The sync makes sure the
        // host's window has the focus before the backend opens a field and has to remember where
        // to return it.
        XSync(host_, False);
    }
    // The field goes before the frame it lies in, and both before the display. The base class
    // comes last, as it checks that no error reached the host's handler, errors from this closing
    // included. A field that already reported is null here, which reset() accepts.
    void TearDown() override {
        field_.reset();
        frame_.reset();
        display_.reset();
        X11Test::TearDown();
    }

    // Usable several times in one test: the recorded events are emptied first, so reported() waits
    // for the new field and is not satisfied by the one before.
    void open(const std::string& text, EditFieldSpec::Align align = EditFieldSpec::Align::Left) {
        EditFieldSpec spec;
        // Left, top, right, bottom: the field is 200 pixels wide and 22 high. The drawing tests
        // count on this when they read column 199 or a strip 22 rows high.
        spec.rect = {20, 30, 220, 52};
        spec.text = text;
        spec.font.height = -13;
        spec.font.face = "Arial";
        spec.colors = {platform::makeColorRef(0, 0, 0), platform::makeColorRef(0xFF, 0xFF, 0xC0)};
        spec.align = align;
        events_ = FieldSink{};
        // The sink empties field_ when the field reports, so after a commit or cancel field_ is
        // null and must not be used.
        events_.owner = &field_;
        field_ = display_->openEditField(*frame_, spec, events_);
        ASSERT_NE(field_, nullptr);
        window_ = dynamic_cast<x11::X11EditField&>(*field_).window();
        // Synthesized keys go to the window with the focus. Typing before the field has it would
        // send the first keys to the host's window.
        ASSERT_TRUE(pumpUntil(*display_, [&] { return focus() == window_; }))
            << "the field takes the keyboard focus";
    }
    ::Window focus() {
        ::Window f = 0;
        int revert = 0;
        // Asks the server, so it sees the focus wherever any client put it. revert has to be
        // passed but is not used.
        XGetInputFocus(host_, &f, &revert);
        return f;
    }
    // The modifier goes down first and comes up last, so it covers both the press and the release.
    // NoSymbol is 0, which is why the tables below write 0 for no modifier.
    void tap(KeySym symbol, KeySym modifier = NoSymbol) {
        if (modifier != NoSymbol) {
            key(modifier, true);
        }
        key(symbol, true);
        key(symbol, false);
        if (modifier != NoSymbol) {
            key(modifier, false);
        }
        // key() has synced, so the server has handled the input; this pump lets the backend take
        // in what has arrived.
        display_->pump();
    }
    // Printable Latin-1 characters have keysyms equal to their codes, so no table is needed. No
    // Shift is pressed, so a capital would arrive as its small letter. The cast keeps bytes from
    // 0x80 up from turning negative.
    void type(const std::string& text) {
        for (char c : text) {
            tap(KeySym(static_cast<unsigned char>(c)));
        }
    }
    // True for a commit as well as for a cancel, so the caller must still check which it was.
    // False after five seconds without either.
    bool reported() {
        return pumpUntil(*display_, [&] { return events_.reports() > 0; });
    }

    std::shared_ptr<platform::Display> display_;
    RecordingSink sink_;
    ::Window host_window_ = 0;
    ::Window other_ = 0;
    std::unique_ptr<platform::ChildWindow> frame_;
    std::unique_ptr<platform::EditField> field_;
    FieldSink events_;
    ::Window window_ = 0;
};

TEST_F(EditField, TypedTextCommitsOnceOnReturnAndTheFocusGoesBack) {
    // The text opens fully selected: a replaces "old" and b is added after it.
    open("old");
    type("ab");
    tap(XK_Return);
    ASSERT_TRUE(reported());
    EXPECT_EQ(events_.commits, std::vector<std::string>{"ab"}) << "typing replaced the selection";
    EXPECT_EQ(events_.cancels, 0);
    EXPECT_EQ(focus(), host_window_);
    EXPECT_EQ(childCount(::Window(frame_->handle())), 0) << "the field's window is gone";
    // Later keys and focus changes report nothing more.
    key(XK_Return, true);
    key(XK_Return, false);
    // For a field still open this would be a focus loss and a second commit.
    XSetInputFocus(host_, other_, RevertToParent, CurrentTime);
    // That nothing happens cannot be waited for, so the display is pumped a fixed number of times
    // to give a late report its chance.
    for (int i = 0; i < 20; ++i) {
        display_->pump();
    }
    EXPECT_EQ(events_.reports(), 1);
}

TEST_F(EditField, EscapeCancelsOnce) {
    open("old");
    type("x");
    tap(XK_Escape);
    ASSERT_TRUE(reported());
    EXPECT_EQ(events_.cancels, 1);
    EXPECT_TRUE(events_.commits.empty());
    EXPECT_EQ(focus(), host_window_);
}

TEST_F(EditField, FocusLossCommitsTheText) {
    open("keep");
    // End drops the selection, so the s is appended. Without it the s would replace "keep" and the
    // commit would be "s".
    tap(XK_End);
    type("s");
    XSetInputFocus(host_, other_, RevertToParent, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(reported());
    EXPECT_EQ(events_.commits, std::vector<std::string>{"keeps"});
    // Return and Escape hand the focus back to the host's window. Here the user has already chosen
    // another window, and handing it back would take the focus away from there.
    EXPECT_EQ(focus(), other_) << "the focus stays where it went";
}

TEST_F(EditField, EditingKeysThroughTheServer) {
    struct Case {
        const char* start;
        std::vector<std::pair<KeySym, KeySym>> keys; // key, modifier
        const char* text;
    };
    // The same edits as in the text model's table, now through keycodes and modifier state. XK_X
    // and XK_x share a key, so the capital needs the Shift given beside it. In the fourth row Left
    // collapses the selection to the start, so the a lands before "hello".
    const std::vector<Case> cases = {
        {"hello", {{XK_End, 0}, {XK_BackSpace, 0}}, "hell"},
        {"hello", {{XK_Home, 0}, {XK_Delete, 0}}, "ello"},
        {"hello",
         {{XK_Home, 0},
          {XK_Right, 0},
          {XK_Right, XK_Shift_L},
          {XK_Right, XK_Shift_L},
          {XK_X, XK_Shift_L}},
         "hXlo"},
        {"hello", {{XK_Left, 0}, {XK_a, 0}}, "ahello"},
        {"abc", {{XK_End, 0}, {XK_Home, XK_Shift_L}, {XK_z, 0}}, "z"},
    };
    for (const Case& c : cases) {
        // Return destroys the field, so each case opens its own.
        open(c.start);
        for (const auto& [symbol, modifier] : c.keys) {
            tap(symbol, modifier);
        }
        tap(XK_Return);
        ASSERT_TRUE(reported()) << c.start;
        EXPECT_EQ(events_.commits, std::vector<std::string>{c.text});
    }
}

TEST_F(EditField, AccentedCharacterArrivesAsText) {
    // A key of its own for é: the first keycode without symbols.
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(host_, &minimum, &maximum);
    int spare = 0;
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(host_, KeyCode(minimum), maximum - minimum + 1, &perCode);
    ASSERT_NE(map, nullptr);
    // The map holds perCode entries for each keycode, starting at minimum, hence the index (code -
    // minimum) * perCode + k. The search runs down from the highest keycode and takes one only if
    // all its entries are NoSymbol, so no working key is changed.
    for (int code = maximum; code >= minimum && spare == 0; --code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) {
            empty = empty && map[(code - minimum) * perCode + k] == NoSymbol;
        }
        if (empty) {
            spare = code;
        }
    }
    XFree(map);
    ASSERT_NE(spare, 0);
    KeySym eacute = XK_eacute;
    XChangeKeyboardMapping(host_, spare, 1, &eacute, 1);
    XSync(host_, False);
    open("");
    // The keycode is sent directly and not through key(), whose lookup by keysym may still use the
    // keyboard map that Xlib fetched before the change.
    XTestFakeKeyEvent(host_, unsigned(spare), True, 0);
    XTestFakeKeyEvent(host_, unsigned(spare), False, 0);
    XSync(host_, False);
    display_->pump();
    tap(XK_Return);
    ASSERT_TRUE(reported());
    EXPECT_EQ(events_.commits, std::vector<std::string>{"\xE9"});
    KeySym none = NoSymbol;
    // The mapping belongs to the server and not to this connection, so the key is emptied again
    // for the tests that follow.
    XChangeKeyboardMapping(host_, spare, 1, &none, 1);
    XSync(host_, False);
}

TEST_F(EditField, PastesTheClipboardAsUtf8UpToTheLineBreak) {
    const Atom clipboard = XInternAtom(host_, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(host_, "UTF8_STRING", False);
    // The test's own window becomes the clipboard's owner, so the backend's request arrives on
    // host_ and has to be answered there.
    XSetSelectionOwner(host_, clipboard, other_, CurrentTime);
    XSync(host_, False);
    open("x");
    tap(XK_End);
    tap(XK_v, XK_Control_L);
    // Serves the request as a clipboard owner does.
    bool served = false;
    // The condition also does the serving: pumpUntil() calls it before each pump, so requests are
    // answered in turn with the backend's own event handling on a single thread.
    ASSERT_TRUE(pumpUntil(*display_, [&] {
        while (XPending(host_) > 0) {
            XEvent e;
            XNextEvent(host_, &e);
            if (e.type != SelectionRequest) {
                continue;
            }
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            // None tells the requestor that the conversion is refused. It stays so for any target
            // but UTF8_STRING, so a backend that asks for something else first gets a proper
            // answer and can go on.
            reply.property = None;
            if (r.target == utf8) {
                const std::string text = "Gr\xC3\xBC\xC3\x9F\nrest";
                // The property is written before the notification is sent, as the requestor reads
                // it when the notification arrives.
                XChangeProperty(host_, r.requestor, r.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                int(text.size()));
                reply.property = r.property;
            }
            // With an empty event mask the server delivers the event to the client that created
            // the window, here the backend.
            XSendEvent(host_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XSync(host_, False);
            served = true;
        }
        // Having served the request is not enough: the backend must still pump the reply and
        // insert the text.
        return served && field_ && field_->text() != "x";
    }));
    EXPECT_EQ(field_->text(), "xGr\xFC\xDF");
    tap(XK_Return);
    ASSERT_TRUE(reported());
    EXPECT_EQ(events_.commits, std::vector<std::string>{"xGr\xFC\xDF"});
    XSetSelectionOwner(host_, clipboard, None, CurrentTime);
}

TEST_F(EditField, CopiedAndCutTextIsTheClipboardsAfterTheFieldCloses) {
    open("caf\xE9");
    tap(XK_c, XK_Control_L); // all of it
    // Drops the selection left from copying, so the paste is added at the end. Otherwise it would
    // replace the text with itself and prove nothing.
    tap(XK_End);
    tap(XK_v, XK_Control_L);
    ASSERT_TRUE(pumpUntil(*display_, [&] {
        // The literal is in two parts because a hex escape takes in every hex digit that follows,
        // and c, a and f are hex digits.
        return field_->text() == "caf\xE9"
                                 "caf\xE9";
    })) << "pasted from our own clipboard";
    tap(XK_Home);
    tap(XK_Right, XK_Shift_L);
    tap(XK_Right, XK_Shift_L);
    // Home and two shifted steps have selected "ca", which the cut removes here and makes the new
    // clipboard text in place of the copied word.
    tap(XK_x, XK_Control_L);
    EXPECT_EQ(field_->text(), "f\xE9"
                              "caf\xE9");
    tap(XK_Return);
    ASSERT_TRUE(reported());

    // Another program reads it, in UTF-8 and in Latin-1, once the field is gone.
    const Atom clipboard = XInternAtom(host_, "CLIPBOARD", False);
    const Atom property = XInternAtom(host_, "TEST_CLIPBOARD", False);
    // The display must be pumped while waiting, since the backend itself answers the request. A
    // refused request gives "(nothing)", as does one without an answer in five seconds, which
    // differs from an empty text.
    auto read = [&](Atom target) {
        XConvertSelection(host_, clipboard, target, property, other_, CurrentTime);
        XSync(host_, False);
        std::string text = "(nothing)";
        pumpUntil(*display_, [&] {
            XEvent e;
            if (!XCheckTypedWindowEvent(host_, other_, SelectionNotify, &e)) {
                return false;
            }
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // The True deletes the property once it is read, so the next call cannot find an old
            // answer. With 8-bit data items is the number of bytes.
            if (e.xselection.property != None &&
                XGetWindowProperty(host_, other_, property, 0, 1024, True, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                data) {
                text.assign(reinterpret_cast<char*>(data), items);
                XFree(data);
            }
            return true;
        });
        return text;
    };
    EXPECT_EQ(read(XInternAtom(host_, "UTF8_STRING", False)), "ca");
    open("\x80 x");
    tap(XK_c, XK_Control_L);
    // Cancelling discards the edit but not the copy made before it: the clipboard still holds the
    // text.
    tap(XK_Escape);
    ASSERT_TRUE(reported());
    EXPECT_EQ(read(XInternAtom(host_, "UTF8_STRING", False)), "\xE2\x82\xAC x");
    EXPECT_EQ(read(XA_STRING), "? x") << "Latin-1 has no euro sign";
}

TEST_F(EditField, DrawnInItsColoursWithTheTextSelectedAndAligned) {
    const std::uint32_t background = 0xFFFFC0;
    for (auto align : {EditFieldSpec::Align::Left, EditFieldSpec::Align::Right}) {
        open("Crunch", align);
        // The selection's highlight lies at the aligned side, the field's colour elsewhere.
        const int inner = align == EditFieldSpec::Align::Left ? 3 : 196;
        const int outer = align == EditFieldSpec::Align::Left ? 196 : 3;
        // Waiting for the field's own colour on the far side shows that it has been painted, so
        // the highlight can then be read once without waiting.
        EXPECT_TRUE(pumpUntil(*display_, [&] { return pixelAt(window_, outer, 2) == background; }));
        EXPECT_EQ(pixelAt(window_, inner, 2), 0x3399FFu) << int(align);
        // After End the selection is gone: no highlight, the text's colour on the field's.
        tap(XK_End);
        EXPECT_TRUE(pumpUntil(*display_, [&] { return pixelAt(window_, inner, 2) == background; }));
        // Destroyed directly and not by the sink, which is the case the two checks after the loop
        // are about.
        field_.reset();
    }
    EXPECT_EQ(events_.reports(), 0) << "deleting the field reports nothing";
    EXPECT_EQ(focus(), host_window_) << "deleting it gives the focus back too";
}

TEST_F(EditField, TextWiderThanTheFieldScrollsToKeepTheCaretInView) {
    // Wide letters, then a few dots at the end: where the field shows the end, its right part
    // is nearly empty.
    open(std::string(40, 'W') + std::string(12, '.'));
    // The low byte of a pixel is its blue part: 0xC0 in the background and 0xFF in the highlight,
    // both above the threshold, so just the black text counts. The strip covers columns 150 to 197
    // and so leaves out column 199, where the caret is looked for. An unreadable image counts as
    // 0.
    auto darkOnTheRight = [&] {
        XImage* image = XGetImage(host_, window_, 150, 0, 48, 22, AllPlanes, ZPixmap);
        int dark = 0;
        for (int y = 0; image && y < 22; ++y) {
            for (int x = 0; x < 48; ++x) {
                dark += (XGetPixel(image, x, y) & 0xFF) < 0x80;
            }
        }
        if (image) {
            XDestroyImage(image);
        }
        return dark;
    };
    // A full black column from row 1 to row 20 is the caret; a letter or dot would leave gaps.
    auto caretAtTheRightEdge = [&] {
        for (int y = 1; y < 21; ++y) {
            if (pixelAt(window_, 199, y) != 0) {
                return false;
            }
        }
        return true;
    };
    tap(XK_End);
    // The two limits lie well apart: fewer than 60 dark pixels when the dots are in view, more
    // than 150 when wide letters fill the strip. Small differences between fonts do not matter.
    EXPECT_TRUE(pumpUntil(*display_, [&] {
        return caretAtTheRightEdge() && darkOnTheRight() < 60;
    })) << darkOnTheRight();
    tap(XK_Home);
    EXPECT_TRUE(pumpUntil(*display_, [&] { return darkOnTheRight() > 150; })) << darkOnTheRight();
}

TEST_F(EditField, ClicksInsideStayWithTheFieldAndPlaceTheCaret) {
    open("abcdef");
    int x = 0, y = 0;
    ::Window child = 0;
    // click() takes root coordinates, so the field's corner is translated first.
    XTranslateCoordinates(host_, window_, DefaultRootWindow(host_), 0, 0, &x, &y, &child);
    // The click also drops the initial selection. If it did not, the z would replace the whole
    // text instead of going before it.
    click(x + 1, y + 5); // before the first character
    display_->pump();
    type("z");
    tap(XK_Return);
    ASSERT_TRUE(reported());
    EXPECT_EQ(events_.commits, std::vector<std::string>{"zabcdef"});
    EXPECT_TRUE(sink_.presses.empty()) << "the frame saw no click";
}

TEST_F(EditField, TheFrameGoingAwayTakesTheFieldWithoutAReport) {
    open("abc");
    // The server destroys a window's children with it, so the field loses its window while its
    // object lives on.
    frame_.reset();
    display_->pump();
    EXPECT_EQ(events_.reports(), 0);
    // The sink was not called, so field_ is still set. Destroying it now must cope with a window
    // that is already gone; an error that reached the host's handler would be counted in
    // TearDown().
    field_.reset();
}

} // namespace
} // namespace gravelmor::testing
