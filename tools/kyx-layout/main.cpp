// kyx-layout: encrypts, decrypts and checks layout documents for integrators.
//
//   kyx-layout encrypt --key FILE IN OUT
//   kyx-layout decrypt --key FILE IN OUT
//   kyx-layout check [--key FILE] FILE...
//
// Exit status: 0 done and clean, 1 problems found (or a file that cannot be read or written),
// 2 usage.
#include "Documents.h"
#include "LayoutCheck.h"
#include "kyxhost/Arguments.h"
#include "kyxhost/ToolMain.h"
#include "layout/LayoutCrypt.h"
#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace gravelmor::layout;
using namespace kyxlayout;

namespace {

// Runs one of three commands on layout documents: two turn one file into another with a key, the
// third reports problems in a list of files. Control goes from main through parseArguments, which
// fills a Request and loads the key on the way, to crypt or check, whose return value is the exit
// status. Wrong arguments and unusable keys leave as UsageError exceptions, while trouble with the
// documents is printed and returned as Problems.
constexpr int Clean = 0;
constexpr int Problems = 1;

const char* const UsageText = "usage: kyx-layout encrypt --key FILE IN OUT\n"
                              "       kyx-layout decrypt --key FILE IN OUT\n"
                              "       kyx-layout check [--key FILE] FILE...\n";

// The key file's key; throws UsageError saying why there is none.
LayoutKey loadKey(const std::string& path) {
    const FileBytes text = readFile(path, 4096);
    if (!text.ok())
        throw kyxhost::UsageError(path + ": the key file cannot be read: " + text.error);
    // The size is tested again after the read, so a longer text gets the same "not a key file"
    // message and never reaches the parser.
    const std::optional<LayoutKey> key =
        text.bytes.size() <= 4096 ? parseLayoutKey(text.bytes) : std::nullopt;
    if (!key)
        throw kyxhost::UsageError(path + ": not a key file (32 hexadecimal digits)");
    return *key;
}

// The key stays optional here because check runs without one; crypt insists on it.
struct Request {
    std::string command;
    std::optional<LayoutKey> key;
    std::vector<std::string> files;
};

// Throws UsageError.
Request parseArguments(int argc, char** argv) {
    Request a;
    bool keyGiven = false;
    kyxhost::Arguments args(argc, argv);
    if (!args.next() || args.isOption()) {
        throw kyxhost::UsageError("unknown command " + args.argument());
    }
    a.command = args.argument();
    if (a.command != "encrypt" && a.command != "decrypt" && a.command != "check")
        throw kyxhost::UsageError("unknown command " + a.command);
    // Files and the option may be mixed: "check a --key k b" gives the files a and b, in that
    // order.
    while (args.next()) {
        if (!args.isOption()) {
            a.files.push_back(args.argument());
        } else if (args.name() == "--key") {
            // Tested before loadKey, so a second --key is refused without its file being read.
            if (keyGiven)
                throw kyxhost::UsageError("--key takes one key file");
            keyGiven = true;
            a.key = loadKey(args.value());
        } else {
            args.unknown();
        }
    }
    return a;
}

int crypt(bool encrypt, const Request& a) {
    if (!a.key || a.files.size() != 2)
        throw kyxhost::UsageError(encrypt ? "encrypt takes --key FILE, IN and OUT"
                                          : "decrypt takes --key FILE, IN and OUT");
    // The two directions read different forms, so each has its own limit: plain text for encrypt,
    // the stored form for decrypt.
    const std::size_t limit = encrypt ? LayoutReader::MaxDocumentBytes : MaxStoredLayoutBytes;
    const FileBytes in = readFile(a.files[0], limit);
    if (!in.ok()) {
        std::fprintf(stderr, "kyx-layout: %s: cannot be read: %s\n", a.files[0].c_str(),
                     in.error.c_str());
        return Problems;
    }
    if (in.bytes.size() > limit) {
        std::fprintf(stderr, "kyx-layout: %s: longer than the %zu bytes an editor reads\n",
                     a.files[0].c_str(), limit);
        return Problems;
    }
    std::string out;
    if (encrypt) {
        out = encryptLayout(in.bytes, *a.key);
    } else {
        out = decryptLayout(in.bytes, *a.key);
        // No checksum says so, but a wrong key's text is no layout text.
        if (!isLayoutText(out)) {
            std::fprintf(stderr, "kyx-layout: %s: wrong key, or not a stored layout\n",
                         a.files[0].c_str());
            return Problems;
        }
        // If "abc" is followed by three zero bytes, the size goes from 6 to 3; a text without a
        // zero byte keeps its length.
        out.resize(std::strlen(out.c_str())); // the text ends at its first zero byte
    }
    // An empty string from writeFile means success.
    if (const std::string why = writeFile(a.files[1], out); !why.empty()) {
        std::fprintf(stderr, "kyx-layout: %s: cannot be written: %s\n", a.files[1].c_str(),
                     why.c_str());
        return Problems;
    }
    return Clean;
}

int check(const Request& a) {
    if (a.files.empty())
        throw kyxhost::UsageError("check takes at least one document");
    const CheckResult result = checkLayouts(a.files, a.key);
    for (const Finding& f : result.findings) {
        // A finding whose line is 0 or less concerns the file as a whole and is printed without a
        // number.
        if (f.line > 0)
            std::printf("%s:%ld: %s\n", f.file.c_str(), f.line, f.message.c_str());
        else
            std::printf("%s: %s\n", f.file.c_str(), f.message.c_str());
    }
    if (!result.findings.empty())
        return Problems;
    std::printf("%zu controls, %zu bitmaps, %zu parameters: no problems\n", result.controls,
                result.bitmaps, result.parameters);
    return Clean;
}

} // namespace

int main(int argc, char** argv) {
    return kyxhost::runTool({"kyx-layout", "\n" + std::string(UsageText), Problems}, [&] {
        // Has to precede the use of argv[1], which is a null pointer when no argument is given.
        if (argc < 2)
            throw kyxhost::UsageError("no command given");
        const std::string first = argv[1];
        if (first == "--help" || first == "-h") {
            std::fputs(UsageText, stdout);
            return Clean;
        }
        const Request a = parseArguments(argc, argv);
        if (a.command == "check")
            return check(a);
        // parseArguments has refused all but the three commands, so false can only mean decrypt
        // here.
        return crypt(a.command == "encrypt", a);
    });
}
