// Drops on the frame's window through XDND, from a drag source of the test's own on a
// connection of its own, as another application would drag.
// clang-format off
// The toolkit and gtest before Xlib, whose macros would break them.
#include "gui/Frame.h"
#include "X11Fixture.h"
#include "XdndSource.h"
#include "XvfbEnvironment.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Dnd.h"
// clang-format on

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace gravelmor::testing {
namespace {

using platform::acquireDisplay;
using platform::DropData;
namespace x11 = platform::x11;

// Registering during static initialization puts the environment in place before gtest runs the
// tests, so its setup comes ahead of every fixture here. gtest takes ownership of the pointer, so
// nothing in this file may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Pure parts -----------------------------------------------------------------------------------

TEST(UriList, LocalFilesAreDecodedAndEverythingElseSkipped) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"one file, CRLF", "file:///tmp/a.xml\r\n", {"/tmp/a.xml"}},
        {"no line end", "file:///tmp/a.xml", {"/tmp/a.xml"}},
        {"LF only and a comment",
         "# dragged from somewhere\nfile:///tmp/a\nfile:///tmp/b\n",
         {"/tmp/a", "/tmp/b"}},
        {"percent-decoded",
         "file:///tmp/with%20space/%C3%A9t%C3%A9.xml\r\n",
         {"/tmp/with space/\xC3\xA9t\xC3\xA9.xml"}},
        {"localhost and this host",
         "file://localhost/tmp/l\r\nfile://thishost/tmp/t\r\nfile://elsewhere/tmp/e\r\n",
         {"/tmp/l", "/tmp/t"}},
        {"the short form", "file:/tmp/short\r\n", {"/tmp/short"}},
        {"scheme in capitals", "FILE:///tmp/caps\r\n", {"/tmp/caps"}},
        {"other schemes",
         "http://example.com/x\r\nsmb://server/share/y\r\nfile:///tmp/z\r\n",
         {"/tmp/z"}},
        {"broken escapes and an encoded zero",
         "file:///tmp/bad%2\r\nfile:///tmp/bad%zz\r\nfile:///tmp/nul%00x\r\nfile:///tmp/ok\r\n",
         {"/tmp/ok"}},
        {"a relative or empty path", "file:tmp/rel\r\nfile://\r\nfile:///\r\n", {"/"}},
        {"a fragment is not the path", "file:///tmp/doc.xml#part\r\n", {"/tmp/doc.xml"}},
        {"a terminating zero", std::string_view("file:///tmp/z0\r\n\0", 17).data(), {"/tmp/z0"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        // The host name is passed in, so the "thishost" row passes on a machine of any name and
        // "elsewhere" counts as remote.
        EXPECT_EQ(x11::parseUriList(c.list, "thishost"), c.paths) << c.name;
    }
}

// A folder of the test's own, removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/gravelmor-dnd-XXXXXX";
        path = mkdtemp(pattern);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    // remove_all deletes symbolic links themselves and does not follow them, so a link's target
    // outside the folder would survive.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // An existing file of that name is overwritten. The content is a filler, since the tests
    // compare paths and never read the file back.
    std::string file(const std::string& name) {
        const auto full = path / name;
        std::FILE* f = std::fopen(full.c_str(), "w");
        std::fputs("<layout/>", f);
        std::fclose(f);
        return full.string();
    }
    // The target is stored as given and need not exist. A relative one is resolved from the folder
    // holding the link, not from the working directory, which is why "document.xml" alone reaches
    // the file beside it.
    std::string link(const std::string& name, const std::string& target) {
        const auto full = path / name;
        std::filesystem::create_symlink(target, full);
        return full.string();
    }
};

TEST(SymbolicLinks, ALinkArrivesAsItsTargetAndAnythingElseAsItIs) {
    TempFolder folder;
    const std::string document = folder.file("document.xml");
    // The temporary folder's own path may run through a link, so the resolved form can differ from
    // the path the folder reports. Links are expected to give this form, while a plain file keeps
    // the spelling it came with.
    const std::string canonical = std::filesystem::canonical(document).string();
    const std::string direct = folder.link("direct", document);
    const std::string chained = folder.link("chained", direct);
    const std::string relative = folder.link("relative", "document.xml");
    const std::string dangling = folder.link("dangling", (folder.path / "missing").string());
    struct Case {
        std::string given;
        std::string delivered;
    };
    // Two hops, chained to direct to document, end at the same canonical path as one. A dangling
    // link and a path that does not exist come back unchanged rather than empty, so the caller
    // still has a name to deliver.
    const Case cases[] = {
        {document, document}, {direct, canonical},
        {chained, canonical}, {relative, canonical},
        {dangling, dangling}, {(folder.path / "none").string(), (folder.path / "none").string()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x11::resolveSymbolicLink(c.given), c.delivered) << c.given;
    }
}

// Records the drops and answers as told.
struct DropSink : RecordingSink {
    // Filled together with the points, so equal indexes describe the same drop as long as both are
    // cleared together.
    std::vector<DropData> drops;
    std::vector<DevicePoint> points;
    // What the view would say to the drop. It travels back to the source as the accept bit of the
    // finished message.
    bool answer = true;
    std::function<void()> onDrop;
    // The drop is recorded before the callback runs, so a callback that closes the window still
    // leaves its record behind. The sink must outlive that callback, because the answer is read
    // after it.
    bool dropped(const DropData& data, DevicePoint where) override {
        drops.push_back(data);
        points.push_back(where);
        if (onDrop) {
            onDrop();
        }
        return answer;
    }
};

// The host's top-level at (50, 60), 300 by 200; the frame's window at (20, 10) inside it,
// 200 by 150, so at (70, 70) on the screen.
class XdndTest : public X11Test {
protected:
    // The order matters: the host's top-level must exist before the child can be made in it, and
    // the child before it can accept drops. The child's rectangle gives left, top, right and
    // bottom, so {20, 10, 220, 160} is 200 by 150.
    void SetUp() override {
        X11Test::SetUp();
        display = acquireDisplay();
        ASSERT_NE(display, nullptr);
        host = topLevel(50, 60, 300, 200);
        window = display->createChild(host, {20, 10, 220, 160}, sink);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->acceptDrops(true));
        display->pump();
    }
    void TearDown() override {
        // Control is held on the server, not in this object, so it has to be released here or the
        // next test's plain drag could be taken for a copy.
        if (control) {
            key(XK_Control_L, false);
        }
        // The window goes before the display that made it, and both before the base fixture is
        // taken down.
        window.reset();
        display.reset();
        X11Test::TearDown();
    }
    // host_ is the host's connection, while host without the underscore is its top-level window.
    // Atoms are numbered per server, so a value interned here can be compared with one sent over
    // another connection. Passing False creates the atom if nobody has interned it yet.
    Atom atom(const char* name) { return XInternAtom(host_, name, False); }

    // Pumps both sides until the condition holds.
    template <class Condition> bool exchange(DragSource& source, Condition condition) {
        // Source and receiver share this thread, so neither may block waiting for the other. The
        // source is serviced on each check of the condition, in between the pumping of the
        // display.
        return pumpUntil(*display, [&] {
            source.service();
            return condition();
        });
    }
    // Enters, moves to the root point and waits for the answer; the status that came.
    XClientMessageEvent hover(DragSource& source, int rootX, int rootY) {
        EXPECT_TRUE(source.findTarget(rootX, rootY));
        source.enter();
        // A source that hovers twice already holds a status from the first time. Waiting for the
        // count to grow keeps that old answer from being taken for the new one.
        const std::size_t before = source.statuses.size();
        source.position(rootX, rootY);
        EXPECT_TRUE(exchange(source, [&] { return source.statuses.size() > before; }));
        // With no status at all, back() would be undefined. The zeroed event reads as a refusal
        // instead, with the accept bit clear and no action.
        return source.statuses.empty() ? XClientMessageEvent{} : source.statuses.back();
    }
    void holdControl() {
        // Set before the key goes down, so TearDown releases it however the test ends.
        control = true;
        key(XK_Control_L, true);
    }

    // Declared ahead of the display and the window, so it is destroyed after them and the window
    // never reports to a sink that is gone.
    DropSink sink;
    std::shared_ptr<platform::Display> display;
    std::unique_ptr<platform::ChildWindow> window;
    ::Window host = 0;
    bool control = false;
};

TEST_F(XdndTest, TheWindowAndTheHostsTopLevelAreMarked) {
    const ::Window ours = ::Window(window->handle());
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(host_, ours, atom("XdndAware"), 0, 1, False, XA_ATOM, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    // Xlib hands back format 32 properties as an array of longs, even where a long has 64 bits,
    // hence the cast. The count was asserted first, so there is an element to read. The value is
    // the XDND version announced to sources.
    EXPECT_EQ(*reinterpret_cast<unsigned long*>(data), 5u);
    XFree(data);
    DragSource source;
    EXPECT_TRUE(source.findTarget(100, 100)) << "a source finds our window through the proxy";

    // Refusing drops takes the marks away.
    ASSERT_TRUE(window->acceptDrops(false));
    XSync(host_, False);
    EXPECT_FALSE(source.findTarget(100, 100));
    ASSERT_TRUE(window->acceptDrops(true));
    XSync(host_, False);
    EXPECT_TRUE(source.findTarget(100, 100));

    // A host that takes drops itself keeps its own.
    const ::Window aware = topLevel(400, 300, 200, 200);
    // A long for the same reason: XChangeProperty reads format 32 data as longs, and a 32-bit
    // integer would be read past its end on a 64-bit system.
    const long version = 5;
    XChangeProperty(host_, aware, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSync(host_, False);
    DropSink other;
    auto inside = display->createChild(aware, {0, 0, 100, 100}, other);
    ASSERT_TRUE(inside->acceptDrops(true));
    XSync(host_, False);
    ASSERT_TRUE(source.findTarget(450, 350));
    EXPECT_EQ(source.addressed(), aware) << "no proxy on a top-level that is a target itself";
}

TEST_F(XdndTest, DroppedFilesArriveWithLinksResolvedAtTheWindowPoint) {
    TempFolder folder;
    const std::string document = folder.file("layout one.xml");
    const std::string target = folder.file("target.xml");
    const std::string link = folder.link("shortcut.xml", target);
    // Of the four lines two can be delivered: the comment and the http address are skipped. The
    // replacement works on a copy, so document keeps its real space for the comparison below.
    const std::string list = "# from a file manager\r\nfile://" +
                             std::string(document).replace(document.find(' '), 1, "%20") +
                             "\r\nfile://" + link + "\r\nhttp://example.com/skipped\r\n";
    // Sources that address the proxy and sources that address the top-level they found.
    for (bool addressTopLevel : {false, true}) {
        SCOPED_TRACE(addressTopLevel ? "addressing the top-level" : "addressing the proxy");
        sink.drops.clear();
        sink.points.clear();
        DragSource source;
        source.addressTopLevel(addressTopLevel);
        // Both types carry the same bytes, so the kind checked below shows that the file list wins
        // over the plain text when a source offers both.
        source.offer({{"text/uri-list", list}, {"text/plain", list}});
        // The window starts at (70, 70), so (85, 95) on the screen has to arrive as (15, 25).
        const XClientMessageEvent status = hover(source, 85, 95);
        EXPECT_EQ(::Window(status.data.l[0]), source.addressed());
        EXPECT_EQ(status.data.l[1] & 1, 1) << "accepted";
        EXPECT_EQ(Atom(status.data.l[4]), atom("XdndActionMove")) << "no Control: move";

        source.drop();
        ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
        ASSERT_EQ(sink.drops.size(), 1u);
        EXPECT_EQ(sink.drops[0].kind, DropData::Kind::Files);
        // The plain file arrives exactly as the source named it and only the link is replaced by
        // its canonical target, in the order of the list.
        EXPECT_EQ(sink.drops[0].items,
                  (std::vector<std::string>{document, std::filesystem::canonical(target)}));
        EXPECT_FALSE(sink.drops[0].copy);
        EXPECT_EQ(sink.points[0].x, 15);
        EXPECT_EQ(sink.points[0].y, 25);
        const XClientMessageEvent& done = source.finished[0];
        EXPECT_EQ(::Window(done.data.l[0]), source.addressed());
        EXPECT_EQ(done.data.l[1] & 1, 1);
        EXPECT_EQ(Atom(done.data.l[2]), atom("XdndActionCopy"))
            << "a drop is never reported as a move: the source would delete its original";
    }
}

TEST_F(XdndTest, ControlAsksForACopyAndATextArrivesAsOneItem) {
    struct Case {
        const char* type;
        bool viaTypeList;
    };
    const Case cases[] = {
        {"text/plain;charset=utf-8", false},
        {"UTF8_STRING", false},
        {"text/plain", false},
        {"text/plain;charset=utf-8", true},
    };
    // Pressed before the first hover, because the action in the status already depends on it, and
    // kept down for all the cases.
    holdControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.viaTypeList ? " in a type list" : ""));
        sink.drops.clear();
        DragSource source;
        // The unusable image type comes first, so the receiver has to look past the first offer to
        // find the text.
        std::vector<std::pair<std::string, std::string>> offered{{"image/png", "PNG"},
                                                                 {c.type, "h\xC3\xA9llo"}};
        // An XDND enter message has room for three types. The two extra ones make four, which
        // forces the source to publish them in a property that the receiver must read.
        if (c.viaTypeList) {
            offered.push_back({"application/x-one", "1"});
            offered.push_back({"application/x-two", "2"});
        }
        source.offer(offered);
        // Near the far corner of the 200 by 150 window: (260, 210) less (70, 70) gives (190, 140).
        const XClientMessageEvent status = hover(source, 260, 210);
        EXPECT_EQ(status.data.l[1] & 1, 1);
        EXPECT_EQ(Atom(status.data.l[4]), atom("XdndActionCopy"));
        source.drop();
        ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
        ASSERT_EQ(sink.drops.size(), 1u);
        EXPECT_EQ(sink.drops[0].kind, DropData::Kind::Text);
        EXPECT_EQ(sink.drops[0].items, std::vector<std::string>{"h\xC3\xA9llo"});
        EXPECT_TRUE(sink.drops[0].copy);
        EXPECT_EQ(sink.points[0].x, 190);
        EXPECT_EQ(sink.points[0].y, 140);
    }
}

TEST_F(XdndTest, WhatCannotBeTakenIsRefusedAndNothingArrives) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> offered;
        int rootX, rootY;
        bool accept; // at the point
    };
    // While hovering only the types are known, so a remote file, an empty text and an oversized
    // one are accepted at first and refused once their data is read. The point (60, 65) lies in
    // the host, which starts at (50, 60), but outside the frame's window, which starts at (70,
    // 70).
    const Case cases[] = {
        {"an image only", {{"image/png", "PNG"}}, 100, 100, false},
        {"over the host's own part", {{"text/plain", "t"}}, 60, 65, false},
        {"only remote files", {{"text/uri-list", "file://elsewhere/tmp/x\r\n"}}, 100, 100, true},
        {"an empty text", {{"text/plain", ""}}, 100, 100, true},
        {"more text than is taken",
         {{"text/plain", std::string(std::size_t(x11::MaxDropBytes) + 1, 'x')}},
         100,
         100,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragSource source;
        source.offer(c.offered);
        const XClientMessageEvent status = hover(source, c.rootX, c.rootY);
        EXPECT_EQ((status.data.l[1] & 1) == 1, c.accept);
        if (!c.accept) {
            EXPECT_EQ(Atom(status.data.l[4]), Atom(None));
        }
        // Dropped even after a refusal: the source must still get its finished message, or it
        // would go on waiting.
        source.drop();
        ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
        EXPECT_EQ(source.finished[0].data.l[1] & 1, 0) << "finished without accepting";
        // A refused drag never has its data requested, and an accepted one has it requested once.
        EXPECT_EQ(source.conversions, c.accept ? 1 : 0);
    }
    EXPECT_TRUE(sink.drops.empty());

    // A view that does not take the drop: the source hears so.
    sink.answer = false;
    DragSource source;
    source.offer({{"text/plain", "refused"}});
    hover(source, 100, 100);
    source.drop();
    ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
    // Unlike the cases above, the data did reach the sink here. The refusal is the sink's own
    // answer passed on.
    EXPECT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(source.finished[0].data.l[1] & 1, 0);
}

TEST_F(XdndTest, LeavingOrAnotherSourceLeavesNothing) {
    DragSource source;
    source.offer({{"text/plain", "left"}});
    hover(source, 100, 100);
    source.leave();
    // A drop after the leave belongs to no drag.
    source.drop();
    // And a client that did not enter cannot drop into another's drag.
    DragSource intruder;
    intruder.offer({{"text/plain", "intruder"}});
    // Starts a second drag from the first source, so the intruder's drop meets a drag that is
    // under way and not an idle receiver.
    hover(source, 100, 100);
    ASSERT_TRUE(intruder.findTarget(100, 100));
    intruder.drop();
    source.leave();
    // Whatever would have come has come once the source hears the answer to a fresh drag.
    DragSource last;
    last.offer({{"text/plain", "last"}});
    hover(last, 100, 100);
    last.leave();
    // One more round for both ends, so a late finished message or data request would be seen by
    // the checks below.
    display->pump();
    source.service();
    intruder.service();
    EXPECT_TRUE(sink.drops.empty());
    EXPECT_TRUE(source.finished.empty());
    EXPECT_TRUE(intruder.finished.empty());
    EXPECT_EQ(source.conversions + intruder.conversions, 0);
}

TEST_F(XdndTest, ASinkThatClosesTheWindowOnTheDropStillFinishesIt) {
    // The window is destroyed from inside its own drop callback, while the drop is still being
    // handled. The finished message must therefore be sent without relying on the window that
    // received the drop.
    sink.onDrop = [&] { window.reset(); };
    DragSource source;
    source.offer({{"text/plain", "closing"}});
    hover(source, 100, 100);
    source.drop();
    // This waits by pumping the display, which the fixture still holds after the window is gone.
    ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
    EXPECT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(source.finished[0].data.l[1] & 1, 1);
    EXPECT_EQ(window, nullptr);
    XSync(host_, False);
    EXPECT_EQ(childCount(host), 0) << "the window went";
    EXPECT_FALSE(source.findTarget(100, 100)) << "and the proxy with it";
}

TEST_F(XdndTest, AHostThatDestroysItsWindowsTakesTheMarksAlong) {
    // Destroying the top-level also destroys the frame's window on the server. The receiving side
    // did not ask for that and learns of it only from an event, hence the wait for the sink's
    // call.
    XDestroyWindow(host_, host);
    XSync(host_, False);
    ASSERT_TRUE(pumpUntil(*display, [&] { return sink.destroyedCalls == 1; }));
    // Taking the marks off windows that are gone raises nothing the host would see.
    EXPECT_TRUE(window->acceptDrops(false));
    window.reset();
    display->pump();
    XSync(host_, False);
}

TEST_F(XdndTest, TheLargestTextTakenArrivesWhole) {
    // Exactly the limit, the counterpart of the refused case with one byte more: the limit itself
    // is still allowed.
    const std::string large(std::size_t(x11::MaxDropBytes), 'y');
    DragSource source;
    source.offer({{"text/plain", large}});
    hover(source, 100, 100);
    source.drop();
    ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
    ASSERT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(sink.drops[0].items[0].size(), large.size());
    EXPECT_EQ(source.finished[0].data.l[1] & 1, 1);
}

// The receiver on a connection of the test's own, so that the test decides when time passes.
TEST_F(XdndTest, DataThatDoesNotArriveInTimeIsGivenUp) {
    ::Display* ours = XOpenDisplay(nullptr);
    ASSERT_NE(ours, nullptr);
    // At (50, 210) on the screen, below the frame's window.
    const ::Window w = XCreateSimpleWindow(ours, host, 0, 150, 100, 40, 0, 0, 0);
    XMapWindow(ours, w);
    XSync(ours, False);
    {
        // The inner block ends the receiver's life before its window is destroyed and its
        // connection closed.
        x11::XdndReceiver receiver(ours, w);
        receiver.install();
        XSync(ours, False);
        // Takes only what is already queued, so it never blocks the single thread that also drives
        // the source. Events the receiver does not claim are discarded.
        auto dispatch = [&] {
            while (XPending(ours) > 0) {
                XEvent e;
                XNextEvent(ours, &e);
                if (receiver.handles(e)) {
                    receiver.handle(e, sink);
                }
            }
        };
        DragSource source;
        source.offer({{"text/plain", "late"}});
        // The window is addressed directly instead of being looked up from a screen point as
        // hover() does.
        source.aim(w);
        source.enter();
        source.position(60, 220);
        ASSERT_TRUE(waitUntil([&] {
            dispatch();
            source.service();
            return !source.statuses.empty();
        }));
        EXPECT_EQ(source.statuses[0].data.l[1] & 1, 1);
        source.drop();
        // The conversion reaches the source, which keeps it unanswered for now.
        ASSERT_TRUE(waitUntil([&] {
            dispatch();
            return source.pending();
        }));
        const std::uint32_t now = x11::monotonicMilliseconds();
        receiver.poll(now);
        // Time is an argument, so nothing has to sleep. The wait for data began no later than now,
        // so one millisecond past the timeout is enough to end it, while the poll just before must
        // leave the drop waiting.
        receiver.poll(now + x11::DropDataTimeoutMs + 1);
        ASSERT_TRUE(waitUntil([&] {
            source.service();
            return !source.finished.empty();
        }));
        EXPECT_EQ(source.finished[0].data.l[1] & 1, 0) << "given up, not accepted";
        // The late answer finds no drop waiting for it.
        XSync(ours, False);
        // Servicing the source above also let it answer the old request. Dispatching delivers that
        // answer to a receiver that has already given up, and it must cause neither a second
        // finished message nor a drop.
        dispatch();
        source.service();
        EXPECT_EQ(source.conversions, 1);
        EXPECT_EQ(source.finished.size(), 1u);
        EXPECT_TRUE(sink.drops.empty());
        receiver.uninstall(true);
    }
    XDestroyWindow(ours, w);
    XCloseDisplay(ours);
}

// The whole way: a frame over the X11 display hands what a source drops to its view.
class DropView : public gui::View {
public:
    using gui::View::View;
    // The meaning of count depends on type. For type 0 it is the number of paths; for type 1 it is
    // the length of the one text with its terminating zero, so "four" gives 5.
    bool onDrop(void** items, int count, int type, gui::Point& where) override {
        std::string entry = "type " + std::to_string(type) + " count " + std::to_string(count) +
                            " at " + std::to_string(where.h) + "," + std::to_string(where.v);
        // A text has a single item whatever its count, so looping to count would read past the
        // array.
        for (int i = 0; i < (type == 1 ? 1 : count); ++i) {
            entry += std::string(" ") + static_cast<const char*>(items[i]);
        }
        log.push_back(entry);
        return true;
    }
    std::vector<std::string> log;
};

TEST_F(XdndTest, AFrameHandsTheDropToItsView) {
    window.reset(); // the frame makes its own
    // The frame's rectangle starts at the host's origin, so its window sits at (50, 60) and not at
    // the fixture's (70, 70).
    auto* frame = new gui::Frame({0, 0, 200, 150}, host, nullptr);
    ASSERT_NE(frame->getWindow(), nullptr);
    ASSERT_TRUE(frame->isDropActive());
    // The view starts at (10, 10), yet the expected point stays (30, 40): a view gets the drop in
    // the frame's coordinates, not as (20, 30) relative to itself.
    auto* view = new DropView({10, 10, 100, 100});
    frame->addView(view);
    TempFolder folder;
    const std::string document = folder.file("panel.xml");
    struct Case {
        std::pair<std::string, std::string> offered;
        std::string expected;
    };
    // The frame's window at (50, 60) on the screen; the drops at (30, 40) inside it.
    const Case cases[] = {
        {{"text/uri-list", "file://" + document + "\r\n"}, "type 0 count 1 at 30,40 " + document},
        {{"UTF8_STRING", "four"}, "type 1 count 5 at 30,40 four"},
    };
    for (const Case& c : cases) {
        DragSource source;
        source.offer({c.offered});
        hover(source, 80, 100);
        source.drop();
        ASSERT_TRUE(exchange(source, [&] { return !source.finished.empty(); }));
        EXPECT_EQ(source.finished[0].data.l[1] & 1, 1);
        // Asserted, since back() on an empty log would be undefined.
        ASSERT_FALSE(view->log.empty());
        EXPECT_EQ(view->log.back(), c.expected);
    }
    // Gives up the test's reference instead of deleting the frame. The view was handed over with
    // addView and is not released here.
    frame->forget();
}

} // namespace
} // namespace gravelmor::testing
