// kyx-view's editor window under a virtual X server of the test's own: the window around the
// editor of a fixture module (size, title, the size request, closing), the parameter changes it
// prints, the saved program, and snapshots drawn without any display.

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include "JackHarness.h"
#include "WindowHarness.h"
#include "XvfbServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace viewtest {
namespace {

const std::string Fixture = VIEW_FIXTURE_PATH;
const std::string FixtureName = "KyxViewEditorFixture";

class ViewWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (server_ != nullptr) {
            return;
        }
        server_ = new gravelmor::testing::XvfbServer();
        std::string error;
        if (!server_->start(error)) {
            delete server_;
            server_ = nullptr;
            FAIL() << error;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        desktop_ = std::make_unique<Desktop>();
    }

    std::unique_ptr<ChildProcess> startView(const std::vector<std::string>& args) {
        return std::make_unique<ChildProcess>(viewPath(), args);
    }

    std::string temporary(const std::string& name) {
        return ::testing::TempDir() + "view-window-" + std::to_string(::getpid()) + "-" + name;
    }

    static gravelmor::testing::XvfbServer* server_;
    std::unique_ptr<Desktop> desktop_;
};

gravelmor::testing::XvfbServer* ViewWindow::server_ = nullptr;

TEST_F(ViewWindow, opensTheEditorAtItsRectangleTitledWithModuleAndProgramAndClosesWithStatus0) {
    auto view = startView({"--module", Fixture, "--program", "Second"});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    EXPECT_TRUE(desktop_->waitForTitle(*window, FixtureName + " - Second", Patience))
        << desktop_->title(*window);
    EXPECT_EQ(desktop_->size(*window), (std::pair<int, int>{150, 90}));
    // The editor's own window is inside it, at the rectangle's size.
    std::optional<::Window> child;
    for (auto end = std::chrono::steady_clock::now() + Patience;
         !child && std::chrono::steady_clock::now() < end;) {
        child = desktop_->firstChild(*window);
    }
    ASSERT_TRUE(child);
    EXPECT_EQ(desktop_->size(*child), (std::pair<int, int>{150, 90}));

    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
    EXPECT_EQ(view->error(), "");
}

TEST_F(ViewWindow, printsTheEditorsEditAsItArrivesAndSavesTheProgramItLeft) {
    const std::string saved = temporary("saved.kyxp");
    std::remove(saved.c_str());
    auto view = startView({"--module", Fixture, "--save-program", saved});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    ASSERT_TRUE(desktop_->waitForTitle(*window, "First", Patience));
    // Clicks before the editor's window is there go to ours; repeat until one reaches it.
    bool edited = false;
    for (int attempt = 0; attempt < 20 && !edited; ++attempt) {
        desktop_->click(*window, 60, 40);
        edited = view->waitForOutput("end edit Gain (parameter 0)", 1s);
    }
    ASSERT_TRUE(edited) << view->output() << view->error();
    const std::string out = view->output();
    const auto begin = out.find("begin edit Gain (parameter 0)\n");
    const auto change = out.find("Gain = 0.75 (parameter 0, 0.75)\n");
    const auto end = out.find("end edit Gain (parameter 0)\n");
    ASSERT_NE(begin, std::string::npos) << out;
    ASSERT_NE(change, std::string::npos) << out;
    EXPECT_LT(begin, change);
    EXPECT_LT(change, end);

    desktop_->requestClose(*window);
    ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();
    std::ifstream file(saved, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(bytes.size(), sizeof(float));
    float value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    EXPECT_EQ(value, 0.75f);
    std::remove(saved.c_str());
}

TEST_F(ViewWindow, followsTheEditorsWindowWhenItChangesSize) {
    auto view = startView({"--module", Fixture});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    bool grown = false;
    for (int attempt = 0; attempt < 20 && !grown; ++attempt) {
        desktop_->click(*window, 60, 40, 3);
        grown = desktop_->waitForSize(*window, 200, 120, 1s);
    }
    EXPECT_TRUE(grown) << desktop_->size(*window).first << " x " << desktop_->size(*window).second;
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

TEST_F(ViewWindow, ctrlCClosesTheEditorAndEndsWithStatus0) {
    auto view = startView({"--module", Fixture});
    ASSERT_TRUE(desktop_->waitForViewWindow(Patience)) << view->error();
    ::kill(view->pid(), SIGINT);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

TEST_F(ViewWindow, liveTheTitleShowsJackAndTheWindowStaysWhenTheServerGoesAway) {
    JackServer server(256);
    auto view = startView({"--jack", "--server", server.name(), "--name", "live", "--module",
                           Fixture, "--program", "1"});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    EXPECT_TRUE(desktop_->waitForTitle(
        *window, FixtureName + " - Second - JACK running, 48000 Hz, 256 frames, DSP load ",
        Patience))
        << desktop_->title(*window);
    EXPECT_NE(desktop_->title(*window).find(" xrun"), std::string::npos);

    server.stop();
    EXPECT_TRUE(desktop_->waitForTitle(*window, "JACK server gone", Patience))
        << desktop_->title(*window);
    EXPECT_TRUE(view->waitForError("the JACK server went away")) << view->error();
    // The window is still served: it closes when asked, and the status says the server went.
    EXPECT_FALSE(view->waitForExit(200ms));
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 1) << view->error();
}

// The snapshot needs no display: it brings its own server, so DISPLAY is taken away here.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        saved_ = display ? display : "";
        had_ = display != nullptr;
        ::unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (had_) {
            ::setenv("DISPLAY", saved_.c_str(), 1);
        }
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(Snapshot, viewAndRenderDrawTheEditorsPixelsWithoutADisplay) {
    const std::string base = ::testing::TempDir() + "view-snapshot-" + std::to_string(::getpid());
    struct Tool {
        std::string program;
        std::string file;
    };
    const Tool tools[] = {{viewPath(), base + "-view.png"}, {renderPath(), base + "-render.png"}};
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.program);
        std::remove(tool.file.c_str());
        ChildProcess run(tool.program, {"--module", Fixture, "--snapshot", tool.file});
        ASSERT_EQ(run.waitForExit(Patience), 0) << run.error();
        const Image image = readPng(tool.file);
        ASSERT_EQ(image.width, 150);
        ASSERT_EQ(image.height, 90);
        EXPECT_EQ(image.at(100, 60), 0x2050A0u); // background
        EXPECT_EQ(image.at(5, 5), 0xF0C020u);    // the square drawn on exposure
        EXPECT_EQ(image.at(14, 14), 0xF0C020u);
        EXPECT_EQ(image.at(15, 15), 0x2050A0u);
        std::remove(tool.file.c_str());
    }
}

TEST(ViewOptions, refusesCombinationsThatCannotWork) {
    const std::vector<std::string> cases[] = {
        {"--snapshot", "x.png", "--jack"},
        {"--snapshot", "x.png", "--no-editor"},
        {"--no-editor"},
        {"--snapshot"},
        {"--play", "riff.wav"},
        {"--knob-mode", "sideways"},
    };
    for (const auto& args : cases) {
        ChildProcess run(viewPath(), args);
        EXPECT_EQ(run.waitForExit(Patience), 2) << args[0] << ": " << run.error();
    }
}

} // namespace
} // namespace viewtest
