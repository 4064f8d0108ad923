// GravelmorKyx.dll under Wine in the hands of a quick user: every click is injected and over
// before the host's message loop hands its press to the panel's window, as a tap or a fast
// click is when the host is busy. Each must count once, whatever its length.
#include "PanelPlaces.h"
#include "WindowsHand.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <windows.h>

namespace {

using namespace gravelmor::testing::panel;
using namespace gravelmor::testing::windows;
namespace windows = gravelmor::testing::windows;

constexpr int HostX = 230;
constexpr int HostY = 160;

class PanelClicks : public testing::Test {
protected:
    void SetUp() override {
        module_ = std::make_unique<kyxhost::Module>(kyxhost::Module::load(GRAVELMOR_MODULE_PATH));
        instance_ = module_->instantiate();
        ASSERT_TRUE(instance_);
        host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, HostX, HostY, 311, 214,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(instance_->editorOpen(host_), 1);
        panel_ = GetWindow(host_, GW_CHILD);
        ASSERT_NE(panel_, nullptr);
        for (int i = 0; i < 5; ++i) {
            hostTurn();
        }
        rest_ = pixel(AboutPixel);
    }
    void TearDown() override {
        if (instance_) {
            instance_->editorClose();
            instance_.reset();
        }
        if (host_) {
            DestroyWindow(host_);
        }
        dispatchAll();
    }

    void hostTurn() { windows::hostTurn(*instance_); }
    template <class Condition> bool turnUntil(Condition condition) {
        return windows::turnUntil(*instance_, condition);
    }
    void click(Spot s, int milliseconds) { clickAt(HostX + s.x, HostY + s.y, milliseconds); }
    COLORREF pixel(Spot s) {
        HDC dc = GetDC(panel_);
        const COLORREF c = GetPixel(dc, s.x, s.y);
        ReleaseDC(panel_, dc);
        return c;
    }

    std::unique_ptr<kyxhost::Module> module_;
    std::unique_ptr<kyxhost::Instance> instance_;
    HWND host_ = nullptr;
    HWND panel_ = nullptr;
    COLORREF rest_ = 0;
};

TEST_F(PanelClicks, EveryClickOnTheSpeakerSwitchTogglesIt) {
    float expected = instance_->getParameter(Speaker);
    for (const int length : PressLengths) {
        SCOPED_TRACE("a press of " + std::to_string(length) + " ms");
        click(SpeakerSwitch, length);
        expected = expected == 0.0f ? 1.0f : 0.0f;
        EXPECT_TRUE(turnUntil([&] { return instance_->getParameter(Speaker) == expected; }))
            << "the click was lost";
    }
}

TEST_F(PanelClicks, EveryClickOpensTheAboutBoxAndTheNextClosesIt) {
    for (const int length : PressLengths) {
        SCOPED_TRACE("presses of " + std::to_string(length) + " ms");
        click(AboutArea, length);
        EXPECT_TRUE(turnUntil([&] { return pixel(AboutPixel) != rest_; }))
            << "the click opened nothing";
        click(AboutArea, length);
        EXPECT_TRUE(turnUntil([&] { return pixel(AboutPixel) == rest_; }))
            << "the click did not close it";
    }
}

TEST_F(PanelClicks, EveryClickOpensAValueField) {
    for (const int length : PressLengths) {
        SCOPED_TRACE("a press of " + std::to_string(length) + " ms");
        click(DriveField, length);
        EXPECT_TRUE(turnUntil([&] { return GetWindow(panel_, GW_CHILD) != nullptr; }))
            << "the click opened no field";
        // Escape ends the field without a change.
        tap(VK_ESCAPE);
        EXPECT_TRUE(turnUntil([&] { return GetWindow(panel_, GW_CHILD) == nullptr; }));
    }
}

TEST_F(PanelClicks, EveryClickOpensTheStyleMenuAndAnotherChoosesFromIt) {
    int entry = 1;
    for (const int length : PressLengths) {
        SCOPED_TRACE("presses of " + std::to_string(length) + " ms");
        // The system's menu loop holds the host's thread while the menu is open: the hand that
        // chooses from it is a thread of its own.
        std::atomic<bool> appeared{false};
        std::thread chooser([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            HWND menu = nullptr;
            while (std::chrono::steady_clock::now() < end &&
                   ((menu = FindWindowA("#32768", nullptr)) == nullptr || !IsWindowVisible(menu))) {
                Sleep(5);
            }
            if (menu == nullptr) {
                return;
            }
            appeared = true;
            RECT r{};
            GetWindowRect(menu, &r);
            const int y = r.top + (2 * entry + 1) * (r.bottom - r.top) / (2 * StyleCount);
            clickAt((r.left + r.right) / 2, y, length);
        });
        click(StyleMenu, length);
        const bool chosen = turnUntil(
            [&] { return instance_->getParameter(Style) == float(entry) / float(StyleCount - 1); });
        chooser.join();
        EXPECT_TRUE(appeared) << "the click opened no menu";
        EXPECT_TRUE(chosen);
        entry += 2;
    }
}

} // namespace
