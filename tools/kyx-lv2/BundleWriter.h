#pragma once

// The Turtle files of a bundle, as text, from a module's description.

#include "ModuleDescription.h"

#include <string>

namespace kyxlv2 {

struct BundleFiles {
    std::string pluginBinary; // file name inside the bundle
    std::string pluginTtl;
    std::string presetsTtl;
};

struct BundleOptions {
    std::string name;        // shown as the plug-in's name
    std::string pluginClass; // an lv2: class such as "DistortionPlugin"; empty for none
    // The UI library's file name inside the bundle; the UI is described only when the module
    // has an editor and this is set.
    std::string uiBinary;
};

bool describesUi(const ModuleDescription& d, const BundleOptions& options);

std::string manifestTtl(const ModuleDescription& d, const BundleFiles& files);
std::string pluginTtl(const ModuleDescription& d, const BundleOptions& options);
std::string presetsTtl(const ModuleDescription& d);

// A header for the plug-in library: its URI and the module file it loads from its bundle.
std::string identityHeader(const ModuleDescription& d, const std::string& moduleFile);

} // namespace kyxlv2
