/*
 * Feeds small layout documents to a LayoutReader and compares the lists it builds (parameter
 * descriptors, bitmap ids, templates and control records) with values worked out by hand.
 * References are resolved while the text is read, so a parameter or bitmap has to be complete
 * before the control or template that names it. One reader carries state from document to
 * document: parameters, bitmaps, open elements and the line count continue, while a new outer
 * template brings a new list of controls. The tests at the end drive XmlParser directly, which
 * turns text into the start, end and character events.
 */
#include "layout/LayoutReader.h"

#include "LayoutTestDocuments.h"
#include "layout/LayoutError.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace gravelmor;
using namespace gravelmor::layout;

namespace {

// Joins name and stored index, as in "Gain#0", so that one comparison checks both the order of the
// list and the numbering. The index comes from the descriptor, not from its position, so a
// parameter that has no number yet would show as "#-1".
std::vector<std::string> names(const LayoutReader& r) {
    std::vector<std::string> out;
    for (const ParameterDescriptor& d : r.descriptors())
        out.push_back(std::string(d.name) + "#" + std::to_string(d.index));
    return out;
}

// The vector gets its full size first because copyBitmapIds writes through a plain pointer and is
// told only how many ints fit.
std::vector<int> bitmapIds(const LayoutReader& r) {
    std::vector<int> ids(std::size_t(r.bitmapCount()));
    r.copyBitmapIds(ids.data(), r.bitmapCount());
    return ids;
}

// Turns the outcome of a parse into text. Only LayoutError is caught, so an exception of another
// type still leaves the function and fails the test. The reader stays with the caller, who can
// inspect what it kept after the failure.
std::string errorOf(LayoutReader& r, const std::string& text) {
    try {
        r.parse(text);
    } catch (const LayoutError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(LayoutReader, ExampleDocumentGivesOneAnimatedKnobOnParameterZero) {
    LayoutReader r;
    r.parse(ExampleLayout);

    // An assertion that stops the test, because the copy below fills a single descriptor.
    ASSERT_EQ(r.descriptorCount(), 1);
    ParameterDescriptor d;
    r.copyDescriptors(&d, 1);
    EXPECT_STREQ(d.name, "Gain");
    EXPECT_STREQ(d.label, "dB");
    EXPECT_EQ(d.index, 0);
    // "automatable" is style 0; a parameter without a style has -1.
    EXPECT_EQ(d.style, 0);
    EXPECT_FLOAT_EQ(d.min, 0.0f);
    EXPECT_FLOAT_EQ(d.max, 1.0f);
    // The current value starts out equal to the default.
    EXPECT_FLOAT_EQ(d.value, 0.5f);
    EXPECT_FLOAT_EQ(d.defaultValue, 0.5f);
    EXPECT_FLOAT_EQ(d.step, 0.01f);
    // The document gives no size, so this is the default of 4.
    EXPECT_EQ(d.size, 4);
    // The tag of the control bound to the parameter: GainKnob is the first control, hence 0.
    EXPECT_EQ(d.tag, 0);

    EXPECT_EQ(bitmapIds(r), (std::vector<int>{1000, 1005}));
    // The template names "panel", and the reader stores the id which that bitmap declared.
    EXPECT_EQ(r.backgroundId(), 1000);

    ASSERT_EQ(r.controlCount(), 1);
    ControlRecord c;
    r.copyControls(&c, 1);
    EXPECT_STREQ(c.kind, "AnimKnob");
    EXPECT_STREQ(c.name, "GainKnob");
    EXPECT_EQ(c.tag, 0);
    EXPECT_EQ(c.parameter, 0);
    EXPECT_EQ(c.backgroundId, 1005);
    // The knob has no handle, group or font size, and -1 stands for each of them.
    EXPECT_EQ(c.handleId, -1);
    EXPECT_EQ(c.groupIndex, -1);
    EXPECT_EQ(c.fontSize, -1);
    EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}),
              (std::vector<int>{10, 10, 32, 32}));
}

// Unstyled parameters come first, then automatable ones, then other styles, and document order
// decides within a style. In the second case E has no style, B and D are automatable, A and C have
// another style, which gives E, B, D, A, C numbered 0 to 4.
TEST(LayoutReader, ParametersSortStablyByStyleWhenTheirElementCloses) {
    struct Case {
        const char* body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {R"(<a name="Ext" style="external"/><b name="Plain"/>)", {"Plain#0", "Ext#1"}},
        {R"(<a name="A" style="x"/><b name="B" style="automatable"/><c name="C" style="x"/>
            <d name="D" style="automatable"/><e name="E"/>)",
         {"E#0", "B#1", "D#2", "A#3", "C#4"}},
        // A repeated name replaces the earlier definition in its place.
        {R"(<a name="A"/><b name="B"/><a name="A" label="again"/>)", {"A#0", "B#1"}},
    };
    for (const Case& c : cases) {
        LayoutReader r;
        r.parse(std::string("<parameters>") + c.body + "</parameters>");
        EXPECT_EQ(names(r), c.expected) << c.body;
    }
}

TEST(LayoutReader, ParametersAreNumberedOnlyWhenTheirElementCloses) {
    LayoutReader r;
    // The parameters element is left open on purpose: the template sits inside it, and the
    // document ends before the closing tag that would sort and number the list.
    r.parse(R"(<parameters><p name="Early"/>
               <template><knob name="k" size="0,0,1,1" parameter="Early"/></template>)");
    ASSERT_EQ(r.controlCount(), 1);
    EXPECT_EQ(r.controls()[0].parameter, -1); // named, but not yet numbered
    EXPECT_EQ(r.descriptors()[0].index, -1);
}

// Covers the defaults of missing attributes and the lenient reading of numbers. Bad number text is
// not an error: the longest numeric start counts, and text without one gives 0.
TEST(LayoutReader, ParameterAttributesAndTemplateValues) {
    LayoutReader r;
    r.parse(R"(<parameters>
      <x name="Plain"/>
      <x name="Data" size="128" nTracks="0" min="-15" max="15.5" step="0" default="-3.25"/>
      <x name="Label" label="name"/>
      <x name="Numbers" min="  +2.5e1xyz" max="1e999" step="abc" default="1e-999"/>
    </parameters>)");
    // A track count of 0 still leaves the parameter itself, so "Data" is among the four.
    ASSERT_EQ(r.descriptorCount(), 4);
    const ParameterDescriptor& plain = r.descriptors()[0];
    EXPECT_FLOAT_EQ(plain.min, 0.0f);
    EXPECT_FLOAT_EQ(plain.max, 1.0f);
    EXPECT_FLOAT_EQ(plain.step, 0.1f);
    EXPECT_EQ(plain.style, -1);
    EXPECT_EQ(plain.size, 4);
    EXPECT_STREQ(plain.label, "");

    const ParameterDescriptor& data = r.descriptors()[1];
    EXPECT_EQ(data.size, 128);
    EXPECT_FLOAT_EQ(data.min, -15.0f);
    EXPECT_FLOAT_EQ(data.max, 15.5f);
    // A written step of 0 stays 0; the 0.1 seen above applies only when the attribute is missing.
    EXPECT_FLOAT_EQ(data.step, 0.0f);
    EXPECT_FLOAT_EQ(data.value, -3.25f);
    EXPECT_FLOAT_EQ(data.defaultValue, -3.25f);

    // A value that is also an attribute name is a value, read once.
    EXPECT_STREQ(r.descriptors()[2].name, "Label");
    EXPECT_STREQ(r.descriptors()[2].label, "name");

    // Leading blanks and a plus sign are skipped and the trailing "xyz" is ignored, so "
    // +2.5e1xyz" reads as 25. 1e999 overflows to infinity, 1e-999 underflows to 0 and "abc" gives
    // 0.
    const ParameterDescriptor& numbers = r.descriptors()[3];
    EXPECT_FLOAT_EQ(numbers.min, 25.0f);
    EXPECT_TRUE(std::isinf(numbers.max));
    EXPECT_FLOAT_EQ(numbers.step, 0.0f);
    EXPECT_FLOAT_EQ(numbers.value, 0.0f);
}

TEST(LayoutReader, TrackCopiesAreNamedAndBoundWithTheirParameter) {
    LayoutReader r;
    r.parse(R"(<parameters><d name="Delay" nTracks="3" style="external"/><g name="Gain"/>
               </parameters><template><knob name="k" size="1,1,1,1" parameter="Delay"/>
               <knob name="g" size="1,1,1,1" parameter="Gain"/></template>)");
    // Three tracks make the parameter itself plus two copies numbered from 1. They share its
    // style, so they stay together behind the unstyled Gain.
    EXPECT_EQ(names(r), (std::vector<std::string>{"Gain#0", "Delay#1", "Delay1#2", "Delay2#3"}));
    std::vector<int> tags;
    for (const ParameterDescriptor& d : r.descriptors())
        tags.push_back(d.tag);
    // Knob k has tag 0 and names Delay at index 1, so tag 0 goes to indices 1, 2 and 3. Knob g has
    // tag 1, which goes to Gain alone.
    EXPECT_EQ(tags, (std::vector<int>{1, 0, 0, 0}));
    // The control refers to the first of the three tracks, not to a copy.
    EXPECT_EQ(r.controls()[0].parameter, 1);
    for (const ParameterDescriptor& d : r.descriptors())
        EXPECT_EQ(d.nTracks, std::string(d.name) == "Gain" ? 0 : 3);
}

TEST(LayoutReader, TrackCopiesBeyondTheLastDescriptorAreNotWritten) {
    // The copies of Last were replaced by earlier definitions, so nothing follows it.
    LayoutReader r;
    r.parse(R"(<parameters><a name="Last1"/><b name="Last2"/><c name="Last" nTracks="3"/>
               </parameters><template><knob name="k" parameter="Last"/></template>)");
    EXPECT_EQ(names(r), (std::vector<std::string>{"Last1#0", "Last2#1", "Last#2"}));
    // Last stands at index 2 of three descriptors. Its three tracks would take the tag to indices
    // 2, 3 and 4, and the last two lie past the end of the list, so only index 2 is written.
    EXPECT_EQ(r.descriptors()[2].tag, 0);
}

// A missing or negative id becomes 1000 plus the bitmap's place counted from 1: the third bitmap
// gets 1003 even when the second brought its own id 7. For a repeated name the first definition
// wins, unlike parameters and controls, where the later one replaces the earlier.
TEST(LayoutReader, BitmapsAreKeyedByNameAndNumberedWhenWithoutId) {
    struct Case {
        const char* body;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {R"(<bitmap name="a"/><bitmap name="b"/><bitmap name="c"/>)", {1001, 1002, 1003}},
        {R"(<bitmap name="a" id="1000"/><bitmap name="a" id="1009"/>)", {1000}},
        {R"(<bitmap name="a" id="-5"/><bitmap name="b" id="7"/><bitmap name="c"/>)",
         {1001, 7, 1003}},
        // Only a direct child named bitmap declares one.
        {R"(<image name="x" id="5"/><bitmap name="y" id="6"><bitmap name="z" id="8"/></bitmap>)",
         {6}},
    };
    for (const Case& c : cases) {
        LayoutReader r;
        r.parse(std::string("<resources>") + c.body + "</resources>");
        EXPECT_EQ(bitmapIds(r), c.ids) << c.body;
    }
}

TEST(LayoutReader, TemplatesSetTheBackground) {
    LayoutReader r;
    r.parse(R"(<resources><bitmap name="one" id="1000"/><bitmap name="two" id="1001"/></resources>
               <template name="main" background="one"/><template name="other" background="two"/>
               <template name="main" background="one"/>)");
    // The second "main" adds no third entry.
    ASSERT_EQ(r.templates().size(), 2u);
    EXPECT_EQ(r.templates()[0].background, "one");
    // The background follows the template read last, even a repeated one: "other" had set 1001,
    // and the second "main" sets it back to 1000.
    EXPECT_EQ(r.backgroundId(), 1000);

    r.parse(R"(<template name="late" background="undeclared"/>)");
    // An unknown bitmap name gives -1 instead of leaving the 1000 of the earlier document in
    // place.
    EXPECT_EQ(r.backgroundId(), -1);
}

// One control for each way an attribute can be complete, missing, short, malformed or out of
// range. None of these is an error; the affected fields fall back to their defaults.
TEST(LayoutReader, ControlAttributes) {
    LayoutReader r;
    r.parse(R"(<resources><bitmap name="bg" id="1001"/><bitmap name="h" id="1002"/></resources>
      <template>
        <knob name="all" size="1,2,3,4" background="bg" handle="h" style="horizontal"
              fontsize="12" fgColor="255,0,0,0" bgColor="1,2,3" group=""/>
        <knob name="nosize" background="" handle="missing"/>
        <knob name="partial" size="5, 6" fontsize="x"/>
        <knob name="oddcomma" size="7 ,8,9,9"/>
        <knob name="huge" size="99999999999,-99999999999,-1,-1"/>
        <template><inner name="nested" size="0,0,1,1"/></template>
      </template>)");
    std::vector<std::string> seen;
    for (const ControlRecord& c : r.controls())
        seen.push_back(c.name);
    // The inner template is recorded as a control with an empty name, and its child follows it in
    // the same flat list. The outer template is not recorded.
    EXPECT_EQ(seen, (std::vector<std::string>{"all", "nosize", "partial", "oddcomma", "huge", "",
                                              "nested"}));
    const auto& c = r.controls();
    auto box = [](const ControlRecord& x) {
        return std::vector<int>{x.left, x.top, x.width, x.height};
    };
    EXPECT_EQ(box(c[0]), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(c[0].backgroundId, 1001);
    EXPECT_EQ(c[0].handleId, 1002);
    EXPECT_STREQ(c[0].style, "horizontal");
    EXPECT_EQ(c[0].fontSize, 12);
    EXPECT_STREQ(c[0].foregroundColor, "255,0,0,0");
    EXPECT_STREQ(c[0].backgroundColor, "1,2,3");
    // An empty group name means no group, the same as a missing attribute.
    EXPECT_EQ(c[0].groupIndex, -1);
    // Without a size the position is 0,0 and the extent -1,-1.
    EXPECT_EQ(box(c[1]), (std::vector<int>{0, 0, -1, -1}));
    EXPECT_EQ(c[1].backgroundId, -1);
    EXPECT_EQ(c[1].handleId, -1);
    // A blank after the comma is skipped. The list ends after two numbers, so width and height
    // keep -1.
    EXPECT_EQ(box(c[2]), (std::vector<int>{5, 6, -1, -1}));
    EXPECT_EQ(c[2].fontSize, -1);
    // A blank before the comma ends the reading: 7 is taken, and top, width and height keep their
    // defaults although three more numbers follow.
    EXPECT_EQ(box(c[3]), (std::vector<int>{7, 0, -1, -1}));
    // Numbers outside the int range are clamped to its ends and do not wrap around.
    EXPECT_EQ(box(c[4]), (std::vector<int>{INT32_MAX, INT32_MIN, -1, -1}));
    EXPECT_STREQ(c[5].kind, "template");
    EXPECT_STREQ(c[6].kind, "inner");
    // The tag counts the controls before it; a template inside a template is one of them.
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_EQ(c[i].tag, int(i));
}

// Binding happens once, when the control is read. B gets its number only after knob "two" has
// passed, and the later numbering does not go back to that control.
TEST(LayoutReader, ControlsBindOnlyToParametersAlreadyNumbered) {
    LayoutReader r;
    r.parse(R"(<parameters><a name="A"/></parameters>
      <template><knob name="one" parameter="A"/><knob name="two" parameter="B"/></template>
      <parameters><b name="B"/></parameters>)");
    EXPECT_EQ(r.controls()[0].parameter, 0);
    EXPECT_EQ(r.controls()[1].parameter, -1);
}

TEST(LayoutReader, GroupsCountTheirMembers) {
    LayoutReader r;
    r.parse(R"(<template><button name="a" group="sel"/><button name="x" group="other"/>
               <button name="b" group="sel"/><button name="c" group="sel"/></template>)");
    std::vector<int> indices;
    for (const ControlRecord& c : r.controls())
        indices.push_back(c.groupIndex);
    // The index is the count of earlier members of the same group: a, b and c get 0, 1 and 2 in
    // "sel", while x starts again at 0 in "other".
    EXPECT_EQ(indices, (std::vector<int>{0, 0, 1, 2}));
}

// A tag is the length of the list at the moment the control is read, before a replacement is made.
// The slider sees one control and takes tag 1, yet it lands in the slot of the first A, so the
// list does not grow.
TEST(LayoutReader, ARepeatedControlNameReplacesTheRecordAndKeepsItsOwnTag) {
    LayoutReader r;
    r.parse(R"(<template><knob name="A" size="1,1,1,1"/><slider name="A" size="2,2,2,2"/>
               <knob size="0,0,1,1"/><led size="0,0,2,2"/><knob name="B"/></template>)");
    ASSERT_EQ(r.controlCount(), 3);
    const auto& c = r.controls();
    EXPECT_STREQ(c[0].kind, "slider");
    EXPECT_EQ(c[0].tag, 1);
    EXPECT_STREQ(c[1].kind, "led"); // two unnamed controls share a name too
    // The unnamed knob is added with tag 1. The led then sees two controls, takes tag 2 and
    // replaces the knob in slot 1.
    EXPECT_EQ(c[1].tag, 2);
    // The list still holds two controls when B arrives, so B shares tag 2 with the led. Tags need
    // not be unique, nor equal to the position, once names repeat.
    EXPECT_EQ(c[2].tag, 2);
}

TEST(LayoutReader, OverlongTextsAreCutAtTheirFields) {
    // Longer than any of the fields checked below; the element name of 100 characters exceeds its
    // own limit too.
    const std::string long300(300, 'x');
    LayoutReader r;
    r.parse("<parameters><p name=\"" + long300 + "\" label=\"" + long300 +
            "\"/></parameters><template><" + std::string(100, 'k') + " name=\"" + long300 +
            "\" style=\"" + long300 + "\" fgColor=\"" + long300 + "\" bgColor=\"" + long300 +
            "\" group=\"" + long300 + "\" parameter=\"" + long300 + "\"/></template>");
    const ParameterDescriptor& d = r.descriptors()[0];
    EXPECT_EQ(std::strlen(d.name), 63u);
    EXPECT_EQ(std::strlen(d.label), 63u);
    const ControlRecord& c = r.controls()[0];
    struct Field {
        const char* text;
        std::size_t expected;
    };
    const Field fields[] = {{c.name, 63},
                            {c.kind, 63},
                            {c.style, 127},
                            {c.foregroundColor, 31},
                            {c.backgroundColor, 31},
                            {c.group, 63}};
    // strlen also shows that the cut texts are terminated, since it would otherwise run on into
    // the next field.
    for (const Field& f : fields)
        EXPECT_EQ(std::strlen(f.text), f.expected);
    // The over-long reference meets the over-long definition, both cut the same way.
    EXPECT_EQ(c.parameter, 0);
}

TEST(LayoutReader, DocumentsOfOneReaderFormOneStream) {
    LayoutReader r;
    r.parse(ExampleLayout);
    r.parse(R"(<parameters><p name="Second"/></parameters>
               <resources><bitmap name="extra"/></resources>
               <template><knob name="k2" parameter="Gain"/></template>)");
    // All parameters so far are sorted again: the unstyled newcomer goes first.
    EXPECT_EQ(names(r), (std::vector<std::string>{"Second#0", "Gain#1"}));
    // "extra" has no id and is the third bitmap of the stream, hence 1003.
    EXPECT_EQ(bitmapIds(r), (std::vector<int>{1000, 1005, 1003}));
    ASSERT_EQ(r.controlCount(), 1);
    EXPECT_STREQ(r.controls()[0].name, "k2");
    // Gain was parameter 0 after the first document. The second sort moved it to 1, and k2 is
    // bound after that sort.
    EXPECT_EQ(r.controls()[0].parameter, 1);
    EXPECT_EQ(r.controls()[0].tag, 0);
}

// A document need not be complete in itself. The knob becomes a control only because the template
// opened by the first call is still its parent in the second.
TEST(LayoutReader, AnOpenElementAtTheEndOfADocumentContainsTheNextDocument) {
    LayoutReader r;
    r.parse("<template name=\"open\">");
    r.parse("<knob name=\"inside\" size=\"1,2,3,4\"/>");
    ASSERT_EQ(r.controlCount(), 1);
    EXPECT_STREQ(r.controls()[0].name, "inside");
    // "start" is the bottom entry of the stack, below the elements that the documents open.
    EXPECT_EQ(r.elementStack(), (std::vector<std::string>{"start", "template"}));
}

TEST(LayoutReader, SyntaxErrorsNameTheParserTextAndTheLineOfTheStream) {
    struct Case {
        const char* first;
        const char* second;
        const char* expected;
    };
    const Case cases[] = {
        {"", "<?xml version=\"1.0\"?><a/>", "at line 1"},
        {"", "<a>\n\n\n\n\n\n</b>", "mismatched tag at line 7"},
        {"<a/>\n<b/>\n", "<c>\n</d>", "mismatched tag at line 4"},
        {"", "<a x=\"1\" x=\"2\"/>", "duplicate attribute at line 1"},
        {"", "<a>&undefined;</a>", "undefined entity at line 1"},
    };
    for (const Case& c : cases) {
        LayoutReader r;
        r.parse(c.first);
        const std::string error = errorOf(r, c.second);
        // Looks for a part of the message, so other text around it does not matter.
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.second << " gave " << error;
    }
}

// An error does not undo the work done before it: the parameter and the control read ahead of the
// wrong closing tag stay in their lists.
TEST(LayoutReader, ListsKeepWhatWasReadBeforeAnErrorAndTheNextDocumentReadsAgain) {
    LayoutReader r;
    EXPECT_NE(errorOf(r, R"(<parameters><p name="Kept"/></parameters><template><k name="c"/>
                            </wrong>)"),
              "no error");
    EXPECT_EQ(r.descriptorCount(), 1);
    EXPECT_EQ(r.controlCount(), 1);
    r.parse(ExampleLayout);
    // The template left open by the failed document is gone. Were it still the parent, the
    // template "main" would be recorded as a control as well.
    EXPECT_EQ(r.controlCount(), 1);
    // Parameters add up over the error: Kept and Gain.
    EXPECT_EQ(r.descriptorCount(), 2);
}

TEST(LayoutReader, TheFirstZeroByteEndsTheDocument) {
    LayoutReader r;
    std::string text = "<template><knob name=\"a\"/></template>";
    // The zero byte is added as a counted string, since a literal would end at it. Were the text
    // behind it read, the parse would fail.
    text += std::string(1, '\0') + "<unbalanced garbage";
    r.parse(text);
    EXPECT_EQ(r.controlCount(), 1);
}

TEST(LayoutReader, LongDocumentsAreReadInPiecesWithLinesCountedAcrossThem) {
    std::string text = "<template>\n";
    for (int i = 0; i < 200; ++i)
        text += "<knob name=\"k" + std::to_string(i) + "\" size=\"1,2,3,4\"/>\n";
    text += "</template>\n</nope>";
    LayoutReader r;
    const std::string error = errorOf(r, text);
    EXPECT_EQ(r.controlCount(), 200);
    EXPECT_NE(error.find("at line 203"), std::string::npos) << error;
}

TEST(LayoutReader, HostileDocumentsAreRefusedWithinBounds) {
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    std::string manyControls = "<template>";
    // Counts up to and including the limit, which makes one control too many. The names differ
    // because a repeated name would replace a record and the list would not grow.
    for (std::size_t i = 0; i <= LayoutReader::MaxControls; ++i)
        manyControls += "<k name=\"" + std::to_string(i) + "\"/>";
    // The first text is well formed and only seven bytes over the limit, so its length alone is
    // the reason for the error.
    const Case cases[] = {
        {"too long", "<a>" + std::string(LayoutReader::MaxDocumentBytes, ' ') + "</a>",
         "layout document too large"},
        {"too many tracks", R"(<parameters><p name="T" nTracks="2000000000"/></parameters>)",
         "too many parameters"},
        // A name at the length limit gives every copy the same cut name: no copy adds a
        // parameter, so only the count of tracks itself can stop the document.
        {"too many tracks of one long name",
         "<parameters><p name=\"" + std::string(100, 'N') +
             "\" nTracks=\"2000000000\"/></parameters>",
         "too many parameters"},
        {"too many controls", manyControls, "too many controls"},
        {"entities in a document", R"(<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>)", "at line 1"},
    };
    for (const Case& c : cases) {
        LayoutReader r;
        const std::string error = errorOf(r, c.text);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        // The failed document must leave neither an open element nor old controls behind, or the
        // count would not be 1.
        r.parse("<template><knob name=\"after\"/></template>"); // and the reader goes on
        ASSERT_EQ(r.controlCount(), 1) << c.what;
        EXPECT_STREQ(r.controls()[0].name, "after");
    }
}

namespace {

// The classic exponential entity document: a billion expansions of a short text.
std::string billionLaughs() {
    std::string doc = "<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    // Each level refers ten times to the one below: lol has 3 bytes, lol1 expands to 30, lol2 to
    // 300 and lol9 to 3,000,000,000. The document itself stays tiny.
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doc += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<lolz>&lol9;</lolz>";
}

// Adds up the text handed to the handler, so a test can tell whether anything was expanded.
struct CountingParser : XmlParser {
    CountingParser() : XmlParser(true) {}
    void characterData(const char*, int length) override { bytes += length; }
    long bytes = 0;
};

} // namespace

TEST(LayoutReader, EntityExpansionIsRefusedAtOnce) {
    const std::string doc = billionLaughs();
    {
        LayoutReader r;
        const std::string error = errorOf(r, doc);
        EXPECT_NE(error.find("at line 1"), std::string::npos) << error;
    }
    // The parser alone, where a document type declaration is legal, refuses the declarations.
    CountingParser p;
    EXPECT_FALSE(p.parse(doc.data(), int(doc.size()), true));
    EXPECT_STREQ(p.errorText(), "entity declarations are not accepted");
    EXPECT_EQ(p.currentLineNumber(), 2);
    EXPECT_EQ(p.bytes, 0);
}

// An object made with false can still be called: parse reports failure and the line number is 0.
TEST(XmlParser, WithoutCreateThereIsNoParser) {
    XmlParser p(false);
    EXPECT_FALSE(p.created());
    EXPECT_FALSE(p.parse("<a/>", 4, true));
    EXPECT_EQ(p.currentLineNumber(), 0);
}

// The handlers write what they receive into one string, which checks the kinds of event, their
// arguments and their order together.
TEST(XmlParser, HandlersReceiveTheEventsAndTheirExceptionsLeaveParse) {
    struct Recording : XmlParser {
        Recording() : XmlParser(true) {}
        void startElement(const char* name, const char** attributes) override {
            events += std::string("<") + name;
            // Names and values alternate in the array and a null pointer ends it, hence the step
            // of two.
            for (int i = 0; attributes[i]; i += 2)
                events += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
            if (std::strcmp(name, "boom") == 0)
                throw std::runtime_error("from a handler");
        }
        void endElement(const char* name) override { events += std::string("</") + name; }
        // The text comes with a length and must not be read as a terminated string.
        void characterData(const char* text, int length) override {
            events += "[" + std::string(text, std::size_t(length)) + "]";
        }
        void processingInstruction(const char* target, const char* data) override {
            events += std::string("?") + target + ":" + data;
        }
        std::string events;
    } p;
    const std::string text = "<root><a x=\"1\">t<?pi d?><b/></a>";
    // Passed as not final, because root is still open at the end of the text.
    EXPECT_TRUE(p.parse(text.data(), int(text.size()), false));
    // An empty element such as b gives a start and an end event.
    EXPECT_EQ(p.events, "<root<a x=1[t]?pi:d<b</b</a");
    // boom continues the same stream inside root. The exception has to pass through the parser to
    // the caller with its type unchanged.
    EXPECT_THROW(p.parse("<boom/>", 7, false), std::runtime_error);
}
