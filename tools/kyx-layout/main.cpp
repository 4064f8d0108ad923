// kyx-layout: encrypts, decrypts and checks layout documents for integrators.
//
//   kyx-layout encrypt --key FILE IN OUT
//   kyx-layout decrypt --key FILE IN OUT
//   kyx-layout check [--key FILE] FILE...
//
// Exit status: 0 done and clean, 1 problems found (or a file that cannot be read or written),
// 2 usage.
#include "LayoutCheck.h"
#include "layout/LayoutCrypt.h"
#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace gravelmor::layout;

namespace {

constexpr int Clean = 0;
constexpr int Problems = 1;
constexpr int Usage = 2;

// Returns the usage status, so a caller can report a mistake and leave in one statement. With a
// null reason only the synopsis is printed.
int usage(const char* why) {
    if (why)
        std::fprintf(stderr, "kyx-layout: %s\n", why);
    std::fprintf(stderr, "usage: kyx-layout encrypt --key FILE IN OUT\n"
                         "       kyx-layout decrypt --key FILE IN OUT\n"
                         "       kyx-layout check [--key FILE] FILE...\n");
    return Usage;
}

// Stops soon after passing the limit instead of reading a huge file whole. The result may
// therefore be longer than the limit, and callers must compare its size to tell a cut file from a
// complete one.
std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // The last, short block makes read() fail although it delivered bytes, so gcount() keeps it
    // from being lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, std::size_t(in.gcount()));
        if (bytes.size() > limit)
            break;
    }
    // Reaching the end of the file also sets failbit; only badbit means a real read error.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the stream state tested next. A
    // failed open ends up there too.
    out.close();
    return bool(out);
}

// An unreadable file, one over 4096 bytes and a text that does not parse all give nullopt, so the
// caller has one message for the three.
std::optional<LayoutKey> loadKey(const std::string& path) {
    const std::optional<std::string> text = readFile(path, 4096);
    if (!text || text->size() > 4096)
        return std::nullopt;
    return parseLayoutKey(*text);
}

struct Arguments {
    std::optional<LayoutKey> key;
    std::vector<std::string> files;
    std::string error;
};

Arguments parseArguments(int argc, char** argv) {
    Arguments a;
    bool keyGiven = false, optionsDone = false;
    // Starts at 2 because argv[1] is the command.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--key") {
            if (keyGiven || i + 1 >= argc) {
                a.error = "--key takes one key file";
                return a;
            }
            keyGiven = true;
            // Steps onto the option's value, so argv[i] below names the key file.
            a.key = loadKey(argv[++i]);
            if (!a.key) {
                a.error = std::string(argv[i]) + ": not a key file (32 hexadecimal digits)";
                return a;
            }
        } else if (!optionsDone && arg == "--") {
            // Everything after this is a file name: "check -- -a.txt" checks the file "-a.txt".
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            a.error = "unknown option " + arg;
            return a;
        } else {
            a.files.push_back(arg);
        }
    }
    return a;
}

int crypt(bool encrypt, const Arguments& a) {
    if (!a.key || a.files.size() != 2)
        return usage(encrypt ? "encrypt takes --key FILE, IN and OUT"
                             : "decrypt takes --key FILE, IN and OUT");
    // The limit follows the input's form: plain text when encrypting, stored bytes when
    // decrypting.
    const std::size_t limit = encrypt ? LayoutReader::MaxDocumentBytes : MaxStoredLayoutBytes;
    const std::optional<std::string> in = readFile(a.files[0], limit);
    if (!in) {
        std::fprintf(stderr, "kyx-layout: %s: cannot be read\n", a.files[0].c_str());
        return Problems;
    }
    if (in->size() > limit) {
        std::fprintf(stderr, "kyx-layout: %s: longer than the %zu bytes an editor reads\n",
                     a.files[0].c_str(), limit);
        return Problems;
    }
    std::string out;
    if (encrypt) {
        out = encryptLayout(*in, *a.key);
    } else {
        out = decryptLayout(*in, *a.key);
        // c_str() ends with a zero, so the length found is at most out.size() and the resize can
        // only shrink the text.
        out.resize(std::strlen(out.c_str())); // the text ends at its first zero byte
    }
    if (!writeFile(a.files[1], out)) {
        std::fprintf(stderr, "kyx-layout: %s: cannot be written\n", a.files[1].c_str());
        return Problems;
    }
    return Clean;
}

int check(const Arguments& a) {
    if (a.files.empty())
        return usage("check takes at least one document");
    // The key may be absent here; the files are then read as plain text.
    const std::vector<kyxlayout::Finding> findings = kyxlayout::checkLayouts(a.files, a.key);
    for (const kyxlayout::Finding& f : findings)
        std::printf("%s:%ld: %s\n", f.file.c_str(), f.line, f.message.c_str());
    return findings.empty() ? Clean : Problems;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(nullptr);
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        // The returned status is dropped, because asking for help is not an error.
        usage(nullptr);
        return Clean;
    }
    // Tested before the arguments are parsed, so an unknown command never opens a key file.
    if (command != "encrypt" && command != "decrypt" && command != "check")
        return usage(("unknown command " + command).c_str());
    const Arguments a = parseArguments(argc, argv);
    if (!a.error.empty())
        return usage(a.error.c_str());
    try {
        if (command == "check")
            return check(a);
        return crypt(command == "encrypt", a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyx-layout: %s\n", e.what());
        return Problems;
    }
}
