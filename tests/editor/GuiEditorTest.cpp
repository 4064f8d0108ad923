/*
 * Checks the editor classes against a headless display with a settable clock and a host callback
 * that records what it hears. Each test opens a small panel, posts events or moves the clock,
 * calls idle or idleStep, and compares counts of draws, updates, sleeps and paints with the host's
 * log. Views are updated by an idle only after a first paint, so most tests open through
 * openPanel, which delivers one. Editors made with new belong to their effect: tests close them
 * but do not delete them.
 */
#include "editor/GuiEditor.h"

#include "host/ProbeEffect.h"
#include "platform/headless/Headless.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::editor {
namespace {

using host::testing::ProbeEffect;
using platform::headless::HeadlessDisplay;

// What the host heard, and something for it to do while it idles.
struct HostLog {
    // One entry per recorded call, in the order heard: "idle", "begin N" or "end N", with N the
    // parameter index.
    std::vector<std::string> calls;
    // Runs inside the host's callback, after "idle" is logged, so a test can call back into the
    // editor from there.
    std::function<void()> onIdle;
};
// The callback is a plain function without a context of its own, so it finds the running test's
// log through this pointer.
HostLog* hostLog = nullptr;

std::intptr_t recordingHost(host::EffectRecord*, std::int32_t opcode, std::int32_t index,
                            std::intptr_t, void*, float) {
    // The effect is built before the fixture's constructor body sets the pointer and destroyed
    // after the destructor clears it; calls at those times end here.
    if (!hostLog) {
        return 0;
    }
    switch (opcode) {
    case host::HostOpIdle:
        hostLog->calls.push_back("idle");
        if (hostLog->onIdle) {
            hostLog->onIdle();
        }
        break;
    case host::HostOpBeginEdit:
        hostLog->calls.push_back("begin " + std::to_string(index));
        break;
    case host::HostOpEndEdit:
        hostLog->calls.push_back("end " + std::to_string(index));
        break;
    default:
        break;
    }
    // Opcodes that are not logged are answered with 1 as well.
    return 1;
}

// A view that counts its draws.
class CountingView : public gui::View {
public:
    explicit CountingView(const gui::Rect& size) : View(size) {}
    // Ignores the context, which lets the tests draw with a null one.
    void draw(gui::DrawContext*) override { ++draws; }
    int draws = 0;
};

// The smallest on-screen editor: a 120 x 80 panel with one view, made on open.
class PanelEditor : public GuiEditor {
public:
    explicit PanelEditor(host::AudioEffectBase* effect) : GuiEditor(effect) {
        // The host's rectangle runs top, left, bottom, right, unlike the frame's left, top, right,
        // bottom below: 80 is the height and 120 the width.
        rect_ = host::Rect16{0, 0, 80, 120};
    }
    int open(void* parent) override {
        // The base class keeps the parent window and requests the first update, which the open
        // test relies on.
        GuiEditor::open(parent);
        frame_ =
            new gui::Frame({0, 0, 120, 80}, reinterpret_cast<platform::NativeWindow>(parent), this);
        view = new CountingView({0, 0, 20, 20});
        frame_->addView(view);
        return 1;
    }
    void close() override { destroyFrame(); }
    void runUpdate() override { ++updates; }

    // Null until open makes the view; the tests read it only while the panel is open.
    CountingView* view = nullptr;
    int updates = 0;
};

// A panel whose tags are not parameter indices: tag 7 is parameter 3, tag 9 is nothing.
class TaggedEditor : public PanelEditor {
public:
    using PanelEditor::PanelEditor;
    // A result of -1 means no parameter, and edits of such a tag are dropped before they reach the
    // host.
    int parameterForTag(int tag) override { return tag == 7 ? 3 : -1; }
};

class EditorTest : public ::testing::Test {
protected:
    EditorTest() {
        hostLog = &hostCalls;
        host = display->addHostWindow({0, 0, 400, 300});
    }
    ~EditorTest() override { hostLog = nullptr; }

    void* parent() const { return reinterpret_cast<void*>(host); }
    // Opens the panel and pumps one paint through, so that later idles update dirty views. Tests
    // take their draw counts after this, since that paint already draws the view.
    gui::Frame* openPanel(PanelEditor& editor) {
        editor.open(parent());
        display->postPaint(editor.getFrame()->getWindow()->handle());
        display->pump();
        return editor.getFrame();
    }

    // Members are destroyed in reverse order: the effect and the editor it owns go first, while
    // the display and the log still exist.
    HostLog hostCalls;
    std::shared_ptr<HeadlessDisplay> display = platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow host = 0;
    ProbeEffect effect{&recordingHost};
};

TEST_F(EditorTest, RectIsTheEditorsOwnOnlyOnAGuiEditor) {
    auto* bare = new EditorBase(&effect); // the effect owns it
    host::Rect16 somewhere{};
    host::Rect16* rect = &somewhere;
    EXPECT_EQ(bare->getRect(&rect), 0);
    // The out pointer is cleared rather than left at the caller's rectangle.
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(effect.record()->flags & host::FlagHasEditor, host::FlagHasEditor);

    // The new editor takes the effect's place for an editor, so bare must not be used from here
    // on.
    auto* editor = new PanelEditor(&effect);
    EXPECT_EQ(effect.editor(), editor);
    EXPECT_EQ(editor->getRect(&rect), 1);
    // The host gets the address of the editor's own rectangle, not a copy.
    EXPECT_EQ(rect, &editor->rect());
    EXPECT_EQ(rect->right, 120);
    EXPECT_EQ(rect->bottom, 80);
}

TEST_F(EditorTest, OpenRequestsAnUpdateThatTheNextIdleRuns) {
    auto* editor = new PanelEditor(&effect);
    EXPECT_EQ(editor->open(parent()), 1);
    EXPECT_EQ(editor->parentWindow(), parent());
    EXPECT_TRUE(editor->isUpdateRequested());
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    editor->parameterChanged(2, 0.5f); // only asks for an update
    EXPECT_EQ(editor->updates, 1);
    // The first idle uses up the request and the second finds none, so the count rises from 1 to 2
    // and not to 3.
    editor->idle();
    editor->idle();
    EXPECT_EQ(editor->updates, 2);
    editor->close();
    EXPECT_EQ(editor->getFrame(), nullptr);
}

// The host's idle handles the window's pending events, then lets the frame update dirty views.
TEST_F(EditorTest, HostIdlePumpsTheDisplayThenUpdatesTheFrame) {
    auto* editor = new PanelEditor(&effect);
    // Opened without openPanel, whose paint would spoil the check that nothing is drawn before the
    // first one.
    editor->open(parent());
    // With both flags cleared, the draw counted later can only come from the posted paint.
    editor->getFrame()->setDirty(false);
    editor->view->setDirty(false);
    editor->idle();
    EXPECT_EQ(editor->view->draws, 0) << "no update before the first paint";
    display->postPaint(editor->getFrame()->getWindow()->handle());
    editor->idle();
    EXPECT_EQ(editor->view->draws, 1) << "the paint came through the pump";
    // No paint is posted this time: the dirty flag alone brings the second draw.
    editor->view->setDirty(true);
    editor->idle();
    EXPECT_EQ(editor->view->draws, 2);
    editor->close();
}

// Covers an editor never opened and one closed again. The wheel reports false in both states; the
// other calls have only to return without a frame to work on.
TEST_F(EditorTest, RequestsWithoutAFrameDoNothing) {
    auto* editor = new PanelEditor(&effect);
    EXPECT_FALSE(editor->wheel(1.0f));
    editor->drawAll(nullptr);
    editor->idle();
    editor->open(parent());
    editor->close();
    EXPECT_FALSE(editor->wheel(1.0f));
    editor->idle();
}

TEST_F(EditorTest, WheelAndDrawAllReachTheFrame) {
    auto* editor = new PanelEditor(&effect);
    openPanel(*editor);
    const int drawn = editor->view->draws;
    editor->drawAll(nullptr);
    EXPECT_EQ(editor->view->draws, drawn + 1);
    // The cursor is outside every view: nobody takes the wheel.
    display->setInput({{}, {300, 200}});
    EXPECT_FALSE(editor->wheel(1.0f));
    editor->close();
}

TEST_F(EditorTest, KnobModeIsSetOnlyByAGuiEditor) {
    // The knob mode is shared by the whole process, so the test starts from a known value and puts
    // 0 back at the end.
    gui::setKnobMode(0);
    auto* bare = new EditorBase(&effect);
    // The base editor answers 0 and leaves the shared mode as it was.
    EXPECT_EQ(bare->setKnobMode(2), 0);
    EXPECT_EQ(gui::knobMode(), 0);
    auto* editor = new PanelEditor(&effect);
    gui::Frame* frame = openPanel(*editor);
    EXPECT_EQ(editor->setKnobMode(2), 1);
    EXPECT_EQ(frame->getKnobMode(), 2);
    editor->setKnobMode(0);
    editor->close();
}

// Timing of the idle step: a full step (idle, one paint, host idle) sets the next time 100 ms
// on; a call before it sleeps 4 ms first and does the rest only within the last 50 ms.
struct StepCase {
    const char* name;
    std::uint32_t after; // milliseconds after a full step
    // Expected number of 4 ms sleeps in the step.
    int sleeps;
    // Whether the step goes on to the idle, the paint and the host's idle.
    bool runs;
};

class IdleStep : public EditorTest, public ::testing::WithParamInterface<StepCase> {};

// A first full step at 5000 puts the next time at 5100. The clock then moves on by the case's
// amount, and a second step either does everything or only sleeps.
TEST_P(IdleStep, FollowsTheThrottle) {
    const StepCase& c = GetParam();
    // Set before the editor is made, because its constructor takes the first idle time from the
    // clock.
    display->setTickCount(5000);
    auto* editor = new PanelEditor(&effect);
    EXPECT_EQ(editor->nextIdleTime(), 5000u) << "the clock at construction";
    openPanel(*editor);
    editor->idleStep(); // a full step at 5000: now 5000 is not below the next time
    ASSERT_EQ(editor->nextIdleTime(), 5100u);
    hostCalls.calls.clear();
    const int sleepsBefore = display->sleeps();
    const int paintsBefore = display->deliveredPaints();
    editor->view->setDirty(true);
    const int drawsBefore = editor->view->draws;
    // Two paints are queued to show that one step delivers a single one and leaves the other
    // pending.
    display->postPaint(editor->getFrame()->getWindow()->handle());
    display->postPaint(editor->getFrame()->getWindow()->handle());

    display->setTickCount(5000 + c.after);
    editor->idleStep();
    EXPECT_EQ(display->sleeps() - sleepsBefore, c.sleeps);
    // A total with no starting value subtracted: it holds because the first full step was due and
    // did not sleep.
    EXPECT_EQ(display->sleptMilliseconds(), std::uint64_t(c.sleeps) * 4u);
    if (c.runs) {
        // The dirty view drawn by the idle, then one paint (a full draw): one more draw.
        EXPECT_EQ(editor->view->draws, drawsBefore + 2);
        EXPECT_EQ(display->deliveredPaints() - paintsBefore, 1);
        EXPECT_EQ(display->pendingEvents(), 1u) << "the second paint waits";
        EXPECT_EQ(hostCalls.calls, std::vector<std::string>{"idle"});
        // The next time counts from the clock after the sleep, which itself moves the clock: 46 ms
        // after the full step gives 5000 + 46 + 4 + 100 = 5150.
        EXPECT_EQ(editor->nextIdleTime(), 5000 + c.after + 4u * c.sleeps + 100u);
    } else {
        EXPECT_EQ(editor->view->draws, drawsBefore);
        EXPECT_EQ(display->deliveredPaints(), paintsBefore);
        EXPECT_TRUE(hostCalls.calls.empty());
        // A step that stops early does not push the next time back, so repeated early calls cannot
        // postpone the work.
        EXPECT_EQ(editor->nextIdleTime(), 5100u);
    }
    editor->close();
}

// The cases sit on both sides of the limit, which is tested after the sleep: 45 + 4 = 49 is still
// too early, while 46 + 4 = 50 reaches the last 50 ms. From 100 on the step is due and does not
// sleep.
INSTANTIATE_TEST_SUITE_P(Cases, IdleStep,
                         ::testing::Values(StepCase{"Early", 20, 1, false},
                                           StepCase{"JustBeforeTheWindow", 45, 1, false},
                                           StepCase{"SleepReachesTheWindow", 46, 1, true},
                                           StepCase{"AtFifty", 50, 1, true},
                                           StepCase{"LateStillSleepsOnce", 99, 1, true},
                                           StepCase{"Due", 100, 0, true},
                                           StepCase{"Overdue", 400, 0, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The host's idle may call back into the editor while the idle step runs it.
TEST_F(EditorTest, HostIdleDuringTheIdleStepReturnsAtOnce) {
    auto* editor = new PanelEditor(&effect);
    openPanel(*editor);
    // Uses up any update still waiting from open, so that the count taken next is settled.
    editor->requestUpdate();
    editor->idle();
    const int updates = editor->updates;
    bool sawGuard = false;
    int drawsBefore = -1;
    int drawsAfter = -1;
    hostCalls.onIdle = [&] {
        sawGuard = editor->isInIdleStep();
        editor->view->setDirty(true);
        editor->requestUpdate();
        // Draws are counted right around the nested idle, which separates it from the drawing done
        // by the outer step.
        drawsBefore = editor->view->draws;
        editor->idle();
        drawsAfter = editor->view->draws;
    };
    // Puts the clock exactly at the next time, so the step is due and runs in full.
    display->setTickCount(editor->nextIdleTime());
    editor->idleStep();
    EXPECT_TRUE(sawGuard);
    EXPECT_EQ(editor->updates, updates) << "the request waits for the next idle";
    EXPECT_EQ(drawsAfter, drawsBefore) << "the frame was not touched";
    EXPECT_FALSE(editor->isInIdleStep());
    // The callback holds references to this test's locals and must not stay in the log beyond
    // them.
    hostCalls.onIdle = nullptr;
    editor->idle();
    // The request made during the step was kept, not lost: exactly one more update runs.
    EXPECT_EQ(editor->updates, updates + 1);
    editor->close();
}

// Inside the idle step the display is not pumped: a tracking loop hears no further presses.
TEST_F(EditorTest, IdleStepDeliversPaintsButNoPresses) {
    auto* editor = new PanelEditor(&effect);
    openPanel(*editor);
    const platform::NativeWindow window = editor->getFrame()->getWindow()->handle();
    display->postButtonPress(window, {5, 5});
    display->setTickCount(editor->nextIdleTime());
    editor->idleStep();
    // The press is still queued after a full step; only a pump of the display would deliver it.
    EXPECT_EQ(display->pendingEvents(), 1u);
    editor->close();
}

// Controls report edits by tag; the host hears about the parameter the tag stands for.
struct EditCase {
    const char* name;
    bool tagged; // the panel with its own tag table
    int tag;
    // The calls the host must hear, in order; empty when the edit must not reach it.
    std::vector<std::string> expected;
};

class EditForwarding : public EditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditForwarding, ReachesTheHostAsAParameter) {
    const EditCase& c = GetParam();
    PanelEditor* editor = c.tagged ? new TaggedEditor(&effect) : new PanelEditor(&effect);
    gui::Frame* frame = openPanel(*editor);
    // Drops whatever opening the panel may have logged, so only the edit is compared.
    hostCalls.calls.clear();
    frame->beginEdit(c.tag);
    frame->endEdit(c.tag);
    EXPECT_EQ(hostCalls.calls, c.expected);
    editor->close();
}

// Tags 7 and 8 mark the edge of the effect's parameters: 7 is forwarded, 8 and -1 are dropped. On
// the tagged panel 7 turns into parameter 3, while 3 has no entry of its own and reaches nobody.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditForwarding,
    ::testing::Values(EditCase{"TagIsTheParameter", false, 3, {"begin 3", "end 3"}},
                      EditCase{"LastParameter", false, 7, {"begin 7", "end 7"}},
                      EditCase{"PastTheParameters", false, 8, {}},
                      EditCase{"Negative", false, -1, {}},
                      EditCase{"PanelTagTranslated", true, 7, {"begin 3", "end 3"}},
                      EditCase{"PanelTagWithoutParameter", true, 3, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// The base protocol has no begin and end of an edit: its host hears nothing of them.
TEST_F(EditorTest, AnEditOnABaseEffectReachesNoHost) {
    // Derives straight from the base effect class but uses the same recording host, so an empty
    // log shows that the effect passed nothing on.
    struct BaseEffect : host::AudioEffectBase {
        BaseEffect() : AudioEffectBase(&recordingHost, 1, 8) {}
        void processAccumulate(float**, float**, std::int32_t) override {}
    } base;
    auto* editor = new PanelEditor(&base); // the effect owns it
    gui::Frame* frame = openPanel(*editor);
    hostCalls.calls.clear();
    frame->beginEdit(3);
    frame->endEdit(3);
    EXPECT_TRUE(hostCalls.calls.empty());
    editor->close();
}

TEST_F(EditorTest, AFrameWithoutAnEditorForwardsNothing) {
    gui::Frame* frame = new gui::Frame({0, 0, 10, 10}, host, nullptr);
    frame->beginEdit(1);
    frame->endEdit(1);
    EXPECT_TRUE(hostCalls.calls.empty());
    // The test made this frame itself and no editor will destroy it, so it gives up its own
    // reference.
    frame->forget();
}

TEST_F(EditorTest, FrameTicksComeFromTheDisplayWithAnEditor) {
    auto* editor = new PanelEditor(&effect);
    gui::Frame* frame = openPanel(*editor);
    display->setTickCount(987654);
    EXPECT_EQ(frame->getTicks(), 987654);
    editor->close();
}

TEST_F(EditorTest, AnOpenFrameGoesWithTheEditor) {
    auto* editor = new PanelEditor(&effect);
    openPanel(*editor);
    EXPECT_EQ(display->children().size(), 1u);
    // Removing the editor from the effect destroys it without a call to close, and its window has
    // to leave the display all the same.
    effect.setEditor(nullptr);
    EXPECT_TRUE(display->children().empty());
}

} // namespace
} // namespace gravelmor::editor
