// The layout-driven editor on the headless display: documents from the module's resources and
// from drops, the panel build, and controls and parameters kept in step in both directions.
#include "LayoutTestDocuments.h"
#include "framework/ParameterStore.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/ParamDisplay.h"
#include "host/ProbeEffect.h"
#include "layout/IntegratorKey.h"
#include "layout/LayoutCrypt.h"
#include "layout/LayoutEditor.h"
#include "layout/LayoutReader.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Image.h"
#include "platform/raster/Raster.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace gravelmor::layout {
namespace {

using platform::raster::Image;

constexpr int MainLayout = 3000;
// Resource 3001 is registered by none of these tests, and the example document still loads without
// a message. The main document is found under 3000.
constexpr int LayoutIds[3] = {MainLayout + 1, MainLayout, MainLayout};

// Panel 1000 (100 x 80), an alternative panel 1001 (60 x 40), knob strip 1005 (32 x 320),
// button handle 1006 (11 x 11).
class LayoutLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        using platform::headless::registerBitmap;
        registerBitmap(1000, Image(100, 80, 0x203040));
        registerBitmap(1001, Image(60, 40, 0x402010));
        registerBitmap(1005, Image(32, 320, 0x808080));
        registerBitmap(1006, Image(11, 11, 0xFFFFFF));
        // The documents are encrypted with this key in addResource(), while the editor decrypts
        // with the key of the process. It has to be set before a document is loaded.
        setLayoutKey(integratorLayoutKey());
    }
    static void TearDownTestSuite() {
        for (int id : {1000, 1001, 1005, 1006}) {
            platform::headless::unregisterBitmap(id);
        }
    }
    ~LayoutLoadTest() override {
        // One test removes the main document on its own, so an id may already be gone when this
        // runs.
        for (const auto& [id, bytes] : resources_) {
            platform::raster::unregisterBinaryResource(id);
        }
    }

    // The document, stored as a module would carry it, under the resource id.
    void addResource(int id, const std::string& text) {
        // The registered pointer refers to the string held in the map, not to a local. Adding the
        // same id again replaces that string, so it is registered anew right after.
        resources_[id] = encryptLayout(text, integratorLayoutKey());
        const std::string& bytes = resources_[id];
        platform::raster::registerBinaryResource(
            id, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    LayoutEditor* makeEditor(const int* ids) {
        editor = new LayoutEditor(&effect, &store, ids); // the effect owns it
        return editor;
    }
    // An editor with the main document as its resource, loaded as a derived editor does.
    LayoutEditor* editorWith(const std::string& text) {
        addResource(MainLayout, text);
        makeEditor(LayoutIds);
        // Loading comes before open(): it fills the records and the store's parameters, and the
        // panel is built from them later.
        editor->loadLayouts();
        return editor;
    }
    int open() { return editor->open(reinterpret_cast<void*>(parent)); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        // Messages stay on the display for the whole test, oldest first, so a later check sees
        // earlier ones too.
        for (const auto& m : screen->shownMessageBoxes()) {
            out.push_back(m.text + " / " + m.caption);
        }
        return out;
    }
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        // Picks the parameter changes out of the effect's log and then empties the log. A second
        // call therefore reports just what was sent in between, and tests call it without using
        // the result to discard earlier entries.
        for (const std::string& entry : effect.log()) {
            if (entry.rfind("setParameter ", 0) == 0) {
                out.push_back(entry);
            }
        }
        effect.clearLog();
        return out;
    }
    // Needs an open editor, because getFrame() gives null after a close.
    platform::NativeWindow window() { return editor->getFrame()->getWindow()->handle(); }

    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow parent = screen->addHostWindow({0, 0, 300, 300});
    host::testing::ProbeEffect effect;
    ParameterStore store{16};
    LayoutEditor* editor = nullptr;
    std::map<int, std::string> resources_;
};

TEST_F(LayoutLoadTest, TheExampleDocumentBuildsOneAnimatedKnobOnParameterZero) {
    editorWith(ExampleLayout);
    // The main document's parameters with their defaults replace the store's.
    EXPECT_STREQ(store.name(0), "Gain");
    EXPECT_FLOAT_EQ(store.value(0), 0.5f);
    EXPECT_EQ(store.style(0), 0);
    EXPECT_EQ(editor->recordCount(), 1);

    ASSERT_EQ(open(), 1);
    EXPECT_TRUE(editor->isPanelBuilt());
    // The panel is the first bitmap of the document and takes place 0. The frame and the editor's
    // rectangle get its size, 100 x 80.
    EXPECT_EQ(editor->bitmaps().idAt(0), 1000);
    EXPECT_NE(editor->bitmaps().get(1005), nullptr);
    EXPECT_EQ(editor->backgroundId(), 1000);
    gui::Frame* frame = editor->getFrame();
    EXPECT_EQ(frame->getBackground(), editor->bitmaps().get(1000));
    EXPECT_EQ(frame->getViewSize().width(), 100);
    EXPECT_EQ(frame->getViewSize().height(), 80);
    EXPECT_EQ(editor->rect().right, 100);
    EXPECT_EQ(editor->rect().bottom, 80);

    ASSERT_EQ(frame->getViewCount(), 1);
    auto* knob = dynamic_cast<gui::AnimKnob*>(frame->getView(0));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob, editor->control(0));
    EXPECT_EQ(knob->getTag(), 0);
    EXPECT_EQ(knob->getFrameCount(), 10);
    // The store remembers which control shows a parameter, here control 0 for parameter 0.
    EXPECT_EQ(store.tag(0), 0);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f) << "the build shows the current values";
    EXPECT_EQ(editor->controlsMade(), 1);
    EXPECT_TRUE(messages().empty());

    // Turning the knob sends the automatable parameter its normalised value.
    knob->setValue(0.75f);
    // The test plays the part of the mouse: it sets the value and then notifies the editor as a
    // control would. The log was not cleared before, so the single entry also shows that loading
    // and opening sent nothing.
    editor->valueChanged(nullptr, knob);
    EXPECT_EQ(sent(), std::vector<std::string>{"setParameter 0 0.750000"});
}

TEST_F(LayoutLoadTest, LoadErrorsBecomeMessagesAndNeverReachTheHost) {
    // No resource at all.
    makeEditor(LayoutIds);
    // The editor is called from the host, so an exception must not leave it. Each failure has to
    // end as a message box instead.
    EXPECT_NO_THROW(editor->loadLayouts());
    EXPECT_NO_THROW(open());
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(), "Resource Not Found / Layout");
    EXPECT_NE(editor->getFrame(), nullptr) << "the panel opens, empty";
    EXPECT_EQ(editor->recordCount(), 0);
    editor->close();

    // A broken document: the parser's text and the line.
    addResource(MainLayout, "<parameters>\n<Gain name=\"Gain\">\n</resources>\n");
    EXPECT_NO_THROW(editor->loadLayouts());
    // The message about the missing resource is still listed, so the new one is looked for at the
    // end.
    ASSERT_GE(messages().size(), 2u);
    EXPECT_NE(messages().back().find(" at line 3"), std::string::npos) << messages().back();
}

TEST_F(LayoutLoadTest, AMissingBitmapGivesTheFactorysMessage) {
    editorWith(R"(<resources><bitmap name="panel" id="1000"/></resources>
<template name="main" background="panel">
  <knob name="Lost" size="4,4,-1,-1" background="nowhere"/>
  <button name="NoHandle" size="4,40,11,11" handle="nowhere"/>
</template>)");
    open();
    // The messages come in the order of the records, with the name of the control as caption.
    EXPECT_EQ(messages(), (std::vector<std::string>{"BackgroundBitmap Invalid / Lost",
                                                    "Button has no handle bitmap / NoHandle"}));
    EXPECT_EQ(editor->controlsMade(), 2) << "both are still made";
}

TEST_F(LayoutLoadTest, ARecordWhoseTagIsNotItsPlaceIsReportedAndStillBuilt) {
    editorWith(R"(<resources><bitmap name="panel" id="1000"/><bitmap name="strip" id="1005"/>
</resources>
<template name="main" background="panel">
  <AnimKnob name="Twice" size="0,0,32,32" background="strip"/>
  <AnimKnob name="Other" size="40,0,32,32" background="strip"/>
  <AnimKnob name="Twice" size="0,40,32,32" background="strip"/>
</template>)");
    open();
    // Three elements carry two different names, and the repeated one adds no third record. One
    // record then has a tag that differs from its index, which is reported once under its name.
    EXPECT_EQ(editor->recordCount(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{"iControlTag!=i / Twice"});
    EXPECT_EQ(editor->controlsMade(), 2);
    EXPECT_EQ(editor->getFrame()->getViewCount(), 2);
}

// Three buttons of one group on Mode (0..2, step 1, automatable), a display on Level (-15..15,
// external), a "User" record between, and an LED on Mode after it.
const char* const GroupLayout = R"(<parameters>
  <Mode name="Mode" min="0" max="2" step="1" default="0" style="automatable"/>
  <Level name="Level" min="-15" max="15" step="0.1" default="3" style="external"/>
</parameters>
<resources><bitmap name="panel" id="1000"/><bitmap name="dot" id="1006"/></resources>
<template name="main" background="panel">
  <button name="A" size="0,0,11,11" handle="dot" group="mode" parameter="Mode"/>
  <button name="B" size="12,0,11,11" handle="dot" group="mode" parameter="Mode"/>
  <button name="C" size="24,0,11,11" handle="dot" group="mode" parameter="Mode"/>
  <display name="LevelText" size="0,20,40,11" parameter="Level"/>
  <edit name="LevelEdit" size="0,40,40,11" parameter="Level"/>
  <User name="Custom" size="50,50,10,10"/>
  <LED name="Lamp" size="60,0,11,11" handle="dot" parameter="Mode"/>
</template>)";

TEST_F(LayoutLoadTest, AButtonGroupWorksAsASelector) {
    // Records 0 to 2 are the buttons A, B and C, which share one parameter. The position of a
    // button within the group stands for the parameter's value.
    editorWith(GroupLayout);
    open();
    auto value = [&](int i) { return editor->control(i)->getValue(); };
    editor->parameterChanged(0, 0.5f);
    // The store holds the plain value the host's 0.5 stands for.
    store.setNormalised(0, 0.5f);
    // Mode runs from 0 to 2, so 0.5 means the plain value 1 and the second button lights up. The
    // call is repeated because the store had not been given that value the first time.
    editor->parameterChanged(0, 0.5f);
    EXPECT_EQ((std::vector<float>{value(0), value(1), value(2)}),
              (std::vector<float>{0.0f, 1.0f, 0.0f}));
    sent();
    // C is third in the group and stands for 2, which is sent as 2 / 2 = 1.0. A stands for 0 and
    // is sent as 0.0. The button's own value is not set here.
    editor->valueChanged(nullptr, editor->control(2));
    EXPECT_EQ(sent(), std::vector<std::string>{"setParameter 0 1.000000"});
    editor->valueChanged(nullptr, editor->control(0));
    EXPECT_EQ(sent(), std::vector<std::string>{"setParameter 0 0.000000"});
}

TEST_F(LayoutLoadTest, TextKindsShowPlainValuesAndOtherStylesReceiveThem) {
    editorWith(GroupLayout);
    open();
    gui::Control* display = editor->control(3);
    gui::Control* edit = editor->control(4);
    // Level runs from -15 to 15, so 0.5 is -15 + 0.5 * 30 = 0. The test has not put this value in
    // the store, so the 0 comes from the argument and not from the default of 3.
    editor->parameterChanged(1, 0.5f);
    EXPECT_FLOAT_EQ(display->getValue(), 0.0f) << "the display shows the plain value";
    EXPECT_FLOAT_EQ(edit->getValue(), 0.5f) << "the edit speaks normalised values";
    sent();
    // Level is external: it receives its plain value; Mode (automatable) the normalised one.
    edit->setValue(0.75f);
    editor->valueChanged(nullptr, edit);
    EXPECT_EQ(sent(), std::vector<std::string>{"setParameter 1 7.500000"});
}

TEST_F(LayoutLoadTest, ARecordWithoutControlHidesTheLastRecordsFromUpdates) {
    editorWith(GroupLayout);
    open();
    // "User" made nothing: seven records, six controls made, so the LED (record 6) is beyond.
    EXPECT_EQ(editor->recordCount(), 7);
    EXPECT_EQ(editor->controlsMade(), 6);
    // The record keeps its place with a null control, so indices of records and controls still
    // agree and code that walks them has to allow for null.
    EXPECT_EQ(editor->control(5), nullptr);
    gui::Control* lamp = editor->control(6);
    ASSERT_NE(lamp, nullptr);
    store.setNormalised(0, 1.0f);
    editor->parameterChanged(0, 1.0f);
    // Updates reach as far as the number of controls made, 6, which covers places 0 to 5. The lamp
    // at place 6 exists but keeps its 0 although Mode is now at its maximum.
    EXPECT_FLOAT_EQ(lamp->getValue(), 0.0f);
    sent();
    // The same limit applies in the other direction: a change of the lamp is not sent.
    editor->valueChanged(nullptr, lamp);
    EXPECT_TRUE(sent().empty());
}

TEST_F(LayoutLoadTest, TheIdlePollCopiesChangedValuesIntoPolledControlsOnly) {
    editorWith(R"(<parameters>
  <Mode name="Mode" min="0" max="2" step="1" style="automatable"/>
  <Level name="Level" min="-15" max="15" step="0.1" style="external"/>
</parameters>
<resources><bitmap name="panel" id="1000"/><bitmap name="dot" id="1006"/></resources>
<template name="main" background="panel">
  <LED name="Lamp" size="60,0,11,11" handle="dot" parameter="Mode"/>
  <knob name="Dial" size="0,0,32,32" parameter="Mode"/>
  <MeterAnalog name="Needle" size="0,40,40,20" background="panel" parameter="Level"/>
</template>)");
    open();
    gui::Control* lamp = editor->control(0);
    gui::Control* dial = editor->control(1);
    // Changed behind the editor's back (a program load, the engine).
    store.setNormalised(0, 1.0f);
    store.setNormalised(1, 0.75f);
    editor->idle();
    // The lamp gets the normalised 1.0 and not the plain 2 of Mode. The meter below likewise gets
    // 0.75 and not 7.5.
    EXPECT_FLOAT_EQ(lamp->getValue(), 1.0f) << "polled and direct";
    EXPECT_FLOAT_EQ(dial->getValue(), 0.0f) << "not polled";
    EXPECT_FLOAT_EQ(editor->control(2)->getValue(), 0.75f);
    // The poll reads the change mark without clearing it. Clearing it would hide the change from
    // the other reader.
    EXPECT_TRUE(store.isChanged(0)) << "the audio path still takes the change";
    // The guard is back at 0, so the poll lowers it as often as it raises it.
    EXPECT_EQ(store.readGuard(), 0);
}

TEST_F(LayoutLoadTest, ControlsOnParametersWithTracksFollowTheTrackOffset) {
    // No document is used: the parameters, the bitmap and the one control record are all set up by
    // hand, and must be in place before open().
    makeEditor(nullptr);
    for (int i = 0; i < store.count(); ++i) {
        store.defineParameter(i, 0.0f, 0.0f, 1.0f, 0.0f, "", "", 0, 1, 4);
    }
    ParameterDescriptor tracked = store.descriptor(2);
    tracked.index = 2;
    // Parameter 2 is given four tracks, so the control bound to it follows the editor's track
    // offset.
    tracked.nTracks = 4;
    store.setDescriptor(tracked);
    editor->bitmaps().loadRange(1000, 1, 1000);
    ControlRecord r;
    std::strcpy(r.kind, "knob");
    r.width = r.height = 32;
    r.parameter = 2;
    editor->setControlRecords(&r, 1);
    open();
    // The control now stands for parameter 2 + 8 = 10. A change of 10 reaches it, and a change of
    // 2 does not.
    editor->setTrackOffset(8);
    store.setNormalised(10, 0.25f);
    editor->parameterChanged(10, 0.25f);
    EXPECT_FLOAT_EQ(editor->control(0)->getValue(), 0.25f);
    editor->parameterChanged(2, 0.9f);
    EXPECT_FLOAT_EQ(editor->control(0)->getValue(), 0.25f) << "parameter 2 is another track";
    sent();
    editor->valueChanged(nullptr, editor->control(0));
    ASSERT_EQ(sent().size(), 1u);
    // A new offset shows that track's value at once.
    store.setNormalised(6, 0.5f);
    // The control moves on to parameter 2 + 4 = 6 and takes its value from the store, with no
    // parameterChanged() call needed.
    editor->setTrackOffset(4);
    EXPECT_FLOAT_EQ(editor->control(0)->getValue(), 0.5f);
}

TEST_F(LayoutLoadTest, NothingHappensBeforeTheFirstOpen) {
    editorWith(GroupLayout);
    // The host may report changes and call idle while the window is closed. There are no controls
    // yet, and the store's refresh flag must stay untouched.
    editor->parameterChanged(0, 1.0f);
    store.setRefreshPending(false);
    editor->idle();
    EXPECT_FALSE(store.refreshPending());
    EXPECT_EQ(editor->controlsMade(), 0);
}

TEST_F(LayoutLoadTest, KeptBitmapsLoadTheMainLayoutOnlyOnce) {
    editorWith(ExampleLayout);
    editor->setKeepBitmaps(true);
    open();
    // Closing with kept bitmaps leaves them and the records in memory, so the next open can build
    // the same control without the document.
    editor->close();
    // The resource is gone: only an editor that loads again notices.
    platform::raster::unregisterBinaryResource(MainLayout);
    open();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(editor->controlsMade(), 1);
    EXPECT_NE(editor->bitmaps().get(1005), nullptr);
    editor->close();

    // The flag is changed after the close, and the next open already obeys it: it asks for the
    // document again and reports that it is missing.
    editor->setKeepBitmaps(false);
    open();
    EXPECT_EQ(messages(), std::vector<std::string>{"Resource Not Found / Layout"});
}

TEST_F(LayoutLoadTest, WithoutKeptBitmapsEveryOpenLoadsBitmapsAndControlsAgain) {
    editorWith(ExampleLayout);
    open();
    editor->close();
    // The bitmaps are gone, so the following open has to fetch them again. A single view
    // afterwards shows that the controls are not added twice.
    EXPECT_EQ(editor->bitmaps().count(), 0);
    open();
    EXPECT_NE(editor->bitmaps().get(1005), nullptr);
    EXPECT_EQ(editor->getFrame()->getViewCount(), 1);
}

// A real file for a drop to point at, removed when the object goes out of scope, so it has to live
// until the display has been pumped.
class DroppedFile {
public:
    DroppedFile(const std::string& name, const std::string& bytes) {
        // The process id keeps test programs that run at the same time from using the same file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("gravelmor-drop-" + std::to_string(::getpid()) + "-" + name))
                    .string();
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~DroppedFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST_F(LayoutLoadTest, ADroppedDocumentRebuildsThePanelAndDroppedTextDoesNothing) {
    editorWith(R"(<resources><bitmap name="panel" id="1000"/><bitmap name="small" id="1001"/>
<bitmap name="strip" id="1005"/></resources>
<template name="main" background="panel">
  <AnimKnob name="Knob" size="0,0,32,32" background="strip"/>
</template>)");
    open();
    gui::Frame* frame = editor->getFrame();
    // Kept to compare addresses later: the same pointer means that the panel was not rebuilt.
    const gui::Control* before = editor->control(0);
    ASSERT_EQ(frame->getBackground(), editor->bitmaps().get(1000));

    // The text would name another background if it were read as a document, so an unchanged
    // background shows that it was ignored.
    screen->postDrop(
        window(), {platform::DropData::Kind::Text, {"<template background=\"small\"/>"}}, {5, 5});
    // Posted drops wait in a queue and are delivered here. Checks made before the pump would prove
    // nothing.
    screen->pump();
    EXPECT_EQ(frame->getBackground(), editor->bitmaps().get(1000)) << "text changes nothing";

    const DroppedFile broken("broken",
                             encryptLayout("<template></resources>", integratorLayoutKey()));
    const DroppedFile good("good", encryptLayout(R"(<template name="main" background="small"/>)",
                                                 integratorLayoutKey()));
    screen->postDrop(window(), {platform::DropData::Kind::Files, {"/nonexistent/layout"}}, {5, 5});
    // This file decrypts properly but its tags do not match, whereas the path above does not
    // exist. Neither may disturb the open panel.
    screen->postDrop(window(), {platform::DropData::Kind::Files, {broken.path()}}, {5, 5});
    screen->pump();
    EXPECT_EQ(frame->getBackground(), editor->bitmaps().get(1000));
    EXPECT_EQ(editor->control(0), before) << "a file that does not load changes nothing";

    screen->postDrop(window(), {platform::DropData::Kind::Files, {good.path()}}, {5, 5});
    // The dropped document declares no bitmaps and no controls. The name "small" is resolved from
    // what the main document declared, and the knob comes back from the existing record.
    screen->pump();
    // The document's background, and the panel rebuilt from the records the editor had.
    EXPECT_EQ(frame->getBackground(), editor->bitmaps().get(1001));
    // Bitmap 1001 is 60 wide, so the open frame has been resized to the new background.
    EXPECT_EQ(frame->getViewSize().width(), 60);
    EXPECT_EQ(editor->recordCount(), 1);
    EXPECT_EQ(frame->getViewCount(), 1);
    EXPECT_NE(dynamic_cast<gui::AnimKnob*>(editor->control(0)), nullptr);
    // The answers are in the order of the drops: text is refused, while the three file drops are
    // accepted, even those that fail to load. The answer depends on the kind of data and not on
    // the outcome.
    EXPECT_EQ(screen->dropAnswers(), (std::vector<bool>{false, true, true, true}));
    EXPECT_TRUE(messages().empty()) << "drops are silent";
}

TEST_F(LayoutLoadTest, AStoredDocumentOfAnOddLengthIsDecryptedWithItsLastBlockFilled) {
    makeEditor(nullptr);
    // 40 characters are stored as 48 bytes. Cut to 20, they leave one whole block and 4 bytes, and
    // the fill brings the output to 32.
    const std::string stored = encryptLayout(std::string(40, 'x'), integratorLayoutKey());
    const std::string cut = stored.substr(0, 20);
    std::istringstream in(cut);
    std::ostringstream out;
    editor->decryptLayout(in, out);
    EXPECT_EQ(out.str().size(), 32u);
    // The editor's stream version must give the same bytes as the free function called with the
    // integrator's key.
    EXPECT_EQ(out.str(), decryptLayout(cut, integratorLayoutKey()));
    EXPECT_EQ(out.str().substr(0, 16), std::string(16, 'x'));
}

} // namespace
} // namespace gravelmor::layout
