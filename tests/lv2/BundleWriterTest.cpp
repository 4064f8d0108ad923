// The generator's Turtle: module texts cannot break out of literals or IRIs, numbers read back
// as the same floats, and a bundle written for a module with hostile names still parses and
// validates, with the names intact.
#include "BundleWriter.h"

#include "Processes.h"
#include "Turtle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>

namespace kyxlv2 {
namespace {

TEST(Turtle, StringsEscapeWhatWouldEndOrBreakALiteral) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Drive", "\"Drive\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"two\nlines\r\t", "\"two\\nlines\\r\\t\""},
        {std::string("nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
        {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""}, // valid UTF-8 kept
        {"bad \xFF byte", "\"bad \\uFFFD byte\""},
        {"cut \xC3", "\"cut \\uFFFD\""},
        {"overlong \xC0\xAF", "\"overlong \\uFFFD\\uFFFD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(turtleString(c.in), c.out) << c.in;
    }
}

// Escaping works byte by byte with upper-case hex, so the two UTF-8 bytes C3 A9 become %C3%A9. The
// colon is escaped as well, which matters because the plug-in's URI uses bare colons to separate
// its components.
TEST(Turtle, IriComponentsKeepOnlyUnreservedCharacters) {
    EXPECT_EQ(iriComponent("Tessaloom"), "Tessaloom");
    EXPECT_EQ(iriComponent("A b>c<d\"e{f}|g^h`i\\j"), "A%20b%3Ec%3Cd%22e%7Bf%7D%7Cg%5Eh%60i%5Cj");
    EXPECT_EQ(iriComponent("x:y/z#w"), "x%3Ay%2Fz%23w");
    EXPECT_EQ(iriComponent("\xC3\xA9-._~"), "%C3%A9-._~");
}

TEST(Turtle, NumbersAreTurtleDecimalsThatReadBackExactly) {
    // Sign and exponent are optional, but the point needs digits on both sides, so "1" or "1e-07"
    // would not match.
    const std::regex turtleNumberSyntax(R"([+-]?[0-9]+\.[0-9]+([eE][+-]?[0-9]+)?)");
    const float values[] = {0.0f,      1.0f,         0.5f,       0.2f,        0.4f,
                            0.6f,      0.8f,         0.5666667f, 1e-7f,       3e-45f,
                            0.999999f, 123456789.0f, -0.5f,      1.0f / 3.0f, 0.66666675f};
    for (const float v : values) {
        const std::string text = turtleNumber(v);
        EXPECT_TRUE(std::regex_match(text, turtleNumberSyntax)) << text;
        // Compared for exact equality, not within a tolerance: strtof must return the same float,
        // even for the subnormal 3e-45f.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    }
    // The text is the short form, not 0.200000003, although both read back as the same float.
    EXPECT_EQ(turtleNumber(0.2f), "0.2");
    EXPECT_EQ(turtleNumber(1.0f), "1.0");
    // NaN stays out of the loop above because it never compares equal to itself. A Turtle decimal
    // has no spelling for it, so zero is written.
    EXPECT_EQ(turtleNumber(NAN), "0.0");
}

TEST(Turtle, PortSymbolsAreIdentifiers) {
    // Letters are lowered and each run of other characters shrinks to one underscore, dropped at
    // the end: "Speaker On/Off" gives speaker_on_off, and the two bytes of the accented letter
    // after "caf" vanish. A leading digit gets an underscore in front, and a name with nothing
    // usable left becomes "param".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bass", "bass"},       {"Speaker On/Off", "speaker_on_off"},
        {"3 Band", "_3_band"},  {"  --  ", "param"},
        {"", "param"},          {"Gain\" ; lv2:index 9", "gain_lv2_index_9"},
        {"caf\xC3\xA9", "caf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portSymbol(c.in), c.out) << c.in;
    }
}

// The stream closes on return, so the text is on disk before a tool is started on it. Binary mode
// keeps the line ends as generated.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A module whose texts try to end literals and IRIs and add statements of their own.
ModuleDescription hostileModule() {
    ModuleDescription d;
    d.vendor = "Evil> ; a <urn:x> . \"Co\"";
    d.effectId = 0x0A3E2220; // bytes that are no letters: written as hex
    d.version = 3;
    // One audio input, one audio output and three controls, in step with the two audio symbols and
    // the three parameters set below.
    d.ports = {1, 1, 3};
    d.audioSymbols = {"in_1", "out_1"};
    d.audioNames = {"In 1", "Out 1"};
    ParameterDescription gain;
    gain.name = "Gain\" ; lv2:index 99 ; #";
    // A label no unit of the vocabulary has, which would be a printf format of its own.
    gain.label = "%n\" ;\\";
    gain.symbol = "gain";
    gain.values = PortValues::Plain;
    // Minimum, maximum and step count. The gain has no steps; the mode's two steps below make
    // three values, one for each of its points.
    gain.scale = {-6.0f, 6.0f, 0};
    gain.defaultValue = -3.0f;
    ParameterDescription mode;
    mode.name = "Mode \xFF";
    mode.symbol = "mode";
    mode.values = PortValues::StepNumbers;
    mode.scale = {0.0f, 2.0f, 2};
    mode.integer = true;
    mode.points = {{0.0f, "a\"b"}, {1.0f, "c>d"}, {2.0f, "e\\f"}};
    ParameterDescription on;
    on.name = "On";
    on.symbol = "on";
    on.values = PortValues::StepNumbers;
    on.scale = {0.0f, 1.0f, 1};
    on.integer = true;
    on.points = {{0.0f, "off"}, {1.0f, "on"}};
    d.parameters = {gain, mode, on};
    // Each program's values follow the order of the parameters and are in port units: the first
    // sets gain to -3, mode to 1 and on to 1.
    d.programs = {{"First \"one\"", {-3.0f, 1.0f, 1.0f}}, {"Line\nbreak", {6.0f, 0.0f, 0.0f}}};
    return d;
}

TEST(BundleWriter, HostileModuleTextsStayInsideTheirLiterals) {
    const ModuleDescription d = hostileModule();
    lv2test::TempDir root;
    const std::string bundle = root.path("Hostile.lv2");
    // The directory has to exist first, since an ofstream creates files but not their parent
    // directories.
    std::filesystem::create_directory(bundle);
    // Hostile.so is only a name in the data here; the bundle gets just the three Turtle files.
    const BundleFiles files{"Hostile.so", "Hostile.ttl", "presets.ttl"};
    writeFile(bundle + "/manifest.ttl", manifestTtl(d, files));
    writeFile(bundle + "/Hostile.ttl", pluginTtl(d, {"Name \"quoted\"", "AmplifierPlugin"}));
    writeFile(bundle + "/presets.ttl", presetsTtl(d));

    for (const char* file : {"manifest.ttl", "Hostile.ttl", "presets.ttl"}) {
        const auto parsed = lv2test::runProcess({"sordi", bundle + "/" + file});
        EXPECT_EQ(parsed.status, 0) << file << ": " << parsed.output;
    }
    const auto valid = lv2test::runProcess({"lv2_validate", bundle + "/manifest.ttl",
                                            bundle + "/Hostile.ttl", bundle + "/presets.ttl"});
    EXPECT_NE(valid.output.find("Found 0 errors"), std::string::npos) << valid.output;

    // The vendor passes through iriComponent and the id becomes eight hex digits with the leading
    // zero kept. The vendor's own colon turns into %3A, so it cannot be taken for a separator.
    EXPECT_EQ(d.uri(), "urn:kyx:Evil%3E%20%3B%20a%20%3Curn%3Ax%3E%20.%20%22Co%22:0A3E2220");
    // LV2_PATH lists directories that contain bundles, hence the root and not Hostile.lv2 itself.
    // Setting it replaces the default search path, so the system bundles have to be added back.
    const auto info = lv2test::runProcess({"lv2info", d.uri()},
                                          {"LV2_PATH=" + root.path() + ":" + LV2_SYSTEM_BUNDLES});
    ASSERT_EQ(info.status, 0) << info.output;
    // lv2info prints the decoded literals, so the expected texts from here on are the module's raw
    // names without Turtle escapes.
    EXPECT_NE(info.output.find("Name:        Gain\" ; lv2:index 99 ; #"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Author:            Evil> ; a <urn:x> . \"Co\""), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("1.0 = \"c>d\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Minimum:     -6.000000"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("First \"one\""), std::string::npos) << info.output;
    // Exactly the ports described: three controls and two audio ports, nothing injected.
    EXPECT_EQ(info.output.find("Port 5:"), std::string::npos) << info.output;
    // Ports are numbered from zero, so the last of five is Port 4.
    EXPECT_NE(info.output.find("Port 4:"), std::string::npos) << info.output;
}

// A host prints a port's value with its unit's render text as a printf format: a label of the
// module's own may add no conversion of its own.
TEST(BundleWriter, AUnitTheVocabularyLacksRendersTheLabelWithOneConversion) {
    const std::string ttl = pluginTtl(hostileModule(), {"Hostile", "", ""});
    // Two escapes apply in turn: the label's percent sign is doubled for printf, then the quote
    // and backslash are escaped for Turtle. The leading %f is left as the one conversion.
    EXPECT_NE(ttl.find("units:render \"%f %%n\\\" ;\\\\\""), std::string::npos) << ttl;
    // The symbol is not a format, so its percent sign stays single.
    EXPECT_NE(ttl.find("units:symbol \"%n\\\" ;\\\\\""), std::string::npos) << ttl;
    // Step numbers have no unit: only the gain's port has one.
    EXPECT_EQ(ttl.find("units:unit"), ttl.rfind("units:unit")) << ttl;
    // The vocabulary's units are named as it names them.
    ModuleDescription d = hostileModule();
    // The gain keeps its hostile label, but a named unit takes precedence and no render text is
    // written from the label.
    d.parameters[0].unit = "db";
    const std::string named = pluginTtl(d, {"Hostile", "", ""});
    EXPECT_NE(named.find("units:unit units:db ;"), std::string::npos) << named;
    EXPECT_EQ(named.find("units:render"), std::string::npos) << named;
}

TEST(BundleWriter, UnitLabelsOfTheVocabulary) {
    // Surrounding spaces are ignored, but case counts and the whole label must match: " s " is
    // found, "MS" and "dB/oct" are not. An empty result means the vocabulary has no such unit.
    const struct {
        const char* label;
        const char* unit;
    } cases[] = {{"dB", "db"}, {"%", "pc"}, {"Hz", "hz"}, {"kHz", "khz"}, {"ms", "ms"},
                 {" s ", "s"}, {"db", ""},  {"MS", ""},   {"", ""},       {"dB/oct", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(unitName(c.label), c.unit) << c.label;
    }
}

TEST(BundleWriter, ThePluginsVersionIsTheReleasesMinorAndMicroNumber) {
    // Exactly three unsigned numbers are required, and one too large for an int is refused. The
    // first is checked but not kept: "2.14.3" gives minor 14 and micro 3.
    const struct {
        const char* text;
        std::optional<ReleaseVersion> version;
    } cases[] = {
        {"1.0.0", ReleaseVersion{0, 0}},
        {"2.14.3", ReleaseVersion{14, 3}},
        {"1.0", std::nullopt},
        {"1.0.0.1", std::nullopt},
        {"1.-2.0", std::nullopt},
        {"1.x.0", std::nullopt},
        {"1.99999999999.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parseReleaseVersion(c.text);
        // A mismatch ends the test here, so inside the branch below c.version is known to hold a
        // value too.
        ASSERT_EQ(got.has_value(), c.version.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->minor, c.version->minor) << c.text;
            EXPECT_EQ(got->micro, c.version->micro) << c.text;
        }
    }
    BundleOptions options{"Hostile", "", ""};
    options.version = ReleaseVersion{14, 3};
    const std::string ttl = pluginTtl(hostileModule(), options);
    // The match spans the line break and the indentation, so a change to the generator's layout
    // has to be made here as well.
    EXPECT_NE(ttl.find("lv2:minorVersion 14 ;\n    lv2:microVersion 3 ;"), std::string::npos)
        << ttl;
    // Without a release, the module's own version number.
    const std::string fallback = pluginTtl(hostileModule(), {"Hostile", "", ""});
    // The micro number is 3 in both texts, from the release above and from d.version here; the
    // minor number, 14 against 0, tells them apart.
    EXPECT_NE(fallback.find("lv2:minorVersion 0 ;\n    lv2:microVersion 3 ;"), std::string::npos)
        << fallback;
}

TEST(BundleWriter, TheUiIsDescribedOnlyForAModuleWithAnEditorAndAUiLibrary) {
    const struct {
        bool hasEditor;
        const char* uiBinary;
        bool described;
    } cases[] = {
        {true, "Hostile_ui.so", true},
        {false, "Hostile_ui.so", false}, // the record's editor flag is clear
        {true, "", false},               // no UI library built
    };
    for (const auto& c : cases) {
        ModuleDescription d = hostileModule();
        d.hasEditor = c.hasEditor;
        const std::string ttl = pluginTtl(d, {"Hostile", "", c.uiBinary});
        // Comparing the search result with the expected flag checks presence and absence in one
        // line, so the two negative cases need no branch.
        EXPECT_EQ(ttl.find("ui:X11UI") != std::string::npos, c.described) << ttl;
        EXPECT_EQ(ttl.find("ui:ui <" + uiUri(d.uri()) + ">") != std::string::npos, c.described)
            << ttl;
        if (c.described) {
            EXPECT_NE(ttl.find("ui:binary <Hostile_ui.so>"), std::string::npos) << ttl;
        }
    }
}

} // namespace
} // namespace kyxlv2
