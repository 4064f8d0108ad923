// kyx-view's editor window under a virtual X server of the test's own: the window around the
// editor of a fixture module (size, title, the size request, closing), the parameter changes it
// prints, the saved program, and snapshots drawn without any display.

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include "JackHarness.h"
#include "WindowHarness.h"
#include "XvfbServer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace viewtest {
namespace {

const std::string Fixture = VIEW_FIXTURE_PATH;
const std::string FixtureName = "KyxViewEditorFixture";
// The host's bar above the editor: one row, and a second for the live status.
constexpr int Bar = 22;

class ViewWindow : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of ViewWindow and again for PanelWindow,
    // which inherits it. Both use the same static pointer, so the suite that ends must leave it
    // null for the next one to start a server of its own.
    static void SetUpTestSuite() {
        if (server_ != nullptr) {
            return;
        }
        server_ = new gravelmor::testing::XvfbServer();
        std::string error;
        // FAIL returns from this function, so the server is deleted and the pointer cleared first.
        // The null pointer then stops each test in SetUp.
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
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use desktop_ without a check. Each test gets a Desktop of its own, gone before the
        // server is.
        ASSERT_NE(server_, nullptr);
        desktop_ = std::make_unique<Desktop>();
    }

    std::unique_ptr<ChildProcess> startView(const std::vector<std::string>& args) {
        return std::make_unique<ChildProcess>(viewPath(), args);
    }

    // The process id keeps two runs on one machine apart, the name keeps the tests of one run
    // apart.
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
    EXPECT_EQ(desktop_->size(*window), (std::pair<int, int>{150, 90 + Bar}));
    // The editor's own window is inside it, below the bar, at the rectangle's size.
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
        desktop_->click(*window, 60, 40 + Bar);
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
        desktop_->click(*window, 60, 40 + Bar, 3);
        grown = desktop_->waitForSize(*window, 200, 120 + Bar, 1s);
    }
    EXPECT_TRUE(grown) << desktop_->size(*window).first << " x " << desktop_->size(*window).second;
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

TEST_F(ViewWindow, ctrlCClosesTheEditorAndEndsWithStatus0) {
    auto view = startView({"--module", Fixture});
    // The signal waits for the window: sent while the program is still starting, it could meet the
    // default action and end the process. That would show as 130, 128 + SIGINT's 2, instead of 0.
    ASSERT_TRUE(desktop_->waitForViewWindow(Patience)) << view->error();
    ::kill(view->pid(), SIGINT);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

// The bar's second row: the live status, drawn in its own colour.
int statusPixels(const Image& window) {
    int n = 0;
    for (int y = Bar; y < 2 * Bar && y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            n += window.at(x, y) == 0xB8C8B8u ? 1 : 0;
        }
    }
    return n;
}

TEST_F(ViewWindow, liveTheBarShowsJackAndTheWindowStaysWhenTheServerGoesAway) {
    JackServer server(256);
    auto view = startView({"--jack", "--server", server.name(), "--name", "live", "--module",
                           Fixture, "--program", "1"});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    // The title keeps the effect and the program; the status went to the bar's second row.
    EXPECT_TRUE(desktop_->waitForTitle(*window, FixtureName + " - Second", Patience));
    EXPECT_TRUE(desktop_->waitForSize(*window, 150, 90 + 2 * Bar, Patience));
    EXPECT_EQ(desktop_->title(*window).find("JACK"), std::string::npos);
    Image running;
    for (auto end = std::chrono::steady_clock::now() + Patience;
         statusPixels(running) == 0 && std::chrono::steady_clock::now() < end;) {
        running = desktop_->capture(*window);
    }
    ASSERT_GT(statusPixels(running), 20);

    server.stop();
    EXPECT_TRUE(view->waitForError("the JACK server went away")) << view->error();
    // The status row says so: its text is another.
    bool changed = false;
    for (auto end = std::chrono::steady_clock::now() + Patience;
         !changed && std::chrono::steady_clock::now() < end;) {
        const Image gone = desktop_->capture(*window);
        changed = statusPixels(gone) > 0 && statusPixels(gone) != statusPixels(running);
    }
    EXPECT_TRUE(changed);
    // The window is still served: it closes when asked, and the status says the server went.
    EXPECT_FALSE(view->waitForExit(200ms));
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 1) << view->error();
}

// The effect's own panel in the window, driven as a user drives it.
class PanelWindow : public ViewWindow {
protected:
    // The last "NAME = TEXT" line printed for a parameter, without its parenthesis.
    static std::string lastPrinted(const std::string& output, const std::string& name) {
        // The line break in front ties the name to the start of a line, so it cannot match the
        // tail of a longer name. One is put before the output too, for a match on its very first
        // line.
        const std::string start = "\n" + name + " = ";
        // A drag prints a line for each value it passes through; the search from the end finds the
        // value it stopped at.
        const auto at = ("\n" + output).rfind(start);
        if (at == std::string::npos) {
            return "";
        }
        // The position counts the added line break, hence the - 1. With "Drive = 70 % (parameter
        // 3, 0.7)" as the whole output, start has 9 characters and is found at 0, so the text
        // begins at 8: "70 %" once the parenthesis is cut off.
        const std::string line = output.substr(at + start.size() - 1);
        return line.substr(0, line.find(" (parameter"));
    }
    // The display text kyx-render --list gives for the parameter of a saved program.
    static std::string listed(const std::string& program, const std::string& name) {
        // The other program reads the saved file back, so a test compares what the panel printed
        // with what a separate process makes of the file.
        ChildProcess render(renderPath(), {"--load-program", program, "--list"});
        // The output is read on threads of its own: the line is waited for, not the exit.
        render.waitForOutput("  " + name + " ");
        EXPECT_EQ(render.waitForExit(Patience), 0) << render.error();
        const std::string out = render.output();
        const auto at = out.find("  " + name + " ");
        if (at == std::string::npos) {
            return "";
        }
        // Skips the two leading spaces and the name, then the padding of the column: "  Drive
        // 70 %" becomes "70 %". The space that ends the searched text keeps a name from matching a
        // longer one that begins with it.
        std::string line = out.substr(at + 2 + name.size());
        line = line.substr(line.find_first_not_of(' '));
        return line.substr(0, line.find('\n'));
    }
};

TEST_F(PanelWindow, opensThePanelAtItsSize) {
    auto view = startView({});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    EXPECT_TRUE(desktop_->waitForTitle(*window, "GravelmorKyx - ", Patience));
    EXPECT_EQ(desktop_->size(*window), (std::pair<int, int>{311, 214 + Bar}));
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

// Drive's knob at (169, 162)-(201, 194); dragged up 40 pixels in linear mode, 1/200 a pixel.
TEST_F(PanelWindow, aDragUpOnDriveRaisesItAsPrintedAndAsSaved) {
    const std::string saved = temporary("drive.kyxp");
    std::remove(saved.c_str());
    auto view = startView({"--knob-mode", "linear", "--save-program", saved});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    ASSERT_TRUE(desktop_->firstChild(*window) || desktop_->waitForTitle(*window, "-", Patience));
    bool edited = false;
    for (int attempt = 0; attempt < 10 && !edited; ++attempt) {
        desktop_->drag(*window, 185, 178 + Bar, 0, -40, 20);
        edited = view->waitForOutput("end edit Drive (parameter 3)", 2s);
    }
    ASSERT_TRUE(edited) << view->output() << view->error();
    const std::string out = view->output();
    EXPECT_NE(out.find("begin edit Drive (parameter 3)\n"), std::string::npos) << out;
    EXPECT_EQ(lastPrinted(out, "Drive"), "70 %") << out;
    desktop_->requestClose(*window);
    ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();
    EXPECT_EQ(listed(saved, "Drive"), "70 %");
    std::remove(saved.c_str());
}

// A press on Drive's knob at its lower left, held until the edit has begun, then released
// without a move: linear knobs (kyx-view's default) stay where they were; circular ones jump
// to the press's angle, near the least drive.
TEST_F(PanelWindow, aClickOnAKnobLeavesItUnlessTheKnobsAreCircular) {
    struct Case {
        std::vector<std::string> args;
        bool jumps;
    };
    for (const Case& c : {Case{{}, false}, Case{{"--knob-mode", "circular"}, true}}) {
        SCOPED_TRACE(c.jumps ? "circular" : "default");
        auto view = startView(c.args);
        const auto window = desktop_->waitForViewWindow(Patience);
        ASSERT_TRUE(window) << view->error();
        ASSERT_TRUE(desktop_->firstChild(*window) ||
                    desktop_->waitForTitle(*window, "-", Patience));
        bool began = false;
        for (int attempt = 0; attempt < 10 && !began; ++attempt) {
            desktop_->press(*window, 173, 190 + Bar);
            began = view->waitForOutput("begin edit Drive (parameter 3)", 2s);
            desktop_->release();
        }
        ASSERT_TRUE(began) << view->output() << view->error();
        ASSERT_TRUE(view->waitForOutput("end edit Drive (parameter 3)")) << view->output();
        const std::string drive = lastPrinted(view->output(), "Drive");
        if (c.jumps) {
            EXPECT_NE(drive, "") << view->output();
            EXPECT_NE(drive, "50 %") << view->output();
        } else {
            EXPECT_TRUE(drive.empty() || drive == "50 %") << view->output();
        }
        desktop_->requestClose(*window);
        ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();
    }
}

// The speaker switch at (16, 118)-(26, 128).
TEST_F(PanelWindow, aClickOnTheSpeakerSwitchTogglesIt) {
    const std::string saved = temporary("speaker.kyxp");
    std::remove(saved.c_str());
    auto view = startView({"--save-program", saved});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    bool on = false;
    for (int attempt = 0; attempt < 10 && !on; ++attempt) {
        desktop_->click(*window, 21, 123 + Bar);
        on = view->waitForOutput("Speaker = on", 2s);
    }
    ASSERT_TRUE(on) << view->output() << view->error();
    EXPECT_EQ(lastPrinted(view->output(), "Speaker"), "on");
    desktop_->requestClose(*window);
    ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();
    EXPECT_EQ(listed(saved, "Speaker"), "on");
    std::remove(saved.c_str());
}

// The style menu at (113, 116)-(188, 126): pressed, its popup of six styles comes up, and the
// button is let go over the third one.
TEST_F(PanelWindow, theStyleMenuChosenByClicksChangesStyle) {
    const std::string saved = temporary("style.kyxp");
    std::remove(saved.c_str());
    auto view = startView({"--save-program", saved});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    std::optional<Desktop::Placed> menu;
    for (int attempt = 0; attempt < 10 && !menu; ++attempt) {
        desktop_->press(*window, 150, 121 + Bar);
        menu = desktop_->waitForWindowOfClass("GravelmorMenu", 2s);
        if (!menu) {
            desktop_->release();
        }
    }
    ASSERT_TRUE(menu) << view->output() << view->error();
    const int x = menu->x + menu->width / 2;
    desktop_->moveTo(x, menu->y + menu->height / 3 - 4);
    desktop_->moveTo(x, menu->y + menu->height * 5 / 12);
    desktop_->release();
    ASSERT_TRUE(view->waitForOutput("Style = magic GM (parameter 7, 0.4)"))
        << view->output() << view->error();
    desktop_->requestClose(*window);
    ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();
    EXPECT_EQ(listed(saved, "Style"), "magic GM");
    std::remove(saved.c_str());
}

// The layout-driven module's panel in the window: the kinds of its bay, driven as a user does.
class LayoutPanelWindow : public PanelWindow {};

// The bay's Input knob at (20, 34)-(44, 58), dragged up 24 pixels in linear mode.
TEST_F(LayoutPanelWindow, aDragUpOnTheBaysKnobRaisesInput) {
    auto view = startView({"--module", LAYOUT_MODULE_PATH, "--knob-mode", "linear"});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    ASSERT_TRUE(desktop_->firstChild(*window) || desktop_->waitForTitle(*window, "-", Patience));
    bool edited = false;
    for (int attempt = 0; attempt < 10 && !edited; ++attempt) {
        desktop_->drag(*window, 32, 50 + Bar, 0, -24, 12);
        edited = view->waitForOutput("end edit Input (parameter 4)", 2s);
    }
    ASSERT_TRUE(edited) << view->output() << view->error();
    EXPECT_EQ(lastPrinted(view->output(), "Input"), "3.6 dB") << view->output();
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

// The bay's speaker button at (106, 73)-(117, 84).
TEST_F(LayoutPanelWindow, aClickOnTheBaysButtonTurnsSpeakerOn) {
    auto view = startView({"--module", LAYOUT_MODULE_PATH});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    bool on = false;
    for (int attempt = 0; attempt < 10 && !on; ++attempt) {
        desktop_->click(*window, 111, 78 + Bar);
        on = view->waitForOutput("Speaker = on", 2s);
    }
    ASSERT_TRUE(on) << view->output() << view->error();
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

// The bay's menu kick button at (187, 73)-(198, 84): clicked, the style menu's popup comes up
// when the button is let go, and a click on its third entry chooses it.
TEST_F(LayoutPanelWindow, theMenuKickButtonOpensTheStyleMenu) {
    auto view = startView({"--module", LAYOUT_MODULE_PATH});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    std::optional<Desktop::Placed> menu;
    for (int attempt = 0; attempt < 10 && !menu; ++attempt) {
        desktop_->click(*window, 192, 78 + Bar);
        menu = desktop_->waitForWindowOfClass("GravelmorMenu", 2s);
    }
    ASSERT_TRUE(menu) << view->output() << view->error();
    desktop_->click(menu->window, menu->width / 2, menu->height * 5 / 12);
    ASSERT_TRUE(view->waitForOutput("Style = magic GM (parameter 7, 0.4)"))
        << view->output() << view->error();
    desktop_->requestClose(*window);
    EXPECT_EQ(view->waitForExit(Patience), 0) << view->error();
}

// The host's bar over the panel: previous (2..22), next (24..44), the program's name, which
// opens the menu of programs (48..283), and the menu of saving and loading (285..309).
class HostBarWindow : public PanelWindow {
protected:
    // The chunk kyx-render saves for a program of the module's bank.
    std::vector<char> programChunk(const std::string& program) {
        const std::string file = temporary("reference.kyxp");
        ChildProcess render(renderPath(), {"--program", program, "--save-program", file});
        EXPECT_EQ(render.waitForExit(Patience), 0) << render.error();
        return readFile(file);
    }
    static std::vector<char> readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
};

TEST_F(HostBarWindow, aProgramChosenFromTheBarsMenuIsShownAndIsWhatTheHostReads) {
    const std::string saved = temporary("chosen.kyxp");
    std::remove(saved.c_str());
    auto view = startView({"--program", "4", "--save-program", saved});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    ASSERT_TRUE(desktop_->waitForTitle(*window, "GravelmorKyx - Come to Papa", Patience));
    std::optional<Desktop::Placed> menu;
    for (int attempt = 0; attempt < 10 && !menu; ++attempt) {
        desktop_->click(*window, 120, 11);
        menu = desktop_->waitForWindowOfClass("GravelmorMenu", 2s);
    }
    ASSERT_TRUE(menu) << view->output() << view->error();
    // Eight programs, one row each: "6  Crazy Metal" is the seventh.
    const ::Window root = DefaultRootWindow(desktop_->connection());
    desktop_->click(root, menu->x + menu->width / 2, menu->y + menu->height * 13 / 16);
    ASSERT_TRUE(view->waitForOutput("program 6: Crazy Metal\n")) << view->output();
    EXPECT_TRUE(desktop_->waitForTitle(*window, "GravelmorKyx - Crazy Metal", Patience));
    // Next and previous, by the bar's buttons and by the keys.
    desktop_->click(*window, 34, 11);
    ASSERT_TRUE(view->waitForOutput("program 7: Thrash\n")) << view->output();
    desktop_->key("Prior");
    ASSERT_TRUE(view->waitForOutput("program 6: Crazy Metal\nprogram 7: Thrash\nprogram 6: "
                                    "Crazy Metal\n"))
        << view->output();
    desktop_->requestClose(*window);
    ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();
    // What the host reads of the chosen program: its chunk, as kyx-render makes it.
    EXPECT_EQ(readFile(saved), programChunk("6"));
    EXPECT_EQ(listed(saved, "Drive"), "95 %");
    std::remove(saved.c_str());
}

TEST_F(HostBarWindow, aProgramSavedFromTheBarLoadsBackThroughTheBarAndTheCommandLine) {
    const std::string file = temporary("bar-saved.kyxp");
    std::remove(file.c_str());
    auto view = startView({"--program", "Boost"});
    const auto window = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(window) << view->error();
    ASSERT_TRUE(desktop_->waitForTitle(*window, "GravelmorKyx - Boost", Patience));
    bool saved = false;
    for (int attempt = 0; attempt < 10 && !saved; ++attempt) {
        desktop_->moveTo(0, 0);
        desktop_->click(*window, 150, 100 + Bar);
        desktop_->key("s", true);
        std::this_thread::sleep_for(300ms);
        desktop_->type(file);
        desktop_->key("Return");
        saved = view->waitForOutput("saved program 1 to " + file, 2s);
    }
    ASSERT_TRUE(saved) << view->output() << view->error();
    EXPECT_EQ(readFile(file), programChunk("1"));
    // Another program, then the saved one loaded into it with Ctrl+O.
    desktop_->key("Next");
    ASSERT_TRUE(view->waitForOutput("program 2: Rock\n")) << view->output();
    desktop_->key("o", true);
    std::this_thread::sleep_for(300ms);
    desktop_->type(file);
    desktop_->key("Return");
    ASSERT_TRUE(view->waitForOutput("loaded " + file + " into program 2\nprogram 2: Boost\n"))
        << view->output() << view->error();
    EXPECT_TRUE(desktop_->waitForTitle(*window, "GravelmorKyx - Boost", Patience));
    desktop_->requestClose(*window);
    ASSERT_EQ(view->waitForExit(Patience), 0) << view->error();

    // The same file on kyx-view's command line, into the default program.
    auto again = startView({"--load-program", file});
    const auto second = desktop_->waitForViewWindow(Patience);
    ASSERT_TRUE(second) << again->error();
    EXPECT_TRUE(desktop_->waitForTitle(*second, "GravelmorKyx - Boost", Patience))
        << desktop_->title(*second);
    desktop_->requestClose(*second);
    EXPECT_EQ(again->waitForExit(Patience), 0) << again->error();
    std::remove(file.c_str());
}

// A committed background bitmap, 8-bit with a palette or 24-bit.
Image readBitmap(const char* path) {
    Image image;
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(file), {}};
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
               std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || (b[28] != 8 && b[28] != 24)) {
        return image;
    }
    const int bytes = b[28] / 8;
    const std::uint32_t data = u32(10);
    const std::uint32_t header = u32(14);
    image.width = int(u32(18));
    const int height = int(std::int32_t(u32(22)));
    image.height = std::abs(height);
    const std::size_t stride = (std::size_t(image.width) * bytes + 3) / 4 * 4;
    image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
    for (int y = 0; y < image.height; ++y) {
        const int row = height > 0 ? image.height - 1 - y : y;
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = data + stride * row + std::size_t(x) * bytes;
            const std::size_t entry = bytes == 3 ? at : 14 + header + 4 * std::size_t(b[at]);
            std::uint8_t* out = &image.rgb[(std::size_t(y) * image.width + x) * 3];
            out[0] = b[entry + 2];
            out[1] = b[entry + 1];
            out[2] = b[entry];
        }
    }
    return image;
}

// The snapshot needs no display: it brings its own server, so DISPLAY is taken away here.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The text is copied before the variable goes, since getenv's pointer need not outlive
        // that. had_ tells an unset variable from an empty one, so that TearDown restores exactly
        // what was there.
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
        // The child takes over this process's environment, so it starts without DISPLAY as well.
        ChildProcess run(tool.program, {"--module", Fixture, "--snapshot", tool.file});
        ASSERT_EQ(run.waitForExit(Patience), 0) << run.error();
        const Image image = readPng(tool.file);
        ASSERT_EQ(image.width, 150);
        ASSERT_EQ(image.height, 90);
        EXPECT_EQ(image.at(100, 60), 0x2050A0u); // background
        EXPECT_EQ(image.at(5, 5), 0xF0C020u);    // the square drawn on exposure
        // (14, 14) is still in the square and (15, 15) is outside, which fixes its lower right
        // corner to the pixel.
        EXPECT_EQ(image.at(14, 14), 0xF0C020u);
        EXPECT_EQ(image.at(15, 15), 0x2050A0u);
        std::remove(tool.file.c_str());
    }
}

TEST_F(Snapshot, ofThePanelShowsItsBackgroundWhereNoControlDraws) {
    const Image background = readBitmap(PANEL_BITMAP_PATH);
    ASSERT_EQ(background.width, 311);
    ASSERT_EQ(background.height, 214);
    const std::string file =
        ::testing::TempDir() + "view-panel-" + std::to_string(::getpid()) + ".png";
    ChildProcess run(viewPath(), {"--snapshot", file});
    ASSERT_EQ(run.waitForExit(Patience), 0) << run.error();
    const Image image = readPng(file);
    ASSERT_EQ(image.width, 311);
    ASSERT_EQ(image.height, 214);
    // Corners, the title art, the gaps between the display, the knobs and the sliders.
    const std::pair<int, int> points[] = {{1, 1},     {309, 1},   {40, 12},  {120, 12},
                                          {207, 100}, {110, 138}, {5, 150},  {60, 205},
                                          {300, 205}, {255, 120}, {212, 20}, {150, 200}};
    for (const auto& [x, y] : points) {
        EXPECT_EQ(image.at(x, y), background.at(x, y)) << "at " << x << ", " << y;
    }
    std::remove(file.c_str());
}

// At a scale both tools draw the panel that much larger, over the art painted for the scale.
TEST_F(Snapshot, ofThePanelAtAScaleIsThatMuchLargerOverItsLargerArt) {
    std::string art2x = PANEL_BITMAP_PATH;
    art2x.insert(art2x.rfind(".bmp"), "@2x");
    const Image background = readBitmap(art2x.c_str());
    ASSERT_EQ(background.width, 622);
    struct Case {
        std::string program;
        const char* scale;
        int width, height;
    };
    const Case cases[] = {{viewPath(), "2", 622, 428},
                          {renderPath(), "2", 622, 428},
                          {viewPath(), "1.5", 467, 321},
                          {renderPath(), "1.25", 389, 268}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " --scale " + c.scale);
        const std::string file =
            ::testing::TempDir() + "view-scaled-" + std::to_string(::getpid()) + ".png";
        ChildProcess run(c.program, {"--snapshot", file, "--scale", c.scale});
        ASSERT_EQ(run.waitForExit(Patience), 0) << run.error();
        const Image image = readPng(file);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        if (c.width == 622) {
            // Corners, the title art, the gaps between the controls.
            const std::pair<int, int> points[] = {{2, 2},     {618, 2},   {80, 24},  {240, 24},
                                                  {414, 200}, {220, 276}, {10, 300}, {120, 410}};
            for (const auto& [x, y] : points) {
                EXPECT_EQ(image.at(x, y), background.at(x, y)) << "at " << x << ", " << y;
            }
        }
        std::remove(file.c_str());
    }
}

// The layout module's panel shows its own plate where no control draws: the printed labels of
// the bay and the code-built panel's parts around it; at a scale, the plate painted for it.
TEST_F(Snapshot, ofTheLayoutPanelShowsItsPlateWithTheBaysLabels) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::string platePath = LAYOUT_PLATE_PATH;
        if (scale != 1) {
            platePath.insert(platePath.rfind(".bmp"), "@" + std::to_string(scale) + "x");
        }
        const Image plate = readBitmap(platePath.c_str());
        ASSERT_EQ(plate.width, 311 * scale);
        ASSERT_EQ(plate.height, 214 * scale);
        const std::string file =
            ::testing::TempDir() + "view-layout-panel-" + std::to_string(::getpid()) + ".png";
        ChildProcess run(viewPath(), {"--module", LAYOUT_MODULE_PATH, "--snapshot", file, "--scale",
                                      std::to_string(scale)});
        ASSERT_EQ(run.waitForExit(Patience), 0) << run.error();
        const Image image = readPng(file);
        ASSERT_EQ(image.width, 311 * scale);
        ASSERT_EQ(image.height, 214 * scale);
        int checked = 0;
        // The label rows under the small knobs and above the style buttons, the slider's label,
        // and the plate around the bay.
        const std::array<int, 4> areas[] = {
            {20, 60, 100, 66}, {20, 86, 198, 92}, {91, 70, 106, 77}, {1, 1, 310, 6}};
        for (const auto& [left, top, right, bottom] : areas) {
            for (int y = top * scale; y < bottom * scale; ++y) {
                for (int x = left * scale; x < right * scale; ++x) {
                    ASSERT_EQ(image.at(x, y), plate.at(x, y)) << "at " << x << ", " << y;
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 2000);
        std::remove(file.c_str());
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
        // Status 2 stands for a refused command line, apart from 0 for an ordinary end and 1 for a
        // JACK server that went away.
        ChildProcess run(viewPath(), args);
        EXPECT_EQ(run.waitForExit(Patience), 2) << args[0] << ": " << run.error();
    }
}

} // namespace
} // namespace viewtest
