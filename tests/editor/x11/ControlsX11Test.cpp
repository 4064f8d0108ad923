// The controls in a frame inside a host's window on a virtual X server of the test process's
// own, driven with XTest as a user would: the option menu's popup, the text fields' edit window,
// and the knobs' and sliders' tracking loops, with the window painting meanwhile.
// The toolkit's headers before Xlib's: X.h's macros (LineSolid, None, ...) would break them.
// clang-format off
#include "editor/GuiEditor.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/Slider.h"
#include "gui/controls/TextEdit.h"
#include "host/Opcodes.h"
#include "host/ProbeEffect.h"
#include "platform/raster/Raster.h"
#include "X11Fixture.h"
#include "XvfbEnvironment.h"
#include "platform/x11/X11Backend.h"
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gravelmor::testing {
namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

using gui::Point;
using gui::Rect;
using host::testing::ProbeEffect;

constexpr int PanelWidth = 311;
constexpr int PanelHeight = 214;

// The panel's art, a knob face, a film strip of eleven frames, a slider's handle and track.
constexpr int PanelArt = 4200;
constexpr int FaceArt = 4201;
constexpr int StripArt = 4202;
constexpr int HandleArt = 4203;
constexpr int TrackArt = 4204;
constexpr int StripFrames = 11;
constexpr int StripFrameSize = 48;
constexpr std::uint32_t FacePixel = 0x203040;
constexpr std::uint32_t HandlePixel = 0xE02010;
constexpr std::uint32_t TrackPixel = 0x406040;
// The edit field's selection face.
constexpr std::uint32_t SelectionPixel = 0x3399FF;

std::uint32_t artPixel(int x, int y) {
    return std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 | 0x30;
}
std::uint32_t stripPixel(int frame) {
    return std::uint32_t(0x10 * (frame + 1)) << 16 | 0x8040;
}

void registerArt() {
    auto image = [](int width, int height, auto pixel) {
        platform::raster::Image i(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                i.at(x, y) = pixel(x, y);
            }
        }
        return i;
    };
    platform::raster::registerBitmapImage(PanelArt, image(PanelWidth, PanelHeight, artPixel));
    platform::raster::registerBitmapImage(FaceArt,
                                          image(64, 64, [](int, int) { return FacePixel; }));
    platform::raster::registerBitmapImage(
        StripArt, image(StripFrameSize, StripFrames * StripFrameSize,
                        [](int, int y) { return stripPixel(y / StripFrameSize); }));
    platform::raster::registerBitmapImage(HandleArt,
                                          image(20, 20, [](int, int) { return HandlePixel; }));
    platform::raster::registerBitmapImage(TrackArt,
                                          image(220, 20, [](int, int) { return TrackPixel; }));
}

// What the host heard of edit gestures.
std::vector<std::string>* hostEdits = nullptr;

std::intptr_t recordingHost(host::EffectRecord*, std::int32_t opcode, std::int32_t index,
                            std::intptr_t, void*, float) {
    if (hostEdits && opcode == host::HostOpBeginEdit) {
        hostEdits->push_back("begin " + std::to_string(index));
    } else if (hostEdits && opcode == host::HostOpEndEdit) {
        hostEdits->push_back("end " + std::to_string(index));
    }
    return 1;
}

// Records every report with the control's value and text at that moment.
struct RecordingListener : gui::ControlListener {
    void valueChanged(gui::DrawContext*, gui::Control* control) override {
        values.push_back(control->getValue());
        if (auto* edit = dynamic_cast<gui::TextEdit*>(control)) {
            texts.push_back(edit->text());
        }
    }
    // The values with repeats in a row folded: a control stays dirty until it is drawn, so how
    // often one value is told depends on when the idle step drew it.
    std::vector<float> changes() const {
        std::vector<float> out;
        for (float v : values) {
            if (out.empty() || out.back() != v) {
                out.push_back(v);
            }
        }
        return out;
    }
    std::vector<float> values;
    std::vector<std::string> texts;
};

// A text edit whose edit field the test can look into.
template <class Base> struct Probe : Base {
    using Base::Base;
    platform::x11::X11EditField* field() {
        return dynamic_cast<platform::x11::X11EditField*>(this->editWindow_.get());
    }
};
using TextProbe = Probe<gui::TextEdit>;
using NumericProbe = Probe<gui::NumericEdit>;

// A frame of the panel's size with the panel's art and the controls the test adds; every idle
// step a control's tracking loop runs first lets the test act.
class ControlsEditor : public editor::GuiEditor {
public:
    explicit ControlsEditor(host::AudioEffectBase* effect) : GuiEditor(effect) {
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
    void idleStep() override {
        if (duringStep) {
            duringStep();
        }
        GuiEditor::idleStep();
    }

    std::function<void(gui::Frame&)> build;
    std::function<void()> duringStep;
};

// One step of the user's hand during a drag: what it does, and what must show before the next.
struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> reached;
};

// Runs the steps from inside the tracking loop, one after the other; a step whose result does
// not show within five seconds fails the test and skips to the last step (the release).
class Script {
public:
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {}
    void turn() {
        if (next_ >= steps_.size()) {
            return;
        }
        if (!acted_) {
            if (steps_[next_].act) {
                steps_[next_].act();
            }
            acted_ = true;
            since_ = std::chrono::steady_clock::now();
        }
        if (!steps_[next_].reached || steps_[next_].reached()) {
            ++next_;
            acted_ = false;
            return;
        }
        if (std::chrono::steady_clock::now() - since_ > std::chrono::seconds(5)) {
            ADD_FAILURE() << "never shown: " << steps_[next_].what;
            failed_ = true;
            next_ = steps_.size() - 1;
            acted_ = false;
        }
    }
    bool done() const { return next_ >= steps_.size(); }
    bool failed() const { return failed_; }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool acted_ = false;
    bool failed_ = false;
    std::chrono::steady_clock::time_point since_;
};

// The menu windows on the server, as another client sees them. The server is held meanwhile,
// so that no window goes away between the tree and its attributes (an error on a connection
// other than the test's own counts as one that reached the host).
std::vector<::Window> menusOn(::Display* d) {
    XGrabServer(d);
    std::vector<::Window> found;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            XClassHint hint{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                XGetClassHint(d, children[i], &hint)) {
                if (hint.res_class &&
                    std::string(hint.res_class) == platform::x11::MenuWindowClass) {
                    found.push_back(children[i]);
                }
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        XFree(children);
    }
    XUngrabServer(d);
    XSync(d, False);
    return found;
}

class ControlsX11 : public X11Test {
protected:
    static void SetUpTestSuite() { registerArt(); }

    void SetUp() override {
        X11Test::SetUp();
        hostEdits = &edits;
        gui::setKnobMode(0);
        top = topLevel(OriginX, OriginY, 400, 300);
        other = topLevel(460, 0, 100, 100);
        // The host's window has the keyboard focus before any field opens.
        XSetInputFocus(host_, top, RevertToParent, CurrentTime);
        XSync(host_, False);
    }
    void TearDown() override {
        editor->duringStep = nullptr;
        editor->close();
        gui::setKnobMode(0);
        hostEdits = nullptr;
        X11Test::TearDown();
    }

    void* handle(::Window w) { return reinterpret_cast<void*>(std::uintptr_t(w)); }
    ::Window frameWindow() { return ::Window(editor->getFrame()->getWindow()->handle()); }

    // The host's idle until the condition holds; false after five seconds.
    template <class Condition> bool idleUntil(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            editor->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Opens the editor in the host's window and idles until its first paint shows.
    void openEditor(std::function<void(gui::Frame&)> build) {
        editor->build = std::move(build);
        ASSERT_EQ(editor->open(handle(top)), 1);
        ASSERT_TRUE(idleUntil([&] { return pixelAt(frameWindow(), 1, 1) == artPixel(1, 1); }));
        editor->idle();
        ASSERT_EQ(box(editor->getFrame()->getWindow()->screenRect()),
                  (Box{OriginX, OriginY, OriginX + PanelWidth, OriginY + PanelHeight}));
    }

    // Frame coordinates to the screen's.
    void moveInFrame(int x, int y) { moveTo(OriginX + x, OriginY + y); }

    ::Window focus() {
        ::Window f = 0;
        int revert = 0;
        XGetInputFocus(host_, &f, &revert);
        return f;
    }

    void tap(KeySym symbol) {
        key(symbol, true);
        key(symbol, false);
        editor->idle();
    }
    void type(const std::string& text) {
        for (char c : text) {
            tap(KeySym(static_cast<unsigned char>(c)));
        }
    }

    // Draws black over the frame's window from the host's side and has it exposed.
    void damage() {
        const ::Window w = frameWindow();
        GC gc = XCreateGC(host_, w, 0, nullptr);
        XSetForeground(host_, gc, 0);
        XFillRectangle(host_, w, gc, 0, 0, PanelWidth, PanelHeight);
        XFreeGC(host_, gc);
        XClearArea(host_, w, 0, 0, 0, 0, True);
        XSync(host_, False);
    }

    static constexpr int OriginX = 50;
    static constexpr int OriginY = 40;
    ::Window top = 0;
    ::Window other = 0;
    std::vector<std::string> edits;
    ProbeEffect effect{&recordingHost};
    // The effect owns its editor.
    ControlsEditor* editor = new ControlsEditor(&effect);
    RecordingListener listener;
};

// Option menu -----------------------------------------------------------------------------------

TEST_F(ControlsX11, OptionMenuChoosesByAClickAndEscapeCancels) {
    constexpr int Tag = 6;
    const Rect place{40, 120, 160, 140};
    gui::OptionMenu* menu = nullptr;
    openEditor([&](gui::Frame& f) {
        menu = new gui::OptionMenu(place, &listener, Tag);
        for (const char* entry : {"Clean", "Crunch", "Lead", "Fuzz"}) {
            menu->addEntry(entry);
        }
        menu->setValue(0);
        f.addView(menu);
    });
    std::vector<platform::MenuItem> items;
    {
        int counter = 0;
        std::vector<const gui::OptionMenu*> path;
        ASSERT_TRUE(menu->buildMenu(counter, items, path));
    }
    const platform::x11::MenuLayout layout = platform::x11::layOutMenu(items);

    struct Case {
        const char* name;
        // Chooses this entry with a click; none: Escape.
        std::optional<std::size_t> entry;
        float value;
        std::size_t told;
    };
    const Case cases[] = {
        {"an item clicked", 2, 2.0f, 1},
        {"Escape", std::nullopt, 2.0f, 0},
        {"another item clicked", 0, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.values.clear();
        // The popup's loop holds the main thread: the user's hand is a thread of its own, on a
        // connection of its own.
        std::atomic<bool> handDone{false};
        std::optional<Box> shown;
        bool stillOpen = false;
        bool repainted = false;
        const ::Window panel = frameWindow();
        std::thread hand([&] {
            ::Display* d = XOpenDisplay(nullptr);
            if (!d) {
                handDone = true;
                return;
            }
            auto waitFor = [&](auto condition) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!condition() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return condition();
            };
            auto tapKey = [&](KeySym k) {
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, 0);
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), False, 0);
                XSync(d, False);
            };
            if (waitFor([&] { return menusOn(d).size() == 1; })) {
                const ::Window w = menusOn(d)[0];
                XWindowAttributes a{};
                XGetWindowAttributes(d, w, &a);
                shown = Box{a.x, a.y, a.x + a.width, a.y + a.height};
                // The press that opened it ends away from the items.
                XTestFakeButtonEvent(d, 1, False, 0);
                XSync(d, False);
                // The panel is exposed while the menu is open: its loop paints it again.
                GC gc = XCreateGC(d, panel, 0, nullptr);
                XSetForeground(d, gc, 0);
                XFillRectangle(d, panel, gc, 240, 10, 60, 60);
                XFreeGC(d, gc);
                XClearArea(d, panel, 240, 10, 60, 60, True);
                XSync(d, False);
                auto pixel = [&] {
                    XImage* image = XGetImage(d, panel, 280, 30, 1, 1, AllPlanes, ZPixmap);
                    std::uint32_t p = 0xFFFFFFFF;
                    if (image) {
                        p = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
                        XDestroyImage(image);
                    }
                    return p;
                };
                repainted = waitFor([&] { return pixel() == artPixel(280, 30); });
                if (c.entry) {
                    const platform::DeviceRect& r = layout.items[*c.entry];
                    XTestFakeMotionEvent(d, -1, a.x + (r.left + r.right) / 2,
                                         a.y + (r.top + r.bottom) / 2, 0);
                    XTestFakeButtonEvent(d, 1, True, 0);
                    XTestFakeButtonEvent(d, 1, False, 0);
                    XSync(d, False);
                } else {
                    tapKey(XK_Escape);
                }
                stillOpen = !waitFor([&] { return menusOn(d).empty(); });
                if (stillOpen) {
                    tapKey(XK_Escape);
                }
            } else {
                XTestFakeButtonEvent(d, 1, False, 0);
                XSync(d, False);
            }
            XCloseDisplay(d);
            handDone = true;
        });
        moveInFrame(60, 130);
        button(1, true);
        const bool ended = idleUntil([&] { return handDone.load(); });
        hand.join();
        editor->idle();

        EXPECT_TRUE(ended);
        ASSERT_TRUE(shown.has_value()) << "no menu appeared";
        EXPECT_EQ((*shown)[0], OriginX + place.left) << "below the control";
        EXPECT_EQ((*shown)[1], OriginY + place.bottom);
        EXPECT_FALSE(stillOpen) << "the menu stayed open";
        EXPECT_TRUE(repainted) << "the panel was not painted while the menu was open";
        EXPECT_EQ(menu->getValue(), c.value);
        EXPECT_EQ(listener.values.size(), c.told);
        if (c.told > 0 && !listener.values.empty()) {
            EXPECT_EQ(listener.values[0], c.value);
        }
        EXPECT_EQ(menu->getPopupMenu(), nullptr);
        // Nobody holds the pointer or the keyboard any more.
        EXPECT_EQ(XGrabPointer(host_, DefaultRootWindow(host_), False, ButtonPressMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
                  GrabSuccess);
        EXPECT_EQ(XGrabKeyboard(host_, DefaultRootWindow(host_), False, GrabModeAsync,
                                GrabModeAsync, CurrentTime),
                  GrabSuccess);
        XUngrabPointer(host_, CurrentTime);
        XUngrabKeyboard(host_, CurrentTime);
        XSync(host_, False);
    }
    EXPECT_TRUE(edits.empty()) << "a menu is no edit gesture";
}

// Text and numeric edit -------------------------------------------------------------------------

class TextFields : public ControlsX11 {
protected:
    static constexpr int Tag = 5;
    inline static const Rect TextPlace{40, 30, 200, 52};
    inline static const Rect NumberPlace{40, 80, 200, 102};

    void SetUp() override {
        ControlsX11::SetUp();
        openEditor([&](gui::Frame& f) {
            text = new TextProbe(TextPlace, &listener, Tag, "Crunch");
            number = new NumericProbe(NumberPlace, &listener, Tag, "0");
            number->setMax(10.0f);
            f.addView(text);
            f.addView(number);
        });
    }

    // Presses on the control and holds the button until its field is open, then lets go; the
    // field has the keyboard focus when this returns.
    template <class Control> platform::x11::X11EditField* openField(Control* control) {
        const Rect& r = control->getViewSize();
        moveInFrame((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        button(1, true);
        const bool opened = idleUntil([&] { return control->isEditing(); });
        button(1, false);
        EXPECT_TRUE(opened) << "no edit field";
        platform::x11::X11EditField* field = opened ? control->field() : nullptr;
        EXPECT_NE(field, nullptr);
        if (field) {
            EXPECT_TRUE(idleUntil([&] { return focus() == field->window(); }))
                << "the field has no keyboard focus";
        }
        return field;
    }

    // The field's place on the server, in the frame's window.
    Box placeOf(::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(host_, w, &a);
        return {a.x, a.y, a.x + a.width, a.y + a.height};
    }

    bool closed(gui::TextEdit* control) {
        return idleUntil([&] { return !control->isEditing(); }) &&
               waitUntil([&] { return childCount(frameWindow()) == 0; });
    }

    TextProbe* text = nullptr;
    NumericProbe* number = nullptr;
};

TEST_F(TextFields, FieldOpensOverTheControlWithItsTextSelectedAndReturnCommitsOnce) {
    platform::x11::X11EditField* field = openField(text);
    ASSERT_NE(field, nullptr);
    const ::Window w = field->window();
    // The field covers the control with its outline, inside the frame's window.
    EXPECT_EQ(placeOf(w),
              (Box{TextPlace.left, TextPlace.top, TextPlace.right + 1, TextPlace.bottom + 1}));
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(host_, w, &root, &parent, &children, &count));
    if (children) {
        XFree(children);
    }
    EXPECT_EQ(parent, frameWindow());
    EXPECT_EQ(field->buffer().text(), "Crunch");
    EXPECT_EQ(field->buffer().selectionStart(), 0u);
    EXPECT_EQ(field->buffer().selectionEnd(), 6u) << "all of the text selected";
    // The selection shows: the highlight somewhere down the field's middle column.
    const int middle = (TextPlace.right - TextPlace.left) / 2;
    EXPECT_TRUE(idleUntil([&] {
        for (int y = 0; y < TextPlace.bottom - TextPlace.top; ++y) {
            if (pixelAt(w, middle, y) == SelectionPixel) {
                return true;
            }
        }
        return false;
    })) << "no selection highlight";

    type("leaf");
    tap(XK_BackSpace);
    type("d2");
    EXPECT_TRUE(listener.values.empty()) << "told before the edit ended";
    tap(XK_Return);
    ASSERT_TRUE(closed(text));
    EXPECT_STREQ(text->text(), "lead2") << "typing replaced the selection";
    EXPECT_EQ(listener.texts, std::vector<std::string>{"lead2"}) << "told once, after the edit";
    EXPECT_EQ(focus(), top) << "the focus went back to the host's window";
    EXPECT_EQ(editor->getFrame()->getFocusView(), nullptr);
    for (int i = 0; i < 10; ++i) {
        editor->idle();
    }
    EXPECT_EQ(listener.texts.size(), 1u) << "later idles tell nothing more";
}

TEST_F(TextFields, FocusLossCommitsAndEscapeLeavesTheTextAlone) {
    struct Case {
        const char* name;
        std::function<void()> end;
        const char* text;
        std::size_t told;
        std::function<::Window()> focusAfter;
    };
    const std::vector<Case> cases = {
        {"a click elsewhere in the frame", [&] { click(OriginX + 250, OriginY + 180); }, "one", 1,
         [&] { return top; }},
        {"the focus moved to another window",
         [&] {
             XSetInputFocus(host_, other, RevertToParent, CurrentTime);
             XSync(host_, False);
         },
         "two", 1, [&] { return other; }},
        {"Escape", [&] { tap(XK_Escape); }, "two", 0, [&] { return top; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSetInputFocus(host_, top, RevertToParent, CurrentTime);
        XSync(host_, False);
        listener.texts.clear();
        ASSERT_NE(openField(text), nullptr);
        // Typing replaces the selected text.
        type(c.told > 0 ? c.text : "zz");
        c.end();
        ASSERT_TRUE(closed(text));
        EXPECT_STREQ(text->text(), c.text);
        EXPECT_EQ(listener.texts.size(), c.told);
        EXPECT_TRUE(waitUntil([&] { return focus() == c.focusAfter(); }));
    }
}

TEST_F(TextFields, AccentedCharacterTypedThroughTheKeyboardMapping) {
    // A key of its own for é: the last keycode without symbols, if the server's map has one.
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(host_, &minimum, &maximum);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(host_, KeyCode(minimum), maximum - minimum + 1, &perCode);
    ASSERT_NE(map, nullptr);
    int spare = 0;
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
    if (spare == 0) {
        GTEST_SKIP() << "the server's keyboard map has no free keycode to put the accent on";
    }
    KeySym eacute = XK_eacute;
    XChangeKeyboardMapping(host_, spare, 1, &eacute, 1);
    XSync(host_, False);

    ASSERT_NE(openField(text), nullptr);
    type("caf");
    XTestFakeKeyEvent(host_, unsigned(spare), True, 0);
    XTestFakeKeyEvent(host_, unsigned(spare), False, 0);
    XSync(host_, False);
    editor->idle();
    tap(XK_Return);
    const bool ended = closed(text);
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(host_, spare, 1, &none, 1);
    XSync(host_, False);
    ASSERT_TRUE(ended);
    EXPECT_STREQ(text->text(), "caf\xE9") << "the toolkit's characters";
    EXPECT_EQ(listener.texts, std::vector<std::string>{"caf\xE9"});
}

TEST_F(TextFields, NumericEditParsesTheTypedNumber) {
    struct Case {
        const char* typed;
        float number;
    };
    // The range is 0..10; the listener reads the value normalised.
    const Case cases[] = {{"1,5", 1.5f}, {"7.25", 7.25f}, {"12", 10.0f}, {"x", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        listener.values.clear();
        number->setText("3");
        ASSERT_NE(openField(number), nullptr);
        EXPECT_EQ(number->field()->buffer().text(), "3");
        type(c.typed);
        tap(XK_Return);
        ASSERT_TRUE(closed(number));
        EXPECT_FLOAT_EQ(number->getNumber(), c.number);
        ASSERT_EQ(listener.values.size(), 1u);
        EXPECT_FLOAT_EQ(listener.values[0], c.number / 10.0f);
        EXPECT_EQ(focus(), top);
    }
}

// Knobs and sliders -------------------------------------------------------------------------

// A drag: the press, the points the pointer moves through (frame coordinates) and the value
// each one must give.
struct Drag {
    Point press;
    float pressValue; // what the press itself sets
    std::vector<std::pair<Point, float>> moves;
};

class Dragging : public ControlsX11 {
protected:
    // Runs the drag from inside the control's tracking loop: after each move the listener must
    // have been told the value and the window must show it (shows(value)); after the second
    // move the window is damaged and must be painted again before the drag goes on. Returns
    // once the loop has ended.
    void drag(gui::Control* control, const Drag& d, std::function<bool(float)> shows,
              std::function<bool()> repaired) {
        auto told = [&](float value) {
            return !listener.values.empty() && std::fabs(listener.values.back() - value) < 1e-4f &&
                   std::fabs(control->getValue() - value) < 1e-4f;
        };
        std::vector<Step> steps;
        // A press that leaves the value as it was tells nothing.
        steps.push_back({"the press", nullptr, [&, v = d.pressValue] {
                             return v == startValue ? std::fabs(control->getValue() - v) < 1e-4f
                                                    : told(v);
                         }});
        for (std::size_t i = 0; i < d.moves.size(); ++i) {
            const auto [where, value] = d.moves[i];
            steps.push_back({"a move", [this, where] { moveInFrame(where.h, where.v); },
                             [&, value] { return told(value) && shows(value); }});
            if (i == 1) {
                steps.push_back({"the exposure served inside the loop",
                                 [&] {
                                     damage();
                                     ASSERT_EQ(pixelAt(frameWindow(), 300, 200), 0u);
                                 },
                                 [&, value] { return repaired() && shows(value); }});
                exposureStep = steps.size() - 1;
            }
        }
        steps.push_back({"the release", [&] { button(1, false); }, nullptr});
        Script script(std::move(steps));
        bool loopRan = false;
        editor->duringStep = [&] {
            loopRan = true;
            script.turn();
        };
        moveInFrame(d.press.h, d.press.v);
        button(1, true);
        const std::size_t before = edits.size();
        const bool ended = idleUntil([&] { return edits.size() >= before + 2; });
        editor->duringStep = nullptr;
        if (!script.done()) {
            button(1, false);
        }
        EXPECT_TRUE(loopRan) << "the press never reached the control's loop";
        EXPECT_TRUE(ended) << "the loop did not end";
        EXPECT_TRUE(script.done());
        EXPECT_FALSE(script.failed());
    }

    // The art around the controls and the control's own pixel are back after the damage.
    std::function<bool()> artAnd(std::function<bool()> control) {
        return [this, control] {
            return pixelAt(frameWindow(), 300, 200) == artPixel(300, 200) &&
                   pixelAt(frameWindow(), 5, 5) == artPixel(5, 5) && control();
        };
    }

    std::vector<float> expectedChanges(const Drag& d) {
        std::vector<float> out;
        if (d.pressValue != startValue) {
            out.push_back(d.pressValue);
        }
        for (const auto& [where, value] : d.moves) {
            out.push_back(value);
        }
        return out;
    }

    void expectChanges(const std::vector<float>& expected) {
        const std::vector<float> actual = listener.changes();
        ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "value " << i;
        }
    }

    float startValue = 0.0f;
    std::size_t exposureStep = 0;
};

// A knob of 64 pixels at (40, 40), a film-strip knob of 48 at (200, 40); circular tracking
// through points at equal angles around the centre, linear tracking by the distance dragged.
TEST_F(Dragging, KnobsFollowTheDragAndTheWindowPaintsMeanwhile) {
    constexpr int Tag = 3;
    constexpr float Sixth = 1.0f / 6.0f;
    struct Case {
        const char* name;
        bool film;
        int mode; // the process's knob mode: 2 tracks linearly
        float start;
        Drag drag; // in the knob's own coordinates
    };
    // Angles from 225 degrees clockwise through 270: 180 is a sixth, 135 a third, 90 a half...
    // The film strip's values stay away from the frames' edges.
    const Case cases[] = {
        {"knob, circular",
         false,
         0,
         0.5f,
         {{12, 32},
          Sixth,
          {{{18, 18}, 2 * Sixth},
           {{32, 12}, 3 * Sixth},
           {{46, 18}, 4 * Sixth},
           {{52, 32}, 5 * Sixth}}}},
        {"knob, linear: right and up increase",
         false,
         2,
         0.2f,
         {{32, 32},
          0.2f,
          {{{52, 32}, 0.3f}, {{52, 12}, 0.4f}, {{92, -8}, 0.7f}, {{12, 52}, 0.0f}}}},
        {"film strip, circular",
         true,
         0,
         0.5f,
         {{8, 24}, Sixth, {{{12, 12}, 2 * Sixth}, {{36, 12}, 4 * Sixth}, {{40, 24}, 5 * Sixth}}}},
        {"film strip, linear",
         true,
         2,
         0.05f,
         {{24, 24}, 0.05f, {{{44, 24}, 0.15f}, {{44, 4}, 0.25f}, {{104, -16}, 0.65f}}}},
    };
    gui::Knob* knob = nullptr;
    gui::AnimKnob* film = nullptr;
    const Rect knobPlace{40, 40, 104, 104};
    const Rect filmPlace{200, 40, 248, 88};
    openEditor([&](gui::Frame& f) {
        auto* face = new gui::Bitmap(FaceArt);
        auto* strip = new gui::Bitmap(StripArt);
        knob = new gui::Knob(knobPlace, &listener, Tag, face, nullptr, {0, 0});
        film = new gui::AnimKnob(filmPlace, &listener, Tag, StripFrames, StripFrameSize, strip,
                                 {0, 0});
        face->forget();
        strip->forget();
        f.addView(knob);
        f.addView(film);
    });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Knob* control = c.film ? film : knob;
        const Rect& r = control->getViewSize();
        gui::setKnobMode(c.mode);
        control->setValue(c.start);
        ASSERT_TRUE(idleUntil([&] { return !control->isDirty(); }));
        listener.values.clear();
        edits.clear();
        startValue = c.start;

        Drag d = c.drag;
        d.press = {r.left + d.press.h, r.top + d.press.v};
        for (auto& [where, value] : d.moves) {
            where = {r.left + where.h, r.top + where.v};
        }
        const ::Window w = frameWindow();
        // The plain knob: its pointer's tip at the value, on the face; the film strip: the frame
        // of the value.
        auto shows = [&](float value) {
            if (c.film) {
                const int frame =
                    int(std::floor(float((StripFrames - 1) * StripFrameSize) * value)) /
                    StripFrameSize;
                return pixelAt(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2) ==
                       stripPixel(frame);
            }
            // Asked once the knob holds the value.
            Point tip;
            control->valueToPoint(tip);
            return pixelAt(w, r.left + tip.h - 1, r.top + tip.v) != FacePixel;
        };
        auto controlBack = [&, film = c.film] {
            return film ? pixelAt(w, r.left + 2, r.top + 2) != 0u
                        : pixelAt(w, r.left + 2, r.top + 2) == FacePixel;
        };
        drag(control, d, shows, artAnd(controlBack));
        expectChanges(expectedChanges(d));
        EXPECT_EQ(edits, (std::vector<std::string>{"begin 3", "end 3"}));
        EXPECT_NEAR(control->getValue(), d.moves.back().second, 1e-4f);
    }
}

TEST_F(Dragging, SliderHandleFollowsTheDrag) {
    constexpr int Tag = 4;
    // 220 x 20 at (30, 150), a 20-pixel handle on a track of 200 from the left end: with the
    // free click the handle's centre goes under the pointer, 39 + 200 × value.
    const Rect place{30, 150, 250, 170};
    gui::Slider* slider = nullptr;
    openEditor([&](gui::Frame& f) {
        auto* handle = new gui::Bitmap(HandleArt);
        auto* track = new gui::Bitmap(TrackArt);
        slider = new gui::HorizontalSlider(place, &listener, Tag, 30, 230, handle, track, {0, 0},
                                           gui::HorizontalStyle | gui::LeftStyle);
        slider->setDrawTransparentHandle(false);
        handle->forget();
        track->forget();
        f.addView(slider);
    });
    slider->setValue(0.5f);
    ASSERT_TRUE(idleUntil([&] { return !slider->isDirty(); }));
    listener.values.clear();
    startValue = 0.5f;
    const ::Window w = frameWindow();
    const int y = (place.top + place.bottom) / 2;
    // The handle's middle where the value puts it, and the track where it stood at the start.
    auto shows = [&](float value) {
        const int left = place.left + int(200.0f * value);
        return pixelAt(w, left + 10, y) == HandlePixel &&
               pixelAt(w, place.left + 100 + 10, y) == TrackPixel;
    };
    const Drag d{{79, y}, 0.2f, {{{119, y}, 0.4f}, {{159, y + 30}, 0.6f}, {{199, y}, 0.8f}}};
    drag(slider, d, shows, artAnd([&] { return pixelAt(w, place.left + 2, y) == TrackPixel; }));
    expectChanges(expectedChanges(d));
    EXPECT_EQ(edits, (std::vector<std::string>{"begin 4", "end 4"}));
    // Drawn where it ended, and nowhere else along the track.
    idleUntil([&] { return !slider->isDirty(); });
    EXPECT_EQ(pixelAt(w, place.left + 160 + 10, y), HandlePixel);
    EXPECT_EQ(pixelAt(w, place.left + 100 + 10, y), TrackPixel);
}

// The host destroys its window while the button is held: the loops end without the release,
// as no release will reach the window, and tell the host the edit ended.
TEST_F(Dragging, TrackingEndsWhenTheHostDestroysItsWindowMidDrag) {
    enum class Kind { Knob, Slider };
    for (Kind kind : {Kind::Knob, Kind::Slider}) {
        SCOPED_TRACE(kind == Kind::Knob ? "knob" : "slider");
        constexpr int Tag = 2;
        const ::Window parent = window(top, 0, 0, PanelWidth, PanelHeight);
        gui::Control* control = nullptr;
        editor->build = [&](gui::Frame& f) {
            if (kind == Kind::Knob) {
                control =
                    new gui::Knob({40, 40, 104, 104}, &listener, Tag, nullptr, nullptr, {0, 0});
            } else {
                auto* handle = new gui::Bitmap(HandleArt);
                control = new gui::HorizontalSlider({30, 150, 250, 170}, &listener, Tag, 30, 230,
                                                    handle, nullptr, {0, 0},
                                                    gui::HorizontalStyle | gui::LeftStyle);
                handle->forget();
            }
            f.addView(control);
        };
        ASSERT_EQ(editor->open(handle(parent)), 1);
        ASSERT_TRUE(idleUntil([&] { return pixelAt(frameWindow(), 1, 1) == artPixel(1, 1); }));
        edits.clear();
        gui::Frame* frame = editor->getFrame();
        bool destroyed = false;
        bool released = false;
        std::chrono::steady_clock::time_point when;
        editor->duringStep = [&] {
            if (!destroyed) {
                destroyed = true;
                when = std::chrono::steady_clock::now();
                XDestroyWindow(host_, parent);
                XSync(host_, False);
            } else if (!released &&
                       std::chrono::steady_clock::now() - when > std::chrono::seconds(5)) {
                // The loop missed it: the release ends the test's part.
                released = true;
                button(1, false);
            }
        };
        const Point press = kind == Kind::Knob ? Point{72, 50} : Point{100, 160};
        moveInFrame(press.h, press.v);
        button(1, true);
        const bool ended = idleUntil([&] { return edits.size() >= 2; });
        editor->duringStep = nullptr;
        button(1, false);
        EXPECT_TRUE(destroyed) << "the press never reached the loop";
        EXPECT_TRUE(ended);
        EXPECT_FALSE(released) << "the loop went on with the window gone until the release";
        EXPECT_FALSE(frame->isOpen());
        EXPECT_EQ(edits, (std::vector<std::string>{"begin 2", "end 2"}));
        editor->close();
    }
}

} // namespace
} // namespace gravelmor::testing
