#pragma once

// The Turtle files of a bundle, as text, from a module's description.

#include "ModuleDescription.h"

#include <optional>
#include <string>

namespace kyxlv2 {

struct BundleFiles {
    std::string pluginBinary; // file name inside the bundle
    std::string pluginTtl;
    std::string presetsTtl;
};

// The minor and micro number of a release (the major one is the URI's to keep).
struct ReleaseVersion {
    int minor = 0;
    int micro = 0;
};

// "1.2.3" as minor 2, micro 3; nothing for a text of another form.
std::optional<ReleaseVersion> parseReleaseVersion(const std::string& text);

struct BundleOptions {
    std::string name;        // shown as the plug-in's name
    std::string pluginClass; // an lv2: class such as "DistortionPlugin"; empty for none
    // The UI library's file name inside the bundle; the UI is described only when the module
    // has an editor and this is set.
    std::string uiBinary;
    // The release the bundle belongs to; without one, minor version 0 and the module's own
    // version number as the micro version.
    std::optional<ReleaseVersion> version;
};

bool describesUi(const ModuleDescription& d, const BundleOptions& options);

std::string manifestTtl(const ModuleDescription& d, const BundleFiles& files);
std::string pluginTtl(const ModuleDescription& d, const BundleOptions& options);
// One preset per factory program: its port values and, as its state, the program's number, so
// that a host that applies it tells the plug-in which program it is.
std::string presetsTtl(const ModuleDescription& d);

// A header for the plug-in library and the UI library: the URI, the module file they load from
// their bundle, the port counts and each control port's scale.
std::string identityHeader(const ModuleDescription& d, const std::string& moduleFile);

} // namespace kyxlv2
