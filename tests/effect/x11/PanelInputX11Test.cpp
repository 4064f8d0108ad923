// The effect's panel as a host that idles only ten times a second shows it, on a virtual X
// server of this process's own, in the hands of a quick user: every press is synthesized through
// XTest and let go again before the host's next idle, as a touchpad tap or a fast click is. Each
// click must count once, whatever its length; the wheel moves the control under the pointer by
// its increment and nothing under the about box.
#include "PanelPlaces.h"
#include "XvfbEnvironment.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include "XTestHand.h"
#include "host/Opcodes.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// gtest before Xlib: X.h's macros would break its templates.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace {

namespace panel = gravelmor::testing::panel;
using namespace panel;
using namespace gravelmor::testing::x11;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gravelmor::testing::XvfbEnvironment);

constexpr int HostX = 60;
constexpr int HostY = 50;
// The slowest idle rhythm hosts use, and the fastest.
constexpr auto IdlePeriod = std::chrono::milliseconds(100);
constexpr auto FastIdlePeriod = std::chrono::milliseconds(16);

using Image = std::vector<std::uint32_t>;

Image windowImage(Display* d, ::Window w) {
    Image pixels;
    XImage* image = XGetImage(d, w, 0, 0, panel::Width, panel::Height, AllPlanes, ZPixmap);
    if (!image) {
        return pixels;
    }
    pixels.reserve(std::size_t(panel::Width) * panel::Height);
    for (int y = 0; y < panel::Height; ++y) {
        for (int x = 0; x < panel::Width; ++x) {
            pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return pixels;
}

// A host of the test's own: the module loaded from its file, its panel in a top-level window,
// idled ten times a second unless a test asks for another rate.
class ProbeHost : public ModuleInHostWindow<> {
protected:
    void SetUp() override {
        load(GRAVELMOR_MODULE_PATH);
        makeHostWindow(HostX, HostY, panel::Width, panel::Height);
        ASSERT_EQ(instance_->editorOpen(reinterpret_cast<void*>(parent_)), 1);
        ASSERT_EQ(childrenOf(x_, parent_).size(), 1u);
        panel_ = onlyChild(parent_);
        // At rest once the picture stays the same over a few idles.
        int same = 0;
        Image previous;
        ASSERT_TRUE(idleUntil([&] {
            Image now = windowImage(x_, panel_);
            same = (!now.empty() && now == previous) ? same + 1 : 0;
            previous = std::move(now);
            return same >= 3;
        }));
        rest_ = previous;
    }
    ::Window onlyChild(::Window w) {
        const std::vector<::Window> children = childrenOf(x_, w);
        return children.size() == 1 ? children[0] : 0;
    }

    // One idle of the host, a period after the one before.
    void idle() override {
        std::this_thread::sleep_until(lastIdle_ + period_);
        instance_->editorIdle();
        lastIdle_ = std::chrono::steady_clock::now();
    }
    Image image() { return windowImage(x_, panel_); }
    bool aboutShown() {
        // The about picture covers the panel's upper left.
        const Image now = image();
        return !now.empty() &&
               now[std::size_t(40) * panel::Width + 40] != rest_[40 * panel::Width + 40];
    }
    bool atRest() { return image() == rest_; }

    ::Window panel_ = 0;
    Image rest_;
    std::chrono::milliseconds period_ = IdlePeriod;
    std::chrono::steady_clock::time_point lastIdle_ = std::chrono::steady_clock::now();
};

TEST_F(ProbeHost, EveryClickOnTheSpeakerSwitchTogglesIt) {
    Hand hand(x_, HostX, HostY);
    float expected = instance_->getParameter(Speaker);
    for (int round = 0; round < 2; ++round) {
        for (const int length : PressLengths) {
            SCOPED_TRACE("a press of " + std::to_string(length) + " ms");
            idle();
            hand.click(SpeakerSwitch, length);
            expected = expected == 0.0f ? 1.0f : 0.0f;
            EXPECT_TRUE(idleUntil([&] { return instance_->getParameter(Speaker) == expected; }))
                << "the click was lost";
        }
    }
    // Once each: the last state shows after a click elsewhere that the host handled.
    idle();
    hand.click(Background, 0);
    idle();
    idle();
    EXPECT_EQ(instance_->getParameter(Speaker), expected);
}

TEST_F(ProbeHost, AtSixtyHertzClicksThatSpanAnIdleOrNotCountOnce) {
    // A host idling 60 times a second while the hand clicks on its own: a press may be held
    // across an idle or be over between two, and each counts once either way.
    period_ = FastIdlePeriod;
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    std::vector<std::string> lost;
    const float start = instance_->getParameter(Speaker);
    std::thread hand([&] {
        Display* d = XOpenDisplay(nullptr);
        Hand h(d, HostX, HostY);
        float expected = start;
        for (int round = 0; round < 3 && d && !stop; ++round) {
            for (const int length : PressLengths) {
                h.click(SpeakerSwitch, length);
                expected = expected == 0.0f ? 1.0f : 0.0f;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (instance_->getParameter(Speaker) != expected && !stop &&
                       std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                if (instance_->getParameter(Speaker) != expected) {
                    lost.push_back(std::to_string(length) + " ms");
                    expected = instance_->getParameter(Speaker);
                }
            }
        }
        if (d) {
            XCloseDisplay(d);
        }
        done = true;
    });
    const bool finished = idleUntil([&] { return done.load(); });
    stop = true;
    hand.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(lost.empty()) << "lost clicks of " << ::testing::PrintToString(lost);
}

TEST_F(ProbeHost, EveryClickOpensTheStyleMenuAndAnotherChoosesFromIt) {
    int entry = 1;
    for (const int length : PressLengths) {
        SCOPED_TRACE("presses of " + std::to_string(length) + " ms");
        std::atomic<bool> done{false};
        std::atomic<bool> appeared{false};
        // The entries share the menu's height.
        std::thread chooser = chooseFromMenu(
            done, appeared,
            [entry](const XWindowAttributes& m) {
                return std::pair(m.x + m.width / 2,
                                 m.y + (2 * entry + 1) * m.height / (2 * StyleCount));
            },
            length);
        Hand hand(x_, HostX, HostY);
        idle();
        hand.click(StyleMenu, length);
        const bool closed = idleUntil([&] { return done.load(); });
        chooser.join();
        EXPECT_TRUE(appeared) << "the click opened no menu";
        EXPECT_TRUE(closed);
        EXPECT_FLOAT_EQ(instance_->getParameter(Style), float(entry) / float(StyleCount - 1));
        entry += 2;
    }
}

TEST_F(ProbeHost, EveryClickOpensTheAboutBoxAndTheNextClosesIt) {
    Hand hand(x_, HostX, HostY);
    for (const int length : PressLengths) {
        SCOPED_TRACE("presses of " + std::to_string(length) + " ms");
        idle();
        hand.click(AboutArea, length);
        EXPECT_TRUE(idleUntil([&] { return aboutShown(); })) << "the click opened nothing";
        idle();
        hand.click(AboutArea, length);
        EXPECT_TRUE(idleUntil([&] { return atRest(); })) << "the click did not close it";
    }
}

TEST_F(ProbeHost, EveryClickOpensAValueField) {
    Hand hand(x_, HostX, HostY);
    for (const int length : PressLengths) {
        SCOPED_TRACE("a press of " + std::to_string(length) + " ms");
        idle();
        hand.click(DriveField, length);
        EXPECT_TRUE(idleUntil([&] { return childrenOf(x_, panel_).size() == 1; }))
            << "the click opened no field";
        // Escape ends the field without a change.
        hand.tap(XK_Escape);
        EXPECT_TRUE(idleUntil([&] { return childrenOf(x_, panel_).empty(); }));
        // The whole panel as it was, the harmonic display included.
        EXPECT_TRUE(idleUntil([&] { return atRest(); }));
    }
}

TEST_F(ProbeHost, EachWheelStepMovesTheControlUnderThePointerByItsIncrement) {
    Hand hand(x_, HostX, HostY);
    struct Case {
        const char* what;
        Spot where;
        int parameter;
        unsigned button;
        bool shift;
        float change;
    };
    const Case cases[] = {
        {"the knob, away from the user", DriveKnob, Drive, 4, false, 0.1f},
        {"the knob, towards the user", DriveKnob, Drive, 5, false, -0.1f},
        {"the knob, to the right", DriveKnob, Drive, 7, false, 0.1f},
        {"the knob, to the left", DriveKnob, Drive, 6, false, -0.1f},
        {"the knob, fine with Shift", DriveKnob, Drive, 4, true, 0.01f},
        {"the slider, away from the user", InputSlider, Input, 4, false, 0.1f},
        {"the slider, fine with Shift", InputSlider, Input, 5, true, -0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float before = instance_->getParameter(c.parameter);
        idle();
        hand.wheel(c.where, c.button, c.shift);
        EXPECT_TRUE(idleUntil([&] { return instance_->getParameter(c.parameter) != before; }));
        EXPECT_NEAR(instance_->getParameter(c.parameter), before + c.change, 1e-4f);
    }
}

TEST_F(ProbeHost, TheWheelMovesNothingUnderTheAboutBox) {
    Hand hand(x_, HostX, HostY);
    const float drive = instance_->getParameter(Drive);
    idle();
    hand.click(AboutArea, 0);
    ASSERT_TRUE(idleUntil([&] { return aboutShown(); }));
    const Image about = image();
    recorder_->clear();
    idle();
    for (const unsigned button : {4u, 4u, 7u, 5u}) {
        hand.wheel(DriveKnob, button);
    }
    idle();
    idle();
    EXPECT_EQ(image(), about) << "something was drawn over the about picture";
    // The click that closes the box arrives after the steps: once it is handled, they are too.
    hand.click(AboutArea, 0);
    ASSERT_TRUE(idleUntil([&] { return atRest(); }));
    EXPECT_EQ(instance_->getParameter(Drive), drive);
    for (const auto& call : recorder_->callsOf(gravelmor::host::HostOpParameterChanged)) {
        EXPECT_NE(call.index, Drive) << "the host heard of a change of Drive";
    }
}

} // namespace
