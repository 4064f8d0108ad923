// kyx-layout: encrypts, decrypts and checks layout documents for integrators.
//
//   kyx-layout encrypt --key FILE IN OUT
//   kyx-layout decrypt --key FILE IN OUT
//   kyx-layout check [--key FILE] FILE...
//
// Exit status: 0 done and clean, 1 problems found (or a file that cannot be read or written),
// 2 usage.
#include "LayoutCheck.h"
#include "kyxhost/Arguments.h"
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

int usage(const char* why) {
    if (why)
        std::fprintf(stderr, "kyx-layout: %s\n", why);
    std::fprintf(stderr, "usage: kyx-layout encrypt --key FILE IN OUT\n"
                         "       kyx-layout decrypt --key FILE IN OUT\n"
                         "       kyx-layout check [--key FILE] FILE...\n");
    return Usage;
}

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, std::size_t(in.gcount()));
        if (bytes.size() > limit)
            break;
    }
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

std::optional<LayoutKey> loadKey(const std::string& path) {
    const std::optional<std::string> text = readFile(path, 4096);
    if (!text || text->size() > 4096)
        return std::nullopt;
    return parseLayoutKey(*text);
}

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
    while (args.next()) {
        if (!args.isOption()) {
            a.files.push_back(args.argument());
        } else if (args.name() == "--key") {
            if (keyGiven)
                throw kyxhost::UsageError("--key takes one key file");
            keyGiven = true;
            const std::string path = args.value();
            a.key = loadKey(path);
            if (!a.key)
                throw kyxhost::UsageError(path + ": not a key file (32 hexadecimal digits)");
        } else {
            args.unknown();
        }
    }
    return a;
}

int crypt(bool encrypt, const Request& a) {
    if (!a.key || a.files.size() != 2)
        return usage(encrypt ? "encrypt takes --key FILE, IN and OUT"
                             : "decrypt takes --key FILE, IN and OUT");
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
        out.resize(std::strlen(out.c_str())); // the text ends at its first zero byte
    }
    if (!writeFile(a.files[1], out)) {
        std::fprintf(stderr, "kyx-layout: %s: cannot be written\n", a.files[1].c_str());
        return Problems;
    }
    return Clean;
}

int check(const Request& a) {
    if (a.files.empty())
        return usage("check takes at least one document");
    const std::vector<kyxlayout::Finding> findings = kyxlayout::checkLayouts(a.files, a.key);
    for (const kyxlayout::Finding& f : findings)
        std::printf("%s:%ld: %s\n", f.file.c_str(), f.line, f.message.c_str());
    return findings.empty() ? Clean : Problems;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(nullptr);
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        usage(nullptr);
        return Clean;
    }
    Request a;
    try {
        a = parseArguments(argc, argv);
    } catch (const kyxhost::UsageError& e) {
        return usage(e.what());
    }
    try {
        if (a.command == "check")
            return check(a);
        return crypt(a.command == "encrypt", a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyx-layout: %s\n", e.what());
        return Problems;
    }
}
