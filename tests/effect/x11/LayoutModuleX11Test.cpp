// GravelmorLayoutKyx as a host loads it, with its panel in a window of the host on a virtual X
// server of this process's own: the layout read from the module's resources builds a panel that
// answers real pointer input synthesized through XTest.
#include "XvfbEnvironment.h"
// clang-format off
#include <gtest/gtest.h>
#include "XTestHand.h"
#include "XdndSource.h"
// clang-format on
#include "host/Opcodes.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

// gtest before Xlib: X.h's macros would break its templates.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using gravelmor::testing::x11::Hand;
using gravelmor::testing::x11::ModuleInHostWindow;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gravelmor::testing::XvfbEnvironment);

constexpr int HostX = 60;
constexpr int HostY = 50;

class LayoutModuleX11 : public ModuleInHostWindow<> {
protected:
    void SetUp() override {
        load(GRAVELMOR_LAYOUT_MODULE);
        makeHostWindow(HostX, HostY, 400, 300);
    }

    void idle() override {
        instance_->editorIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool recorded(std::int32_t opcode, int index) const {
        for (const auto& call : recorder_->callsOf(opcode)) {
            if (call.index == index) {
                return true;
            }
        }
        return false;
    }
    void openPanel() {
        ASSERT_EQ(instance_->editorOpen(reinterpret_cast<void*>(parent_)), 1);
        for (int i = 0; i < 10; ++i) {
            instance_->editorIdle();
        }
        recorder_->clear();
    }
    // The user's hand on a connection, at points of the host's window.
    static Hand handOn(Display* d) { return Hand(d, HostX, HostY); }
};

TEST_F(LayoutModuleX11, ItReportsAnEditorOfThePanelsSizeBeforeAndAfterOpening) {
    // A host sizes its window by the rectangle before it opens the editor in it.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "open" : "not yet opened");
        if (opened) {
            openPanel();
        }
        const auto r = instance_->editorRect();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->right - r->left, 311);
        EXPECT_EQ(r->bottom - r->top, 214);
    }
}

TEST_F(LayoutModuleX11, ADragOnTheDriveKnobChangesDriveAtTheHost) {
    instance_->setKnobMode(2); // linear: up raises
    openPanel();
    const float before = instance_->getParameter(3);
    // The knob's tracking loop runs inside host idle; the gesture goes on from a thread of its
    // own once the loop has begun the edit.
    std::atomic<bool> done{false};
    std::thread gesture([&] {
        Display* d = XOpenDisplay(nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!recorded(gravelmor::host::HostOpBeginEdit, 3) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int y : {172, 165, 158, 150}) {
            handOn(d).moveTo(185, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        handOn(d).button(false);
        XCloseDisplay(d);
        done = true;
    });
    handOn(x_).moveTo(185, 178);
    handOn(x_).button(true);
    const bool finished = idleUntil([&] { return done.load(); });
    gesture.join();
    ASSERT_TRUE(finished);
    idleUntil([&] { return recorded(gravelmor::host::HostOpEndEdit, 3); });
    EXPECT_TRUE(recorded(gravelmor::host::HostOpBeginEdit, 3));
    EXPECT_TRUE(recorded(gravelmor::host::HostOpEndEdit, 3));
    EXPECT_TRUE(recorded(gravelmor::host::HostOpParameterChanged, 3));
    EXPECT_GT(instance_->getParameter(3), before);
}

TEST_F(LayoutModuleX11, TheStyleButtonsSelectTheStyle) {
    openPanel();
    struct Click {
        int x;
        float style; // normalised
    };
    // Style3 and then Style1 of the row at y 94, 30 pixels apart from x 28.
    for (const Click c : {Click{123, 0.6f}, Click{63, 0.2f}}) {
        recorder_->clear();
        handOn(x_).moveTo(c.x, 99);
        // The button reads the pointer when it handles the press: held until it has.
        handOn(x_).button(true);
        const bool pressed =
            idleUntil([&] { return recorded(gravelmor::host::HostOpParameterChanged, 7); });
        handOn(x_).button(false);
        instance_->editorIdle();
        ASSERT_TRUE(pressed);
        EXPECT_NEAR(instance_->getParameter(7), c.style, 1e-6) << c.x;
    }
}

TEST_F(LayoutModuleX11, ADroppedLayoutFileRebuildsThePanel) {
    openPanel();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(x_, parent_, &root, &parent, &children, &count) && count == 1);
    const ::Window frame = children[0];
    XFree(children);
    auto size = [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, frame, &a);
        return std::array<int, 2>{a.width, a.height};
    };
    ASSERT_EQ(size(), (std::array<int, 2>{311, 214}));

    gravelmor::testing::DragSource source;
    const std::string uri = std::string("file://") + GRAVELMOR_DROPPED_LAYOUT + "\r\n";
    source.offer({{"text/uri-list", uri}});
    ASSERT_TRUE(source.findTarget(HostX + 150, HostY + 120));
    source.enter();
    source.position(HostX + 150, HostY + 120);
    ASSERT_TRUE(idleUntil([&] {
        source.service();
        return !source.statuses.empty();
    }));
    EXPECT_EQ(source.statuses.back().data.l[1] & 1, 1) << "the panel takes files";
    source.drop();
    ASSERT_TRUE(idleUntil([&] {
        source.service();
        return !source.finished.empty();
    }));
    // The dropped document names the display picture as background: the panel takes its size.
    EXPECT_TRUE(idleUntil([&] {
        return size() == std::array<int, 2>{186, 76};
    })) << size()[0]
        << " x " << size()[1];
}

} // namespace
