/*
 * Sends editor opcodes through an effect's dispatch and checks the answers in three situations: no
 * editor, a bare EditorInterface, and a ProbeEditor that keeps what it receives. Constructing an
 * editor with an effect attaches it, so a plain new is enough and the effect takes over its
 * destruction. Further tests cover replacement, deletion from outside, a throwing constructor and
 * deferred updates. Where effect and editor share one log vector, it is declared before the
 * effect, because both still write to it while they are being destroyed.
 */
#include "ProbeEffect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace gravelmor::host {
namespace {

using testing::ProbeEditor;
using testing::ProbeEffect;

TEST(EditorOpcodesTest, WithoutEditorEveryEditorOpcodeAnswersZero) {
    ProbeEffect effect;
    // An arbitrary non-null address that is only compared and not dereferenced. Starting from null
    // would hide a dispatcher that writes null when there is no editor.
    Rect16* rect = reinterpret_cast<Rect16*>(&effect);
    int parent = 0;
    EXPECT_EQ(effect.dispatch(OpEditorGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(rect, reinterpret_cast<Rect16*>(&effect)) << "nothing written without an editor";
    EXPECT_EQ(effect.dispatch(OpEditorOpen, 0, 0, &parent, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorKeyDown, 'a', 65, nullptr, 1.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorKeyUp, 'a', 65, nullptr, 1.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorSetKnobMode, 0, 2, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpVendorMessage, WheelMessageIndex, WheelMessageValue, nullptr, 1.0f),
              0);
    EXPECT_EQ(effect.record()->flags & FlagHasEditor, 0u);
    EXPECT_TRUE(effect.log().empty());
}

TEST(EditorOpcodesTest, BareEditorAnswersWithItsDefaults) {
    ProbeEffect effect;
    auto* editor = new EditorInterface(&effect); // the effect owns it from here
    EXPECT_EQ(effect.editor(), editor);
    EXPECT_EQ(effect.record()->flags, FlagHasEditor);

    Rect16 somewhere{};
    // Starts at a real object, so the null seen afterwards shows that the host's pointer was
    // cleared. Without an editor the same opcode leaves the pointer untouched.
    Rect16* rect = &somewhere;
    EXPECT_EQ(effect.dispatch(OpEditorGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(rect, nullptr);
    int parent = 0;
    // The answer is 0, yet the parent window is stored. Overrides that want parentWindow() to work
    // therefore call the base open, as ProbeEditor does.
    EXPECT_EQ(effect.dispatch(OpEditorOpen, 0, 0, &parent, 0.0f), 0);
    EXPECT_EQ(editor->parentWindow(), &parent);
    EXPECT_EQ(effect.dispatch(OpEditorClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorIdle, 0, 0, nullptr, 0.0f), 0);
    // A key that the editor does not handle answers -1, which a host can tell apart from the 0 it
    // gets when there is no editor.
    EXPECT_EQ(effect.dispatch(OpEditorKeyDown, 'a', 65, nullptr, 0.0f), -1);
    EXPECT_EQ(effect.dispatch(OpEditorKeyUp, 'a', 65, nullptr, 0.0f), -1);
    EXPECT_EQ(effect.dispatch(OpEditorSetKnobMode, 0, 2, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpVendorMessage, WheelMessageIndex, WheelMessageValue, nullptr, 1.0f),
              0);
    // A null rectangle pointer from the host is not written through.
    EXPECT_EQ(effect.dispatch(OpEditorGetRect, 0, 0, nullptr, 0.0f), 0);
}

TEST(EditorOpcodesTest, EditorAnswersReachTheHost) {
    std::vector<std::string> log;
    ProbeEffect effect(nullptr, &log);
    auto* editor = new ProbeEditor(&effect, &log);
    Rect16* rect = nullptr;
    EXPECT_EQ(effect.dispatch(OpEditorGetRect, 0, 0, &rect, 0.0f), 1);
    // The host receives the address of the editor's own rectangle, not a copy, so it is valid only
    // while the editor lives. The assertion stops the test before a wrong pointer is dereferenced
    // below.
    ASSERT_EQ(rect, &editor->rect_);
    EXPECT_EQ(rect->right, 311);
    EXPECT_EQ(rect->bottom, 214);
    int parent = 0;
    EXPECT_EQ(effect.dispatch(OpEditorOpen, 0, 0, &parent, 0.0f), 1);
    EXPECT_EQ(editor->parentWindow(), &parent);
    EXPECT_EQ(effect.dispatch(OpEditorClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatch(OpEditorSetKnobMode, 0, 2, nullptr, 0.0f), 1);
    EXPECT_EQ(editor->knobMode, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"editor open", "editor close"}));
}

TEST(EditorOpcodesTest, KeyRecordCarriesCharacterVirtualKeyAndTruncatedModifiers) {
    // The character passes through index unchanged, the virtual key is the low byte of value, and
    // opt is truncated before its low byte is taken. NaN and 1e20 must be caught before the
    // conversion, because converting a float that does not fit the integer type is undefined in
    // C++. The answers 7 and 8 are what ProbeEditor returns from keyDown and keyUp, so they also
    // show which of the two was called.
    struct Case {
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t value;
        float opt;
        std::intptr_t answer;
        KeyRecord key;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {OpEditorKeyDown, 'q', 0x51, 4.0f, 7, {'q', 0x51, 4}},
        {OpEditorKeyUp, 'q', 0x51, 4.0f, 8, {'q', 0x51, 4}},
        {OpEditorKeyDown, 0, 0x1234, 3.9f, 7, {0, 0x34, 3}},   // low byte; toward zero
        {OpEditorKeyDown, -1, -1, -1.5f, 7, {-1, 0xFF, 0xFF}}, // -1.5 -> -1 -> 0xFF
        {OpEditorKeyDown, 70000, 0, 257.0f, 7, {70000, 0, 1}}, // 257 -> low byte 1
        {OpEditorKeyUp, 'z', 0, nan, 8, {'z', 0, 0}},          // no number, no modifiers
        {OpEditorKeyUp, 'z', 0, 1e20f, 8, {'z', 0, 0}},
    };
    for (const Case& c : cases) {
        // Each row gets a new effect and editor, so lastKey cannot carry over from the row before.
        std::vector<std::string> log;
        ProbeEffect effect(nullptr, &log);
        auto* editor = new ProbeEditor(&effect, &log);
        EXPECT_EQ(effect.dispatch(c.opcode, c.index, c.value, nullptr, c.opt), c.answer);
        EXPECT_EQ(editor->lastKey.character, c.key.character) << c.opt;
        EXPECT_EQ(editor->lastKey.virtualKey, c.key.virtualKey) << c.opt;
        EXPECT_EQ(editor->lastKey.modifiers, c.key.modifiers) << c.opt;
    }
}

TEST(EditorOpcodesTest, WheelMessage) {
    struct Case {
        std::int32_t index;
        std::intptr_t value;
        bool editorAnswer;
        std::intptr_t answer;
        // Separates two kinds of 0: the editor was asked and declined, or the message did not
        // match and the editor was not asked.
        bool reachesEditor;
    };
    const Case cases[] = {
        {WheelMessageIndex, WheelMessageValue, true, 1, true},
        {WheelMessageIndex, WheelMessageValue, false, 0, true},
        {WheelMessageValue, WheelMessageIndex, true, 0, false}, // swapped
        {WheelMessageIndex, 0, true, 0, false},
        {0, WheelMessageValue, true, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ProbeEffect effect(nullptr, &log);
        auto* editor = new ProbeEditor(&effect, &log);
        editor->wheelAnswer = c.editorAnswer;
        EXPECT_EQ(effect.dispatch(OpVendorMessage, c.index, c.value, nullptr, -2.5f), c.answer);
        EXPECT_EQ(editor->lastWheel, c.reachesEditor ? -2.5f : 0.0f);
    }
}

TEST(EditorOwnershipTest, EffectDestroysItsEditorLast) {
    std::vector<std::string> log;
    {
        ProbeEffect effect(nullptr, &log);
        // Not a leak: the base constructor has already attached the object to the effect, which
        // deletes it at the end of this block.
        new ProbeEditor(&effect, &log);
    }
    // The body of ~ProbeEffect runs before the base class parts are destroyed, and the editor goes
    // with those, so its entry comes second.
    EXPECT_EQ(log, (std::vector<std::string>{"~ProbeEffect", "~ProbeEditor"}));
}

TEST(EditorOwnershipTest, HandingOverTheAttachedEditorKeepsOneOwner) {
    std::vector<std::string> log;
    {
        ProbeEffect effect(nullptr, &log);
        auto editor = std::make_unique<ProbeEditor>(&effect, &log);
        ProbeEditor* raw = editor.get();
        // The constructor has already attached this editor, so setEditor receives the pointer it
        // holds. Handling that as an ordinary replacement would delete the editor and keep a
        // dangling pointer; the single "~ProbeEditor" entry below rules that out.
        effect.setEditor(std::move(editor));
        EXPECT_EQ(effect.editor(), raw);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"~ProbeEffect", "~ProbeEditor"}));
}

TEST(EditorOwnershipTest, ReplacingAndEarlyDestructionLeaveNoDanglingEditor) {
    std::vector<std::string> log;
    ProbeEffect effect(nullptr, &log);
    auto* first = new ProbeEditor(&effect, &log);
    auto* second = new ProbeEditor(&effect, &log); // replaces and destroys the first
    EXPECT_EQ(effect.editor(), second);
    EXPECT_EQ(log, std::vector<std::string>{"~ProbeEditor"});
    (void)first;
    delete second; // destroyed by someone else: the effect forgets it
    EXPECT_EQ(effect.editor(), nullptr);
    EXPECT_EQ(effect.dispatch(OpEditorIdle, 0, 0, nullptr, 0.0f), 0);
    // The flag stays set after the editor is gone, so it does not tell whether an editor is
    // attached now; editor() does.
    EXPECT_EQ(effect.record()->flags & FlagHasEditor, FlagHasEditor);
}

TEST(EditorOwnershipTest, ThrowingEditorConstructorDoesNotLeaveTheEffectHoldingIt) {
    // When the body throws, the EditorInterface part is complete and already attached. C++ then
    // runs its destructor and frees the memory, so detaching has to happen in the base destructor.
    struct ThrowingEditor : EditorInterface {
        explicit ThrowingEditor(AudioEffectBase* effect) : EditorInterface(effect) {
            throw std::runtime_error("no bitmaps");
        }
    };
    ProbeEffect effect;
    EXPECT_THROW(new ThrowingEditor(&effect), std::runtime_error);
    EXPECT_EQ(effect.editor(), nullptr);
}

TEST(EditorIdleTest, RequestedUpdateRunsOnceAtTheNextIdle) {
    std::vector<std::string> log;
    ProbeEffect effect(nullptr, &log);
    auto* editor = new ProbeEditor(&effect, &log);
    effect.dispatch(OpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(log.empty());
    editor->requestUpdate();
    EXPECT_TRUE(editor->isUpdateRequested());
    effect.dispatch(OpEditorIdle, 0, 0, nullptr, 0.0f);
    // The second idle shows that the first one consumed the request; otherwise the log would hold
    // "runUpdate" twice.
    effect.dispatch(OpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(log, std::vector<std::string>{"runUpdate"});
    EXPECT_FALSE(editor->isUpdateRequested());
}

TEST(EditorIdleTest, BareEditorLeavesNotificationsAlone) {
    ProbeEffect effect;
    EditorInterface* editor = new EditorInterface(&effect);
    editor->parameterChanged(0, 0.5f);
    EXPECT_EQ(layoutNotificationsOf(editor), nullptr);
    // No window has been opened and the argument is null, so the base class defaults have to cope
    // without either.
    editor->drawAll(nullptr);
    editor->idleStep();
    EXPECT_FALSE(editor->isUpdateRequested());
    EXPECT_FALSE(editor->wheel(1.0f));
}

} // namespace
} // namespace gravelmor::host
