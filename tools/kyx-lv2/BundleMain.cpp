// kyx-lv2-bundle: makes an LV2 bundle around a Kyx module. It loads the module as a host does,
// asks it for its ports, parameters and programs, and writes manifest.ttl, the plug-in's .ttl and
// presets.ttl; the module file and the plug-in library are copied in beside them.
//
//     kyx-lv2-bundle --module GravelmorKyx.so --plugin-library kyx-lv2.so --ui-library ui.so
//                    --name Gravelmor --class DistortionPlugin --version 1.0.0 --out Gravelmor.lv2
//
// --version gives the release whose minor and micro numbers the plug-in's version takes.
// The UI library goes into the bundle only when the module reports an editor.
//     kyx-lv2-bundle --module GravelmorKyx.so --identity-header PluginIdentity.h
#include "BundleWriter.h"
#include "ModuleDescription.h"
#include "kyxhost/Arguments.h"
#include "kyxhost/Files.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"
#include "kyxhost/ToolMain.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Request {
    std::string module;
    std::string pluginLibrary;
    std::string uiLibrary;
    std::string name;
    std::string pluginClass;
    std::string out;
    std::string identityHeader;
    bool help = false;
    std::optional<kyxlv2::ReleaseVersion> version;
};

const char* const Usage =
    "usage: kyx-lv2-bundle --module FILE --plugin-library FILE [--ui-library FILE] --name NAME\n"
    "                      [--class CLASS] [--version MAJOR.MINOR.MICRO] --out DIR.lv2\n"
    "       kyx-lv2-bundle --module FILE --identity-header FILE\n";

using kyxhost::UsageError;

Request parse(int argc, char** argv) {
    Request a;
    kyxhost::Arguments args(argc, argv);
    while (args.next()) {
        if (!args.isOption()) {
            throw UsageError("unexpected argument '" + args.argument() + "'");
        }
        const std::string& option = args.name();
        if (args.isHelp()) {
            args.flag(a.help);
            return a;
        } else if (option == "--module") {
            a.module = args.value();
        } else if (option == "--plugin-library") {
            a.pluginLibrary = args.value();
        } else if (option == "--ui-library") {
            a.uiLibrary = args.value();
        } else if (option == "--name") {
            a.name = args.value();
        } else if (option == "--class") {
            a.pluginClass = args.value();
        } else if (option == "--out") {
            a.out = args.value();
        } else if (option == "--identity-header") {
            a.identityHeader = args.value();
        } else if (option == "--version") {
            a.version = kyxlv2::parseReleaseVersion(args.value());
            if (!a.version) {
                throw UsageError("--version wants three numbers, such as 1.0.0");
            }
        } else {
            args.unknown();
        }
    }
    if (a.module.empty()) {
        throw UsageError("--module is required");
    }
    if (a.identityHeader.empty() && (a.out.empty() || a.pluginLibrary.empty() || a.name.empty())) {
        throw UsageError("--out, --plugin-library and --name are required for a bundle");
    }
    for (const char c : a.pluginClass) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            throw UsageError("--class wants the local name of an lv2: class, such as "
                             "DistortionPlugin");
        }
    }
    return a;
}

// A file name that can stand in a C string literal and a relative IRI as it is.
bool plainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The name as a file stem: letters, digits, '-' and '_' kept, anything else as '_'.
std::string fileStem(const std::string& name) {
    std::string stem;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        stem += ok ? c : '_';
    }
    return stem.empty() ? "plugin" : stem;
}

// Written under a temporary name and renamed, so a failed run leaves no half file.
void writeFile(const fs::path& path, const std::string& text) {
    kyxhost::writeFileAtomically(path.string(), {text.begin(), text.end()}, "bundle file");
}

void copyFile(const fs::path& from, const fs::path& to) {
    const fs::path temporary = to.string() + ".tmp";
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, to);
}

int run(const Request& a) {
    const std::string moduleFile = fs::path(a.module).filename().string();
    if (!plainFileName(moduleFile)) {
        throw std::runtime_error("the module file name '" + moduleFile +
                                 "' has characters a bundle cannot name (use A-Z a-z 0-9 - _ .)");
    }
    const kyxhost::Module module = kyxhost::Module::load(a.module);
    kyxlv2::ModuleDescription description;
    {
        auto instance = module.instantiate();
        instance->open();
        description = kyxlv2::describeModule(*instance);
        instance->close();
    }

    if (!a.identityHeader.empty()) {
        writeFile(a.identityHeader, kyxlv2::identityHeader(description, moduleFile));
        return 0;
    }

    const fs::path bundle = a.out;
    fs::create_directories(bundle);
    const std::string stem = fileStem(a.name);
    kyxlv2::BundleFiles files{stem + ".so", stem + ".ttl", "presets.ttl"};
    kyxlv2::BundleOptions options{a.name, a.pluginClass, a.uiLibrary.empty() ? "" : stem + "_ui.so",
                                  a.version};

    copyFile(a.module, bundle / moduleFile);
    copyFile(a.pluginLibrary, bundle / files.pluginBinary);
    if (kyxlv2::describesUi(description, options)) {
        copyFile(a.uiLibrary, bundle / options.uiBinary);
    } else if (!options.uiBinary.empty()) {
        fs::remove(bundle / options.uiBinary); // left from a module that had an editor
    }
    writeFile(bundle / files.pluginTtl, kyxlv2::pluginTtl(description, options));
    writeFile(bundle / files.presetsTtl, kyxlv2::presetsTtl(description));
    // The manifest last: a host that finds it finds everything it names.
    writeFile(bundle / "manifest.ttl", kyxlv2::manifestTtl(description, files));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return kyxhost::runTool({"kyx-lv2-bundle", "\n" + std::string(Usage)}, [&] {
        const Request request = parse(argc, argv);
        if (request.help) {
            std::fputs(Usage, stdout);
            return 0;
        }
        return run(request);
    });
}
