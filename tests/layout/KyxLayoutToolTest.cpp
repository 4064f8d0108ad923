// kyx-layout run as a process, as an integrator runs it.
#include "LayoutTestDocuments.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the pipe could not be opened, and on POSIX also when the process did
// not exit normally, so it never equals the 0, 1 or 2 that the tests expect. The lines hold
// standard output and standard error together, without line endings.
struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;
};

// Keeps a path with spaces one argument. Nothing inside is escaped, so the text must hold no
// double quote, nor characters that a POSIX shell expands within double quotes.
std::string quote(const std::string& s) {
    return "\"" + s + "\"";
}

ToolRun run(const std::string& arguments) {
    ToolRun r;
    const std::string command = quote(KYX_LAYOUT_PATH) + " " + arguments + " 2>&1";
#ifdef _WIN32
    // cmd.exe strips the first and last quote of a command line like this one, so an extra outer
    // pair is added for it to remove: the quotes around the tool's path and its arguments survive.
    FILE* pipe = _popen(("\"" + command + "\"").c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe)
        return r;
    std::string out;
    char buffer[4096];
    // Reads to the end of the output before closing, so the tool is never cut off while still
    // writing. A short read appends just the n bytes received.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
#ifdef _WIN32
    r.status = _pclose(pipe);
#else
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: the code must be extracted, and exists only
    // after a normal exit.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Drops the carriage return of a CRLF ending, so the expected texts need no platform
        // variants. Empty lines are kept and count towards the number of lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        r.lines.push_back(line);
    }
    return r;
}

// Binary mode returns the bytes unchanged, which the stored form needs. A file that cannot be
// opened reads as an empty string, not as an error.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before a test starts the tool on it. Existing content is replaced.
void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// An existing directory is accepted and not emptied, so files of an earlier run stay until
// overwritten. Each test passes a name of its own and so shares no files with the others.
fs::path scratch(const char* name) {
    const fs::path dir = fs::path(LAYOUT_TEST_SCRATCH) / name;
    fs::create_directories(dir);
    return dir;
}

// The line counts from 1. The text is a part that the report must contain, not the whole message.
struct Expectation {
    long line;
    std::string text;
};

// The "<!-- expect: TEXT -->" comments of a broken document.
std::vector<Expectation> expectations(const fs::path& file) {
    std::vector<Expectation> out;
    std::istringstream in(readAll(file));
    long number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string marker = "<!-- expect: ";
        const std::size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        const std::size_t end = line.find(" -->", at);
        // With a marker at column 4 and the text "no size", the text starts at 4 + 13 = 17, the
        // closing is found at 24, and the length is 24 - 4 - 13 = 7. Only the first marker of a
        // line is read.
        out.push_back({number, line.substr(at + marker.size(), end - at - marker.size())});
    }
    return out;
}

// The path of the key file, not the key itself; it is passed after --key.
const std::string DevelopmentKey = DEVELOPMENT_KEY_FILE;

} // namespace

TEST(KyxLayout, CheckReportsEachFaultOfTheBrokenDocumentsAtItsLine) {
    int documents = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(BROKEN_LAYOUTS)) {
        if (entry.path().extension() != ".xml")
            continue;
        ++documents;
        const std::string file = entry.path().string();
        const std::vector<Expectation> expected = expectations(entry.path());
        ASSERT_FALSE(expected.empty()) << file << " has no expectation";
        const ToolRun r = run("check " + quote(file));
        EXPECT_EQ(r.status, 1) << file;
        // The search below only proves that expected reports are present; the equal count is what
        // catches additional ones.
        EXPECT_EQ(r.lines.size(), expected.size()) << file;
        for (const Expectation& e : expected) {
            const std::string prefix = file + ":" + std::to_string(e.line) + ": ";
            bool found = false;
            for (const std::string& line : r.lines)
                found = found || (line.rfind(prefix, 0) == 0 && line.find(e.text) != line.npos);
            EXPECT_TRUE(found) << "expected " << prefix << e.text;
        }
        if (r.lines.size() != expected.size())
            for (const std::string& line : r.lines)
                ADD_FAILURE() << "reported " << line;
    }
    // Without this, an empty directory would pass, since the loop would check nothing.
    EXPECT_GT(documents, 0) << "no documents in " << BROKEN_LAYOUTS;
}

TEST(KyxLayout, CleanDocumentsPassTheCheckWithOneLineOfWhatTheyHold) {
    const fs::path dir = scratch("clean");
    writeAll(dir / "example.xml", ExampleLayout);
    struct Case {
        std::string file;
        const char* summary;
    };
    for (const Case& c :
         {Case{(dir / "example.xml").string(), "1 controls, 2 bitmaps, 1 parameters: no problems"},
          Case{SAMPLE_LAYOUT, "33 controls, 20 bitmaps, 8 parameters: no problems"}}) {
        const ToolRun r = run("check " + quote(c.file));
        EXPECT_EQ(r.status, 0) << c.file;
        // Comparing the whole vector demands exactly one line. The totals are literal: a control,
        // bitmap or parameter added to either document needs a new summary here.
        EXPECT_EQ(r.lines, std::vector<std::string>{c.summary}) << c.file;
    }
}

// Files that are not a document's text, or not there, and the stored form under a wrong key:
// each is one line naming the file, with the exit status, and decrypt writes nothing.
TEST(KyxLayout, FilesThatAreNoDocumentAreNamedForWhatTheyAre) {
    const fs::path dir = scratch("tricky");
    const std::string key = quote(DevelopmentKey);
    const fs::path wrongKey = dir / "wrong.key", stored = dir / "stored.bin";
    // This must remain a key file that the tool accepts. A malformed one ends with status 2, as
    // bad.key does in the usage test, and the cases below expect status 1.
    writeAll(wrongKey, "# not the development key\n00112233445566778899aabbccddeeff\n");
    writeAll(dir / "example.xml", ExampleLayout);
    writeAll(dir / "empty.xml", "");
    writeAll(dir / "comments.xml", "<!-- nothing but a comment -->\n\n");
    // Asserted, because several cases below read the stored file.
    ASSERT_EQ(run("encrypt --key " + key + " " + quote((dir / "example.xml").string()) + " " +
                  quote(stored.string()))
                  .status,
              0);
    const auto at = [&](const char* name) { return (dir / name).string(); };
    struct Case {
        std::string arguments;
        std::string output; // the one line printed
        int status;
    };
    // Status 1 stands for a document that fails, status 2 for a key file that cannot be read; the
    // latter message starts with the tool's name, not the document's.
    const Case cases[] = {
        {"check " + quote(at("empty.xml")),
         at("empty.xml") + ": an empty document: no element in it", 1},
        {"check " + quote(at("comments.xml")),
         at("comments.xml") + ": an empty document: no element in it", 1},
        {"check " + quote(stored.string()),
         stored.string() + ": looks like a stored (encrypted) layout: check it with --key and "
                           "the key file it was encrypted with",
         1},
        {"check --key " + quote(wrongKey.string()) + " " + quote(stored.string()),
         stored.string() + ": not a stored layout under this key: a wrong key, or a document's "
                           "text (check that without --key)",
         1},
        {"check --key " + key + " " + quote(at("example.xml")),
         at("example.xml") + ": not a stored layout under this key: a wrong key, or a "
                             "document's text (check that without --key)",
         1},
        {"check " + quote(at("missing.xml")),
         at("missing.xml") + ": cannot be read: No such file or directory", 1},
        {"check " + quote(dir.string()), dir.string() + ": cannot be read: Is a directory", 1},
        {"check --key " + quote(at("missing.key")) + " " + quote(stored.string()),
         "kyx-layout: " + at("missing.key") +
             ": the key file cannot be read: No such file or directory",
         2},
        {"decrypt --key " + quote(wrongKey.string()) + " " + quote(stored.string()) + " " +
             quote(at("out.xml")),
         "kyx-layout: " + stored.string() + ": wrong key, or not a stored layout", 1},
        {"decrypt --key " + key + " " + quote(at("example.xml")) + " " + quote(at("out.xml")),
         "kyx-layout: " + at("example.xml") + ": wrong key, or not a stored layout", 1},
        {"decrypt --key " + key + " " + quote(at("missing.bin")) + " " + quote(at("out.xml")),
         "kyx-layout: " + at("missing.bin") + ": cannot be read: No such file or directory", 1},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        ASSERT_FALSE(r.lines.empty()) << c.arguments;
        EXPECT_EQ(r.lines[0], c.output) << c.arguments;
        // For status 2 only the first line is compared, and more may follow.
        if (c.status == 1) {
            EXPECT_EQ(r.lines.size(), 1u) << c.arguments;
        }
    }
    // The three decrypt cases name the same output file, so one look after the loop covers them
    // all.
    EXPECT_FALSE(fs::exists(dir / "out.xml"));
}

TEST(KyxLayout, DocumentsOfOneCheckFormOneStreamWithLinesCountedPerFile) {
    // The second document relies on the parameter of the first, as an editor's documents may.
    const fs::path dir = scratch("stream");
    writeAll(dir / "first.xml", "<parameters>\n<p name=\"Shared\"/>\n</parameters>\n");
    writeAll(dir / "second.xml",
             "<template>\n<knob name=\"k\" size=\"0,0,1,1\" parameter=\"Shared\"/>"
             "\n<knob name=\"j\" parameter=\"Shared\"/>\n</template>\n");
    const ToolRun r = run("check " + quote((dir / "first.xml").string()) + " " +
                          quote((dir / "second.xml").string()));
    EXPECT_EQ(r.status, 1);
    // A single line also shows that neither use of "Shared" was reported, although only the first
    // file declares it.
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], (dir / "second.xml").string() + ":3: control \"j\" has no \"size\"");
}

TEST(KyxLayout, EncryptAndDecryptRoundTripAndCheckReadsTheStoredForm) {
    const fs::path dir = scratch("crypt");
    const fs::path plain = dir / "plain.xml", stored = dir / "stored.bin", back = dir / "back.xml";
    writeAll(plain, ExampleLayout);
    const std::string key = quote(DevelopmentKey);
    ASSERT_EQ(
        run("encrypt --key " + key + " " + quote(plain.string()) + " " + quote(stored.string()))
            .status,
        0);
    const std::string bytes = readAll(stored);
    // The stored form consists of whole 16-byte blocks. The tag searched for next opens the plain
    // text, so finding it would mean the text was stored readably.
    EXPECT_EQ(bytes.size() % 16, 0u);
    EXPECT_EQ(bytes.find("<parameters>"), std::string::npos);
    ASSERT_EQ(
        run("decrypt --key " + key + " " + quote(stored.string()) + " " + quote(back.string()))
            .status,
        0);
    // The comparison is byte for byte, so anything added to fill the last block must be gone after
    // decryption.
    EXPECT_EQ(readAll(back), ExampleLayout);
    EXPECT_EQ(run("check --key " + key + " " + quote(stored.string())).status, 0);

    // The stored form of a broken document reports the same lines as its text.
    const fs::path broken = fs::path(BROKEN_LAYOUTS) / "missing-size.xml";
    const fs::path brokenStored = dir / "missing-size.bin";
    ASSERT_EQ(run("encrypt --key " + key + " " + quote(broken.string()) + " " +
                  quote(brokenStored.string()))
                  .status,
              0);
    const ToolRun r = run("check --key " + key + " " + quote(brokenStored.string()));
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], brokenStored.string() + ":3: control \"unsized\" has no \"size\"");
}

TEST(KyxLayout, UsageErrorsExitWithTwo) {
    const fs::path dir = scratch("usage");
    writeAll(dir / "bad.key", "0123");
    writeAll(dir / "doc.xml", ExampleLayout);
    const std::string doc = quote((dir / "doc.xml").string());
    // In order: no command, an unknown one, missing operands, --key without a value, an unknown
    // option, no key, no output file, and a key file with unusable content.
    const std::string cases[] = {
        "",
        "frobnicate",
        "check",
        "check --key",
        "check --verbose " + doc,
        "encrypt " + doc + " out.bin",
        "encrypt --key " + quote(DevelopmentKey) + " " + doc,
        "decrypt --key " + quote((dir / "bad.key").string()) + " " + doc + " out.xml",
    };
    for (const std::string& c : cases)
        EXPECT_EQ(run(c).status, 2) << c;
    // The contrast to the cases above: a well-formed command whose document is missing ends with
    // 1, not 2.
    EXPECT_EQ(run("check " + quote((dir / "missing.xml").string())).status, 1);
}

TEST(KyxLayout, HelpListsTheCommands) {
    const ToolRun r = run("--help");
    // Help that was asked for succeeds, whereas the empty command line in the usage test exits
    // with 2.
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "usage: kyx-layout encrypt --key FILE IN OUT");
}
